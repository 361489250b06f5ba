// The game played from end to end on the data set the build makes, headless,
// with mouse clicks and keys at design points and fixed updates: the first start
// and its profile, the tutorial won and back on the level map, a level lost by
// oxygen and left, pairs and puzzle levels won with their endings, an included
// level recorded under the level that named it, the races, options and profiles
// kept in the profile file, and the window's close request.
#include "tests/game/screens/EndToEndDriver.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Font.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/ListWidget.h"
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
#include "game/screens/BoardDialogs.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/LevelList.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/SelectLevelScreen.h"
#include "tools/plainplayer/PlainPlayer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The test's own reads of the data set, on the main thread, are not the game's.
std::vector<LevelIconEntry> TestsOwnLevelList()
{
    testsupport::MainThreadReadWatch::Pause own;
    return ReadLevelList("data/levels.xml");
}

CXmlTreeNode* TestsOwnXmlTree(const std::string& path)
{
    testsupport::MainThreadReadWatch::Pause own;
    return LoadXmlTree(path);
}

// A player who has played the levels before `path` on the level map (the
// tutorial among them).
void PlayedUpTo(CUserProfileManager* profiles, const std::vector<LevelIconEntry>& levels, const std::string& path)
{
    profiles->SetFlag("tutorial", 1);
    for (const LevelIconEntry& level : levels) {
        if (level.config == path)
            return;
        profiles->RecordLevelResult(level.config, u"gold");
    }
}

// The deal of level 6 in the races' flow (the player with shots wins it on
// every deal tried, at the first try).
constexpr uint32_t kLevel6Seed = 6;

