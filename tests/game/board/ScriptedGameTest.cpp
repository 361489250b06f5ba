// Whole games played headless through the turn machine on a seeded generator
// with fixed ticks: a player's game driven by mouse presses and drags, and a
// competition in which the computer opponent plays its turns. The same seed
// plays the same moves to the same grid on every run.
#include "BoardTestSupport.h"

#include "framework/widgets/Widget.h"
#include "game/app/ParticleRandom.h"

#include <gtest/gtest.h>

using namespace boardtest;

namespace {

constexpr int kTickBound = 60000;

struct Record {
    std::vector<std::string> moves;
    std::vector<std::string> grid;
    int removed = 0;
    bool quiet = false;

    bool operator==(const Record&) const = default;
};

std::string Place(const CCell* cell)
{
    const auto [c, r] = cell->GetGridPlace();
    return std::to_string(c) + "," + std::to_string(r);
}

class ScriptedGame {
public:
    ScriptedGame(uint32_t seed, const std::string& after)
    {
        SeedRandom(seed);
        // The effects' generator is seeded too: left alone it would take its seed
        // from the game's generator at the first combo of the first game only.
        SeedParticleRandom(seed);
        const std::string level = folder.Write("level.xml",
            LevelXml(8, 8,
                BirthKinds("abcdeo")
                    + R"(<CellsConfigs><Cell config="data/cells/stone.xml" prob="0.2"/></CellsConfigs>)",
                after));
        board = std::make_unique<TestBoard>(&services, level);
        cells = std::make_unique<CCellManager>(&services, level);
        board->cells = cells.get();
        // A clock that moves on by one millisecond a read: the run-breaking loop
        // after births takes the same passes on every run.
        cells->SetClock([this] { return ++now; });
    }

    bool Quiet() const { return cells->GetPhase() == PHASE_WAITING_FOR_MOVE && cells->AreAllCellsStill(); }

    void Tick()
    {
        const int before = board->noTurnsDialogs;
        cells->Update();
        // The no-moves dialog's OK reshuffles the grid.
        if (board->noTurnsDialogs != before)
            cells->Reshuffle();
    }

    void Press(const CCell* cell)
    {
        const auto [x, y] = cell->GetCentre();
        services.mouseX = static_cast<int>(x);
        services.mouseY = static_cast<int>(y);
        cells->HandleMouseDown(services.mouseX, services.mouseY, CLICK_LEFT);
    }

    void Release() { cells->HandleMouseUp(services.mouseX, services.mouseY, 1); }

    // The player's move of the hint: a click on each cell, a press and a drag,
    // or every fifth move a shot at the hint's first cell.
    void PlayerMove(int number, Record& record)
    {
        const auto [gap, mover] = cells->GetHintPair();
        ASSERT_TRUE(gap && mover);
        if (number % 5 == 4) {
            board->SetShotKind(SHOT_BIG);
            record.moves.push_back("P shot " + Place(gap));
            Press(gap);
            Release();
            return;
        }
        record.moves.push_back("P " + Place(gap) + " " + Place(mover));
        if (number % 2 == 0) {
            Press(gap);
            Release();
            Press(mover);
            Release();
            return;
        }
        Press(gap);
        const auto [gx, gy] = gap->GetCentre();
        const auto [mx, my] = mover->GetCentre();
        cells->HandleMouseDrag(static_cast<int>(gx + (mx - gx) / 3), static_cast<int>(gy + (my - gy) / 3));
        Release();
    }

    Record Play(int playerMoves, int opponentMoves)
    {
        Record record;
        int played = 0;
        int opponentPlayed = 0;
        for (int tick = 0; tick < kTickBound; ++tick) {
            const bool done = played >= playerMoves && opponentPlayed >= opponentMoves;
            if (Quiet() && cells->IsPlayersTurn()) {
                if (done)
                    break;
                if (played < playerMoves)
                    PlayerMove(played++, record);
                else
                    cells->SetOpponentsTurn(true); // the player passes to let the opponent finish
            }
            const int phase = cells->GetPhase();
            Tick();
            if (phase == PHASE_AI_THINKING && cells->GetPhase() != PHASE_AI_THINKING) {
                ++opponentPlayed;
                const auto [first, second] = cells->GetSwapPair();
                record.moves.push_back(first && second ? "O " + Place(first) + " " + Place(second) : "O shot");
            }
        }
        record.quiet = Quiet();
        record.grid.clear();
        for (int r = 0; r < cells->GetRows(); ++r) {
            std::string line;
            for (int c = 0; c < cells->GetColumns(); ++c)
                line += SymbolOf(cells->GetCell(c, r));
            record.grid.push_back(line);
        }
        record.removed = static_cast<int>(board->killed.size());
        return record;
    }

    KindFolder folder;
    FakeBoardServices services;
    std::unique_ptr<TestBoard> board;
    std::unique_ptr<CCellManager> cells;
    uint64_t now = 0;
};

TEST(ScriptedGame, APlayersGameByMouseIsTheSameOnEveryRun)
{
    const auto play = [] {
        ScriptedGame game(1234, "");
        EXPECT_TRUE(game.cells->IsPlayable());
        return game.Play(12, 0);
    };
    const Record first = play();
    EXPECT_TRUE(first.quiet);
    EXPECT_EQ(first.moves.size(), 12u);
    EXPECT_GE(first.removed, 12 * 3 - 6); // every swap made a run; the shots hit
    for (const std::string& line : first.grid)
        EXPECT_EQ(line.find('.'), std::string::npos);
    EXPECT_EQ(play(), first);
}

TEST(ScriptedGame, ACompetitionWhereTheComputerPlaysItsTurnsIsTheSameOnEveryRun)
{
    const auto play = [] {
        ScriptedGame game(99, R"(<AiSettings see_coeff="40" see_four_coeff="50" think_time="0.3"/>)");
        game.board->aiGoalOrder = { "b", "oxygen" };
        game.board->aiOxygen = 40;
        game.board->opponentFullCharge = 4;
        game.board->opponentCharge = 3; // it may shoot once early on
        return game.Play(8, 8);
    };
    const Record first = play();
    EXPECT_TRUE(first.quiet);
    int opponent = 0;
    for (const std::string& move : first.moves)
        opponent += move[0] == 'O';
    EXPECT_GE(opponent, 8);
    EXPECT_EQ(play(), first);
    // Another seed plays another game.
    ScriptedGame other(100, R"(<AiSettings see_coeff="40" see_four_coeff="50" think_time="0.3"/>)");
    EXPECT_NE(other.Play(8, 8).moves, first.moves);
}

} // namespace
