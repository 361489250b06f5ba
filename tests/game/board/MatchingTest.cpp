// Runs found and measured, their effects, removal sounds, explosions and shots.
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace boardtest;

namespace {

// FindMatches and EvaluateRuns may disagree on one map: a run of stones has nothing to remove, yet
// its length is measured.
struct RunCase {
    const char* what;
    std::vector<std::string> map;
    int removed; // cells FindMatches collects
    // Where a row and a column cross, both arms count and the shared cell counts once: a row of
    // five over a column of three gives 5 + 3 - 1 = 7.
    int longest; // EvaluateRuns' result
    std::vector<int> reported; // run lengths above 1 reported, in order
};

class Runs : public testing::TestWithParam<RunCase> { };

TEST_P(Runs, AreFoundMeasuredAndReported)
{
    const RunCase& c = GetParam();
    GridFixture grid(c.map);
    std::vector<CCell*> found;
    EXPECT_EQ(grid.manager->FindMatches(found), c.removed > 0) << c.what;
    EXPECT_EQ(static_cast<int>(found.size()), c.removed) << c.what;
    // Sorting a copy puts equal pointers side by side, as std::unique drops only neighbouring
    // repeats. If it returns the end, no cell was collected twice, not even the corner of an L.
    std::vector<CCell*> unique = found;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << c.what;
    EXPECT_EQ(grid.manager->EvaluateRuns(), c.longest) << c.what;
    EXPECT_EQ(grid.board->playerRuns, c.reported) << c.what;
}

// Outside the runs under test no two equal letters touch in a row or column, because even a pair
// would add a 2 to the reported lengths.
INSTANTIATE_TEST_SUITE_P(Maps, Runs,
    testing::Values(RunCase { "row of three", { "aaab", "bcdc" }, 3, 3, { 3 } },
        RunCase { "row of four", { "baaaa", "cdcdc" }, 4, 4, { 4 } },
        RunCase { "row of five", { "aaaaa", "cdcdc" }, 5, 5, { 5 } },
        RunCase { "column of three", { "ab", "ac", "ab", "cd" }, 3, 3, { 3 } },
        RunCase { "column of three at the right edge", { "ba", "ca", "ba" }, 3, 3, { 3 } },
        // The column part of an L is reported in the column scan and again in
        // the crossing; the whole L counts five.
        RunCase { "L", { "aaab", "acdc", "adbd" }, 5, 5, { 3, 5 } },
        // Left of a T's stem the row part is reported again as a short run.
        RunCase { "T", { "caaab", "dcadc", "bdacd" }, 5, 5, { 3, 5 } },
        RunCase { "T stem in the middle of a long row", { "aaaaa", "cdadc", "dcacd" }, 7, 7, { 3, 7, 2 } },
        // Stones of one kind are measured but never removed.
        RunCase { "four stones", { "SSSS", "abab" }, 0, 4, { 4 } },
        RunCase { "part between", { "aaPa", "bcbc" }, 0, 2, { 2 } },
        RunCase { "two pairs", { "aabb", "bbaa" }, 0, 2, { 2, 2, 2, 2 } },
        RunCase { "nothing", { "abc", "bca" }, 0, 1, {} }));

TEST(RunEffects, LongRunsShowTheirEffectAndChargeTheMover)
{
    GridFixture grid({ "aaaab", "bcbca", "cdcdb" });
    grid.manager->EvaluateRuns();
    EXPECT_EQ(grid.board->GetParticleManager()->GetCount(), 1);
    EXPECT_EQ(grid.board->playerCharge, 1);
    // Measuring removes nothing, so the second call finds the same run of four; only the side
    // credited with it changes. The first effect is still counted, hence 2 below.
    grid.manager->SetOpponentsMove(true);
    grid.manager->EvaluateRuns();
    EXPECT_EQ(grid.board->aiRuns, std::vector<int> { 4 });
    EXPECT_EQ(grid.board->opponentCharge, 1);
    EXPECT_EQ(grid.board->GetParticleManager()->GetCount(), 2);
}

TEST(RunEffects, BonusRulesQueueTheirKindOncePerMatchingRun)
{
    GridFixture grid({ "aaaab", "bbbbc", "cdcda" }, "",
        R"(<Bonuses><Bonus count="4" collect_name="any" bonus_config="data/cells/coin.xml"/>
                <Bonus count="4" collect_name="b" bonus_config="data/cells/oxygen.xml"/>
                <Bonus count="3" collect_name="a" bonus_config="data/cells/stone.xml"/></Bonuses>)");
    grid.manager->EvaluateRuns();
    // The grid holds two runs of four. The "any" rule matches both, the "b" rule one. The rule for
    // three "a" cells queues nothing, since a run of four does not satisfy a count of 3.
    const std::vector<std::string> pending { "data/cells/coin.xml", "data/cells/coin.xml", "data/cells/oxygen.xml" };
    EXPECT_EQ(grid.manager->GetPendingBirths(), pending);
}

struct SoundCase {
    std::vector<std::string> map; // every cell of the map is removed
    std::vector<std::string> sounds;
};

class RemovalSounds : public testing::TestWithParam<SoundCase> { };

TEST_P(RemovalSounds, FollowTheCountsPerKindName)
{
    GridFixture grid(GetParam().map);
    grid.board->openGoals = { "c" };
    std::vector<CCell*> cells;
    // A dot in the map leaves an empty place, where At gives null, so the last case passes five
    // cells.
    for (int c = 0; c < grid.manager->GetColumns(); ++c)
        for (int r = 0; r < grid.manager->GetRows(); ++r)
            if (grid.At(c, r))
                cells.push_back(grid.At(c, r));
    grid.services.ClearSounds();
    grid.manager->PlayRemovalSounds(cells);
    EXPECT_EQ(grid.services.sounds, GetParam().sounds);
}

// Cells are counted per kind: three "c" and three "a" play two sounds, not the one for six. Oxygen
// has its own sound, and four of it add the sound for four.
INSTANTIATE_TEST_SUITE_P(Removals, RemovalSounds,
    testing::Values(SoundCase { { "oooo" }, { "SOUND_KILL_OXYGEN/0", "SOUND_KILL_FOUR/0" } },
        SoundCase { { "ooo" }, { "SOUND_KILL_OXYGEN/0" } }, SoundCase { { "bbbbbb" }, { "SOUND_KILL_SIX/0" } },
        // Names in byte order; an open goal plays its sound with a cooldown.
        SoundCase { { "ccc", "aaa" }, { "SOUND_KILL_ANY/0", "SOUND_KILL_NEED/20" } },
        SoundCase { { "aaa", "aa." }, { "SOUND_KILL_FIVE/0" } }));

TEST(Explosions, HitTheBlockButNotPartsAndStones)
{
    GridFixture grid({ "abcd", "bXPa", "cSdb", "dabc" });
    std::vector<CCell*> block;
    EXPECT_TRUE(grid.manager->CollectBlock(1, 1, block));
    // The block includes the part at 2,1 and the stone at 1,2; sparing them is left to Explode.
    // The kills below follow this same order, with the bomb itself last.
    const std::vector<CCell*> order { grid.At(2, 1), grid.At(0, 1), grid.At(2, 0), grid.At(0, 0), grid.At(2, 2),
        grid.At(0, 2), grid.At(1, 2), grid.At(1, 0), grid.At(1, 1) };
    EXPECT_EQ(block, order);
    grid.manager->SetSelectedCell(grid.At(1, 1));
    grid.manager->Explode(1, 1);
    EXPECT_EQ(grid.Map(), (std::vector<std::string> { "...d", "..Pa", ".S.b", "dabc" }));
    // Exploded cells give no credit.
    EXPECT_EQ(grid.board->killed, (std::vector<std::string> { "b!", "c!", "a!", "d!", "c!", "b!", "bomb!" }));
    // Nine places less the part and the stone.
    EXPECT_EQ(grid.board->explosionEffects, 7);
    EXPECT_EQ(grid.board->GetDyingCellCount(), 0); // the cells have no images here
    // The selected bomb went with its own blast, so the selection must not keep pointing to it.
    EXPECT_EQ(grid.manager->GetSelectedCell(), nullptr);
}

TEST(Explosions, ALockedCellOnlyLosesItsLock)
{
    GridFixture grid({ "Ab", "bX" });
    grid.manager->Explode(1, 1);
    ASSERT_NE(grid.At(0, 0), nullptr);
    EXPECT_FALSE(grid.At(0, 0)->Kind().locked);
}

using Place = std::pair<int, int>;

struct ShotCase {
    const char* what;
    int column, row, kind;
    // Column and row of each cell, listed by column and downwards within it, since the comparison
    // depends on order.
    std::vector<Place> hit;
};

class Shots : public testing::TestWithParam<ShotCase> { };

TEST_P(Shots, HitTheirShapeWithoutStonesOrParts)
{
    const ShotCase& c = GetParam();
    // The stone at 0,1 and the part at 2,1 are skipped but stop nothing: a line shot at 3,1 still
    // hits 1,1 beyond the part.
    GridFixture grid({ "abcd", "SbPa", "cdab" });
    // The centre of the target place, in design units.
    const std::vector<CCell*> cells
        = grid.manager->GetShotCells(100 + c.column * 60 + 30, 100 + c.row * 60 + 30, c.kind);
    std::vector<CCell*> expected;
    for (auto [col, row] : c.hit)
        expected.push_back(grid.At(col, row));
    EXPECT_EQ(cells, expected) << c.what;
}

// A big shot stays in its row: at 1,1, between the stone and the part, it hits only its target. A
// bomb's block is cut off at the grid's edges.
INSTANTIATE_TEST_SUITE_P(Kinds, Shots,
    testing::Values(ShotCase { "simple", 1, 0, SHOT_SIMPLE, { { 1, 0 } } },
        ShotCase { "big at the left edge", 0, 0, SHOT_BIG, { { 0, 0 }, { 1, 0 } } },
        ShotCase { "big beside a part", 1, 1, SHOT_BIG, { { 1, 1 } } },
        ShotCase { "line over a stone and a part", 3, 1, SHOT_LINE, { { 1, 1 }, { 3, 1 } } },
        ShotCase { "bomb at the right edge", 3, 1, SHOT_BOMB, { { 2, 0 }, { 2, 2 }, { 3, 0 }, { 3, 1 }, { 3, 2 } } },
        ShotCase { "bomb in a corner", 0, 0, SHOT_BOMB, { { 0, 0 }, { 1, 0 }, { 1, 1 } } },
        ShotCase { "none", 1, 0, SHOT_NONE, {} }, ShotCase { "a stone is no target", 0, 1, SHOT_SIMPLE, {} }));

TEST(Shots, MissTheGrid)
{
    // The first place spans 100 to 160 both ways, so 5,5 lies more than a whole place outside the
    // grid.
    GridFixture grid({ "ab" });
    EXPECT_TRUE(grid.manager->GetShotCells(5, 5, SHOT_BOMB).empty());
}

} // namespace
