// The computer opponent's choice on small grids: the kinds it aims at, shots
// by its charge, runs of four before runs of three, and its cursor.
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace boardtest;

namespace {

std::string Ai(int see, int four, const char* think = "0.1")
{
    return "<AiSettings see_coeff=\"" + std::to_string(see) + "\" see_four_coeff=\"" + std::to_string(four)
        + "\" think_time=\"" + think + "\"/>";
}

// The first seed whose draws make the check true; the generator is then
// seeded with it, so the opponent's next choice sees those draws.
void SeedWhere(const std::function<bool()>& draws)
{
    for (uint32_t seed = 1; seed < 10000; ++seed) {
        SeedRandom(seed);
        if (!draws())
            continue;
        SeedRandom(seed);
        return;
    }
    FAIL() << "no seed gives the draws";
}

std::pair<CCell*, CCell*> Three(CCellManager& cells, const std::string& kind)
{
    CCell* gap = nullptr;
    CCell* mover = nullptr;
    if (!cells.FindHorizontalThreeMove(gap, mover, kind))
        cells.FindVerticalThreeMove(gap, mover, kind);
    return { gap, mover };
}

std::vector<CCell*> ShotAt(CCellManager& cells, CCell* cell, int kind)
{
    const auto [x, y] = cell->GetCentre();
    return cells.GetShotCells(static_cast<int>(x), static_cast<int>(y), kind);
}

// An "any" move in the first row and a move of oxygen down the last column.
const std::vector<std::string> kOxygenMap = { "aaba", "bcdo", "cdbo", "daob" };

TEST(Opponent, LowOxygenAimsAtOxygenFirstButNotInShootMode)
{
    GridFixture grid(kOxygenMap, "", Ai(0, 0));
    CCellManager& cells = *grid.manager;
    TestBoard& board = *grid.board;
    board.aiOxygen = 30;
    const auto oxygen = Three(cells, "oxygen");
    ASSERT_TRUE(oxygen.first);
    ASSERT_NE(oxygen, Three(cells, "any"));
    SeedWhere([] { return RandomBelow(100) > 0 && RandomBelow(100) > 0; }); // sees no goals, looks for no four
    cells.ChooseAiMove();
    EXPECT_FALSE(cells.IsOpponentShooting());
    EXPECT_EQ(cells.GetOpponentPair(), oxygen);
    EXPECT_EQ(grid.services.cursors.back(), "images/cursors/ai_turn.png");
    EXPECT_EQ(cells.GetThinkTimer(), 0);

    // With plenty of oxygen the first "any" move is taken.
    board.aiOxygen = 50;
    SeedWhere([] { return RandomBelow(100) > 0 && RandomBelow(100) > 0; });
    cells.ChooseAiMove();
    EXPECT_EQ(cells.GetOpponentPair(), Three(cells, "any"));

    // In shoot mode 30 is not low: the shot aims at the first cell, top left.
    board.opponentFullCharge = 4;
    board.opponentCharge = 4;
    board.aiOxygen = 30;
    SeedWhere([] { return RandomBelow(100) > 70; });
    cells.ChooseAiMove();
    EXPECT_TRUE(cells.IsOpponentShooting());
    EXPECT_EQ(cells.GetOpponentShotCells(), ShotAt(cells, grid.At(0, 0), SHOT_BOMB));
    EXPECT_EQ(cells.GetOpponentShotCells().size(), 4u);
}

TEST(Opponent, ShootModeAimsAtTheFirstGoalOnTheBoard)
{
    GridFixture grid(kOxygenMap, "", Ai(0, 0));
    CCellManager& cells = *grid.manager;
    TestBoard& board = *grid.board;
    board.aiGoalOrder = { "e", "d" }; // no "e" on the board
    board.opponentFullCharge = 4;
    board.opponentCharge = 2; // half of the full charge: Big
    SeedWhere([] { return RandomBelow(100) > 70; });
    cells.ChooseAiMove();
    ASSERT_TRUE(cells.IsOpponentShooting());
    CCell* firstD = cells.FindCellByName("d");
    EXPECT_EQ(firstD, grid.At(0, 3));
    // The corner cell and its right neighbour.
    EXPECT_EQ(cells.GetOpponentShotCells(), ShotAt(cells, firstD, SHOT_BIG));
    EXPECT_EQ(cells.GetOpponentShotCells().size(), 2u);
    EXPECT_EQ(cells.GetOpponentPair().first, nullptr);
}

TEST(Opponent, ShotsFollowTheCharge)
{
    GridFixture grid(kOxygenMap, "", Ai(0, 0));
    CCellManager& cells = *grid.manager;
    TestBoard& board = *grid.board;
    board.opponentFullCharge = 4;
    int shots = 0;
    board.opponentCharge = 1; // below 2: never
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SeedRandom(seed);
        cells.ChooseAiMove();
        shots += cells.IsOpponentShooting();
    }
    EXPECT_EQ(shots, 0);
    // With a charge of 2 about 29 choices in 100 are shots.
    board.opponentCharge = 2;
    SeedRandom(7);
    for (int i = 0; i < 1000; ++i) {
        cells.ChooseAiMove();
        shots += cells.IsOpponentShooting();
    }
    EXPECT_GT(shots, 240);
    EXPECT_LT(shots, 340);
}

