// The timed tips of the built data set's match-three levels and races, with tips
// on: each opens over a board at rest. The first tip of a race falls due a
// second into the level, while the cells still drop in; it waits until every
// place holds its cell, still, where it belongs, and the board stays so behind
// it (the tip pauses the board). The first level's tutorial and the next level's
// tip fall due once the board is full, and open as they did.
#include "DataSetGame.h"
#include "tools/plainplayer/LevelInPlace.h"

#include "game/app/UserProfileManager.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/SimpleBoard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct TipLevel {
    const char* name;
    const char* path;
    float dueAt; // the level time its first tip falls due at
    bool dueWhileCellsDrop; // the cells still drop in at that time
};

void PrintTo(const TipLevel& level, std::ostream* out)
{
    *out << level.name;
}

class TipOverARestingBoardTest : public DataSetGameTest, public ::testing::WithParamInterface<TipLevel> {
protected:
    // The places of the grid whose cell is missing, moving or away from its
    // place, one a line; empty when every place holds its cell at rest.
    static std::string CellsOutOfPlace(const CCellManager& cells)
    {
        std::ostringstream out;
        for (int row = 0; row < cells.GetRows(); ++row)
            for (int column = 0; column < cells.GetColumns(); ++column) {
                if (cells.IsFreeCellPlace(column, row))
                    continue;
                const CCell* cell = cells.GetCell(column, row);
                if (!cell) {
                    out << column << "," << row << ": empty\n";
                    continue;
                }
                const auto [x, y] = cell->GetPosition();
                const auto [placeX, placeY] = cell->GetGridPosition(column, row);
                if (cell->IsMoving() || x != placeX || y != placeY)
                    out << column << "," << row << ": at " << x << "," << y << " of " << placeX << "," << placeY
                        << (cell->IsMoving() ? ", moving" : "") << "\n";
            }
        return out.str();
    }
};

TEST_P(TipOverARestingBoardTest, TheFirstTipOpensOverAFullBoardAtRest)
{
    const TipLevel& level = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartGame());
    app->GetUserProfiles()->SetFlag("disable_tips", 0);
    StartLevel(level.path);
    CSimpleBoard* board = WaitForLevelInPlace(*app, level.path, 7);
    ASSERT_NE(board, nullptr);
    CCellManager* cells = board->GetCellManager();
    ASSERT_NE(cells, nullptr);
    // The cells drop in from above: the tip falls due while some are still on
    // their way.
    ASSERT_FALSE(CellsOutOfPlace(*cells).empty());

    int update = 0;
    bool cellsArrivedLate = false;
    for (; update < 3000 && !app->GetDialog(DIALOG_HELP); ++update) {
        if (board->GetLevelTime() >= level.dueAt && !CellsOutOfPlace(*cells).empty())
            cellsArrivedLate = true;
        app->RunFrameUpdate();
        ASSERT_EQ(app->GetBoard(), board);
    }
    ASSERT_NE(app->GetDialog(DIALOG_HELP), nullptr) << "no tip in " << update << " updates";
    EXPECT_GE(board->GetLevelTime(), level.dueAt);
    // The update the tip opened at: every place holds its cell, still, in place,
    // and the turn machine waits for the player's move.
    EXPECT_EQ(CellsOutOfPlace(*cells), "") << "at level time " << board->GetLevelTime();
    EXPECT_EQ(cells->GetPhase(), PHASE_WAITING_FOR_MOVE);
    EXPECT_TRUE(board->IsPaused());
    // Where the due time finds cells still dropping in, the tip waited for them.
    EXPECT_EQ(cellsArrivedLate, level.dueWhileCellsDrop);
    // Behind the open tip the board stays full.
    for (int i = 0; i < 100; ++i)
        app->RunFrameUpdate();
    ASSERT_NE(app->GetDialog(DIALOG_HELP), nullptr);
    EXPECT_EQ(CellsOutOfPlace(*cells), "");
}

INSTANTIATE_TEST_SUITE_P(TipOverARestingBoardTest, TipOverARestingBoardTest,
    ::testing::Values(TipLevel { "FirstRace", "data/configs/competition/1.xml", 1.0f, true },
        TipLevel { "ThirdRace", "data/configs/competition/3.xml", 1.0f, true },
        TipLevel { "SharkRace", "data/configs/competition/shark.xml", 1.0f, true },
        TipLevel { "LevelOne", "data/configs/level_1.xml", 2.0f, false },
        TipLevel { "TheFirstLevel", "data/configs/level_0.xml", 1.5f, false }),
    [](const ::testing::TestParamInfo<TipLevel>& info) { return std::string(info.param.name); });

} // namespace
