/*
 * Compares the generator's output with std::mt19937 from the standard library, its values cut to
 * 31 bits. In most of the tests two sources start from the same seed and are drawn from in step,
 * so a value taken too many or too few on one side shows up as a mismatch in the draws that
 * follow. The last test covers the free functions, whose shared state SeedRandom restarts.
 */
#include "framework/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(RandomGenerator, ProducesMt19937WithTheTopBitCleared)
{
    for (uint32_t seed : { 4357u, 1u, 123456789u, 0xFFFFFFFFu }) {
        RandomGenerator generator;
        generator.SetSeed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) // past the second and third regeneration
            ASSERT_EQ(generator.Next(), reference() & 0x7FFFFFFFu) << "seed " << seed << " draw " << i;
    }
}

TEST(RandomGenerator, SeedZeroAndTheDefaultMeanSeed4357)
{
    RandomGenerator byDefault, byZero;
    byZero.SetSeed(0);
    std::mt19937 reference(4357);
    for (int i = 0; i < 700; ++i) {
        uint32_t expected = reference() & 0x7FFFFFFFu;
        EXPECT_EQ(byDefault.Next(), expected);
        EXPECT_EQ(byZero.Next(), expected);
    }
}

TEST(RandomGenerator, DerivedDrawsUseOneValueEach)
{
    RandomGenerator a, b;
    a.SetSeed(99);
    b.SetSeed(99);
    for (int i = 0; i < 300; ++i) {
        uint32_t raw = b.Next();
        // Had NextBelow or NextFloat used up two values, a would run ahead of b and the next case
        // would fail.
        switch (i % 3) {
        case 0:
            EXPECT_EQ(a.Next(), raw);
            break;
        case 1:
            EXPECT_EQ(a.NextBelow(7), raw % 7);
            break;
        default:
            // The divisor is 2^31 - 1, the largest raw value, so the result can reach 3.5 itself.
            EXPECT_EQ(a.NextFloat(3.5f), static_cast<float>(3.5f * (raw / 2147483647.0)));
            break;
        }
    }
}

TEST(RandomGenerator, EdgeRanges)
{
    RandomGenerator generator;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(generator.NextBelow(1), 0u);
        EXPECT_EQ(generator.NextFloat(0.0f), 0.0f);
        float value = generator.NextFloat(2.0f);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 2.0f);
    }
}

TEST(RandomGenerator, TheProcessWideGeneratorFollowsSeedRandom)
{
    SeedRandom(4357);
    std::mt19937 reference(4357);
    EXPECT_EQ(RandomInt(), reference() & 0x7FFFFFFFu);
    EXPECT_EQ(RandomBelow(10), (reference() & 0x7FFFFFFFu) % 10);
    SeedRandom(7);
    uint32_t first = RandomInt();
    SeedRandom(7);
    EXPECT_EQ(RandomInt(), first);
}

} // namespace
