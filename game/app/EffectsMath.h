// The 2-D vector that the banner, the drift and the sprites move with, in single
// precision; stepping and clamping come from the game's value functions.
#pragma once

#include "game/app/GameMath.h"

#include <cmath>

namespace effects_math {

struct Vector2 {
    float x = 0;
    float y = 0;
};

inline float Length(Vector2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// A zero vector comes back unchanged.
inline Vector2 NormalizeVector(Vector2 v)
{
    const std::array<float, 2> unit = ::NormalizeVector({ v.x, v.y });
    return Vector2 { unit[0], unit[1] };
}

} // namespace effects_math
