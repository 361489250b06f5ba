// Whole moves on a seeded grid: swap, remove the runs, let the cells fall and
// new ones be born until the grid is quiet; the same seed plays the same game.
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

using namespace boardtest;

namespace {

// Plays a game without a screen and writes the grid down as text after each move, so that two
// games can be compared. The constructor seeds the random numbers and builds the grid; Resolve
// first clears the runs it was born with, then PlayHint swaps two cells and Resolve settles the
// grid again. The random source is shared, so games are played one after the other, each from its
// own seed.
struct Game {
    KindFolder folder;
    FakeBoardServices services;
    std::unique_ptr<TestBoard> board;
    std::unique_ptr<CCellManager> cells;

    Game(int size, uint32_t seed)
    {
        // Seeding has to come before the cell manager is built, because the grid it fills draws on
        // the random numbers.
        SeedRandom(seed);
        const std::string level = folder.Write("level.xml",
            LevelXml(size, size,
                BirthKinds("abcdeo") + R"(<CellsConfigs><Cell config="data/cells/stone.xml" prob="0.3"/>
                </CellsConfigs>)",
                R"(<Bonuses><Bonus count="4" collect_name="any" bonus_config="data/cells/bomb.xml"/></Bonuses>)"));
        board = std::make_unique<TestBoard>(&services, level);
        cells = std::make_unique<CCellManager>(&services, level);
        board->cells = cells.get();
    }

    std::string Map() const
    {
        std::string text;
        for (int r = 0; r < cells->GetRows(); ++r) {
            for (int c = 0; c < cells->GetColumns(); ++c)
                text += SymbolOf(cells->GetCell(c, r));
            text += '/';
        }
        return text;
    }

    // Removes runs, lets cells fall and be born until nothing lines up; the
    // number of removals.
    int Resolve()
    {
        int removals = 0;
        std::vector<CCell*> found;
        // The limit of 200 ends the loop even if new runs keep forming; the callers' own checks
        // then see the grid that is left.
        for (; removals < 200 && cells->FindMatches(found); ++removals) {
            // The runs are evaluated while their cells still stand in the grid, before the removal
            // below.
            cells->EvaluateRuns();
            for (CCell* cell : found)
                cells->RemoveCell(cell, true);
            while (cells->StepFall()) { }
            // Cells are born only after the fall has come to rest. They may line up new runs, so
            // the loop searches again.
            cells->Refill(false);
        }
        return removals;
    }

    // One move of the hint; false when the grid had to be reshuffled instead.
    bool PlayHint()
    {
        CCell* gap = nullptr;
        CCell* mover = nullptr;
        // The vertical search runs only when the horizontal one finds nothing. Despite its name,
        // gap is a cell too and changes places with the mover.
        if (!cells->FindHorizontalThreeMove(gap, mover, "any") && !cells->FindVerticalThreeMove(gap, mover, "any")) {
            cells->Reshuffle();
            return false;
        }
        // Both places are read before the grid is touched, since the swap needs the old ones.
        const auto [c1, r1] = gap->GetGridPlace();
        const auto [c2, r2] = mover->GetGridPlace();
        cells->SetCell(c1, r1, mover);
        cells->SetCell(c2, r2, gap);
        gap->SlideTo(c2, r2, 500);
        mover->SlideTo(c1, r1, 500);
        return true;
    }
};

std::vector<std::string> PlayGame(int size, uint32_t seed, int moves)
{
    Game game(size, seed);
    EXPECT_TRUE(game.cells->IsPlayable());
    game.Resolve();
    // The settled grid before the first move counts as well, so 25 moves give 26 maps.
    std::vector<std::string> maps { game.Map() };
    for (int move = 0; move < moves; ++move) {
        if (game.PlayHint()) {
            EXPECT_GE(game.Resolve(), 1) << "the hint's swap removes a run";
        }
        std::vector<CCell*> runs;
        // Resolve is not called after a reshuffle, so there this check asks that Reshuffle itself
        // leaves no runs.
        EXPECT_FALSE(game.cells->FindMatches(runs));
        maps.push_back(game.Map());
        EXPECT_EQ(maps.back().find('.'), std::string::npos) << "the grid is full again";
    }
    return maps;
}

TEST(BoardCycle, TheSameSeedPlaysTheSameGameMoveForMove)
{
    const std::vector<std::string> first = PlayGame(8, 2024, 25);
    const std::vector<std::string> second = PlayGame(8, 2024, 25);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, PlayGame(8, 2025, 25));
}

TEST(BoardCycle, MovesRemoveRunsAndLeavingCellsFlyOff)
{
    Game game(10, 11);
    game.Resolve();
    int removed = 0;
    for (int move = 0; move < 30; ++move) {
        game.PlayHint();
        game.Resolve();
        for (int tick = 0; tick < 200; ++tick)
            game.cells->UpdateCells();
        removed = static_cast<int>(game.board->killed.size());
    }
    // Thirty moves of at least three cells make 90. A move that ends in a reshuffle may remove
    // none; other moves and the runs that falling cells form have to make up for it.
    EXPECT_GE(removed, 30 * 3);
    EXPECT_TRUE(game.cells->GetLeavingCells().empty());
}

} // namespace
