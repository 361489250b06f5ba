// One play through every flow of the game on the built data set, under the
// run-time checks (FlowChecks.h): the start with its logos and the menu's load,
// the first player's dialog and the player manager, the options dialog, the
// level map, a match-three level with its comics pages, a pairs level read into
// through its story and won with its find picture, a race, and the last level, a
// picture puzzle, won with its end pictures, end pages and credits. Every thread
// the game starts must come through platform::StartThread, and once the window
// exists no game data may be opened and no picture decoded on the main thread;
// a failure lists every such read with the step of the play it came in.
#include "tests/game/screens/EndToEndDriver.h"
#include "tests/game/screens/FlowChecks.h"

#include "framework/graphics/ImageLib.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Threads.h"
#include "game/app/UserProfile.h"
#include "game/app/XmlTree.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/PairBoard.h"
#include "game/levels/PairCard.h"
#include "game/levels/PairManager.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/LevelList.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/SelectLevelScreen.h"
#include "tools/plainplayer/PlainPlayer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class EveryFlowChecksTest : public gametest::EndToEndTest {
protected:
    void TearDown() override
    {
        if (flowChecks) {
            flowChecks->Step("the shut-down");
            if (app)
                app->RequestShutdown();
            app.reset();
            // The loading thread of each load and the cursor thread at least.
            EXPECT_GE(flowChecks->ThreadsThroughStartThread(), threadsAtLeast);
        }
        gametest::EndToEndTest::TearDown();
    }

    // The levels of the map, read as the test's own (not the game's) reading.
    std::vector<LevelIconEntry> MapLevels()
    {
        testsupport::MainThreadReadWatch::Pause own;
        return ReadLevelList("data/levels.xml");
    }

    // A player who has played the levels before `path` (the tutorial among them).
    void PlayedBefore(const std::string& path)
    {
        CUserProfileManager* profiles = app->GetUserProfiles();
        profiles->SetFlag("tutorial", 1);
        for (const LevelIconEntry& level : MapLevels()) {
            if (level.config == path)
                return;
            profiles->RecordLevelResult(level.config, u"gold");
        }
    }

    // The level map from the main menu, the level's icon clicked; the level's
    // own step from the click on.
    void OpenLevel(const std::string& path, const std::string& step)
    {
        checks->Step("the level map");
        PlayedBefore(path);
        Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
        CSelectLevelScreen* map = WaitForScreen<CSelectLevelScreen>();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->GetNextPath(), path);
        // An announcement the map makes on the way is read and closed.
        UntilAnswering([] { return false; }, 100);
        ASSERT_TRUE(WaitUntilGone(DIALOG_HELP));
        for (const LevelIconEntry& level : map->GetLevels())
            if (level.config == path) {
                MoveTo(static_cast<int>(level.x), static_cast<int>(level.y));
                Updates(1);
                Glance(map); // the map finds the icon under the pointer as it paints
                checks->Step(step);
                ClickAt(static_cast<int>(level.x), static_cast<int>(level.y));
                return;
            }
        FAIL() << path << " is not on the level map";
    }

    template <typename Board> Board* BoardInPlace()
    {
        auto board = [&] { return dynamic_cast<Board*>(app->GetBoard()); };
        if (!Until([&] { return board() && !app->GetLoadScreen() && board()->slideOffset == 0; }, 200000))
            return nullptr;
        return board();
    }

    // A few swaps of the plain player's choice, helps closed on the way.
    void PlaySomeMoves(CSimpleBoard* board, int moves)
    {
        for (int i = 0; i < moves; ++i) {
            if (!UntilAnswering(
                    [&] {
                        return MatchBoard() != board || board->GetState() != SimpleBoardState::Playing
                            || (!app->GetDialog(DIALOG_HELP) && plainmoves::TakesAMove(board));
                    },
                    5000)
                || MatchBoard() != board || board->GetState() != SimpleBoardState::Playing)
                return;
            CCell* first = nullptr;
            CCell* second = nullptr;
            if (!plainmoves::BestSwap(board, first, second))
                return;
            for (CCell* cell : { first, second }) {
                const auto [cx, cy] = cell->GetCentre();
                ClickAt(static_cast<int>(cx), static_cast<int>(cy));
            }
            Updates(30);
        }
    }

    // Leaves a match-three level by its exit dialog, back to the screen it came from.
    void LeaveByTheExitDialog(CSimpleBoard* board)
    {
        ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
        Key(platform::VK_ESCAPE);
        ASSERT_TRUE(Answer(DIALOG_EXIT));
        ASSERT_TRUE(Until([&] { return app->GetBoard() == nullptr && !app->GetLoadScreen(); }, 20000));
    }

    void BackToTheMenu()
    {
        checks->Step("back to the main menu");
        Key(platform::VK_ESCAPE);
        ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
        Updates(100);
    }

    // Clicks through a story of phrases: each typed out by one click and left by the next.
    void ClickThroughStory(const std::function<bool()>& playing)
    {
        for (int clicks = 0; clicks < 200 && playing(); ++clicks) {
            ClickAt(512, 600);
            Updates(5);
        }
    }

    // The start with its logos, the cursor's thread started as the program's
    // own loop starts it, up to the main menu.
    void StartToTheMenu(const std::string& step)
    {
        checks->Step(step);
        StartFresh();
        app->StartCursorThread();
        ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
        ASSERT_TRUE(Until([&] { return !gShowLogos; }, 2000));
    }

    // The player manager, from the main menu's profile button.
    CUserManagerDialog* OpenPlayerManager()
    {
        MoveTo(170, 40);
        Updates(1);
        ClickAt(170, 40);
        return dynamic_cast<CUserManagerDialog*>(WaitForDialog(DIALOG_USER_MANAGER));
    }

    // The options dialog, from the main menu, shown a while.
    bool OpenTheOptions()
    {
        checks->Step("the options dialog");
        Click(Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON));
        if (!WaitForDialog(DIALOG_OPTIONS))
            return false;
        Updates(20);
        return true;
    }

    // A match-three level opened from the map, its comics pages clicked through.
    CSimpleBoard* MatchLevelPastItsPages(const std::string& path, const std::string& step)
    {
        OpenLevel(path, step);
        CSimpleBoard* board = HasFatalFailure() ? nullptr : BoardInPlace<CSimpleBoard>();
        for (int i = 0; board && i < 400 && board->GetStartComicsPager(); ++i) {
            ClickAt(512, 400);
            Updates(10);
        }
        return board;
    }

    gametest::FlowChecks* checks = nullptr;
    size_t threadsAtLeast = 5; // the loads the play makes, and the cursor's
};

