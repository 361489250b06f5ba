// The turn machine: a move from the swap to the quiet board, swaps undone,
// combo effects, the no-moves dialog, the bound on breaking births' runs, and
// the competition's turn rule.
#include "BoardTestSupport.h"

#include "framework/core/RandomGenerator.h"
#include "framework/widgets/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace boardtest;

namespace {

const std::string kCompetition = R"(<AiSettings see_coeff="0" think_time="0.5"/>)";

void Click(GridFixture& grid, int column, int row)
{
    const auto [x, y] = grid.At(column, row)->GetCentre();
    grid.manager->HandleMouseDown(static_cast<int>(x), static_cast<int>(y), CLICK_LEFT);
}

void Swap(GridFixture& grid, int c1, int r1, int c2, int r2)
{
    Click(grid, c1, r1);
    Click(grid, c2, r2);
}

// Ticks until the condition holds; false when it did not within the bound.
template <typename Condition> bool RunUntil(CCellManager& cells, Condition condition, int ticks = 3000)
{
    for (int tick = 0; tick < ticks; ++tick) {
        if (condition())
            return true;
        cells.Update();
    }
    return condition();
}

bool Quiet(const CCellManager& cells)
{
    return cells.GetPhase() == PHASE_WAITING_FOR_MOVE && cells.AreAllCellsStill();
}

int Count(const std::vector<std::string>& sounds, const std::string& prefix)
{
    return static_cast<int>(
        std::count_if(sounds.begin(), sounds.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

TEST(TurnPhases, ASwapWithoutARunGoesBackAndTheBoardWaitsAgain)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" }, BirthKinds("abcd"));
    CCellManager& cells = *grid.manager;
    const auto before = grid.Map();
    Swap(grid, 0, 2, 1, 2);
    ASSERT_EQ(cells.GetPhase(), PHASE_RESOLVING_MATCHES);
    std::vector<int> phases;
    ASSERT_TRUE(RunUntil(cells, [&] {
        if (phases.empty() || phases.back() != cells.GetPhase())
            phases.push_back(cells.GetPhase());
        return Quiet(cells);
    }));
    EXPECT_EQ(phases,
        (std::vector<int> {
            PHASE_RESOLVING_MATCHES, PHASE_FALLING, PHASE_REFILLING_AND_CHECKING_MOVES, PHASE_WAITING_FOR_MOVE }));
    EXPECT_EQ(grid.Map(), before);
    EXPECT_EQ(Count(grid.services.sounds, "SOUND_MOVE"), 2);
    EXPECT_EQ(Count(grid.services.sounds, "SOUND_COOL"), 0);
    EXPECT_TRUE(grid.board->killed.empty());
    // The hint is ready for the next move.
    EXPECT_NE(cells.GetHintPair().first, nullptr);
}

TEST(TurnPhases, AMoveRemovesItsRunFallsRefillsAndCountsTheCombo)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" }, BirthKinds("cd"));
    CCellManager& cells = *grid.manager;
    Swap(grid, 2, 0, 3, 0);
    ASSERT_TRUE(RunUntil(cells, [&] { return cells.GetPhase() == PHASE_FALLING; }));
    EXPECT_EQ(grid.board->killed, (std::vector<std::string> { "a", "a", "a" }));
    EXPECT_EQ(cells.GetComboCount(), 1);
    ASSERT_TRUE(RunUntil(cells, [&] { return Quiet(cells); }));
    EXPECT_EQ(cells.GetComboCount(), 0);
    for (const std::string& line : grid.Map())
        EXPECT_EQ(line.find('.'), std::string::npos);
}

struct ComboCase {
    int count;
    int level; // 0: no effect
};

class ComboEffect : public testing::TestWithParam<ComboCase> { };

TEST_P(ComboEffect, ShowsTheLevelOfTheThresholds)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" });
    CCellManager& cells = *grid.manager;
    cells.SetComboCount(GetParam().count);
    cells.SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
    cells.Update();
    EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
    EXPECT_EQ(cells.GetComboCount(), 0);
    const int level = GetParam().level;
    EXPECT_EQ(Count(grid.services.sounds, "SOUND_COOL"), level ? 1 : 0);
    if (level) {
        EXPECT_EQ(Count(grid.services.sounds, "SOUND_COOL_" + std::to_string(level) + "/0"), 1);
    }
    EXPECT_EQ(grid.board->GetParticleManager()->GetCount(), level ? 1 : 0);
}

// 3, 6, 9, 12 and 15 removed cells with the default thresholds 2, 3.5 and 5.
INSTANTIATE_TEST_SUITE_P(Counts, ComboEffect,
    testing::Values(
        ComboCase { 1, 0 }, ComboCase { 2, 0 }, ComboCase { 3, 1 }, ComboCase { 4, 2 }, ComboCase { 5, 3 }));

TEST(TurnPhases, AQuietBoardWithoutMovesOpensTheNoMovesDialogAtOnce)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" });
    CCellManager& cells = *grid.manager;
    // Two columns allow no run along a row, and no swap lines a column up.
    GridFixture stuck({ "ab", "cd", "ab" });
    stuck.manager->SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
    stuck.manager->Update();
    EXPECT_EQ(stuck.board->noTurnsDialogs, 1);
    EXPECT_EQ(stuck.manager->GetPhase(), PHASE_RESOLVING_MATCHES);
    // A board with a move waits for it instead.
    cells.SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
    cells.Update();
    EXPECT_EQ(grid.board->noTurnsDialogs, 0);
}

