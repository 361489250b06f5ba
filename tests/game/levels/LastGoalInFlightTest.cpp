// The end of a level whose last goal part is on its way: a part sinking out of
// the grid or flying, slowly, to the goal panel cannot be stopped, so a level
// that runs out of air meanwhile waits for it and is won when it is credited and
// arrives. A race is decided by which side's goals all arrive first: the rival's
// last goal landing while the player's last part still flies loses it. Once the
// air has run out it stays out, even with air still to flow in from cells taken
// after, and a cell selected in its last moment lets go of its ring.
#include "LevelTestSupport.h"

#include "game/app/UserProfileManager.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/screens/BoardDialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace leveltest;

namespace {

// When the air runs out, if it does.
enum class AirOut { Never, WhileThePartSinks, WhileThePartFlies };
// When the rival's last goal leaves the grid, if it does: just after the
// player's last part was credited, or once that part is nearly at its slot.
enum class RivalFinish { Never, AsThePartTakesOff, AsThePartLands };

struct EndCase {
    const char* name;
    bool rival; // a race: a rival who wants one "b"
    bool otherGoalOpen; // the player wants many "c" as well, far from done
    AirOut air;
    RivalFinish rivalFinish;
    SimpleBoardState end;
    int message; // the game text the lose dialog says, when lost and set
};

void PrintTo(const EndCase& endCase, std::ostream* out)
{
    *out << endCase.name;
}

class LastGoalFixture : public LevelTest {
protected:
    // One anchor to bring down, resting on the bottom row of a 4 x 4 grid.
    std::string LevelText(const EndCase& endCase) const
    {
        std::string goals = R"(<Cell name="anchor" count="1"/>)";
        if (endCase.otherGoalOpen)
            goals += R"(<Cell name="c" count="50"/>)";
        std::string rival;
        if (endCase.rival)
            rival
                = R"(<AiSettings think_time="1"><CollectGoals><Cell name="b" count="1"/></CollectGoals></AiSettings>)";
        return std::string("<Root_Element max_oxygen=\"100\"><LevelGoals><Collect>") + goals + "</Collect></LevelGoals>"
            + rival
            + R"(<CellManagerSettings x_cells_count="4" y_cells_count="4" cell_size="60" game_arey_x_start="300" )"
            + R"(game_arey_y_start="130"><CellsConfigs><Cell config="data/cells/a.xml"/><Cell config="data/cells/b.xml"/>)"
            + R"(<Cell config="data/cells/c.xml"/></CellsConfigs>)"
            + R"(<CollectCells><Cell x="1" y="3" config="data/cells/anchor.xml"/></CollectCells>)"
            + R"(</CellManagerSettings></Root_Element>)";
    }

    // The flight of the player's anchor to the goal panel; null when none flies.
    const CollectFlight* AnchorFlight(CSimpleBoard* board) const
    {
        for (int i = 0; i < board->GetFlightCount(); ++i)
            if (const CollectFlight* flight = board->GetFlight(i);
                flight->kindName == "anchor" && flight->report && flight->targetX < 512)
                return flight;
        return nullptr;
    }

    // The rival takes a "b" off the grid, as its own move would: the cell flies
    // to the rival's panel.
    void RivalTakesItsLastGoal(CSimpleBoard* board)
    {
        CCellManager* cells = board->GetCellManager();
        CCell* goal = nullptr;
        for (int r = 0; r < cells->GetRows() && !goal; ++r)
            for (int c = 0; c < cells->GetColumns() && !goal; ++c)
                if (CCell* cell = cells->GetCell(c, r); cell && cell->Kind().Name() == "b")
                    goal = cell;
        ASSERT_NE(goal, nullptr);
        cells->SetOpponentsMove(true);
        ASSERT_TRUE(cells->RemoveCell(goal, true));
        cells->SetOpponentsMove(false);
        ASSERT_EQ(board->GetAiCollected().at("b"), 1);
        ASSERT_TRUE(board->GetAiArrivals().empty());
    }

    void RunOutOfAir(CSimpleBoard* board)
    {
        board->oxygen = 0.01f;
        Frames(2);
        ASSERT_LE(board->oxygen, 0);
    }

    // Every update of the test is watched: the air counter never reads below 0,
    // and once the air has run out the grid takes no move while the level waits.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            WatchedFrame();
    }