TEST_F(EveryFlowChecksTest, EveryFlowStartsItsThreadsThroughStartThreadAndReadsNothingOnTheMainThread)
{
    checks = flowChecks.get();

    ASSERT_NO_FATAL_FAILURE(StartToTheMenu("the start: logos and the menu's load"));

    checks->Step("the first player's dialog");
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Mira");
    Key(platform::VK_RETURN);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    Updates(100); // the menu has faded in

    checks->Step("the player manager");
    auto* manager = OpenPlayerManager();
    ASSERT_NE(manager, nullptr);
    Click(manager->GetButton(CUserManagerDialog::CREATE_BUTTON));
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Bob");
    Key(platform::VK_RETURN);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    ASSERT_TRUE(Answer(DIALOG_USER_MANAGER, false));
    Updates(50);

    ASSERT_TRUE(OpenTheOptions());
    ASSERT_TRUE(Answer(DIALOG_OPTIONS));
    Updates(50);

    // Level 1 opens with its comics pages, then plays; left by its exit dialog.
    CSimpleBoard* board
        = MatchLevelPastItsPages("data/configs/level_1.xml", "a match-three level and its comics pages");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetStartComicsPager(), nullptr);
    PlaySomeMoves(board, 5);
    LeaveByTheExitDialog(board);
    ASSERT_NE(WaitForScreen<CSelectLevelScreen>(), nullptr);
    BackToTheMenu();

    // The first card game: its story, the game won, its find picture.
    OpenLevel("data/configs/level_4.xml", "a pairs level, its story, its win and find picture");
    CPairBoard* pairs = nullptr;
    ASSERT_TRUE(
        Until([&] { return (pairs = dynamic_cast<CPairBoard*>(app->GetBoard())) != nullptr && !app->GetLoadScreen(); },
            200000));
    ClickThroughStory([&] { return pairs->IsComicsPlaying(); });
    ASSERT_EQ(BoardInPlace<CPairBoard>(), pairs);
    TurnAllPairs(pairs);
    ASSERT_TRUE(Until([&] { return pairs->GetState() == PAIRS_WON; }, 500));
    Updates(20);
    ClickAt(512, 400);
    ASSERT_TRUE(UntilAnswering([&] { return pairs->GetState() == PAIRS_FIND_IMAGE; }, 3000));
    ASSERT_TRUE(Answer(DIALOG_HELP));
    ASSERT_NE(WaitForScreen<CSelectLevelScreen>(20000), nullptr);
    BackToTheMenu();

    // The races open for a player who has played up to the last level.
    const std::string last = "data/configs/level_28.xml";
    checks->Step("the races' screen");
    PlayedBefore(last);
    Click(Menu()->GetButton(CMainMenuScreen::COMPETITION_BUTTON));
    CCompetitionScreen* races = WaitForScreen<CCompetitionScreen>();
    ASSERT_NE(races, nullptr);
    Updates(100);
    ASSERT_FALSE(races->GetButton(1)->disabled);
    checks->Step("a race");
    Click(races->GetButton(1));
    CSimpleBoard* race = BoardInPlace<CSimpleBoard>();
    ASSERT_NE(race, nullptr);
    EXPECT_TRUE(race->HasRealOpponent());
    PlaySomeMoves(race, 5);
    Updates(200); // the opponent plays
    LeaveByTheExitDialog(race);
    checks->Step("the races' screen");
    ASSERT_NE(WaitForScreen<CCompetitionScreen>(), nullptr);
    BackToTheMenu();

    // The last level: a picture puzzle read into through its story, won, and
    // ended by its end pictures, end pages and the credits.
    OpenLevel(last, "the last level: its story and the puzzle");
    CPuzzleBoard* puzzle = BoardInPlace<CPuzzleBoard>();
    ASSERT_NE(puzzle, nullptr);
    ClickThroughStory([&] { return puzzle->IsComicsPlaying(); });
    UntilAnswering([&] { return !puzzle->IsPaused(); }, 3000);
    SolvePuzzle(puzzle);
    ASSERT_TRUE(Until([&] { return puzzle->GetState() == PUZZLE_WON; }, 100));
    bool pictures = false, pages = false, credits = false;
    ASSERT_TRUE(UntilAnswering(
        [&] {
            if (OnScreen<CSelectLevelScreen>())
                return true;
            if (puzzle->GetState() == PUZZLE_END_PICTURES && !pictures) {
                pictures = true;
                checks->Step("the last level: its end pictures");
            }
            if (puzzle->GetEndPager() && puzzle->GetSkipButton() && puzzle->GetSkipButton()->visible) {
                if (!pages)
                    checks->Step("the last level: its end pages");
                pages = true;
                Updates(100);
                Glance(puzzle);
                Click(puzzle->GetSkipButton());
            } else if (puzzle->GetCredits()) {
                if (!credits)
                    checks->Step("the credits");
                credits = true;
                Updates(200);
                ClickAt(10, 200);
            }
            return false;
        },
        60000));
    EXPECT_TRUE(pictures);
    EXPECT_TRUE(pages);
    EXPECT_TRUE(credits);

    checks->Step("the level map after the campaign");
    Updates(50);
    BackToTheMenu();
}

