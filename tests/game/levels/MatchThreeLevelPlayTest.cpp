// The match-three levels of the data set played to their end headless, with
// mouse clicks on the board as a player makes them: every level and race can be
// won by a plain player who goes for the open goals and fires its shots when
// they are ready; the hardest levels also by one who takes a person's time to
// find each move; no goal part is ever lost on the way off the grid; and each
// shot kind fired on a seeded grid removes the cells it covers and spends the
// charge.
#include "game/app/GameAppFixture.h"
#include "tools/plainplayer/PlainPlayer.h"

#include "framework/core/PakInterface.h"
#include "framework/core/RandomGenerator.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/UserProfileManager.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MatchThreeLevelPlayTest : public gametest::BuiltDataTest {
protected:
    void TearDown() override
    {
        player.reset();
        app.reset();
        BuiltDataTest::TearDown();
    }

    // A fresh game with one player who has switched the helps off, at the menu,
    // and a plain player for it who thinks the given updates before each move.
    void StartGame(int thinkingUpdates = 0)
    {
        player.reset();
        app.reset();
        pak.reset();
        pak = std::make_unique<PakInterface>();
        app = MakeApp(std::make_unique<GameScreenSet>());
        app->programFolder = REEFCAST_GAME_FOLDER;
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        ASSERT_TRUE(ReachMenuAsNewPlayer(*app));
        player = std::make_unique<PlainPlayer>(*app, thinkingUpdates);
    }

    CSimpleBoard* OpenLevel(const std::string& path, uint32_t seed) { return OpenLevelFromMenu(*app, path, seed); }

    int CollectedTotal(CSimpleBoard* board) const
    {
        const GoalMap& collected = board->GetPlayerCollected();
        return std::accumulate(
            collected.begin(), collected.end(), 0, [](int sum, const auto& entry) { return sum + entry.second; });
    }

    // What a try came to, for the message of a failed one: the end state and
    // each goal's arrivals of its count.
    static std::string Outcome(CSimpleBoard* board, SimpleBoardState end)
    {
        std::string text = "state " + std::to_string(static_cast<int>(end)) + ",";
        for (const auto& [name, count] : board->GetPlayerGoals()) {
            const auto arrived = board->GetPlayerArrivals().find(name);
            text += " " + name + " " + std::to_string(arrived == board->GetPlayerArrivals().end() ? 0 : arrived->second)
                + "/" + std::to_string(count);
        }
        return text;
    }

    std::unique_ptr<GameApp> app;
    std::unique_ptr<PlainPlayer> player;
    int shotsFired = 0;
};

// The match-three levels and the races, in groups that run side by side. The
// trench's long levels make two groups of about equal play, so that neither is
// the longest test of the program's shard it runs in; the second comes last,
// so that the other groups keep the shards they had.
struct LevelGroup {
    const char* name;
    std::vector<const char*> levels;
    // Whether the plain player fires a shot in the group's games.
    bool shots;
};

void PrintTo(const LevelGroup& group, std::ostream* out)
{
    *out << group.name;
}

class EveryLevelIsWonTest : public MatchThreeLevelPlayTest, public ::testing::WithParamInterface<LevelGroup> { };