// Runs that births made are broken by re-rolls for at most 20 ms of the clock;
// then the move search goes on and the runs are removed as cascades.
TEST(TurnPhases, BreakingTheBirthsRunsStopsAtTheClocksBound)
{
    // The births are all of one kind: every re-roll keeps their run.
    GridFixture grid({ "...b", "bcda", "cdab", "dabc", "abcd" }, BirthKinds("a"));
    CCellManager& cells = *grid.manager;
    uint64_t now = 1000;
    int reads = 0;
    cells.SetClock([&] {
        ++reads;
        return now++;
    });
    cells.SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
    cells.Update();
    // The start, 19 passes within the bound and the read that ends it.
    EXPECT_EQ(reads, 21);
    EXPECT_EQ(cells.GetPhase(), PHASE_RESOLVING_MATCHES);
    EXPECT_EQ(grid.board->noTurnsDialogs, 0);
    // A recording keeps how many passes the clock allowed.
    EXPECT_EQ(grid.services.recordedCounts, std::vector<int> { 19 });
}

// A demo playback re-rolls the births as often as the recording did, whatever
// its own clock says, and so draws the same random numbers.
TEST(TurnPhases, APlaybackBreaksTheBirthsRunsAsOftenAsTheRecording)
{
    struct Run {
        std::vector<int> played;
        int reads = 0;
        std::vector<int> recorded;
        uint32_t nextRandom = 0;
        std::vector<std::string> map;
    };
    auto play = [](Run& run) {
        GridFixture grid({ "...b", "bcda", "cdab", "dabc", "abcd" }, BirthKinds("a"));
        CCellManager& cells = *grid.manager;
        grid.services.playedCounts = run.played;
        // Five passes fit in the live bound: the clock stands still for the start
        // and five tests, then leaps.
        cells.SetClock([&run] { return ++run.reads <= 6 ? uint64_t(1000) : uint64_t(5000); });
        cells.SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
        cells.Update();
        run.recorded = grid.services.recordedCounts;
        run.map = grid.Map();
        run.nextRandom = RandomInt();
    };
    Run live, played, fewer;
    played.played = { 5 };
    fewer.played = { 2 };
    for (Run* run : { &live, &played, &fewer })
        play(*run);
    EXPECT_EQ(live.reads, 7);
    EXPECT_EQ(live.recorded, std::vector<int> { 5 });
    // The playback reads no clock and records nothing.
    EXPECT_EQ(played.reads, 0);
    EXPECT_TRUE(played.recorded.empty());
    EXPECT_EQ(played.nextRandom, live.nextRandom);
    EXPECT_EQ(played.map, live.map);
    EXPECT_NE(fewer.nextRandom, live.nextRandom);
}

TEST(TurnPhases, TheHintScreenStopsEverything)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" });
    CCellManager& cells = *grid.manager;
    cells.SetIdleTime(1);
    grid.board->showingHint = true;
    Swap(grid, 2, 0, 3, 0);
    for (int tick = 0; tick < 100; ++tick)
        cells.Update();
    EXPECT_EQ(cells.GetPhase(), PHASE_RESOLVING_MATCHES);
    EXPECT_FALSE(grid.At(2, 0)->IsStill());
    EXPECT_EQ(cells.GetIdleTime(), 1);
    EXPECT_TRUE(grid.board->killed.empty());
}

TEST(TurnPhases, IdleTimeGrowsOnlyWhileThePlayerIsToMove)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" });
    CCellManager& cells = *grid.manager;
    for (int tick = 0; tick < 100; ++tick)
        cells.Update();
    EXPECT_NEAR(cells.GetIdleTime(), 1.0f, 1e-3);
    grid.board->playerGoalsComplete = true;
    cells.Update();
    EXPECT_NEAR(cells.GetIdleTime(), 1.0f, 1e-3);
}