// Every dialog of the game opened and answered under the same checks, each as
// the player meets it: the first player's, the player manager with a player
// made, one deleted (asked, refused, asked again and done) and one selected,
// the options, and in a match-three level its help, the leaving question
// (refused), the closing question (refused), the no-moves box, the lost
// level's box and the statistics. The no-moves box and the statistics are
// opened by the board's own calls (the grid's search for a move and the level's
// end make them), the lost level by its air run out.
TEST_F(EveryFlowChecksTest, EveryDialogOpensAndIsAnsweredUnderTheChecks)
{
    checks = flowChecks.get();
    threadsAtLeast = 3; // the menu's load, the level's and the cursor's
    std::vector<int> played;
    const auto answered = [&](int id, bool ok) {
        const bool gone = Answer(id, ok);
        if (gone)
            played.push_back(id);
        return gone;
    };

    ASSERT_NO_FATAL_FAILURE(StartToTheMenu("the start"));

    checks->Step("the first player's dialog");
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Mira");
    ASSERT_TRUE(answered(DIALOG_CREATE_USER, true));
    Updates(100);

    checks->Step("the player manager: a player made");
    auto* manager = OpenPlayerManager();
    ASSERT_NE(manager, nullptr);
    Updates(30); // shown whole: its buttons take clicks
    Click(manager->GetButton(CUserManagerDialog::CREATE_BUTTON));
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Bob");
    ASSERT_TRUE(answered(DIALOG_CREATE_USER, true));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Bob");

    checks->Step("the player manager: a player deleted");
    Updates(30);
    Click(manager->GetButton(CUserManagerDialog::DELETE_BUTTON));
    ASSERT_TRUE(answered(DIALOG_DELETE_USER, false));
    EXPECT_EQ(app->GetUserProfiles()->GetUserCount(), 2);
    Updates(30);
    Click(manager->GetButton(CUserManagerDialog::DELETE_BUTTON));
    ASSERT_TRUE(answered(DIALOG_DELETE_USER, true));
    EXPECT_EQ(app->GetUserProfiles()->GetUserCount(), 1);
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Mira");

    checks->Step("the player manager: a player selected");
    Updates(30);
    Click(manager->GetButton(CUserManagerDialog::SELECT_BUTTON));
    ASSERT_TRUE(WaitUntilGone(DIALOG_USER_MANAGER));
    played.push_back(DIALOG_USER_MANAGER);
    Updates(50);

    ASSERT_TRUE(OpenTheOptions());
    ASSERT_TRUE(answered(DIALOG_OPTIONS, true));
    Updates(50);

    CSimpleBoard* board = MatchLevelPastItsPages("data/configs/level_1.xml", "a match-three level: its help");
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->GetStartComicsPager(), nullptr);
    // A new player is shown the level's helps as it begins, each answered.
    bool helped = false;
    ASSERT_TRUE(UntilAnswering(
        [&] {
            helped = helped || app->GetDialog(DIALOG_HELP);
            return helped && !board->IsPaused() && !app->GetDialog(DIALOG_HELP);
        },
        5000));
    played.push_back(DIALOG_HELP);

    checks->Step("a match-three level: the leaving question, refused");
    Key(platform::VK_ESCAPE);
    ASSERT_TRUE(answered(DIALOG_EXIT, false));
    ASSERT_EQ(MatchBoard(), board);

    checks->Step("a match-three level: the closing question, refused");
    CloseWindow();
    ASSERT_TRUE(answered(DIALOG_CLOSE_APP, false));
    ASSERT_FALSE(app->shutDown);

    checks->Step("a match-three level: no moves left");
    ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
    board->ShowNoTurnsDialog();
    ASSERT_TRUE(answered(DIALOG_NO_TURNS, true));

    checks->Step("a match-three level: lost, and started again");
    ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
    board->oxygen = 0.5f;
    ASSERT_TRUE(answered(DIALOG_LOSE, true));
    ASSERT_EQ(MatchBoard(), board);

    checks->Step("a match-three level: its statistics");
    ASSERT_TRUE(UntilAnswering([&] { return !board->IsPaused(); }, 3000));
    ASSERT_NE(board->ShowStatsDialog(), nullptr);
    ASSERT_TRUE(answered(DIALOG_STATS, true));
    Updates(100);

    // Every dialog the game has.
    for (int id : { DIALOG_HELP, DIALOG_EXIT, DIALOG_LOSE, DIALOG_USER_MANAGER, DIALOG_CREATE_USER, DIALOG_DELETE_USER,
             DIALOG_OPTIONS, DIALOG_STATS, DIALOG_NO_TURNS, DIALOG_CLOSE_APP })
        EXPECT_NE(std::find(played.begin(), played.end(), id), played.end()) << "dialog " << id << " not played";
}