class EndToEndFlowTest : public gametest::EndToEndTest {
protected:
    // Updates until the player may swap on the match-three board (helps read
    // and closed on the way); false when the level ended first.
    bool WaitForMove(CSimpleBoard* board, int maxSteps = 20000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (MatchBoard() != board || board->GetState() != SimpleBoardState::Playing)
                return false;
            if (AnswerHelp()
                || (Dialog(DIALOG_NO_TURNS) && Dialog(DIALOG_NO_TURNS)->IsShown() && Answer(DIALOG_NO_TURNS)))
                continue;
            if (!app->GetDialog(DIALOG_HELP) && plainmoves::TakesAMove(board))
                return true;
            Step();
        }
        return false;
    }

    // The kinds on the grid that are none of the player's goals, then any.
    static std::vector<std::string> UnneededKinds(CSimpleBoard* board)
    {
        std::vector<std::string> kinds;
        CCellManager* cells = board->GetCellManager();
        for (int r = 0; r < cells->GetRows(); ++r)
            for (int c = 0; c < cells->GetColumns(); ++c)
                if (CCell* cell = cells->GetCell(c, r)) {
                    const std::string& name = cell->Kind().Name();
                    if (!board->GetPlayerGoals().count(name)
                        && std::find(kinds.begin(), kinds.end(), name) == kinds.end())
                        kinds.push_back(name);
                }
        kinds.push_back("any");
        return kinds;
    }

    // One swap by two clicks on the cells: the plain player's move for the first
    // of the kinds that has one ("any" for any kind). False when none was found.
    bool Swap(CSimpleBoard* board, const std::vector<std::string>& kinds)
    {
        CCell* mover = nullptr;
        CCell* gap = nullptr;
        if (!plainmoves::SwapOfKinds(board, kinds, mover, gap))
            return false;
        for (CCell* cell : { mover, gap }) {
            const auto [cx, cy] = cell->GetCentre();
            ClickAt(static_cast<int>(cx), static_cast<int>(cy));
        }
        return true;
    }

    // The plain player's shot: the biggest that is ready, fired at the cell where
    // it helps the open goals most; false when none was fired.
    bool FireShot(CSimpleBoard* board)
    {
        const int kind = plainmoves::ReadyShot(board);
        CCell* target = kind != 0 ? plainmoves::GoalCell(board) : nullptr;
        if (!target)
            return false;
        Click(board->GetShotButton(kind));
        if (board->GetShotKind() != kind)
            return false;
        const auto [cx, cy] = target->GetCentre();
        ClickAt(static_cast<int>(cx), static_cast<int>(cy));
        return true;
    }

    // Plays for the open goals until the level leaves the state Playing; with
    // `shots`, a shot is fired at an open goal whenever one is ready.
    SimpleBoardState PlayToTheEnd(CSimpleBoard* board, int maxMoves = 400, bool shots = false)
    {
        for (int i = 0; i < maxMoves && WaitForMove(board); ++i) {
            if (shots && FireShot(board)) {
                Step();
                continue;
            }
            CCell* first = nullptr;
            CCell* second = nullptr;
            if (!plainmoves::BestSwap(board, first, second))
                break;
            for (CCell* cell : { first, second }) {
                const auto [cx, cy] = cell->GetCentre();
                ClickAt(static_cast<int>(cx), static_cast<int>(cy));
            }
            Step();
        }
        Until([&] { return MatchBoard() != board || board->GetState() != SimpleBoardState::Playing; }, 3000);
        return board->GetState();
    }

    // Plays a level until it is won, starting it again from its lose dialog as a
    // player does when the air ran out (a few times at most).
    bool PlayUntilWon(CSimpleBoard* board, int tries = 3, bool shots = false)
    {
        for (int i = 0; i < tries; ++i) {
            if (PlayToTheEnd(board, 800, shots) == SimpleBoardState::Won)
                return true;
            if (board->GetState() != SimpleBoardState::Lost || !Answer(DIALOG_LOSE) || MatchBoard() != board)
                return false;
        }
        return false;
    }

    // Clicks a level's icon on the level map.
    void ClickLevelIcon(const std::string& path)
    {
        CSelectLevelScreen* map = OnScreen<CSelectLevelScreen>();
        ASSERT_NE(map, nullptr);
        for (const LevelIconEntry& level : map->GetLevels())
            if (level.config == path) {
                MoveTo(static_cast<int>(level.x), static_cast<int>(level.y));
                Updates(1);
                Glance(map); // the map finds the icon under the mouse as it paints
                ClickAt(static_cast<int>(level.x), static_cast<int>(level.y));
                return;
            }
        FAIL() << path << " is not on the level map";
    }

    // Opens the level map from the main menu for a player who has played the
    // levels before `path`, and clicks that level's icon.
    void OpenFromTheMap(const std::string& path)
    {
        PlayedUpTo(app->GetUserProfiles(), TestsOwnLevelList(), path);
        Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
        CSelectLevelScreen* map = WaitForScreen<CSelectLevelScreen>();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->GetNextPath(), path);
        // An announcement the map makes on the way is read and closed.
        UntilAnswering([] { return false; }, 100);
        ASSERT_TRUE(WaitUntilGone(DIALOG_HELP));
        ClickLevelIcon(path);
    }

    template <typename Board> Board* WaitForBoardInPlace()
    {
        auto board = [&] { return dynamic_cast<Board*>(app->GetBoard()); };
        if (!Until([&] { return board() && !app->GetLoadScreen() && board()->slideOffset == 0; }, 200000))
            return nullptr;
        return board();
    }

    // The level's board once its load is done (a pairs board may still wait away).
    template <typename Board> Board* WaitForBoard()
    {
        auto board = [&] { return dynamic_cast<Board*>(app->GetBoard()); };
        if (!Until([&] { return board() && !app->GetLoadScreen(); }, 200000))
            return nullptr;
        return board();
    }

    // The phrases of a level's comics of that name.
    static int ComicsPhrases(const std::string& level, const std::string& comics)
    {
        std::unique_ptr<CXmlTreeNode> root(TestsOwnXmlTree(level));
        int phrases = 0;
        for (unsigned i = 0; root && i < root->GetChildCount(); ++i)
            if (const CXmlTreeNode* child = root->GetChild(static_cast<int>(i)); child->GetName() == comics)
                for (unsigned k = 0; k < child->GetChildCount(); ++k)
                    phrases += child->GetChild(static_cast<int>(k))->GetName() == "Phrase" ? 1 : 0;
        return phrases;
    }

    // Plays a comics through as a reader in a hurry does: each phrase typed out
    // by one click and left by the next. The number of clicks it took.
    int ClickThroughComics(const std::function<bool()>& playing, int phrases)
    {
        int clicks = 0;
        for (; clicks < 4 * phrases && playing(); ++clicks) {
            ClickAt(512, 600);
            Updates(5);
        }
        return clicks;
    }

    // The match-three level that has just been started by a click, once it has
    // slid in; its grid dealt again from the seed so that every run plays the same game.
    CSimpleBoard* WaitForMatchLevel(uint32_t seed)
    {
        if (!Until([&] { return MatchBoard() && !app->GetLoadScreen() && MatchBoard()->slideOffset == 0; }, 200000))
            return nullptr;
        CSimpleBoard* board = MatchBoard();
        SeedRandom(seed);
        // The test's own deal, read on the main thread as the game's never is.
        testsupport::MainThreadReadWatch::Pause own;
        board->cellManager = std::make_unique<CCellManager>(app.get(), board->GetLevelPath());
        board->cellManager->SetClock([ticks = uint64_t(0)]() mutable { return ticks++; });
        return board;
    }
};

