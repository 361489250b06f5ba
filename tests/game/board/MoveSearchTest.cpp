// The move finders, the run tests and the crossing measure, on grids laid out
// from text maps.
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace boardtest;

namespace {

enum Finder { H3, V3, H4, V4 };

using Place = std::pair<int, int>;

struct MoveCase {
    const char* what;
    std::vector<std::string> map;
    Finder finder;
    std::string filter;
    std::optional<std::pair<Place, Place>> expected; // gap, mover
};

class MoveFinder : public testing::TestWithParam<MoveCase> { };

TEST_P(MoveFinder, FindsTheFirstMoveInColumnOrder)
{
    const MoveCase& c = GetParam();
    GridFixture grid(c.map);
    CCellManager& cells = *grid.manager;
    CCell sentinel(&grid.services, CCellConfig {});
    CCell* gap = &sentinel;
    CCell* mover = &sentinel;
    bool found = false;
    switch (c.finder) {
    case H3:
        found = cells.FindHorizontalThreeMove(gap, mover, c.filter);
        break;
    case V3:
        found = cells.FindVerticalThreeMove(gap, mover, c.filter);
        break;
    case H4:
        found = cells.FindHorizontalFourMove(gap, mover, c.filter);
        break;
    case V4:
        found = cells.FindVerticalFourMove(gap, mover, c.filter);
        break;
    }
    ASSERT_EQ(found, c.expected.has_value()) << c.what;
    if (!found) {
        // A failed search leaves the caller's pair as it was.
        EXPECT_EQ(gap, &sentinel);
        EXPECT_EQ(mover, &sentinel);
        return;
    }
    EXPECT_EQ(gap, grid.At(c.expected->first.first, c.expected->first.second)) << c.what;
    EXPECT_EQ(mover, grid.At(c.expected->second.first, c.expected->second.second)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Grids, MoveFinder,
    testing::Values(
        // X X Y X with an X above the Y: the row three-finder sees X X Y; the
        // row four-finder has no case for a gap in third place.
        MoveCase { "row three", { "cdae", "aaba", "efcd" }, H3, "any", std::pair { Place { 2, 1 }, Place { 2, 0 } } },
        MoveCase { "row four", { "cdae", "aaba", "efcd" }, H4, "any", std::nullopt },
        // The same figure standing in a column is found by both column finders.
        MoveCase {
            "column three", { "acf", "ade", "bac", "aed" }, V3, "any", std::pair { Place { 0, 2 }, Place { 1, 2 } } },
        MoveCase {
            "column four", { "acf", "ade", "bac", "aed" }, V4, "any", std::pair { Place { 0, 2 }, Place { 1, 2 } } },
        // Above before below in rows; right before left in columns.
        MoveCase { "above first", { "cda", "aab", "efa" }, H3, "any", std::pair { Place { 2, 1 }, Place { 2, 0 } } },
        MoveCase { "right first", { "cad", "eaf", "aba" }, V3, "any", std::pair { Place { 1, 2 }, Place { 2, 2 } } },
        // Locked run cells still make a run; a locked gap is never moved.
        MoveCase { "locked run", { "cda", "AAb", "efc" }, H3, "any", std::pair { Place { 2, 1 }, Place { 2, 0 } } },
        MoveCase { "locked gap", { "cdb", "bbA", "efc" }, H3, "any", std::nullopt },
        MoveCase { "locked mover", { "cdA", "aab", "efc" }, H3, "any", std::nullopt },
        // Stones and parts block the windows they stand in.
        MoveCase { "plain gap", { "cad", "aba", "efc" }, H3, "any", std::pair { Place { 1, 1 }, Place { 1, 0 } } },
        MoveCase { "stone gap", { "cad", "aSa", "efc" }, H3, "any", std::nullopt },
        MoveCase { "part in run", { "cdP", "aPb", "efa" }, H3, "any", std::nullopt },
        // The oxygen filter skips a move of another kind that comes first.
        MoveCase {
            "any kind", { "aabaef", "cdooeo", "efcdcd" }, H3, "any", std::pair { Place { 2, 0 }, Place { 3, 0 } } },
        MoveCase { "oxygen only", { "aabaef", "cdooeo", "efcdcd" }, H3, "oxygen",
            std::pair { Place { 4, 1 }, Place { 5, 1 } } },
        // A window already in a run is no move; movers outside the grid are skipped.
        MoveCase { "made run", { "aaa", "bcd" }, H3, "any", std::nullopt },
        MoveCase { "edge", { "ab", "ba" }, H3, "any", std::nullopt },
        // The row four-finder's cases that exist.
        MoveCase { "row four end", { "cdeaf", "aaabd" }, H4, "any", std::pair { Place { 3, 1 }, Place { 3, 0 } } },
        MoveCase { "row four second", { "bcdef", "daaaf", "aefcd" }, H4, "any",
            std::pair { Place { 0, 1 }, Place { 0, 2 } } }));

TEST(MatchTests, MovingTriplesOnlyCountWhileNoneOfThemIsStill)
{
    GridFixture grid({ "aaa", "bcd" });
    CCellManager& cells = *grid.manager;
    EXPECT_FALSE(cells.HasMatches());
    EXPECT_TRUE(cells.HasRemovableCells());
    for (int c = 0; c < 3; ++c)
        grid.At(c, 0)->MoveTo(c, 0, 500, true, true);
    EXPECT_TRUE(cells.HasMatches());
    // A newborn in the late legs of its bounce counts as still.
    grid.At(2, 0)->SlideTo(2, 0, 500);
    for (int tick = 0; tick < 100 && grid.At(0, 0)->GetLandingPhase() < 2; ++tick)
        grid.At(0, 0)->Update();
    EXPECT_FALSE(cells.HasMatches());
}

TEST(MatchTests, StonesAndPartsNeverRunButSpentCellsAreRemovableAnywhere)
{
    GridFixture stones({ "SSS", "PPP" });
    EXPECT_FALSE(stones.manager->HasRemovableCells());
    GridFixture activated({ "abc", "bcK" });
    EXPECT_FALSE(activated.manager->HasRemovableCells());
    activated.At(2, 1)->Activate();
    EXPECT_TRUE(activated.manager->HasRemovableCells());
    std::vector<CCell*> found;
    EXPECT_TRUE(activated.manager->FindMatches(found));
    EXPECT_EQ(found, std::vector<CCell*> { activated.At(2, 1) });
}

TEST(MatchTests, CrossMeasureOfAnLCorner)
{
    GridFixture grid({ "aaab", "acdc", "adbc" });
    int right = -1;
    EXPECT_EQ(grid.manager->MeasureRunCross(0, 0, right), std::make_pair(3.0f, 3.0f));
    EXPECT_EQ(right, 2);
    EXPECT_EQ(grid.manager->MeasureRunCross(1, 0, right), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(grid.manager->MeasureRunCross(0, 1, right), std::make_pair(0.0f, 0.0f));
}

} // namespace