    bool FramesUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i)
            WatchedFrame();
        return done();
    }

    void WatchedFrame()
    {
        app->UpdateOneFrame();
        if (!watched)
            return;
        EXPECT_GE(watched->GetShownAir(), 0) << "the counter reads " << watched->GetShownAir();
        if (watched->IsOutOfAir() && watched->GetState() == SimpleBoardState::Playing)
            TrySwap();
    }

    // The player clicks a cell and then its right-hand neighbour, as a swap is
    // made, with no update between: nothing is selected and nothing moves.
    void TrySwap()
    {
        CCellManager* cells = watched->GetCellManager();
        for (int row = 0; row < cells->GetRows(); ++row)
            for (int column = 0; column + 1 < cells->GetColumns(); ++column) {
                CCell* first = cells->GetCell(column, row);
                CCell* second = cells->GetCell(column + 1, row);
                if (!first || !second || first->Kind().collectPart || second->Kind().collectPart)
                    continue;
                ++swapsTried;
                for (CCell* cell : { first, second }) {
                    const auto [x, y] = cell->GetCentre();
                    watched->OnMouseDown(
                        static_cast<int>(x * gScreenScale), static_cast<int>(y * gScreenScale), CLICK_LEFT);
                    watched->OnMouseUp(
                        static_cast<int>(x * gScreenScale), static_cast<int>(y * gScreenScale), CLICK_LEFT);
                }
                EXPECT_EQ(cells->GetSelectedCell(), nullptr);
                EXPECT_EQ(cells->GetSwapPair(), (std::pair<CCell*, CCell*> { nullptr, nullptr }));
                EXPECT_EQ(cells->GetCell(column, row), first);
                EXPECT_EQ(cells->GetCell(column + 1, row), second);
                return;
            }
    }

    // The level of the case opened and settled, its anchor sinking out of the
    // bottom row and credited: the part flies to the panel.
    CSimpleBoard* OpenWithTheLastPartInFlight(const EndCase& endCase)
    {
        for (const char* kind : { "a", "b", "c" })
            folder.Write(
                std::string("data/cells/") + kind + ".xml", std::string("<Root_Element name=\"") + kind + "\"/>");
        folder.Write("data/cells/anchor.xml", R"(<Root_Element name="anchor" collectPart="1"/>)");
        app->GetUserProfiles()->AddUser(u"diver");
        auto* board = Open<CSimpleBoard>(LevelText(endCase));
        if (!board)
            return nullptr;
        watched = board;
        CCellManager* cells = board->GetCellManager();
        if (!FramesUntil(
                [&] {
                    return board->slideOffset == 0 && cells->GetPhase() == PHASE_WAITING_FOR_MOVE
                        && cells->AreAllCellsStill();
                },
                5000))
            return nullptr;
        cells->SetPhase(PHASE_FALLING);
        if (!FramesUntil([&] { return board->GetPlayerCollected().count("anchor") != 0; }, 1000)
            || !AnchorFlight(board))
            return nullptr;
        return board;
    }

    // The first cell of the grid that is none of the level's goals.
    CCell* SomePlainCell(CSimpleBoard* board)
    {
        CCellManager* cells = board->GetCellManager();
        for (int row = 0; row < cells->GetRows(); ++row)
            for (int column = 0; column < cells->GetColumns(); ++column)
                if (CCell* cell = cells->GetCell(column, row); cell && cell->Kind().Name() == "a")
                    return cell;
        return nullptr;
    }

    CSimpleBoard* watched = nullptr;
    int swapsTried = 0;
};

class LastGoalInFlightTest : public LastGoalFixture, public ::testing::WithParamInterface<EndCase> { };