// Flows 1 and 2: the first start of the game, its profile, and the tutorial.
TEST_F(EndToEndFlowTest, FirstStartMakesAProfileThenTheTutorialIsWonAndTheMapComesBack)
{
    StartFresh();
    ASSERT_FALSE(std::filesystem::exists(CUserProfileManager::GetFilePath()));
    CMainMenuScreen* menu = WaitForScreen<CMainMenuScreen>();
    ASSERT_NE(menu, nullptr);
    // The logos play first; the menu's buttons are hidden until they end.
    EXPECT_TRUE(gShowLogos);
    EXPECT_FALSE(menu->GetButton(CMainMenuScreen::PLAY_BUTTON)->visible);
    EXPECT_EQ(app->GetDialog(DIALOG_CREATE_USER), nullptr);
    EXPECT_TRUE(app->Images().Holds("images/logos/logo1"));
    ASSERT_TRUE(Until([&] { return !gShowLogos; }, 2000));
    EXPECT_TRUE(menu->GetButton(CMainMenuScreen::PLAY_BUTTON)->visible);
    // The run never shows its logos again: they left the image cache.
    EXPECT_FALSE(app->Images().Holds("images/logos/logo1"));
    EXPECT_FALSE(app->Images().Holds("images/logos/logo2"));

    // No profile: the create dialog asks for a name and cannot be cancelled.
    auto* create = dynamic_cast<CCreateUserDialog*>(WaitForDialog(DIALOG_CREATE_USER));
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->GetCancelButton()->disabled);
    Click(create->GetCancelButton());
    Updates(5);
    EXPECT_EQ(app->GetDialog(DIALOG_CREATE_USER), create);
    TypeText("Mira");
    Key(platform::VK_RETURN);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    EXPECT_EQ(ProfileFile()->GetActiveUserName(), u"Mira");
    ASSERT_EQ(ProfileFile()->GetUserCount(), 1);

    // Play: the level map opens, and a new player is sent into the tutorial.
    Updates(100); // the menu has faded in
    Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
    CSimpleBoard* tutorial = WaitForMatchLevel(3);
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->GetLevelPath(), "data\\configs\\level_0.xml");
    EXPECT_EQ(ProfileFile()->GetFlag("tutorial"), 1);
    // The load screen's pictures, read by the first load, are kept for the
    // run: no later load reads them again. The menu's, read once with the
    // menus' load, wait for the menu's return, which then reads no picture.
    for (const char* path : { "images/menu/loadscreenBackground", "images/menu/loadProgres" })
        EXPECT_TRUE(app->Images().Holds(path)) << path;
    for (const char* path : { "images/menu/background", "images/menu/title", "images/menu/podloshka" })
        EXPECT_TRUE(app->Images().Holds(path)) << path;

    ASSERT_TRUE(PlayUntilWon(tutorial));
    EXPECT_NE(tutorial->GetWinBanner(), nullptr);
    EXPECT_TRUE(ProfileFile()->IsLevelCompleted("data\\configs\\level_0.xml"));
    // A click skips the rest of the banner; then the statistics.
    Updates(20);
    ClickAt(512, 400);
    EXPECT_EQ(tutorial->GetWinBanner(), nullptr);
    ASSERT_TRUE(Answer(DIALOG_STATS));
    CSelectLevelScreen* map = WaitForScreen<CSelectLevelScreen>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(app->GetBoard(), nullptr);
    // The tutorial is not started a second time; the next level is level 1.
    Updates(50);
    EXPECT_EQ(app->GetBoard(), nullptr);
    EXPECT_EQ(OnScreen<CSelectLevelScreen>(), map);
    EXPECT_EQ(map->GetNextPath(), "data/configs/level_1.xml");

    // Escape goes back to the main menu, where closing the window ends the
    // program at once, without a question.
    Key(platform::VK_ESCAPE);
    ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
    // The menu reads its pictures again (and every frame is checked against a
    // whole repaint).
    EXPECT_EQ(Menu()->GetBackgroundObjectCount(), 4u);
    EXPECT_TRUE(app->Images().Holds("images/menu/background"));
    EXPECT_FALSE(app->Images().Holds("images/logos/logo1")); // a later menu does not read them again
    CloseWindow();
    EXPECT_TRUE(app->shutDown);
    EXPECT_EQ(app->GetDialog(DIALOG_CLOSE_APP), nullptr);
    EXPECT_TRUE(ProfileFile()->IsLevelCompleted("data\\configs\\level_0.xml"));
}

// Levels played one after another in one run: each board's backdrop and its
// blurred copy leave the image cache with the board, so the pictures held do
// not grow from level to level (a long session stays within the budget).
TEST_F(EndToEndFlowTest, EachLevelsBackdropsLeaveTheImageCacheWithItsBoard)
{
    StartOnMenu(u"Ines");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    auto heldBytes = [&] {
        uint64_t bytes = 0;
        app->Images().ForEachImage([&](Image* image) {
            bytes += uint64_t { 4 } * uint64_t(image->GetWidth()) * uint64_t(image->GetHeight());
        });
        return bytes;
    };
    // Plays the board until a move is possible, then leaves it by its exit
    // dialog; the backdrops are held while it is up and gone once it is.
    std::vector<uint64_t> totals;
    auto playAndLeave = [&](uint32_t seed, const std::string& backdrop) {
        CSimpleBoard* board = WaitForMatchLevel(seed);
        ASSERT_NE(board, nullptr);
        EXPECT_TRUE(app->Images().Holds(backdrop)) << backdrop;
        EXPECT_TRUE(app->Images().Holds(backdrop + "_blur6")) << backdrop;
        ASSERT_TRUE(WaitForMove(board));
        Key(platform::VK_ESCAPE);
        ASSERT_TRUE(Answer(DIALOG_EXIT));
        ASSERT_TRUE(Until([&] { return app->GetBoard() == nullptr && !app->GetLoadScreen(); }, 20000));
        Updates(20);
        EXPECT_FALSE(app->Images().Holds(backdrop)) << backdrop;
        EXPECT_FALSE(app->Images().Holds(backdrop + "_blur6")) << backdrop;
        totals.push_back(heldBytes());
        Key(platform::VK_ESCAPE);
        ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
        Updates(100);
    };

    OpenFromTheMap("data/configs/level_3.xml");
    playAndLeave(3, "images/levels/level_3");
    OpenFromTheMap("data/configs/level_9.xml");
    playAndLeave(9, "images/levels/level_9");
    Click(Menu()->GetButton(CMainMenuScreen::COMPETITION_BUTTON));
    CCompetitionScreen* races = WaitForScreen<CCompetitionScreen>();
    ASSERT_NE(races, nullptr);
    Updates(100);
    ASSERT_FALSE(races->GetButton(1)->disabled);
    Click(races->GetButton(1));
    playAndLeave(4, "images/levels/competition_1");
    OpenFromTheMap("data/configs/level_11.xml");
    playAndLeave(11, "images/levels/level_11");
    ASSERT_EQ(totals.size(), 4u);
    // Pictures kept for the run may come on the way (the first race brings its
    // own pieces), but no screen-sized backdrop.
    const uint64_t kBackdropBytes = app->PictureCost(1024, 768);
    EXPECT_LT(totals[1], totals[0] + kBackdropBytes) << totals[1];
    EXPECT_LE(totals[3], totals[2]) << totals[3];
}

