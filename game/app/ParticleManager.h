// The live particle effects of one board or screen (at most 100): spawned from
// cached definitions, stepped once per update, drawn in order, and deleted when
// they have stopped and their last particle died. Main thread only.
//
// Holders never keep a pointer to an effect: the manager may delete an effect on
// its own (a finite effect stops by itself), so SpawnEffect hands out a handle of
// slot and generation. The generation changes when the effect is deleted, after
// which every call through the old handle does nothing.
#pragma once

#include "game/app/ParticleEffect.h"

#include <cstdint>

class Graphics;
class Image;
struct ParticleDefinition;

struct ParticleEffectHandle {
    int32_t slot = -1;
    uint32_t generation = 0;

    // True for the handle of a failed spawn (and a default one); a handle that
    // went stale is not null but finds no effect.
    bool IsNull() const { return slot < 0; }
    bool operator==(const ParticleEffectHandle&) const = default;
};

class CParticleManager {
public:
    static constexpr int kMaxEffects = 100;

    // The frame rate is kept for the callers' sake; nothing reads it.
    explicit CParticleManager(float frameRate);
    ~CParticleManager();
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // A new effect from the definition, started at (x, y) and appended; a null
    // handle when 100 effects are live.
    ParticleEffectHandle SpawnEffect(const ParticleDefinition& definition, Image* image, float x, float y);
    // The live effect of the handle, or null once it has been deleted. The pointer
    // is good until the next Update, KillEffect or KillAll.
    CParticleEffect* GetEffect(ParticleEffectHandle handle) const;
    // Calls on the handle's effect; nothing for a stale handle.
    void SetPosition(ParticleEffectHandle handle, float x, float y);
    void Halt(ParticleEffectHandle handle);
    void Start(ParticleEffectHandle handle);
    void SetBlend(ParticleEffectHandle handle, bool blend);

    // Steps every effect and deletes those that stopped with no particle left;
    // the last effect fills the hole and is stepped in the same pass.
    void Update(float dt);
    void Render(Graphics& g);
    // Deletes the handle's effect at once; nothing for a stale handle.
    void KillEffect(ParticleEffectHandle handle);
    void KillAll();

    int GetCount() const { return count; }
    // The effects in drawing order.
    CParticleEffect* GetEffectAt(int index) const { return effects[index]; }
    float GetFrameRate() const { return frameRate; }

private:
    struct Slot {
        CParticleEffect* effect = nullptr;
        uint32_t generation = 0;
    };

    void DeleteAt(int index);

    float frameRate;
    int count = 0;
    CParticleEffect* effects[kMaxEffects] = {}; // owned; the first count are live
    int32_t slotOf[kMaxEffects] = {}; // the handle slot of each live effect
    Slot slots[kMaxEffects];
};
