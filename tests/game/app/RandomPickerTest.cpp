/*
 * Checks weighted picking by name. Entries take up intervals as long as their weights, laid end to
 * end in the order they were added; NameAt looks a number up in them, and Pick does the same with
 * a number drawn from the shared generator. The tests that draw seed that generator and a private
 * one alike, so each draw can be predicted.
 */
#include "game/app/RandomPicker.h"
#include "framework/core/RandomGenerator.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(RandomPicker, DrawsLandInIntervalsInListOrder)
{
    CRandomPicker picker;
    picker.Add("a", 1);
    picker.Add("b", 3);
    EXPECT_FLOAT_EQ(picker.GetTotal(), 4);
    // The weights give a [0, 1) and b [1, 4). The total itself, 4, lies outside both and falls to
    // the last entry.
    const std::pair<float, const char*> cases[]
        = { { 0, "a" }, { 0.999f, "a" }, { 1, "b" }, { 3.999f, "b" }, { 4, "b" } };
    for (auto [r, name] : cases)
        EXPECT_EQ(picker.NameAt(r), name) << r;

    CRandomPicker zeros;
    zeros.Add("never", 0);
    zeros.Add("x", 1);
    zeros.Add("last", 0);
    EXPECT_EQ(zeros.NameAt(0), "x"); // an empty interval holds nothing
    EXPECT_EQ(zeros.NameAt(1), "last"); // but the last entry takes what no interval holds
}

TEST(RandomPicker, AddWeightChangesTheFirstEntryOfThatName)
{
    CRandomPicker picker;
    picker.Add("a", 1);
    picker.Add("x", 1);
    picker.Add("a", 1);
    EXPECT_EQ(picker.NameAt(1.5f), "x");
    picker.AddWeight("a", 2); // a [0, 3), x [3, 4), a [4, 5)
    EXPECT_EQ(picker.NameAt(1.5f), "a");
    EXPECT_EQ(picker.NameAt(3.5f), "x");
    picker.AddWeight("missing", 10);
    EXPECT_FLOAT_EQ(picker.GetTotal(), 5);
    picker.Clear();
    EXPECT_EQ(picker.Pick(), "");
}

TEST(RandomPicker, PicksFollowTheSeededGenerator)
{
    CRandomPicker picker;
    picker.Add("a", 1);
    picker.Add("b", 3);
    RandomGenerator reference;
    reference.SetSeed(1234);
    SeedRandom(1234);
    std::map<std::string, int> counts;
    for (int i = 0; i < 4000; ++i) {
        const std::string name = picker.Pick();
        // Holds only if each Pick takes exactly one number, scaled to the total weight of 4; an
        // extra draw would put the two generators out of step.
        ASSERT_EQ(name, picker.NameAt(reference.NextFloat(4))) << i;
        ++counts[name];
    }
    EXPECT_NEAR(counts["a"], 1000, 100);
    EXPECT_NEAR(counts["b"], 3000, 100);
}

TEST(RandomPicker, EmptyPickerLeavesTheGeneratorAlone)
{
    RandomGenerator reference;
    reference.SetSeed(99);
    SeedRandom(99);
    CRandomPicker picker;
    EXPECT_EQ(picker.Pick(), "");
    // Both generators must still be at their first number.
    EXPECT_EQ(RandomInt(), reference.Next());
}

} // namespace