// Flows 3 and 8: a level lost by oxygen and started again in place, left by
// its exit dialog; then the window closed during a level, which asks first.
TEST_F(EndToEndFlowTest, ALevelLostByOxygenRestartsInPlaceAndClosingTheWindowThereAsks)
{
    StartOnMenu(u"Noor");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    OpenFromTheMap("data/configs/level_2.xml");
    CSimpleBoard* board = WaitForMatchLevel(5);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetLevelPath(), "data/configs/level_2.xml");

    // The diver waits without a move until the air has run out: the last
    // twentieth of it, so that the frames drawn and checked on the way stay few.
    board->oxygen = static_cast<float>(board->oxygenLimit) / 20;
    ASSERT_TRUE(Until([&] { return board->GetState() == SimpleBoardState::Lost; }, 30000));
    EXPECT_LE(board->oxygen, 0);
    ASSERT_NE(WaitForDialog(DIALOG_LOSE), nullptr);
    EXPECT_TRUE(board->IsPaused());
    ASSERT_TRUE(Answer(DIALOG_LOSE));
    EXPECT_EQ(MatchBoard(), board);
    EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);
    EXPECT_EQ(board->GetRestartCount(), 1);
    EXPECT_FLOAT_EQ(board->oxygen, static_cast<float>(board->oxygenLimit));
    EXPECT_FALSE(ProfileFile()->IsLevelCompleted("data/configs/level_2.xml"));
    ASSERT_TRUE(WaitForMove(board));

    // Escape asks whether to leave; OK goes back to the level map.
    Key(platform::VK_ESCAPE);
    ASSERT_TRUE(Answer(DIALOG_EXIT));
    CSelectLevelScreen* map = WaitForScreen<CSelectLevelScreen>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(app->GetBoard(), nullptr);
    EXPECT_EQ(map->GetNextPath(), "data/configs/level_2.xml");

    // Closing the window during a level asks, once; Cancel plays on.
    Updates(10);
    ClickLevelIcon("data/configs/level_2.xml");
    board = WaitForMatchLevel(5);
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(WaitForMove(board));
    CloseWindow();
    EXPECT_FALSE(app->shutDown);
    CGameDialog* question = WaitForDialog(DIALOG_CLOSE_APP);
    ASSERT_NE(question, nullptr);
    CloseWindow(); // asked already: refused
    Updates(5);
    EXPECT_FALSE(app->shutDown);
    EXPECT_EQ(Dialog(DIALOG_CLOSE_APP), question);
    ASSERT_TRUE(Answer(DIALOG_CLOSE_APP, false));
    EXPECT_FALSE(app->shutDown);
    EXPECT_EQ(MatchBoard(), board);
    ASSERT_TRUE(WaitForMove(board));
    // Asked again, OK ends the program.
    CloseWindow();
    ASSERT_NE(WaitForDialog(DIALOG_CLOSE_APP), nullptr);
    Glance(Dialog(DIALOG_CLOSE_APP));
    Click(Dialog(DIALOG_CLOSE_APP)->GetOkButton());
    EXPECT_TRUE(Until([&] { return app->shutDown.load(); }, 500));
}

