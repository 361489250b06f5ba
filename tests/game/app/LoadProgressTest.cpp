// The load's bar count: steps known at the start and found on the way, splits
// into pieces, fractions of a step, and a bar that never moves back.
#include "game/app/LoadProgress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class LoadProgressTest : public testing::Test {
protected:
    double Bar() const { return double(done.load()) / total.load(); }

    std::atomic<int> done { 7 };
    std::atomic<int> total { 3 };
    LoadProgress progress { done, total };
};

} // namespace

TEST_F(LoadProgressTest, StepsShareTheBarAndFractionsMoveWithinOne)
{
    progress.Start(4);
    EXPECT_EQ(total.load(), LoadProgress::kScale);
    EXPECT_EQ(done.load(), 0);
    progress.StepDone();
    EXPECT_NEAR(Bar(), 0.25, 1e-6);
    progress.StepFraction(0.5);
    EXPECT_NEAR(Bar(), 0.375, 1e-6);
    // A report behind one shown before leaves the bar where it is.
    progress.StepFraction(0.1);
    EXPECT_NEAR(Bar(), 0.375, 1e-6);
    progress.StepDone(2);
    EXPECT_NEAR(Bar(), 0.75, 1e-6);
    progress.StepDone();
    EXPECT_NEAR(Bar(), 1.0, 1e-6);
    // Steps past the count leave it full.
    progress.StepDone();
    progress.StepFraction(0.5);
    EXPECT_NEAR(Bar(), 1.0, 1e-6);

    // A new load starts empty.
    progress.Start(2);
    EXPECT_EQ(done.load(), 0);
    EXPECT_EQ(progress.Shown(), 0.0);
}

TEST_F(LoadProgressTest, APieceOfSeveralStepsMovesThroughThemAll)
{
    progress.Start(10);
    progress.BeginStep(4);
    progress.StepFraction(0.5);
    EXPECT_NEAR(Bar(), 0.2, 1e-6);
    progress.StepDone();
    EXPECT_NEAR(Bar(), 0.4, 1e-6);
    // The next piece is one step again.
    progress.StepFraction(1);
    EXPECT_NEAR(Bar(), 0.5, 1e-6);
}

TEST_F(LoadProgressTest, StepsFoundOnTheWayShareWhatIsLeft)
{
    progress.Start(2);
    progress.StepDone();
    EXPECT_NEAR(Bar(), 0.5, 1e-6);
    progress.StepFraction(0.5); // three quarters
    // Two more steps: the bar stays, the rest is shared by the current step's
    // rest and the two.
    progress.AddSteps(2);
    EXPECT_NEAR(Bar(), 0.75, 1e-6);
    for (int i = 0; i < 3; ++i) {
        progress.StepDone();
        EXPECT_NEAR(Bar(), 0.75 + (i + 1) * 0.25 / 3, 1e-6);
    }
}

TEST_F(LoadProgressTest, ASplitStepMovesByItsPieces)
{
    // Resources, then a level's pictures worth as many steps, found as a list.
    progress.Start(4);
    progress.StepDone(2);
    progress.Split(2, 4);
    EXPECT_NEAR(Bar(), 0.5, 1e-6);
    progress.StepFraction(0.5);
    EXPECT_NEAR(Bar(), 0.5 + 0.0625, 1e-6);
    progress.StepDone();
    EXPECT_NEAR(Bar(), 0.625, 1e-6);
    // Nested: the piece is split again.
    progress.Split(1, 2);
    progress.StepDone();
    EXPECT_NEAR(Bar(), 0.6875, 1e-6);
    progress.EndSplit();
    EXPECT_NEAR(Bar(), 0.75, 1e-6);
    // Ending the split fills its share, whatever its pieces did.
    progress.EndSplit();
    EXPECT_NEAR(Bar(), 1.0, 1e-6);
    // Ending more splits than were made changes nothing.
    progress.EndSplit();
    EXPECT_NEAR(Bar(), 1.0, 1e-6);
}

TEST_F(LoadProgressTest, TheBarNeverMovesBackWhateverTheCalls)
{
    // Each sequence of calls, from a fresh start: the bar after every call is at
    // least where it was and at most full.
    const std::vector<std::pair<std::string, std::function<void(LoadProgress&)>>> calls = {
        { "step", [](LoadProgress& p) { p.StepDone(); } },
        { "three steps", [](LoadProgress& p) { p.StepDone(3); } },
        { "fraction 0.9", [](LoadProgress& p) { p.StepFraction(0.9); } },
        { "fraction 2", [](LoadProgress& p) { p.StepFraction(2); } },
        { "fraction -1", [](LoadProgress& p) { p.StepFraction(-1); } },
        { "add 5", [](LoadProgress& p) { p.AddSteps(5); } },
        { "add -5", [](LoadProgress& p) { p.AddSteps(-5); } },
        { "split 2 into 3", [](LoadProgress& p) { p.Split(2, 3); } },
        { "split 9 into 0", [](LoadProgress& p) { p.Split(9, 0); } },
        { "end split", [](LoadProgress& p) { p.EndSplit(); } },
        { "begin 4 steps", [](LoadProgress& p) { p.BeginStep(4); } },
    };
    for (size_t first = 0; first < calls.size(); ++first)
        for (size_t second = 0; second < calls.size(); ++second)
            for (size_t third = 0; third < calls.size(); ++third) {
                SCOPED_TRACE(calls[first].first + ", " + calls[second].first + ", " + calls[third].first);
                progress.Start(3);
                double before = Bar();
                for (size_t call : { first, second, third, first, second, third }) {
                    calls[call].second(progress);
                    ASSERT_GE(Bar(), before);
                    ASSERT_LE(Bar(), 1.0);
                    before = Bar();
                }
            }
}
