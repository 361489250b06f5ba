// The game's pseudo-random numbers: a Mersenne Twister MT19937 whose outputs have
// their top bit cleared. Demos replay against a recorded seed, so the sequence
// must be exactly MT19937's. One process-wide generator stands behind the free
// functions; it is seeded with 4357 until the application reseeds it.
#pragma once

#include <cstdint>

class RandomGenerator {
public:
    RandomGenerator();

    void SetSeed(uint32_t seed); // 0 is taken as 4357
    uint32_t Next(); // 0 to 2147483647
    uint32_t NextBelow(uint32_t n); // 0 to n - 1; n must not be 0
    float NextFloat(float range); // 0 to range, both inclusive

private:
    static constexpr int kStateSize = 624;
    static constexpr int kShift = 397;

    void Regenerate();

    uint32_t state[kStateSize];
    int32_t index = kStateSize;
};

// The process-wide generator.
RandomGenerator& GetRandomGenerator();

uint32_t RandomInt();
uint32_t RandomBelow(uint32_t n);
float RandomFloat(float range);
void SeedRandom(uint32_t seed);
