// MT19937 seeding, regeneration and tempering.
#include "framework/core/RandomGenerator.h"

// Turns one 32-bit seed into a repeatable sequence: seeding fills the state, a whole block of 624
// words is renewed once the last is used up, and each draw tempers one word. The free functions
// share one generator, so a draw by one caller shifts the sequence for the others.
RandomGenerator::RandomGenerator()
{
    SetSeed(4357);
}

void RandomGenerator::SetSeed(uint32_t seed)
{
    state[0] = seed ? seed : 4357;
    for (int i = 1; i < kStateSize; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the block as used up, so the next draw regenerates before it reads a word.
    index = kStateSize;
}

void RandomGenerator::Regenerate()
{
    // Works in place, so the order matters: from k = 227 on, (k + 397) % 624 is k - 227, a word
    // already renewed in this pass.
    for (int k = 0; k < kStateSize; ++k) {
        uint32_t y = (state[k] & 0x80000000u) | (state[(k + 1) % kStateSize] & 0x7FFFFFFFu);
        state[k] = state[(k + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    index = 0;
}

uint32_t RandomGenerator::Next()
{
    if (index >= kStateSize)
        Regenerate();
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu; // the top bit is dropped, not shifted out
}

uint32_t RandomGenerator::NextBelow(uint32_t n)
{
    return Next() % n;
}

float RandomGenerator::NextFloat(float range)
{
    return static_cast<float>(range * (Next() / 2147483647.0));
}

RandomGenerator& GetRandomGenerator()
{
    static RandomGenerator generator;
    return generator;
}

uint32_t RandomInt()
{
    return GetRandomGenerator().Next();
}

uint32_t RandomBelow(uint32_t n)
{
    return GetRandomGenerator().NextBelow(n);
}

float RandomFloat(float range)
{
    return GetRandomGenerator().NextFloat(range);
}

void SeedRandom(uint32_t seed)
{
    GetRandomGenerator().SetSeed(seed);
}