// The watch itself: a read through the opener, an entry of the archive and a
// picture decoded on the main thread are noted with their step; the same on
// another thread, a paused read and the allowed ones are not.
TEST_F(EveryFlowChecksTest, TheMainThreadWatchNotesEveryKindOfReadOnTheMainThreadOnly)
{
    // Its own watch, alone.
    flowChecks.reset();
    ASSERT_TRUE(pak->LoadPakFile("main.pak"));
    const std::string level = "data/configs/level_1.xml";
    const std::string picture = "images/menu/background";
    const auto readAll = [&] {
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(level));
        EXPECT_NE(root, nullptr);
        std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage(picture, false));
        EXPECT_NE(image, nullptr);
        std::vector<uint8_t> bytes;
        platform::ReadFileWithin(platform::files::kProfiles, level, bytes);
    };
    {
        testsupport::MainThreadReadWatch watch;
        watch.SetStep("elsewhere");
        platform::StartThread(readAll).join();
        {
            testsupport::MainThreadReadWatch::Pause own;
            readAll();
        }
        watch.AllowPlayerFiles(true);
        watch.SetStep("here");
        readAll();
        const std::string lines = watch.Describe();
        EXPECT_NE(lines.find("[here] XML data files " + level), std::string::npos) << lines;
        // The picture from the archive: its entry opened and decoded.
        EXPECT_NE(
            lines.find("[here] pictures: " + picture + ": decoded background.jpg 786432 pixels (2 names looked for)\n"),
            std::string::npos)
            << lines;
        // The profiles' row allowed while the start is under way.
        EXPECT_EQ(lines.find("profiles"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("elsewhere"), std::string::npos) << lines;
        watch.AllowPlayerFiles(false);
        watch.Clear();
        readAll();
        EXPECT_NE(watch.Describe().find("[here] profiles " + level), std::string::npos) << watch.Describe();
    }
}

} // namespace