// A charge of 2 against a full charge of 10 allows no kind: the shot hits
// nothing, keeps the charge, passes no turn, and the opponent chooses again.
TEST(Opponent, AShotOfNoKindHitsNothingAndKeepsTheTurn)
{
    GridFixture grid(kOxygenMap, BirthKinds("abcd"), Ai(0, 0));
    CCellManager& cells = *grid.manager;
    TestBoard& board = *grid.board;
    board.opponentFullCharge = 10;
    board.opponentCharge = 2;
    cells.SetOpponentsTurn(true);
    SeedWhere([] { return RandomBelow(100) > 70; });
    cells.Update();
    ASSERT_EQ(cells.GetPhase(), PHASE_AI_THINKING);
    ASSERT_TRUE(cells.IsOpponentShooting());
    EXPECT_TRUE(cells.GetOpponentShotCells().empty());
    EXPECT_FALSE(cells.IsMoveStarted());
    for (int tick = 0; tick < 12 && cells.GetPhase() == PHASE_AI_THINKING; ++tick)
        cells.Update();
    EXPECT_NE(cells.GetPhase(), PHASE_AI_THINKING);
    for (int tick = 0; tick < 10 && cells.GetPhase() != PHASE_WAITING_FOR_MOVE; ++tick)
        cells.Update();
    EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
    cells.Update();
    EXPECT_EQ(cells.GetPhase(), PHASE_AI_THINKING); // and chooses again
    EXPECT_TRUE(board.killed.empty());
    EXPECT_EQ(board.opponentCharge, 2);
    EXPECT_FALSE(cells.IsPlayersTurn());
}

// A three move of "any" early in the grid and a four move in the last row.
const std::vector<std::string> kFourMap = { "aabc", "bcad", "dcbd", "cdcc" };

TEST(Opponent, FourChanceLooksForRunsOfFourFirst)
{
    for (const int four : { 0, 100 }) {
        GridFixture grid(kFourMap, "", Ai(0, four));
        CCellManager& cells = *grid.manager;
        CCell* gap = nullptr;
        CCell* mover = nullptr;
        ASSERT_TRUE(cells.FindHorizontalFourMove(gap, mover, "any"));
        const std::pair<CCell*, CCell*> fourMove { gap, mover };
        const auto threeMove = Three(cells, "any");
        ASSERT_NE(fourMove, threeMove);
        // Draws: the goals not seen, then the four draw (0 only when it is 0).
        SeedWhere([] { return RandomBelow(100) > 0 && RandomBelow(100) > 0; });
        cells.ChooseAiMove();
        EXPECT_EQ(cells.GetOpponentPair(), four == 100 ? fourMove : threeMove) << four;
    }
}

TEST(Opponent, SeeChanceDecidesWhetherItAimsAtItsGoals)
{
    // "c" can be lined up only by a swap of its own; "any" finds another first.
    const std::vector<std::string> map = { "aaba", "bcdc", "cdcb", "dabd" };
    for (const int see : { 0, 99 }) {
        GridFixture grid(map, "", Ai(see, 0));
        CCellManager& cells = *grid.manager;
        grid.board->aiGoalOrder = { "c" };
        const auto goalMove = Three(cells, "c");
        ASSERT_TRUE(goalMove.first);
        ASSERT_NE(goalMove, Three(cells, "any"));
        SeedWhere([] { return RandomBelow(100) > 0 && RandomBelow(100) > 0; });
        cells.ChooseAiMove();
        EXPECT_EQ(cells.GetOpponentPair(), see == 99 ? goalMove : Three(cells, "any")) << see;
        // A draw of 0 sees the goals even with a see chance of 0.
        SeedWhere([] { return RandomBelow(100) == 0; });
        cells.ChooseAiMove();
        EXPECT_EQ(cells.GetOpponentPair(), goalMove) << see;
    }
}

TEST(Opponent, ItsCursorRunsThroughThirtySixFramesWhileItsTurnLasts)
{
    GridFixture grid(kOxygenMap, "", Ai(0, 0, "100"));
    CCellManager& cells = *grid.manager;
    cells.SetOpponentsTurn(true);
    cells.SetCursorFrame(35.95f);
    // Waiting, the frame passes 36 and starts again; the choice shows the turn
    // cursor, and the thinking of the same tick moves the frame on.
    cells.Update();
    EXPECT_EQ(cells.GetPhase(), PHASE_AI_THINKING);
    EXPECT_NEAR(cells.GetCursorFrame(), 0.1f, 1e-4);
    EXPECT_EQ(grid.services.cursors,
        (std::vector<std::string> { "image_ai_cursor_0", "images/cursors/ai_turn.png", "image_ai_cursor_0" }));
    for (int tick = 0; tick < 25; ++tick)
        cells.Update();
    EXPECT_EQ(grid.services.cursors.back(), "image_ai_cursor_2");
    // The opponent's first cell glows while it thinks.
    EXPECT_GT(cells.GetOpponentPair().first->GetHighlightLevel(), 0);
}

} // namespace
