// The small value functions that the banner, the drift and the sprites compute
// with: a step toward a target, a clamp and a vector normalisation, in single
// precision.
#pragma once

#include <cmath>

namespace effects_math {

struct Vector2 {
    float x = 0;
    float y = 0;
};

// Target when closer than the step; else one step toward it.
inline float Approach(float value, float target, float step)
{
    if (std::fabs(value - target) < step)
        return target;
    return value > target ? value - step : value + step;
}

// The maximum wins over the minimum when the two are crossed.
inline float Clamp(float value, float minimum, float maximum)
{
    if (value > maximum)
        return maximum;
    if (value < minimum)
        return minimum;
    return value;
}

inline float Length(Vector2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// A zero vector comes back unchanged.
inline Vector2 NormalizeVector(Vector2 v)
{
    const float length = Length(v);
    if (length == 0)
        return v;
    return Vector2 { v.x / length, v.y / length };
}

} // namespace effects_math