TEST(TurnPhases, ALockedCellInARunLosesItsLockStaysAndCounts)
{
    GridFixture grid({ "aAba", "bcda", "cdab", "dabc" }, BirthKinds("cd"));
    CCellManager& cells = *grid.manager;
    CCell* locked = grid.At(1, 0);
    Swap(grid, 2, 0, 3, 0);
    ASSERT_TRUE(RunUntil(cells, [&] { return cells.GetPhase() == PHASE_FALLING; }));
    EXPECT_EQ(grid.board->killed, (std::vector<std::string> { "a", "a" }));
    EXPECT_EQ(grid.At(1, 0), locked);
    EXPECT_FALSE(locked->Kind().locked);
    EXPECT_EQ(cells.GetComboCount(), 1);
}

// The first removal of a move passes the turn unless a run of four or more
// was in it; such a run gives its maker another move.
struct TurnCase {
    const char* what;
    std::vector<std::string> map;
    int c1, r1, c2, r2;
    bool playerKeepsTurn;
};

class CompetitionTurn : public testing::TestWithParam<TurnCase> { };

TEST_P(CompetitionTurn, PassesAfterTheFirstRemovalUnlessARunOfFourWasMade)
{
    const TurnCase& c = GetParam();
    GridFixture grid(c.map, BirthKinds("cd"), kCompetition);
    CCellManager& cells = *grid.manager;
    ASSERT_TRUE(cells.IsCompetition());
    cells.SetCursorFrame(12.5f);
    Swap(grid, c.c1, c.r1, c.c2, c.r2);
    ASSERT_TRUE(RunUntil(cells, [&] { return cells.GetPhase() == PHASE_FALLING; })) << c.what;
    EXPECT_EQ(cells.IsPlayersTurn(), c.playerKeepsTurn) << c.what;
    EXPECT_FALSE(cells.IsMoveStarted());
    EXPECT_EQ(cells.GetComboCount(), 1);
    if (c.playerKeepsTurn) {
        EXPECT_EQ(cells.GetCursorFrame(), 0) << c.what;
        EXPECT_EQ(grid.services.cursors.back(), "images/cursors/pointer.png");
    } else {
        EXPECT_EQ(cells.GetCursorFrame(), 12.5f) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, CompetitionTurn,
    testing::Values(TurnCase { "three", { "aaba", "bcda", "cdab", "dabc" }, 2, 0, 3, 0, false },
        TurnCase { "four", { "aaba", "bcad", "cdab", "dabc" }, 2, 0, 2, 1, true },
        TurnCase { "an L of three and three", { "aaba", "bcab", "cdac", "dbcd" }, 2, 0, 3, 0, true }));

TEST(CompetitionTurn, TheOpponentsFirstRemovalDoesNotCountTowardsTheCombo)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" }, BirthKinds("cd"), kCompetition);
    CCellManager& cells = *grid.manager;
    cells.SetOpponentsTurn(true);
    cells.SetOpponentsMove(true);
    cells.SetMoveStarted(true);
    cells.StartSwap(grid.At(2, 0), grid.At(3, 0), 200);
    cells.SetSwapPair(grid.At(3, 0), grid.At(2, 0));
    cells.SetPhase(PHASE_RESOLVING_MATCHES);
    ASSERT_TRUE(RunUntil(cells, [&] { return cells.GetPhase() == PHASE_FALLING; }));
    EXPECT_EQ(cells.GetComboCount(), 0);
    EXPECT_TRUE(cells.IsPlayersTurn());
    EXPECT_EQ(grid.services.cursors.back(), "images/cursors/pointer.png");
}

TEST(CompetitionTurn, NoOpponentMoveWhileEitherSidesGoalsAreComplete)
{
    for (const bool playerDone : { true, false }) {
        GridFixture grid({ "aaba", "bcda", "cdab", "dabc" }, "", kCompetition);
        CCellManager& cells = *grid.manager;
        cells.SetOpponentsTurn(true);
        grid.board->playerGoalsComplete = playerDone;
        grid.board->aiGoalsComplete = !playerDone;
        for (int tick = 0; tick < 300; ++tick)
            cells.Update();
        EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
        EXPECT_EQ(cells.GetOpponentPair().first, nullptr);
        EXPECT_TRUE(grid.services.cursors.empty());
    }
}

} // namespace