// Flow 4: a pairs level read into through its start comics and won, with its
// find picture, and one with its end comics; the last level, a puzzle, read
// into through its start comics and won with its end pictures, the salute, its
// end pages and the credits.
TEST_F(EndToEndFlowTest, PairsAndPuzzleLevelsAreWonWithTheirEndings)
{
    StartOnMenu(u"Lea");
    const std::string cards = "data/configs/level_4.xml";
    const int storyPhrases = ComicsPhrases(cards, "StartComics");
    ASSERT_GT(storyPhrases, 0);
    OpenFromTheMap(cards);
    CPairBoard* pairs = WaitForBoard<CPairBoard>();
    ASSERT_NE(pairs, nullptr);
    // The first card game opens with a story; the board waits away, without
    // its buttons and without using air, until it has been read.
    ASSERT_TRUE(pairs->IsComicsPlaying());
    EXPECT_GT(pairs->slideOffset, 1000);
    EXPECT_FALSE(pairs->GetBackButton()->visible);
    const gametest::FrameCheckSpan storyChecks(*app);
    EXPECT_EQ(ClickThroughComics(
                  [&] {
                      if (!pairs->IsComicsPlaying())
                          return false;
                      EXPECT_FLOAT_EQ(pairs->oxygen, static_cast<float>(pairs->oxygenLimit));
                      EXPECT_EQ(pairs->GetCards()->GetOpenCards().size(), 0u);
                      return true;
                  },
                  storyPhrases),
        2 * storyPhrases);
    storyChecks.ExpectAllChecked("the story of the first card game");
    EXPECT_TRUE(pairs->GetBackButton()->visible);
    const gametest::FrameCheckSpan slideChecks(*app);
    ASSERT_EQ(WaitForBoardInPlace<CPairBoard>(), pairs);
    slideChecks.ExpectAllChecked("the slide in");
    Updates(1);
    EXPECT_TRUE(pairs->GetEyeButton()->visible);
    EXPECT_NE(pairs->GetFindImage(), nullptr);
    TurnAllPairs(pairs);
    ASSERT_TRUE(Until([&] { return pairs->GetState() == PAIRS_WON; }, 500));
    EXPECT_EQ(ProfileFile()->GetLevelRank("data/configs/level_4.xml").empty(), false);
    const gametest::FrameCheckSpan bannerChecks(*app);
    Updates(20);
    bannerChecks.ExpectAllChecked("the win banner");
    ClickAt(512, 400); // skips the rest of the banner
    ASSERT_TRUE(UntilAnswering([&] { return pairs->GetState() == PAIRS_FIND_IMAGE; }, 3000));
    // The treasure is shown with its note; its OK goes back to the map.
    ASSERT_TRUE(Answer(DIALOG_HELP));
    CSelectLevelScreen* map = WaitForScreen<CSelectLevelScreen>(20000);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetNextPath(), "data/configs/level_5.xml");
    Key(platform::VK_ESCAPE);
    ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
    Updates(100);

    // The dark trench's card game ends with a story: after the banner its end
    // comics play, each phrase typed out by one click and left by the next; the
    // closing help is read, and the level map follows, with no statistics.
    const std::string trench = "data/configs/level_14.xml";
    const int phrases = ComicsPhrases(trench, "EndComics");
    ASSERT_GT(phrases, 0);
    OpenFromTheMap(trench);
    pairs = WaitForBoardInPlace<CPairBoard>();
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->GetLevelPath(), trench);
    TurnAllPairs(pairs);
    ASSERT_TRUE(Until([&] { return pairs->GetState() == PAIRS_WON; }, 500));
    EXPECT_FALSE(ProfileFile()->GetLevelRank(trench).empty());
    EXPECT_FALSE(pairs->IsComicsPlaying());
    Updates(20);
    ClickAt(512, 400);
    Updates(1);
    ASSERT_EQ(pairs->GetState(), PAIRS_END_COMICS);
    ASSERT_TRUE(pairs->IsComicsPlaying());
    const auto helpOpened = [&] { return app->GetDialog(DIALOG_HELP) != nullptr; };
    const gametest::FrameCheckSpan endComicsChecks(*app);
    int clicks = 0;
    for (; clicks < 4 * phrases && !helpOpened(); ++clicks) {
        EXPECT_TRUE(pairs->IsComicsPlaying());
        ClickAt(512, 600);
        Until(helpOpened, 30);
    }
    EXPECT_EQ(clicks, 2 * phrases);
    endComicsChecks.ExpectAllChecked("the end comics");
    auto* closing = dynamic_cast<CHelpDialog*>(WaitForDialog(DIALOG_HELP));
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->GetPicture(), app->GetCachedImage("images/help/Help_big"));
    EXPECT_EQ(OnScreen<CSelectLevelScreen>(), nullptr);
    ASSERT_TRUE(Answer(DIALOG_HELP));
    map = WaitForScreen<CSelectLevelScreen>(20000);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(app->GetBoard(), nullptr);
    EXPECT_EQ(app->GetDialog(DIALOG_STATS), nullptr);
    EXPECT_EQ(map->GetNextPath(), "data/configs/level_15.xml");
    Key(platform::VK_ESCAPE);
    ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
    Updates(100);

    // The level that ends the campaign: a puzzle whose end pages lead to the credits.
    std::string last;
    for (const LevelIconEntry& level : TestsOwnLevelList()) {
        std::unique_ptr<CXmlTreeNode> root(TestsOwnXmlTree(level.config));
        if (root && root->FindAttribute("game_comics_end"))
            last = level.config;
    }
    ASSERT_FALSE(last.empty());
    const int lastPhrases = ComicsPhrases(last, "StartComics");
    ASSERT_GT(lastPhrases, 0);
    OpenFromTheMap(last);
    CPuzzleBoard* puzzle = WaitForBoardInPlace<CPuzzleBoard>();
    ASSERT_NE(puzzle, nullptr);
    // Its story comes first: the clicks read it and carry no piece.
    ASSERT_TRUE(puzzle->IsComicsPlaying());
    EXPECT_EQ(ClickThroughComics(
                  [&] {
                      EXPECT_EQ(puzzle->GetPieces()->GetHeld(), nullptr);
                      return puzzle->IsComicsPlaying();
                  },
                  lastPhrases),
        2 * lastPhrases);
    EXPECT_EQ(puzzle->GetState(), PUZZLE_PLAYING);
    UntilAnswering([&] { return !puzzle->IsPaused(); }, 3000);
    SolvePuzzle(puzzle);
    ASSERT_TRUE(Until([&] { return puzzle->GetState() == PUZZLE_WON; }, 100));
    EXPECT_EQ(ProfileFile()->GetLevelRank(last), u"gold");
    // The banner, the end pictures and the salute, the find text, the end
    // pages (skipped by their button) and the credits, which a click ends.
    bool pictures = false, salute = false, pages = false, credits = false;
    const gametest::FrameCheckSpan endingChecks(*app);
    ASSERT_TRUE(UntilAnswering(
        [&] {
            if (OnScreen<CSelectLevelScreen>())
                return true;
            pictures = pictures || puzzle->GetState() == PUZZLE_END_PICTURES;
            salute = salute || puzzle->IsSaluteGiven();
            if (puzzle->GetEndPager() && puzzle->GetSkipButton() && puzzle->GetSkipButton()->visible) {
                pages = true;
                Glance(puzzle);
                Click(puzzle->GetSkipButton());
            } else if (puzzle->GetCredits()) {
                credits = true;
                Updates(50);
                ClickAt(10, 200);
            }
            return false;
        },
        60000));
    EXPECT_TRUE(pictures);
    EXPECT_TRUE(salute);
    EXPECT_TRUE(pages);
    EXPECT_TRUE(credits);
    endingChecks.ExpectAllChecked("the ending and the credits");
    EXPECT_EQ(app->GetBoard(), nullptr);
}

