// A level whose goals are all credited is won, even when the air runs out while
// the last credited part still flies, slowly, to the goal panel.
#include "LevelTestSupport.h"

#include "game/app/UserProfileManager.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"

#include <gtest/gtest.h>

using namespace leveltest;

namespace {

class LastGoalInFlightTest : public LevelTest { };

TEST_F(LastGoalInFlightTest, TheAirRunningOutWhileTheLastPartFliesDoesNotLoseTheLevel)
{
    for (const char* kind : { "a", "b", "c" })
        folder.Write(std::string("data/cells/") + kind + ".xml", std::string("<Root_Element name=\"") + kind + "\"/>");
    folder.Write("data/cells/anchor.xml", R"(<Root_Element name="anchor" collectPart="1"/>)");
    app->GetUserProfiles()->AddUser(u"diver");
    // One anchor to bring down, resting on the bottom row of a 4 x 4 grid.
    auto* board = Open<CSimpleBoard>(std::string("<Root_Element max_oxygen=\"100\">")
        + R"(<LevelGoals><Collect><Cell name="anchor" count="1"/></Collect></LevelGoals>)"
        + R"(<CellManagerSettings x_cells_count="4" y_cells_count="4" cell_size="60" game_arey_x_start="300" )"
        + R"(game_arey_y_start="130"><CellsConfigs><Cell config="data/cells/a.xml"/><Cell config="data/cells/b.xml"/>)"
        + R"(<Cell config="data/cells/c.xml"/></CellsConfigs>)"
        + R"(<CollectCells><Cell x="1" y="3" config="data/cells/anchor.xml"/></CollectCells>)"
        + R"(</CellManagerSettings></Root_Element>)");
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(FramesUntil(
        [&] {
            return board->slideOffset == 0 && board->GetCellManager()->GetPhase() == PHASE_WAITING_FOR_MOVE
                && board->GetCellManager()->AreAllCellsStill();
        },
        5000));
    ASSERT_EQ(board->GetState(), SimpleBoardState::Playing);
    CCellManager* cells = board->GetCellManager();
    ASSERT_TRUE(cells->GetCell(1, 3) && cells->GetCell(1, 3)->Kind().collectPart);

    // The grid settles again: the anchor sinks out of the bottom row and is
    // credited as it passes out of sight.
    cells->SetPhase(PHASE_FALLING);
    ASSERT_TRUE(FramesUntil([&] { return board->GetPlayerCollected().count("anchor") != 0; }, 1000));
    ASSERT_EQ(board->GetPlayerCollected().at("anchor"), 1);
    ASSERT_TRUE(board->GetPlayerArrivals().empty());
    ASSERT_GT(board->GetFlightCount(), 0);

    // The air runs out while it flies.
    board->oxygen = 0.01f;
    Frames(2);
    ASSERT_LE(board->oxygen, 0);
    ASSERT_TRUE(board->GetPlayerArrivals().empty());
    EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);
    EXPECT_EQ(app->GetDialog(DIALOG_LOSE), nullptr);

    // It lands, and the level is won.
    ASSERT_TRUE(FramesUntil([&] { return board->GetState() != SimpleBoardState::Playing; }, 3000));
    EXPECT_EQ(board->GetState(), SimpleBoardState::Won);
    EXPECT_EQ(board->GetPlayerArrivals(), (GoalMap { { "anchor", 1 } }));
    EXPECT_EQ(app->GetDialog(DIALOG_LOSE), nullptr);
}

} // namespace