TEST_P(LastGoalInFlightTest, TheLevelEndsByWhatArrivesFirst)
{
    const EndCase& endCase = GetParam();
    for (const char* kind : { "a", "b", "c" })
        folder.Write(std::string("data/cells/") + kind + ".xml", std::string("<Root_Element name=\"") + kind + "\"/>");
    folder.Write("data/cells/anchor.xml", R"(<Root_Element name="anchor" collectPart="1"/>)");
    app->GetUserProfiles()->AddUser(u"diver");
    auto* board = Open<CSimpleBoard>(LevelText(endCase));
    ASSERT_NE(board, nullptr);
    watched = board;
    ASSERT_EQ(board->HasRealOpponent(), endCase.rival);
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
    Frames(1);
    ASSERT_EQ(cells->GetLeavingCells().size(), 1u);
    ASSERT_TRUE(board->GetPlayerCollected().count("anchor") == 0);
    if (endCase.air == AirOut::WhileThePartSinks) {
        RunOutOfAir(board);
        ASSERT_EQ(board->GetPlayerCollected().count("anchor"), 0u) << "credited before the air ran out";
    }
    // A part on its way holds the level open only when it is all the level
    // still needs: with another goal open, no air loses the level at once.
    const bool waits = !endCase.otherGoalOpen;
    if (!waits) {
        EXPECT_EQ(board->GetState(), SimpleBoardState::Lost);
        EXPECT_EQ(cells->GetLeavingCells().size(), 1u);
    }
    if (waits) {
        ASSERT_TRUE(FramesUntil([&] { return board->GetPlayerCollected().count("anchor") != 0; }, 1000));
        ASSERT_EQ(board->GetPlayerCollected().at("anchor"), 1);
        ASSERT_TRUE(board->GetPlayerArrivals().empty());
        ASSERT_NE(AnchorFlight(board), nullptr);
        EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);

        if (endCase.air == AirOut::WhileThePartFlies) {
            RunOutOfAir(board);
            ASSERT_TRUE(board->GetPlayerArrivals().empty());
        }
        EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);
        EXPECT_EQ(app->GetDialog(DIALOG_LOSE), nullptr);

        if (endCase.rivalFinish == RivalFinish::AsThePartTakesOff)
            RivalTakesItsLastGoal(board);
        if (endCase.rivalFinish == RivalFinish::AsThePartLands) {
            // The anchor a few updates from its slot: the rival's goal, which
            // takes off slowly, lands after it.
            ASSERT_TRUE(FramesUntil(
                [&] {
                    const CollectFlight* flight = AnchorFlight(board);
                    return !flight || std::hypot(flight->targetX - flight->x, flight->targetY - flight->y) < 30;
                },
                3000));
            ASSERT_NE(AnchorFlight(board), nullptr);
            RivalTakesItsLastGoal(board);
        }
    }

    ASSERT_TRUE(FramesUntil([&] { return board->GetState() != SimpleBoardState::Playing; }, 3000));
    EXPECT_EQ(board->GetState(), endCase.end);
    // A level won after a wait was offered a swap at every update of it.
    if (endCase.air != AirOut::Never && endCase.end == SimpleBoardState::Won) {
        EXPECT_GT(swapsTried, 100);
    }
    if (endCase.end == SimpleBoardState::Won) {
        EXPECT_EQ(board->GetPlayerArrivals().at("anchor"), 1);
        EXPECT_EQ(app->GetDialog(DIALOG_LOSE), nullptr);
        if (endCase.rival) {
            EXPECT_FALSE(board->AreAiGoalsReached());
        }
    } else {
        auto* dialog = dynamic_cast<CLoseDialog*>(app->GetDialog(DIALOG_LOSE));
        ASSERT_NE(dialog, nullptr);
        if (endCase.message != 0) {
            EXPECT_EQ(dialog->GetMessage(), app->GetGameText(endCase.message));
        }
        EXPECT_FALSE(board->ArePlayerGoalsReached());
    }
    // The air still reads 0 beside the won level's banner.
    Frames(100);
}

// The air that cells taken after the air ran out would bring (the runs of the
// last move still being taken) stays out: the counter reads 0 through the wait
// and beside the won level's banner, and the grid takes no move.
class PendingAirTest : public LastGoalFixture { };

TEST_F(PendingAirTest, AirPendingWhenTheAirHasRunOutNeverFlowsIn)
{
    CSimpleBoard* board = OpenWithTheLastPartInFlight(
        { "wait", false, false, AirOut::WhileThePartFlies, RivalFinish::Never, SimpleBoardState::Won, 0 });
    ASSERT_NE(board, nullptr);
    RunOutOfAir(board);
    ASSERT_TRUE(board->IsOutOfAir());
    ASSERT_EQ(board->GetState(), SimpleBoardState::Playing);
    // A cell of a kind that brings a fifth of the air, taken as the player's.
    CCell* bubble = SomePlainCell(board);
    ASSERT_NE(bubble, nullptr);
    CCellConfig air = bubble->GetConfig();
    air.oxygenValue = 20;
    bubble->SetConfig(air);
    ASSERT_TRUE(board->GetCellManager()->RemoveCell(bubble, true));
    board->GetCellManager()->SetPhase(PHASE_FALLING);
    ASSERT_GT(board->pendingOxygen, 0);
    for (int update = 0; update < 3000 && board->GetState() == SimpleBoardState::Playing; ++update) {
        WatchedFrame();
        ASSERT_EQ(board->oxygen, 0) << "air flowed in at update " << update;
    }
    EXPECT_EQ(board->GetState(), SimpleBoardState::Won);
    EXPECT_GT(swapsTried, 100);
    for (int update = 0; update < 100; ++update) {
        WatchedFrame();
        ASSERT_EQ(board->oxygen, 0) << "air flowed in beside the banner at update " << update;
    }
}