// Flow 5: a level that names a level to follow; the two are played as one, and
// the result of the second is recorded under the first level's path.
TEST_F(EndToEndFlowTest, AnIncludedLevelRecordsItsResultUnderTheFirstLevel)
{
    const std::string first = "data/configs/level_3.xml";
    std::unique_ptr<CXmlTreeNode> root(TestsOwnXmlTree(first));
    ASSERT_TRUE(root && root->FindAttribute("include_level"));
    const std::string second = root->FindAttribute("include_level")->value;

    StartOnMenu(u"Ida");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    OpenFromTheMap(first);
    CSimpleBoard* board = WaitForMatchLevel(13);
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(PlayUntilWon(board));
    // Nothing is recorded yet: the card game follows behind a load screen.
    EXPECT_FALSE(ProfileFile()->IsLevelCompleted(first));
    Updates(20);
    ClickAt(512, 400);
    CPairBoard* pairs = WaitForBoardInPlace<CPairBoard>();
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->GetLevelPath(), second);
    EXPECT_EQ(pairs->GetParentLevelName(), first);
    TurnAllPairs(pairs);
    ASSERT_TRUE(Until([&] { return pairs->GetState() == PAIRS_WON; }, 500));
    EXPECT_FALSE(ProfileFile()->GetLevelRank(first).empty());
    EXPECT_FALSE(ProfileFile()->IsLevelCompleted(second));
    Updates(20);
    ClickAt(512, 400);
    CSelectLevelScreen* map = WaitForScreen<CSelectLevelScreen>(20000);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetNextPath(), "data/configs/level_4.xml");
}

