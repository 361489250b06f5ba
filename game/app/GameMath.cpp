// The game's small value functions.
#include "game/app/GameMath.h"

#include <cmath>

// Steps, clamps, scales and normalises values in functions that keep no state between calls.
float Approach(float value, float target, float step)
{
    // Less than one step away, the target itself is returned, so repeated calls settle on it
    // instead of swinging around it.
    if (std::fabs(value - target) < step)
        return target;
    return value > target ? value - step : value + step;
}

float Clamp(float value, float minimum, float maximum)
{
    if (value > maximum)
        return maximum;
    if (value < minimum)
        return minimum;
    return value;
}

float PopInScale(float time, float duration)
{
    const float peak = 1.1f;
    const float grown = 0.8f * duration;
    if (time < grown)
        return time * peak / grown;
    // With a duration of 1, time 0.4 gives 0.55, 0.8 gives 1.1 and 0.9 gives 1.05.
    return peak - (time - grown) * (peak - 1.0f) / (duration - grown);
}

std::array<float, 2> NormalizeVector(const std::array<float, 2>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (length == 0)
        return v;
    return { v[0] / length, v[1] / length };
}
