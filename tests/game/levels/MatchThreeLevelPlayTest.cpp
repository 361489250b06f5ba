// The match-three levels of the data set played to their end headless, with
// mouse clicks on the board as a player makes them: every level and race can be
// won by a plain player who goes for the open goals and fires its shots when
// they are ready, and each shot kind fired on a seeded grid removes the cells
// it covers and spends the charge.
#include "LevelInPlace.h"
#include "game/app/GameAppFixture.h"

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
        app.reset();
        BuiltDataTest::TearDown();
    }

    // A fresh game with one player who has switched the helps off, at the menu.
    void StartGame()
    {
        app.reset();
        pak.reset();
        pak = std::make_unique<PakInterface>();
        app = MakeApp(std::make_unique<GameScreenSet>());
        app->programFolder = REEFCAST_GAME_FOLDER;
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        CUserProfileManager* profiles = app->GetUserProfiles();
        while (profiles->GetUserCount() > 0)
            profiles->DeleteUser(std::u16string(profiles->GetUserAt(0).name));
        profiles->AddUser(u"Player");
        profiles->SetFlag("disable_tips", 1);
        ASSERT_TRUE(UpdateUntil(
            [&] {
                return app->GetCurrentGroup() == "Menu" && app->loadingDone.load() && app->loadingHandled.load()
                    && !app->GetLoadScreen();
            },
            100000));
    }

    // Updates until the condition holds. A load under way is waited for without
    // updates, so that the game before a level is the same on every run however
    // busy the machine is.
    bool UpdateUntil(const std::function<bool()>& done, int updates)
    {
        for (int i = 0; i < updates; ++i) {
            if (done())
                return true;
            if (app->shutDown || !UpdateAfterLoading(*app))
                return false;
        }
        return done();
    }

    CSimpleBoard* Board() const { return dynamic_cast<CSimpleBoard*>(app->GetBoard()); }

    // The level opened as the level map opens it, in place, its grid dealt again
    // from the seed so that the game is the same on every run.
    CSimpleBoard* OpenLevel(const std::string& path, uint32_t seed)
    {
        // The menu leaves the screen first, as the level map's buttons make it.
        for (Widget* widget : app->widgetManager->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
                menu->RemoveFromScreen();
                break;
            }
        app->StartLevel(path, true);
        return WaitForLevelInPlace(*app, path, seed);
    }

    void Click(float x, float y)
    {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        app->widgetManager->OnMouseMove(px, py);
        app->widgetManager->OnMouseDown(px, py, CLICK_LEFT);
        app->widgetManager->OnMouseUp(px, py, CLICK_LEFT);
    }

    void ClickCell(const CCell* cell)
    {
        const auto [x, y] = cell->GetCentre();
        Click(x, y);
    }

    // A click in the middle of a shot button.
    void ClickButton(ButtonWidget* button)
    {
        Click(button->x + button->width / 2.0f, button->y + button->height / 2.0f);
    }

    bool WaitForPlayersMove(CSimpleBoard* board)
    {
        for (int i = 0; i < 20000; ++i) {
            if (Board() != board || board->GetState() != SimpleBoardState::Playing)
                return false;
            // A grid without moves is shuffled once the player has read why; a
            // help that opens is read and closed.
            for (int id : { DIALOG_NO_TURNS, DIALOG_HELP })
                if (auto* dialog = dynamic_cast<CGameDialog*>(app->GetDialog(id)); dialog && dialog->IsShown())
                    dialog->Choose(CGameDialog::kOkId);
            CCellManager* cells = board->GetCellManager();
            if (!board->IsPaused() && cells->GetPhase() == PHASE_WAITING_FOR_MOVE && cells->IsPlayersTurn()
                && cells->AreAllCellsStill() && board->slideOffset == 0)
                return true;
            app->RunFrameUpdate();
        }
        return false;
    }

    static std::vector<std::string> OpenGoals(CSimpleBoard* board)
    {
        std::vector<std::string> open;
        for (const auto& [name, count] : board->GetPlayerGoals())
            if (board->IsPlayerGoalOpen(name))
                open.push_back(name);
        return open;
    }

    // Where a shot helps most: the nearest cell beneath an open goal part that
    // has to sink (coins piled under it can hold it up for long), else the first
    // cell of an open goal's kind that a shot can hit.
    static CCell* GoalCell(CSimpleBoard* board)
    {
        CCellManager* cells = board->GetCellManager();
        const std::vector<std::string> open = OpenGoals(board);
        const auto hittable
            = [](const CCell* cell) { return cell && !cell->GetConfig().stone && !cell->GetConfig().collectPart; };
        for (int r = 0; r < cells->GetRows(); ++r)
            for (int c = 0; c < cells->GetColumns(); ++c) {
                const CCell* part = cells->GetCell(c, r);
                if (!part || !part->GetConfig().collectPart
                    || std::find(open.begin(), open.end(), part->GetConfig().name) == open.end())
                    continue;
                for (int below = r + 1; below < cells->GetRows(); ++below)
                    if (CCell* cell = cells->GetCell(c, below); hittable(cell))
                        return cell;
            }
        for (const std::string& name : open)
            for (int r = cells->GetRows() - 1; r >= 0; --r)
                for (int c = 0; c < cells->GetColumns(); ++c)
                    if (CCell* cell = cells->GetCell(c, r); cell && cell->GetConfig().name == name
                        && !cell->GetConfig().stone && !cell->GetConfig().collectPart)
                        return cell;
        return nullptr;
    }

    // The biggest ready shot at a cell of an open goal, else a swap for the open
    // goals (the first found), else any swap.
    bool PlayTurn(CSimpleBoard* board)
    {
        for (int kind = 4; kind >= 1; --kind) {
            ButtonWidget* button = board->GetShotButton(kind);
            if (!button || !button->visible || button->disabled)
                continue;
            CCell* target = GoalCell(board);
            if (!target)
                break;
            ClickButton(button);
            if (board->GetShotKind() != kind)
                break;
            ClickCell(target);
            ++shotsFired;
            return true;
        }
        CCell* first = nullptr;
        CCell* second = nullptr;
        if (!BestSwap(board, first, second))
            return false;
        ClickCell(first);
        ClickCell(second);
        return true;
    }

    // Every swap of two neighbours that makes a run, scored: cells taken from
    // below an open goal part that sinks (it comes down), then cells of open
    // goal kinds, then cells at all.
    static bool BestSwap(CSimpleBoard* board, CCell*& first, CCell*& second)
    {
        CCellManager* cells = board->GetCellManager();
        const int columns = cells->GetColumns();
        const int rows = cells->GetRows();
        std::vector<std::string> kinds(static_cast<size_t>(columns * rows));
        std::vector<std::pair<int, int>> parts;
        const std::vector<std::string> open = OpenGoals(board);
        const auto isOpen
            = [&](const std::string& name) { return std::find(open.begin(), open.end(), name) != open.end(); };
        const auto at = [&](int c, int r) -> std::string& { return kinds[static_cast<size_t>(r * columns + c)]; };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (CCell* cell = cells->GetCell(c, r)) {
                    const CCellConfig kind = cell->GetConfig();
                    if (kind.collectPart && isOpen(kind.name))
                        parts.push_back({ c, r });
                    if (!kind.stone && !kind.collectPart)
                        at(c, r) = kind.name;
                }
        const auto movable = [&](int c, int r) {
            CCell* cell = cells->GetCell(c, r);
            return cell && !cell->GetConfig().stone && !cell->GetConfig().collectPart && !cell->GetConfig().locked;
        };
        // The places of the runs through (c, r) in the current kinds.
        const auto runsThrough = [&](int c, int r, std::vector<std::pair<int, int>>& out) {
            const std::string& name = at(c, r);
            if (name.empty())
                return;
            for (const auto& [dc, dr] : { std::pair { 1, 0 }, std::pair { 0, 1 } }) {
                int low = 0, high = 0;
                while (c - (low + 1) * dc >= 0 && r - (low + 1) * dr >= 0
                    && at(c - (low + 1) * dc, r - (low + 1) * dr) == name)
                    ++low;
                while (c + (high + 1) * dc < columns && r + (high + 1) * dr < rows
                    && at(c + (high + 1) * dc, r + (high + 1) * dr) == name)
                    ++high;
                if (low + high + 1 >= 3)
                    for (int i = -low; i <= high; ++i)
                        out.push_back({ c + i * dc, r + i * dr });
            }
        };
        int best = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                for (const auto& [dc, dr] : { std::pair { 1, 0 }, std::pair { 0, 1 } }) {
                    const int c2 = c + dc, r2 = r + dr;
                    if (c2 >= columns || r2 >= rows || !movable(c, r) || !movable(c2, r2) || at(c, r) == at(c2, r2))
                        continue;
                    std::swap(at(c, r), at(c2, r2));
                    std::vector<std::pair<int, int>> removed;
                    runsThrough(c, r, removed);
                    runsThrough(c2, r2, removed);
                    int score = 0;
                    for (const auto& [rc, rr] : removed) {
                        // While a part has to sink, the lower rows are cleared
                        // first: that stirs the grid beneath it.
                        score += 1 + (parts.empty() ? 0 : rr);
                        if (isOpen(at(rc, rr)))
                            score += 10;
                        for (const auto& [pc, pr] : parts)
                            if (pc == rc && rr > pr)
                                score += 100;
                    }
                    std::swap(at(c, r), at(c2, r2));
                    if (score > best) {
                        best = score;
                        first = cells->GetCell(c, r);
                        second = cells->GetCell(c2, r2);
                    }
                }
        return best > 0;
    }

    // Plays until the level leaves the state Playing; the state it ends in.
    SimpleBoardState PlayToTheEnd(CSimpleBoard* board, int maxTurns = 600)
    {
        for (int i = 0; i < maxTurns; ++i) {
            if (!WaitForPlayersMove(board) || !PlayTurn(board))
                break;
            app->RunFrameUpdate();
        }
        for (int i = 0; i < 3000 && Board() == board && board->GetState() == SimpleBoardState::Playing; ++i)
            app->RunFrameUpdate();
        return board->GetState();
    }

    int CollectedTotal(CSimpleBoard* board) const
    {
        const GoalMap& collected = board->GetPlayerCollected();
        return std::accumulate(
            collected.begin(), collected.end(), 0, [](int sum, const auto& entry) { return sum + entry.second; });
    }

    std::unique_ptr<GameApp> app;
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
            const SimpleBoardState end = PlayToTheEnd(board);
            // What each try came to, for the message of a level never won.
            tries += "seed " + std::to_string(seed) + ": state " + std::to_string(static_cast<int>(end)) + ",";
            for (const auto& [name, count] : board->GetPlayerGoals()) {
                const auto arrived = board->GetPlayerArrivals().find(name);
                tries += " " + name + " "
                    + std::to_string(arrived == board->GetPlayerArrivals().end() ? 0 : arrived->second) + "/"
                    + std::to_string(count);
            }
            tries += "; ";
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
        ASSERT_TRUE(WaitForPlayersMove(board));
        board->playerCharge = 8;
        app->RunFrameUpdate();
        ButtonWidget* button = board->GetShotButton(shot.kind);
        ASSERT_TRUE(button->visible);
        ASSERT_FALSE(button->disabled);
        const int before = CollectedTotal(board);
        ClickButton(button);
        ASSERT_EQ(board->GetShotKind(), shot.kind);
        CCell* target = board->GetCellManager()->GetCell(shot.column, shot.row);
        ASSERT_TRUE(target);
        ClickCell(target);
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