// Flow 6: the races open once level 6 is won by play (its picture puzzle
// included), the level map announces them once, and a race is lost and then won
// against the computer.
TEST_F(EndToEndFlowTest, TheRacesOpenAreAnnouncedOnceAndAreWonAndLost)
{
    const std::string level = "data/configs/level_6.xml";
    StartOnMenu(u"Rui");
    PlayedUpTo(app->GetUserProfiles(), TestsOwnLevelList(), level);
    Click(Menu()->GetButton(CMainMenuScreen::COMPETITION_BUTTON));
    CCompetitionScreen* races = WaitForScreen<CCompetitionScreen>();
    ASSERT_NE(races, nullptr);
    EXPECT_TRUE(races->GetButton(1)->disabled);
    Key(platform::VK_ESCAPE);
    ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
    Updates(100);

    // Level 6 won: its picture puzzle follows, and winning that records the
    // result under level 6.
    OpenFromTheMap(level);
    CSimpleBoard* board = WaitForMatchLevel(kLevel6Seed);
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(PlayUntilWon(board, 3, true));
    EXPECT_FALSE(ProfileFile()->IsLevelCompleted(level));
    Updates(20);
    ClickAt(512, 400);
    CPuzzleBoard* puzzle = WaitForBoardInPlace<CPuzzleBoard>();
    ASSERT_NE(puzzle, nullptr);
    EXPECT_EQ(puzzle->GetParentLevelName(), level);
    UntilAnswering([&] { return !puzzle->IsPaused(); }, 3000);
    SolvePuzzle(puzzle);
    ASSERT_TRUE(Until([&] { return puzzle->GetState() == PUZZLE_WON; }, 100));
    EXPECT_TRUE(ProfileFile()->IsLevelCompleted(level));
    // Its ending read and clicked through, the level map announces the races, once.
    ASSERT_TRUE(UntilAnswering(
        [&] {
            if (OnScreen<CSelectLevelScreen>())
                return true;
            if (puzzle->GetCredits()) {
                Updates(50);
                ClickAt(10, 200);
            }
            return false;
        },
        60000));
    auto* announcement = dynamic_cast<CHelpDialog*>(WaitForDialog(DIALOG_HELP, 200));
    ASSERT_NE(announcement, nullptr);
    EXPECT_FALSE(announcement->IsAnchored());
    ASSERT_TRUE(Answer(DIALOG_HELP));
    EXPECT_EQ(ProfileFile()->GetFlag("competition_open_help"), 1);
    Key(platform::VK_ESCAPE);
    ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
    Updates(100);
    Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
    ASSERT_NE(WaitForScreen<CSelectLevelScreen>(), nullptr);
    Updates(200);
    EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr);
    Key(platform::VK_ESCAPE);
    ASSERT_NE(WaitForScreen<CMainMenuScreen>(), nullptr);
    Updates(100);

    // The first race, played only for kinds the player does not need: the
    // computer wins, and the lose dialog goes back to the races (a race won by
    // chance goes back there too, and is started again).
    Click(Menu()->GetButton(CMainMenuScreen::COMPETITION_BUTTON));
    races = WaitForScreen<CCompetitionScreen>();
    ASSERT_NE(races, nullptr);
    Updates(100);
    ASSERT_FALSE(races->GetButton(1)->disabled);
    const gametest::FrameCheckSpan raceChecks(*app);
    bool lost = false, wonByChance = false;
    for (uint32_t seed = 5; seed < 10 && !lost; ++seed) {
        Updates(100);
        Click(races->GetButton(1));
        CSimpleBoard* race = WaitForMatchLevel(seed);
        ASSERT_NE(race, nullptr);
        EXPECT_TRUE(race->HasRealOpponent());
        EXPECT_EQ(app->GetCurrentMusic(), MUSIC_COMPETITION);
        for (int i = 0; i < 600 && WaitForMove(race) && Swap(race, UnneededKinds(race)); ++i)
            Step();
        Until([&] { return MatchBoard() != race || race->GetState() != SimpleBoardState::Playing; }, 3000);
        lost = MatchBoard() == race && race->GetState() == SimpleBoardState::Lost;
        wonByChance = wonByChance || (MatchBoard() == race && race->GetState() == SimpleBoardState::Won);
        if (lost) {
            EXPECT_TRUE(race->AreAiGoalsReached());
            ASSERT_TRUE(Answer(DIALOG_LOSE));
        }
        races = WaitForScreen<CCompetitionScreen>(20000);
        ASSERT_NE(races, nullptr);
    }
    ASSERT_TRUE(lost);
    EXPECT_EQ(app->GetBoard(), nullptr);
    // A lost race records nothing.
    EXPECT_EQ(ProfileFile()->IsLevelCompleted("data\\configs\\competition\\1.xml"), wonByChance);

    // Played for its goals it is won (a lost try goes back to the races and is
    // started again): no statistics, back to the races.
    bool won = false;
    for (uint32_t seed = 4; seed < 10 && !won; ++seed) {
        Updates(100);
        Click(races->GetButton(1));
        CSimpleBoard* race = WaitForMatchLevel(seed);
        ASSERT_NE(race, nullptr);
        won = PlayToTheEnd(race, 600) == SimpleBoardState::Won;
        if (!won) {
            ASSERT_TRUE(Answer(DIALOG_LOSE));
        }
        races = WaitForScreen<CCompetitionScreen>(20000);
        ASSERT_NE(races, nullptr);
    }
    ASSERT_TRUE(won);
    EXPECT_EQ(app->GetBoard(), nullptr);
    EXPECT_EQ(app->GetDialog(DIALOG_STATS), nullptr);
    raceChecks.ExpectAllChecked("the races");
    EXPECT_GT(raceChecks.Compared(), 0) << "the races' frames are painted in parts";
}