// A cell selected in the last moment of air lets go of its ring as the air runs
// out: none shows through the wait and the banner of a level that is won, nor
// behind the lose dialog of one that is lost (the board stands still under it,
// so a fading ring would stay).
class SelectionAsTheAirRunsOutTest : public LastGoalFixture {
protected:
    void NoRing(CCellManager* cells, const char* when)
    {
        EXPECT_EQ(cells->GetSelectedCell(), nullptr) << when;
        for (int row = 0; row < cells->GetRows(); ++row)
            for (int column = 0; column < cells->GetColumns(); ++column)
                if (const CCell* cell = cells->GetCell(column, row)) {
                    EXPECT_EQ(cell->GetHighlightLevel(), 0) << when << ": the cell at " << column << "," << row;
                }
    }

    void SelectThenRunOutOfAir(bool lost)
    {
        CSimpleBoard* board = OpenWithTheLastPartInFlight({ "ring", false, lost, AirOut::WhileThePartFlies,
            RivalFinish::Never, lost ? SimpleBoardState::Lost : SimpleBoardState::Won, 0 });
        ASSERT_NE(board, nullptr);
        CCellManager* cells = board->GetCellManager();
        ASSERT_TRUE(FramesUntil([&] { return cells->IsAtRest(); }, 1000));
        CCell* chosen = SomePlainCell(board);
        ASSERT_NE(chosen, nullptr);
        const auto [x, y] = chosen->GetCentre();
        board->OnMouseDown(static_cast<int>(x * gScreenScale), static_cast<int>(y * gScreenScale), CLICK_LEFT);
        board->OnMouseUp(static_cast<int>(x * gScreenScale), static_cast<int>(y * gScreenScale), CLICK_LEFT);
        ASSERT_EQ(cells->GetSelectedCell(), chosen);
        Frames(20);
        ASSERT_EQ(chosen->GetHighlightLevel(), 255);

        RunOutOfAir(board);
        EXPECT_EQ(board->GetState(), lost ? SimpleBoardState::Lost : SimpleBoardState::Playing);
        NoRing(cells, "as the air ran out");
        for (int update = 0; update < 3000 && board->GetState() == SimpleBoardState::Playing; ++update) {
            WatchedFrame();
            if (cells->GetSelectedCell() || chosen->GetHighlightLevel() != 0)
                NoRing(cells, "during the wait");
        }
        EXPECT_EQ(board->GetState(), lost ? SimpleBoardState::Lost : SimpleBoardState::Won);
        Frames(100);
        NoRing(cells, lost ? "behind the lose dialog" : "beside the banner");
    }
};

TEST_F(SelectionAsTheAirRunsOutTest, NoRingThroughTheWaitAndTheBanner)
{
    SelectThenRunOutOfAir(false);
}

TEST_F(SelectionAsTheAirRunsOutTest, NoRingBehindTheLoseDialog)
{
    SelectThenRunOutOfAir(true);
}

INSTANTIATE_TEST_SUITE_P(LastGoalInFlightTest, LastGoalInFlightTest,
    ::testing::Values(EndCase { "ALevelOutOfAirWhileItsLastPartFliesIsWon", false, false, AirOut::WhileThePartFlies,
                          RivalFinish::Never, SimpleBoardState::Won, 0 },
        EndCase { "ALevelOutOfAirWhileItsLastPartSinksIsWon", false, false, AirOut::WhileThePartSinks,
            RivalFinish::Never, SimpleBoardState::Won, 0 },
        EndCase { "ALevelOutOfAirWhileAPartSinksAndAnotherGoalIsOpenIsLost", false, true, AirOut::WhileThePartSinks,
            RivalFinish::Never, SimpleBoardState::Lost, 0 },
        EndCase { "ARaceOutOfAirWhileThePlayersLastPartFliesIsWon", true, false, AirOut::WhileThePartFlies,
            RivalFinish::Never, SimpleBoardState::Won, 0 },
        EndCase { "ARaceOutOfAirWhileThePlayersLastPartSinksIsWon", true, false, AirOut::WhileThePartSinks,
            RivalFinish::Never, SimpleBoardState::Won, 0 },
        EndCase { "ARaceWhoseRivalsLastGoalLandsFirstIsLost", true, false, AirOut::Never,
            RivalFinish::AsThePartTakesOff, SimpleBoardState::Lost, 1032 },
        EndCase { "ARaceOutOfAirWhoseRivalsLastGoalLandsFirstIsLost", true, false, AirOut::WhileThePartFlies,
            RivalFinish::AsThePartTakesOff, SimpleBoardState::Lost, 1032 },
        EndCase { "ARaceWhosePlayersLastPartLandsFirstIsWon", true, false, AirOut::Never, RivalFinish::AsThePartLands,
            SimpleBoardState::Won, 0 }),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