TEST_P(EveryLevelIsWonTest, ByAPlainPlayer)
{
    for (const char* level : GetParam().levels) {
        SCOPED_TRACE(level);
        // A level counts as winnable when one of three dealt grids is won.
        bool won = false;
        std::string tries;
        for (uint32_t seed : { 11u, 23u, 47u }) {
            StartGame();
            CSimpleBoard* board = OpenLevel(level, seed);
            ASSERT_TRUE(board);
            const SimpleBoardState end = player->PlayToTheEnd(board);
            shotsFired += player->shotsFired;
            tries += "seed " + std::to_string(seed) + ": " + Outcome(board, end) + "; ";
            if (end == SimpleBoardState::Won) {
                EXPECT_TRUE(board->ArePlayerGoalsReached());
                won = true;
                break;
            }
        }
        EXPECT_TRUE(won) << tries;
    }
    // The levels with shots were partly won by them.
    if (GetParam().shots) {
        EXPECT_GT(shotsFired, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(MatchThreeLevelPlayTest, EveryLevelIsWonTest,
    ::testing::Values(LevelGroup { "Reef",
                          { "data/configs/level_0.xml", "data/configs/level_1.xml", "data/configs/level_2.xml",
                              "data/configs/level_3.xml", "data/configs/level_5.xml", "data/configs/level_6.xml" },
                          true },
        LevelGroup { "Deep",
            { "data/configs/level_9.xml", "data/configs/level_11.xml", "data/configs/level_12.xml",
                "data/configs/level_15.xml", "data/configs/level_16.xml" },
            true },
        LevelGroup { "Trench",
            { "data/configs/level_18.xml", "data/configs/level_19.xml", "data/configs/level_21.xml",
                "data/configs/level_24.xml" },
            true },
        LevelGroup { "FirstRaces",
            { "data/configs/competition/1.xml", "data/configs/competition/2.xml", "data/configs/competition/3.xml" },
            true },
        LevelGroup { "LaterRaces",
            { "data/configs/competition/4.xml", "data/configs/competition/5.xml", "data/configs/competition/6.xml",
                "data/configs/competition/7.xml", "data/configs/competition/shark.xml" },
            true },
        LevelGroup { "TrenchFloor",
            { "data/configs/level_22.xml", "data/configs/level_25.xml", "data/configs/level_27.xml" }, true }),
    [](const ::testing::TestParamInfo<LevelGroup>& info) { return std::string(info.param.name); });

// A person takes about a second and a half to find a move: 150 updates.
constexpr int kPersonsThinking = 150;

// Long games, their frames checked sparsely (every 50th frame the other tests
// check): what they look at is the play.
class LongGameTest : public MatchThreeLevelPlayTest {
protected:
    void SetUp() override
    {
        MatchThreeLevelPlayTest::SetUp();
        if (headless)
            headless->HeadlessDisplay().SetFrameCheckInterval(
                platform::HeadlessDisplaySystem::FrameCheckIntervalOr(50 * gametest::kFrameCheckInterval));
    }
};

// One dealt grid of a level, played by the plain player with a thinking time.
struct DealtGame {
    const char* level;
    uint32_t seed;
    int thinkingUpdates;
};

void PrintTo(const DealtGame& game, std::ostream* out)
{
    *out << game.level << " seed " << game.seed << " thinking " << game.thinkingUpdates;
}

// Grids on which a goal part was once lost as the cell under it was taken: the
// level then played on with nothing to win (level 5) or until the air ran out
// (level 27). Each ends, won or lost, with every part on the grid or credited,
// and none is lost on the way.
TEST_F(LongGameTest, GoalPartsAreNeverLostOnGridsThatOnceLostThem)
{
    for (const DealtGame& game :
        { DealtGame { "data/configs/level_5.xml", 10, 0 }, DealtGame { "data/configs/level_5.xml", 33, 0 },
            DealtGame { "data/configs/level_27.xml", 28, kPersonsThinking } }) {
        SCOPED_TRACE(::testing::PrintToString(game));
        StartGame(game.thinkingUpdates);
        CSimpleBoard* board = OpenLevel(game.level, game.seed);
        ASSERT_TRUE(board);
        const GoalPartTally parts(board);
        ASSERT_TRUE(parts.Any());
        std::string firstLoss;
        player->afterUpdate = [&](CSimpleBoard* played) {
            if (firstLoss.empty() && parts.Missing(played, &firstLoss) != 0)
                firstLoss = "at " + std::to_string(played->GetLevelTime()) + " s: " + firstLoss;
        };
        const SimpleBoardState end = player->PlayToTheEnd(board);
        EXPECT_TRUE(end == SimpleBoardState::Won || end == SimpleBoardState::Lost) << Outcome(board, end);
        EXPECT_EQ(firstLoss, "");
        std::string atTheEnd;
        EXPECT_EQ(parts.Missing(board, &atTheEnd), 0) << atTheEnd;
    }
}

// Every level with goal parts, played on dealt grids where a part was once lost
// (level 5's are the seeded cases above) and on one more: after every update
// each part is on the grid, sinking off it, or credited to the player.
TEST_F(LongGameTest, EveryGoalPartIsOnTheGridOrCreditedAfterEveryUpdate)
{
    const struct {
        const char* level;
        std::vector<uint32_t> seeds;
    } levels[] = {
        { "data/configs/level_5.xml", { 3 } },
        { "data/configs/level_9.xml", { 3 } },
        { "data/configs/level_11.xml", { 26 } },
        { "data/configs/level_18.xml", { 34 } },
        { "data/configs/level_22.xml", { 36 } },
        { "data/configs/level_25.xml", { 9 } },
        { "data/configs/level_27.xml", { 39 } },
    };
    for (const auto& [level, seeds] : levels)
        for (uint32_t seed : seeds) {
            SCOPED_TRACE(std::string(level) + " seed " + std::to_string(seed));
            StartGame();
            CSimpleBoard* board = OpenLevel(level, seed);
            ASSERT_TRUE(board);
            const GoalPartTally parts(board);
            ASSERT_TRUE(parts.Any());
            int updates = 0;
            std::string firstLoss;
            player->afterUpdate = [&](CSimpleBoard* played) {
                ++updates;
                if (firstLoss.empty() && parts.Missing(played, &firstLoss) != 0)
                    firstLoss = "update " + std::to_string(updates) + ": " + firstLoss;
            };
            const SimpleBoardState end = player->PlayToTheEnd(board);
            EXPECT_NE(end, SimpleBoardState::Playing) << Outcome(board, end);
            EXPECT_GT(updates, 0);
            EXPECT_EQ(firstLoss, "");
        }
}

// The hardest levels by the table of docs/winnability.md are won by a player who
// takes a person's time to find each move, on the first dealt grids: at least
// half of four; level 25, the hardest, on at least 3 of its first 12 (it wins 24
// of 40 at this pace, but its first eight are all lost; a player who wins 60 %
// of grids wins fewer than 3 of 12 about once in 350 sets of grids). The win
// rates over many grids are the win-rate tool's to measure.
struct HardLevel {
    const char* level;
    uint32_t grids; // seeds 1 to grids
    int wins; // at least
};

void PrintTo(const HardLevel& hard, std::ostream* out)
{
    *out << hard.level << ", " << hard.wins << " of " << hard.grids;
}

class HardLevelsAreWonTest : public LongGameTest, public ::testing::WithParamInterface<HardLevel> { };

TEST_P(HardLevelsAreWonTest, WithAPersonsThinkingTime)
{
    int won = 0;
    std::string tries;
    for (uint32_t seed = 1; seed <= GetParam().grids; ++seed) {
        StartGame(kPersonsThinking);
        CSimpleBoard* board = OpenLevel(GetParam().level, seed);
        ASSERT_TRUE(board);
        const SimpleBoardState end = player->PlayToTheEnd(board);
        tries += "seed " + std::to_string(seed) + ": " + Outcome(board, end) + "; ";
        if (end == SimpleBoardState::Won)
            ++won;
    }
    EXPECT_GE(won, GetParam().wins) << tries;
}

INSTANTIATE_TEST_SUITE_P(MatchThreeLevelPlayTest, HardLevelsAreWonTest,
    ::testing::Values(HardLevel { "data/configs/level_6.xml", 4, 2 }, HardLevel { "data/configs/level_19.xml", 4, 2 },
        HardLevel { "data/configs/level_24.xml", 4, 2 }, HardLevel { "data/configs/level_25.xml", 12, 3 },
        HardLevel { "data/configs/level_27.xml", 4, 2 }),
    [](const ::testing::TestParamInfo<HardLevel>& info) {
        // "data/configs/level_27.xml" runs as "Level27".
        return "Level" + std::filesystem::path(info.param.level).stem().string().substr(6);
    });

// Race 1 on grid 18, played without thinking: the rival's last goal lands while
// the player's last is still flying to the panel, a fifth of a second from it.
// The first side whose goals all arrive wins: the race is lost.
TEST_F(MatchThreeLevelPlayTest, ARaceIsLostWhenTheRivalsGoalsArriveFirst)
{
    StartGame();
    CSimpleBoard* board = OpenLevel("data/configs/competition/1.xml", 18);
    ASSERT_TRUE(board);
    ASSERT_TRUE(board->HasRealOpponent());
    bool rivalArrived = false;
    bool playerCreditedThen = false;
    player->afterUpdate = [&](CSimpleBoard* played) {
        if (!rivalArrived && played->AreAiGoalsReached()) {
            rivalArrived = true;
            playerCreditedThen = played->ArePlayerGoalsComplete() && !played->ArePlayerGoalsReached();
        }
    };
    const SimpleBoardState end = player->PlayToTheEnd(board);
    ASSERT_TRUE(rivalArrived);
    EXPECT_TRUE(playerCreditedThen) << "the player's last part was not on its way as the rival's arrived";
    EXPECT_EQ(end, SimpleBoardState::Lost) << Outcome(board, end);
    EXPECT_FALSE(board->ArePlayerGoalsReached());
    ASSERT_NE(app->GetDialog(DIALOG_LOSE), nullptr);
}

TEST_F(MatchThreeLevelPlayTest, EachShotKindRemovesTheCellsItCovers)
{
    // Level 2: an 8 x 8 grid of plain kinds, shots costing 8 with a cap of 8.
    struct Shot {
        int kind;
        int column, row;
        int cells;
    };
    for (const Shot& shot : { Shot { SHOT_SIMPLE, 3, 3, 1 }, Shot { SHOT_BIG, 3, 3, 3 }, Shot { SHOT_BIG, 0, 5, 2 },
             Shot { SHOT_LINE, 2, 4, 8 }, Shot { SHOT_BOMB, 3, 3, 9 }, Shot { SHOT_BOMB, 7, 7, 4 } }) {
        SCOPED_TRACE("kind " + std::to_string(shot.kind) + " at " + std::to_string(shot.column) + ","
            + std::to_string(shot.row));
        StartGame();
        CSimpleBoard* board = OpenLevel("data/configs/level_2.xml", 5);
        ASSERT_TRUE(board);
        ASSERT_TRUE(player->WaitForPlayersMove(board));
        board->playerCharge = 8;
        app->RunFrameUpdate();
        ButtonWidget* button = board->GetShotButton(shot.kind);
        ASSERT_TRUE(button->visible);
        ASSERT_FALSE(button->disabled);
        const int before = CollectedTotal(board);
        player->ClickButton(button);
        ASSERT_EQ(board->GetShotKind(), shot.kind);
        CCell* target = board->GetCellManager()->GetCell(shot.column, shot.row);
        ASSERT_TRUE(target);
        player->ClickCell(target);
        // The charge is spent, the shot disarmed, and every covered cell counted
        // as removed by the player.
        EXPECT_EQ(board->GetShotKind(), SHOT_NONE);
        EXPECT_EQ(board->playerCharge, 0.0f);
        EXPECT_EQ(CollectedTotal(board) - before, shot.cells);
        app->RunFrameUpdate();
        EXPECT_TRUE(board->GetShotButton(SHOT_SIMPLE)->disabled);
    }
}

} // namespace
