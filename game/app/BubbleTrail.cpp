// The pointer's bubble trail.
#include "game/app/BubbleTrail.h"

#include "game/app/EffectsHost.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"

#include <cstdlib>

// Scales the pointer's window position to whole design units, measures the step since the previous
// motion and, when it is long enough, spawns the host's bubble there with the definition's blend.
void BubbleTrail::Follow(EffectsHost& host, CParticleManager& bubbles, int32_t windowX, int32_t windowY)
{
    const int x = static_cast<int>(static_cast<float>(windowX) / gScreenScale);
    const int y = static_cast<int>(static_cast<float>(windowY) / gScreenScale);
    if (!seen) {
        seen = true;
        lastX = x;
        lastY = y;
    }
    if (std::abs(x - lastX) + std::abs(y - lastY) >= kSpacing) {
        if (Image* picture = host.GetResourceImage("IMAGE_BUBBLE")) {
            const CachedParticleDefinition& bubble = host.GetParticleDefinition("particles/bubble.psi");
            const ParticleEffectHandle handle
                = bubbles.SpawnEffect(bubble.definition, picture, static_cast<float>(x), static_cast<float>(y));
            bubbles.SetBlend(handle, bubble.blend);
        }
    }
    // Stored even when no bubble rose, so short steps don't add up: three motions of 10 units
    // spawn none.
    lastX = x;
    lastY = y;
}
