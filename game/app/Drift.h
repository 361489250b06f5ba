// A slow random wander of an offset within about -1 to 1 on each axis: the
// direction of motion turns smoothly toward a random target direction, and a new
// target pointing back toward the centre is chosen whenever the offset leaves the
// square. The win banner's images and the board's tip popups wobble with it.
// Main thread only (it draws from the framework's generator).
#pragma once

#include "game/app/EffectsMath.h"

class CDrift {
public:
    // Offset 0 and a first target direction.
    CDrift();

    // One update; the offset moves by at most speed on each axis.
    void Update(float speed);
    effects_math::Vector2 GetOffset() const { return offset; }
    // A random unit direction whose components point back toward the centre on
    // every axis where the offset is off it. Draws from the framework's generator.
    effects_math::Vector2 PickDirection() const;

private:
    effects_math::Vector2 offset;
    effects_math::Vector2 target;
    effects_math::Vector2 previous;
    float blend = 0;
};
