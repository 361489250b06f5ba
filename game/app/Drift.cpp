// The drift's wander.
#include "game/app/Drift.h"

#include "framework/core/RandomGenerator.h"

#include <algorithm>
#include <cmath>

using effects_math::Vector2;

// Moves an offset along a blend of the previous and the target direction, picking a new target
// once it leaves the square.
CDrift::CDrift()
{
    target = PickDirection();
}

Vector2 CDrift::PickDirection() const
{
    Vector2 d { 0.5f - RandomFloat(1), 0.5f - RandomFloat(1) };
    if (offset.x != 0 && d.x * offset.x > 0)
        d.x = -d.x;
    if (offset.y != 0 && d.y * offset.y > 0)
        d.y = -d.y;
    return effects_math::NormalizeVector(d);
}

void CDrift::Update(float speed)
{
    // A zero draw stays zero when normalised, so it is drawn again here.
    if (effects_math::Length(target) < 0.8f)
        target = PickDirection();
    blend = std::min(1.0f, blend + 0.01f);
    offset.x += (previous.x * (1 - blend) + target.x * blend) * speed;
    offset.y += (previous.y * (1 - blend) + target.y * blend) * speed;
    if (std::fabs(offset.x) > 1 || std::fabs(offset.y) > 1) {
        // The old target becomes the start of the new blend, so the motion turns without a jump.
        previous = target;
        blend = 0;
        target = PickDirection();
    }
}
