// The particle system's own random numbers and small float functions. The
// generator is a 32-bit linear congruential one, apart from the framework's
// RandomGenerator, so that effects draw their many numbers cheaply; its state is
// process-wide and belongs to the main thread (the only one that runs effects).
#pragma once

#include <cstdint>

// Stores the seed as the state; a seed of 0 takes RandomInt of the framework's
// generator instead. Marks the state seeded.
void SeedParticleRandom(uint32_t seed);
// Seeds with 0 unless the state was seeded before; effect constructors call it.
void EnsureParticleRandomSeeded();
uint32_t GetParticleRandomState();
// Back to the unseeded state of a fresh process, for a run of the game that is
// not the process's first (tests run several): the next effect seeds it again.
void ResetParticleRandom();

// A float between a and b (either may be the larger): a + (b - a) x r x 65537 / 2^32
// in double precision, with r the upper 16 bits of the next state.
float ParticleRandomRange(float a, float b);

// About 1 / sqrt(x), by the bit-pattern estimate and one Newton step. For 0 it is
// a large finite number, so a zero vector scaled by it stays zero.
float FastInverseSqrt(float x);

// The channels (0 to 1) as 0xAARRGGBB: each times 255, truncated toward zero,
// combined in 32-bit arithmetic.
uint32_t PackParticleColour(float red, float green, float blue, float alpha);
