// The particle generator and float helpers; their arithmetic (which steps are
// single and which double precision) decides where every particle lands, so a
// seeded effect draws the same particles on every run.
#include "game/app/ParticleRandom.h"

#include "framework/core/RandomGenerator.h"

#include <bit>
#include <climits>
#include <cmath>

namespace {

uint32_t gParticleState = 0;
bool gParticleSeeded = false;

// Truncation toward zero that saturates instead of overflowing for channels far
// outside 0..1 (a definition's colours are not checked).
int32_t TruncateChannel(float value)
{
    if (!(value > -2147483648.0f))
        return value < 0 ? INT32_MIN : 0; // NaN gives 0
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace

void SeedParticleRandom(uint32_t seed)
{
    gParticleState = seed != 0 ? seed : RandomInt();
    gParticleSeeded = true;
}

void EnsureParticleRandomSeeded()
{
    if (!gParticleSeeded)
        SeedParticleRandom(0);
}

void ResetParticleRandom()
{
    gParticleState = 0;
    gParticleSeeded = false;
}

uint32_t GetParticleRandomState()
{
    return gParticleState;
}

float ParticleRandomRange(float a, float b)
{
    gParticleState = gParticleState * 214013u + 2531011u;
    const uint32_t r = gParticleState >> 16;
    const double fraction = double(r) * 65537.0 / 4294967296.0;
    return static_cast<float>(double(a) + (double(b) - double(a)) * fraction);
}

float FastInverseSqrt(float x)
{
    const int32_t i = std::bit_cast<int32_t>(x);
    // Unsigned, so that the subtraction of a negative input's half cannot overflow.
    const float y = std::bit_cast<float>(0x5F3759DFu - static_cast<uint32_t>(i >> 1));
    const double half = double(x) * double(0.4999f);
    return static_cast<float>(double(y) * (1.5 - half * double(y) * double(y)));
}

uint32_t PackParticleColour(float red, float green, float blue, float alpha)
{
    const uint32_t r = uint32_t(TruncateChannel(red * 255.0f));
    const uint32_t g = uint32_t(TruncateChannel(green * 255.0f));
    const uint32_t b = uint32_t(TruncateChannel(blue * 255.0f));
    const uint32_t a = uint32_t(TruncateChannel(alpha * 255.0f));
    return a * 16777216u + r * 65536u + g * 256u + b;
}