// Flow 7: each profile keeps its own volumes and tips choice in the profile
// file; choosing a profile brings its volumes back, and so does the next start.
TEST_F(EndToEndFlowTest, ProfilesKeepTheirOptionsAcrossAChoiceAndTheNextStart)
{
    StartOnMenu(u"Ann");
    Updates(100);
    // The options dialog opened from the menu, its effects slider dragged to `fraction`.
    const auto setSoundVolume = [&](double fraction) {
        Click(Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON));
        auto* options = dynamic_cast<COptionsDialog*>(WaitForDialog(DIALOG_OPTIONS));
        if (!options)
            return options;
        CMySlider* sound = options->GetSoundSlider();
        const int thumb = sound->thumbImage->GetWidth();
        const int fromX = sound->x + static_cast<int>((sound->width - thumb) * sound->value) + thumb / 2;
        const int toX = sound->x + static_cast<int>((sound->width - thumb) * fraction) + thumb / 2;
        const int py = sound->y + sound->height / 2;
        Post(platform::WM_MOUSEMOVE, 0, At(fromX, py));
        Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, At(fromX, py));
        for (int step = 1; step <= 4; ++step)
            Post(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, At(fromX + (toX - fromX) * step / 4, py));
        Post(platform::WM_LBUTTONUP, 0, At(toX, py));
        Pump();
        return options;
    };
    // Options: the effects at a quarter, the tips switched off.
    COptionsDialog* options = setSoundVolume(0.25);
    ASSERT_NE(options, nullptr);
    EXPECT_NEAR(app->GetSfxVolume(), 0.25, 0.02);
    ASSERT_TRUE(options->GetTipsBox()->IsChecked());
    Click(options->GetTipsBox());
    ASSERT_TRUE(Answer(DIALOG_OPTIONS));
    EXPECT_NEAR(ProfileFile()->GetCurrentUser()->soundVolume, 0.25, 0.02);
    EXPECT_EQ(ProfileFile()->GetFlag("disable_tips"), 1);

    // A second profile from the user manager, behind the plaque in the corner.
    const auto openUserManager = [&] {
        MoveTo(170, 40);
        Updates(1);
        ClickAt(170, 40);
        return dynamic_cast<CUserManagerDialog*>(WaitForDialog(DIALOG_USER_MANAGER));
    };
    CUserManagerDialog* manager = openUserManager();
    ASSERT_NE(manager, nullptr);
    Click(manager->GetButton(CUserManagerDialog::CREATE_BUTTON));
    ASSERT_NE(WaitForDialog(DIALOG_CREATE_USER), nullptr);
    TypeText("Bob");
    Key(platform::VK_RETURN);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    EXPECT_EQ(ProfileFile()->GetActiveUserName(), u"Bob");
    EXPECT_NE(ProfileFile()->GetFlag("disable_tips"), 1);
    ASSERT_TRUE(Answer(DIALOG_USER_MANAGER, false));
    Updates(100);
    ASSERT_NE(setSoundVolume(0.75), nullptr);
    ASSERT_TRUE(Answer(DIALOG_OPTIONS));
    EXPECT_NEAR(ProfileFile()->GetCurrentUser()->soundVolume, 0.75, 0.02);
    manager = openUserManager();
    ASSERT_NE(manager, nullptr);
    // Ann again, from the list: her volume is back at once.
    ListWidget* list = manager->GetList();
    const int row = list->font->GetHeight();
    ClickAt(list->x + list->width / 2, list->y + row / 2);
    ASSERT_EQ(list->selection, 0);
    Click(manager->GetButton(CUserManagerDialog::SELECT_BUTTON));
    ASSERT_TRUE(WaitUntilGone(DIALOG_USER_MANAGER));
    EXPECT_EQ(ProfileFile()->GetActiveUserName(), u"Ann");
    EXPECT_NEAR(app->GetSfxVolume(), 0.25, 0.02);

    // The next start finds Ann with her volume, and her levels open without tips.
    app.reset();
    pak.reset();
    pak = std::make_unique<PakInterface>();
    StartOnMenu();
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Ann");
    EXPECT_EQ(app->GetUserProfiles()->GetUserCount(), 2);
    EXPECT_NEAR(app->GetSfxVolume(), 0.25, 0.02);
    EXPECT_EQ(app->GetDialog(DIALOG_CREATE_USER), nullptr);
    Updates(100);
    OpenFromTheMap("data/configs/level_2.xml");
    CSimpleBoard* board = WaitForMatchLevel(2);
    ASSERT_NE(board, nullptr);
    Updates(600); // past the level's help time
    EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr);
}

// Closing the window away from a level ends the program at once on the level
// map and the races too (the main menu is the first flow's end), and the
// program ends cleanly from there.
TEST_F(EndToEndFlowTest, ClosingTheWindowAwayFromALevelEndsAtOnce)
{
    enum class Place { LevelMap, Races, MapAfterALevel };
    for (Place place : { Place::LevelMap, Place::Races, Place::MapAfterALevel }) {
        SCOPED_TRACE(static_cast<int>(place));
        app.reset();
        pak.reset();
        pak = std::make_unique<PakInterface>();
        StartOnMenu(u"Tove");
        PlayedUpTo(app->GetUserProfiles(), TestsOwnLevelList(), "data/configs/level_2.xml");
        app->GetUserProfiles()->SetFlag("disable_tips", 1);
        Updates(100);
        if (place == Place::LevelMap) {
            Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
            ASSERT_NE(WaitForScreen<CSelectLevelScreen>(), nullptr);
        } else if (place == Place::Races) {
            Click(Menu()->GetButton(CMainMenuScreen::COMPETITION_BUTTON));
            ASSERT_NE(WaitForScreen<CCompetitionScreen>(), nullptr);
        } else if (place == Place::MapAfterALevel) {
            OpenFromTheMap("data/configs/level_2.xml");
            CSimpleBoard* board = WaitForMatchLevel(1);
            ASSERT_NE(board, nullptr);
            ASSERT_TRUE(WaitForMove(board));
            Key(platform::VK_ESCAPE);
            ASSERT_TRUE(Answer(DIALOG_EXIT));
            ASSERT_NE(WaitForScreen<CSelectLevelScreen>(), nullptr);
        }
        Updates(10);
        CloseWindow();
        EXPECT_TRUE(app->shutDown);
        EXPECT_EQ(app->GetDialog(DIALOG_CLOSE_APP), nullptr);
    }
}

} // namespace
