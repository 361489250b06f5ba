// Small value functions of the game: stepping toward a target, clamping, the
// scale of a dialog popping in, and normalising a 2-D vector. All single precision.
#pragma once

#include <array>

float Approach(float value, float target, float step);
// The maximum wins when the bounds are crossed.
float Clamp(float value, float minimum, float maximum);
// Grows from 0 to 1.1 over the first 80 % of the duration, falls to 1.0 at its end.
float PopInScale(float time, float duration);
// A zero vector comes back unchanged.
std::array<float, 2> NormalizeVector(const std::array<float, 2>& v);
