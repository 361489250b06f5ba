// Whole match-three games on levels of the built data set, run headless with a
// seeded generator and driven by mouse input: a level won by its goals (banner,
// statistics, back to the level map), a level lost by oxygen and restarted in
// place, and a race against the computer won and lost. Each game is played
// twice and must play the same both times. Levels that cannot be loaded or
// played are refused with an error and the way back to the level selection.
#include "DataSetGame.h"
#include "game/app/GameAppFixture.h"
#include "tools/plainplayer/PlainPlayer.h"

#include "framework/core/PakInterface.h"
#include "framework/core/RandomGenerator.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/CommandLine.h"
#include "framework/widgets/WidgetManager.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/SelectLevelScreen.h"
#include "game/screens/StartComicsPager.h"
#include "game/screens/StatsDialog.h"
#include "support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// What one game left behind, compared between two runs.
struct GameRecord {
    std::vector<std::string> moves; // "column,row>column,row"
    SimpleBoardState endState = SimpleBoardState::Playing;
    GoalMap playerArrivals;
    GoalMap aiArrivals;
    int score = 0;
    bool operator==(const GameRecord&) const = default;
};

void PrintTo(const GameRecord& record, std::ostream* out)
{
    *out << "state " << static_cast<int>(record.endState) << ", score " << record.score << ", " << record.moves.size()
         << " moves:";
    for (const std::string& move : record.moves)
        *out << " " << move;
    for (const auto& [name, count] : record.playerArrivals)
        *out << ", " << name << " " << count;
    for (const auto& [name, count] : record.aiArrivals)
        *out << ", rival's " << name << " " << count;
}

class MatchThreeGameTest : public DataSetGameTest {
protected:
    void Update(int count)
    {
        for (int i = 0; i < count; ++i)
            app->RunFrameUpdate();
    }

    CSimpleBoard* Board() const { return dynamic_cast<CSimpleBoard*>(app->GetBoard()); }

    // Opens the level as the level map does and waits until it has slid in.
    CSimpleBoard* OpenLevel(const std::string& path, uint32_t seed)
    {
        StartLevel(path);
        return WaitForLevelInPlace(*app, path, seed);
    }

    void Click(int x, int y, int code = CLICK_LEFT)
    {
        app->widgetManager->OnMouseMove(x, y);
        app->widgetManager->OnMouseDown(x, y, code);
        app->widgetManager->OnMouseUp(x, y, code);
    }

    void ClickCell(const CCell* cell)
    {
        const auto [x, y] = cell->GetCentre();
        Click(static_cast<int>(x), static_cast<int>(y));
    }

    // Updates until the player may move; false when the level ended first or
    // the board never became quiet.
    bool WaitForPlayersMove(CSimpleBoard* board, int limit = 20000)
    {
        for (int i = 0; i < limit; ++i) {
            if (Board() != board || board->GetState() != SimpleBoardState::Playing)
                return false;
            if (plainmoves::TakesAMove(board))
                return true;
            app->RunFrameUpdate();
        }
        return false;
    }

    // One swap by two clicks: the plain player's move for the preferred kinds,
    // in their order, else for any kind.
    bool PlayMove(CSimpleBoard* board, std::vector<std::string> kinds, GameRecord& record)
    {
        kinds.push_back("any");
        CCell* mover = nullptr;
        CCell* gap = nullptr;
        if (!plainmoves::SwapOfKinds(board, kinds, mover, gap))
            return false;
        const auto [moverColumn, moverRow] = mover->GetGridPlace();
        const auto [gapColumn, gapRow] = gap->GetGridPlace();
        record.moves.push_back(FormatText("%d,%d>%d,%d", moverColumn, moverRow, gapColumn, gapRow));
        ClickCell(mover);
        ClickCell(gap);
        return true;
    }

    static std::vector<std::string> OpenGoals(CSimpleBoard* board) { return plainmoves::OpenGoals(board); }

    // Plays until the level leaves the state Playing (or moves run out).
    void PlayUntilEnd(CSimpleBoard* board, const std::function<std::vector<std::string>()>& kinds, GameRecord& record,
        int maxMoves = 400)
    {
        for (int i = 0; i < maxMoves; ++i) {
            if (!WaitForPlayersMove(board))
                break;
            if (!PlayMove(board, kinds(), record))
                break;
            app->RunFrameUpdate();
        }
        // Trails still in the air land before the end check decides.
        for (int i = 0; i < 3000 && Board() == board && board->GetState() == SimpleBoardState::Playing; ++i)
            app->RunFrameUpdate();
        record.endState = board->GetState();
        record.playerArrivals = board->GetPlayerArrivals();
        record.aiArrivals = board->GetAiArrivals();
        record.score = board->GetScore();
    }

    // Plays the game here and, from the same state, in a forked process, and
    // expects the same record: program-wide state (the bar bubbles' clock runs
    // on from one level to the next) is the same in both at the fork.
    void ExpectSameGameTwice(const std::function<void(GameRecord&)>& play, GameRecord& record)
    {
        const std::string file = userFolders / "other_run.txt";
        GTEST_FLAG_SET(death_test_style, "fast");
        EXPECT_EXIT(
            {
                GameRecord other;
                play(other);
                std::ostringstream text;
                PrintTo(other, &text);
                std::ofstream(file) << text.str();
                std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
        play(record);
        std::ostringstream mine;
        PrintTo(record, &mine);
        std::ifstream in(file);
        const std::string other((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(mine.str(), other);
    }

    CGameDialog* Dialog(int id) const { return dynamic_cast<CGameDialog*>(app->GetDialog(id)); }

    // Waits for the dialog to have popped in, then chooses its button.
    bool Choose(int id, int button)
    {
        if (!UpdateUntil([&] { return Dialog(id) && Dialog(id)->IsShown(); }, 1000))
            return false;
        Dialog(id)->Choose(button);
        return UpdateUntil([&] { return !app->GetDialog(id); }, 1000);
    }
};

TEST_F(MatchThreeGameTest, ALevelIsWonByItsGoalsAndEndsWithStatistics)
{
    GameRecord record;
    ExpectSameGameTwice(
        [&](GameRecord& record) {
            StartGame();
            CSimpleBoard* board = OpenLevel("data/configs/level_1.xml", 7);
            ASSERT_NE(board, nullptr);
            EXPECT_EQ(board->GetPlayerGoals(), (GoalMap { { "amber", 10 }, { "pearl", 10 } }));
            PlayUntilEnd(
                board, [&] { return OpenGoals(board); }, record);
            ASSERT_EQ(record.endState, SimpleBoardState::Won);
            EXPECT_GE(record.playerArrivals["amber"], 10);
            EXPECT_GE(record.playerArrivals["pearl"], 10);
            EXPECT_NE(board->GetWinBanner(), nullptr);
            const gametest::FrameCheckSpan bannerChecks(*app);
            EXPECT_FALSE(app->GetUserProfiles()->GetLevelRank("data/configs/level_1.xml").empty());
            EXPECT_EQ(app->GetUserProfiles()->GetCurrentUser()->score, record.score); // a new player's first level

            // The banner plays for 8.5 s, then the level's end comics play to
            // their end, and then the statistics dialog opens with the level's
            // time, score and medal.
            ASSERT_TRUE(UpdateUntil([&] { return board->GetState() == SimpleBoardState::EndComics; }, 1000));
            EXPECT_EQ(board->GetWinBanner(), nullptr);
            bannerChecks.ExpectAllChecked("the win banner");
            ASSERT_NE(board->GetComics(), nullptr);
            // Every picture of the end comics is there, those the start comics
            // showed before the level too (the panel, the crab): a level's
            // pictures are given whenever it asks for them.
            size_t pictures = 0;
            const auto expectPicture = [&](const ComicsObject& object) {
                EXPECT_NE(object.image, nullptr);
                ++pictures;
            };
            for (const ComicsObject& object : board->GetComics()->GetObjects())
                expectPicture(object);
            for (const ComicsPhrase& phrase : board->GetComics()->GetPhrases())
                for (const ComicsObject& object : phrase.objects)
                    expectPicture(object);
            EXPECT_GE(pictures, 5u);
            const gametest::FrameCheckSpan comicsChecks(*app);
            ASSERT_TRUE(UpdateUntil([&] { return board->GetComics()->GetPhraseIndex() == 2; }, 5000));
            EXPECT_EQ(board->GetState(), SimpleBoardState::EndComics);
            ASSERT_TRUE(UpdateUntil([&] { return board->GetState() == SimpleBoardState::Statistics; }, 5000));
            EXPECT_EQ(board->GetComics(), nullptr);
            comicsChecks.ExpectAllChecked("the end comics");
            auto* stats = dynamic_cast<CStatsDialog*>(app->GetDialog(DIALOG_STATS));
            ASSERT_NE(stats, nullptr);
            EXPECT_FLOAT_EQ(stats->timeLeft, board->GetLevelTime());
            EXPECT_GT(stats->timeLeft, 0);
            EXPECT_FLOAT_EQ(stats->scoreLeft, static_cast<float>(board->GetScore()));
            EXPECT_GE(stats->scoreLeft, static_cast<float>(record.score));
            EXPECT_EQ(stats->medal, board->GetMedalText());
            EXPECT_EQ(app->GetUserProfiles()->GetLevelRank("data/configs/level_1.xml"), stats->medal);
            // Counted to its end, the dialog says the time the panel's clock says.
            ASSERT_TRUE(UpdateUntil([&] { return stats->GetMedalAlpha() >= 255; }, 1000));
            EXPECT_EQ(FormatStatsTime(stats->GetShownTime()), LevelClockText(board->GetLevelTime()));
            EXPECT_EQ(static_cast<int>(stats->GetShownScore()), board->GetScore());
            ASSERT_TRUE(Choose(DIALOG_STATS, CGameDialog::kOkId));
            ASSERT_TRUE(UpdateUntil(
                [&] {
                    return app->GetScreenState() == STATE_SELECT_LEVEL_REQUESTED
                        || dynamic_cast<CSelectLevelScreen*>(app->widgetManager->focusWidget);
                },
                100000));
            EXPECT_EQ(app->GetBoard(), nullptr);
        },
        record);
    EXPECT_FALSE(record.moves.empty());
}

TEST_F(MatchThreeGameTest, TheFirstLevelsStoriesPlayBeforeItAndTheSkipButtonEndsEach)
{
    StartGame();
    StartLevel("data/configs/level_1.xml");
    ASSERT_TRUE(UpdateUntil([&] { return Board() && app->loadingHandled.load() && !app->GetLoadScreen(); }, 100000));
    CSimpleBoard* board = Board();
    // The picture story of "game_comics" first, then the crab's comics; the
    // board waits away until both are over.
    ASSERT_NE(board->GetStartComicsPager(), nullptr);
    ASSERT_NE(board->GetComics(), nullptr);
    Widget* skip = board->GetSkipButton();
    ASSERT_TRUE(skip && skip->visible);
    const gametest::FrameCheckSpan storyChecks(*app);
    Update(300);
    EXPECT_EQ(board->GetStartComicsPager()->GetItems()[0].alpha, 255);
    EXPECT_EQ(board->GetComics()->GetPhraseIndex(), 0u);
    EXPECT_EQ(board->slideOffset, 1023);
    Click(skip->x + skip->width / 2, skip->y + skip->height / 2);
    Update(1);
    EXPECT_EQ(board->GetStartComicsPager(), nullptr);

    // The comics types its first phrase; a click on it completes the phrase.
    Update(20);
    EXPECT_FALSE(board->GetComics()->IsTyped());
    Click(600, 300);
    Update(1);
    EXPECT_TRUE(board->GetComics()->IsTyped());
    EXPECT_EQ(board->slideOffset, 1023);
    Click(skip->x + skip->width / 2, skip->y + skip->height / 2);
    Update(1);
    EXPECT_EQ(board->GetComics(), nullptr);
    EXPECT_FALSE(skip->visible);
    storyChecks.ExpectAllChecked("the stories");
    // Then the board slides in and the level is played.
    const gametest::FrameCheckSpan slideChecks(*app);
    ASSERT_TRUE(UpdateUntil([&] { return board->slideOffset == 0; }, 2000));
    EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);
    slideChecks.ExpectAllChecked("the slide in");
}

TEST_F(MatchThreeGameTest, APressSkipsTheRestOfTheWinBanner)
{
    StartGame();
    CSimpleBoard* board = OpenLevel("data/configs/level_1.xml", 7);
    ASSERT_NE(board, nullptr);
    GameRecord record;
    PlayUntilEnd(
        board, [&] { return OpenGoals(board); }, record);
    ASSERT_EQ(record.endState, SimpleBoardState::Won);
    const gametest::FrameCheckSpan bannerChecks(*app);
    Update(30);
    bannerChecks.ExpectAllChecked("the win banner");
    Click(600, 400);
    // On to the level's end comics, or the statistics when it has none.
    EXPECT_TRUE(board->GetState() == SimpleBoardState::EndComics || board->GetState() == SimpleBoardState::Statistics);
    EXPECT_EQ(board->GetWinBanner(), nullptr);
}

TEST_F(MatchThreeGameTest, ALevelLostByOxygenRestartsInPlace)
{
    GameRecord record;
    ExpectSameGameTwice(
        [&](GameRecord& record) {
            StartGame();
            CSimpleBoard* board = OpenLevel("data/configs/level_2.xml", 11);
            ASSERT_NE(board, nullptr);
            // A few moves, then the diver waits with nearly no air left.
            for (int i = 0; i < 3 && WaitForPlayersMove(board); ++i)
                ASSERT_TRUE(PlayMove(board, OpenGoals(board), record));
            ASSERT_TRUE(WaitForPlayersMove(board));
            const GoalMap collected = board->GetPlayerCollected();
            EXPECT_FALSE(collected.empty());
            board->oxygen = 0.5f;
            ASSERT_TRUE(UpdateUntil([&] { return board->GetState() == SimpleBoardState::Lost; }, 200));
            record.endState = board->GetState();
            record.score = board->GetScore();
            EXPECT_LE(board->oxygen, 0);
            ASSERT_NE(app->GetDialog(DIALOG_LOSE), nullptr);
            EXPECT_TRUE(board->IsPaused());

            // The lose dialog's OK starts the level again on the same board.
            CCellManager* before = board->GetCellManager();
            ASSERT_TRUE(Choose(DIALOG_LOSE, CGameDialog::kOkId));
            EXPECT_EQ(Board(), board);
            EXPECT_EQ(board->GetState(), SimpleBoardState::Playing);
            EXPECT_EQ(board->GetRestartCount(), 1);
            EXPECT_NE(board->GetCellManager(), before);
            EXPECT_TRUE(board->GetPlayerCollected().empty());
            EXPECT_TRUE(board->GetPlayerArrivals().empty());
            EXPECT_EQ(board->GetPlayerGoals().size(), 3u);
            EXPECT_FLOAT_EQ(board->oxygen, static_cast<float>(board->oxygenLimit));
            EXPECT_EQ(board->GetScore(), 0);
            EXPECT_FLOAT_EQ(board->levelTime, 0);
            EXPECT_FALSE(board->IsPaused());
            EXPECT_EQ(board->slideOffset, 1024); // it slides in again
            ASSERT_TRUE(WaitForPlayersMove(board));
            EXPECT_TRUE(app->GetUserProfiles()->GetLevelRank("data/configs/level_2.xml").empty());
        },
        record);
}

TEST_F(MatchThreeGameTest, ARaceIsWonAgainstTheComputer)
{
    GameRecord record;
    ExpectSameGameTwice(
        [&](GameRecord& record) {
            StartGame();
            CSimpleBoard* board = OpenLevel("data/configs/competition/1.xml", 4);
            ASSERT_NE(board, nullptr);
            EXPECT_TRUE(board->IsCompetitionLevel());
            EXPECT_TRUE(board->HasRealOpponent());
            EXPECT_EQ(app->GetCurrentMusic(), MUSIC_COMPETITION);
            const gametest::FrameCheckSpan raceChecks(*app);
            PlayUntilEnd(
                board, [&] { return OpenGoals(board); }, record);
            raceChecks.ExpectAllChecked("the race");
            EXPECT_GT(raceChecks.Compared(), 0) << "the race's frames are painted in parts";
            ASSERT_EQ(record.endState, SimpleBoardState::Won);
            EXPECT_EQ(board->GetMedalText(), u"gold"); // against a rival, whatever the clock
            EXPECT_FALSE(board->AreAiGoalsReached());
            // A won race opens no statistics: it goes back to the races.
            ASSERT_TRUE(UpdateUntil([&] { return app->GetBoard() == nullptr; }, 2000));
            EXPECT_EQ(app->GetDialog(DIALOG_STATS), nullptr);
            EXPECT_EQ(app->GetScreenState(), STATE_COMPETITIONS_REQUESTED);
        },
        record);
    EXPECT_FALSE(record.aiArrivals.empty()); // the computer played its turns
}

TEST_F(MatchThreeGameTest, ARaceIsLostToTheComputer)
{
    GameRecord record;
    ExpectSameGameTwice(
        [&](GameRecord& record) {
            StartGame();
            CSimpleBoard* board = OpenLevel("data/configs/competition/1.xml", 5);
            ASSERT_NE(board, nullptr);
            // The player plays pearls only, which neither side needs.
            PlayUntilEnd(
                board, [] { return std::vector<std::string> { "pearl" }; }, record, 600);
            ASSERT_EQ(record.endState, SimpleBoardState::Lost);
            EXPECT_TRUE(board->AreAiGoalsReached());
            EXPECT_FALSE(board->ArePlayerGoalsReached());
            ASSERT_NE(app->GetDialog(DIALOG_LOSE), nullptr);
            // Started with a path of the races, the OK goes back to the races and
            // records nothing.
            ASSERT_TRUE(Choose(DIALOG_LOSE, CGameDialog::kOkId));
            EXPECT_EQ(app->GetScreenState(), STATE_COMPETITIONS_REQUESTED);
            EXPECT_TRUE(app->GetUserProfiles()->GetLevelRank("data/configs/competition/1.xml").empty());
        },
        record);
}

TEST_F(MatchThreeGameTest, TheRivalsCursorFramesCountInThePictureBudget)
{
    // A race cuts the rival's 36 cursor frames from one sheet; each is a
    // picture of its own, admitted to the budget for all it keeps once shown.
    StartGame();
    CSimpleBoard* board = OpenLevel("data/configs/competition/1.xml", 4);
    ASSERT_NE(board, nullptr);
    for (int i = 0; i < 36; ++i) {
        auto* frame = dynamic_cast<MemoryImage*>(app->GetCachedImage("image_ai_cursor_" + std::to_string(i)));
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_EQ(app->pictureBudget.Counted(frame), app->PictureCost(frame->GetWidth(), frame->GetHeight())) << i;
    }
}

// The game, noting each admission a rival's cursor frame asks for with what
// the frame's buffers held when it asked; with `refuseFrames` the budget has
// no room for any frame.
class FrameWatchingApp : public GameApp {
public:
    using GameApp::GameApp;
    struct Asked {
        int width, height;
        uint64_t keptBytes;
    };
    bool AdmitPicture(MemoryImage* image, const std::string& name, int width, int height) override
    {
        if (name.rfind("a frame of images/cursors/", 0) == 0) {
            std::lock_guard lock(askedLock);
            asked.push_back({ width, height, image->kept.Bytes() });
            if (refuseFrames)
                return false;
        }
        return GameApp::AdmitPicture(image, name, width, height);
    }

    std::mutex askedLock;
    std::vector<Asked> asked; // guarded by askedLock
    bool refuseFrames = false;
};

TEST_F(MatchThreeGameTest, TheRivalsCursorFramesAreAdmittedBeforeTheirPixelsExist)
{
    // Each of the 36 frames asks the budget before it has a buffer, and is
    // admitted for a sixth of the sheet's width and height; a budget without
    // room for a frame refuses the first, and no frame is made after it. What
    // an admitted frame counts is figured here from what it keeps once shown:
    // its pixels and guard word, a surface of rows padded to 16 bytes, the
    // display's colours and two run maps.
    for (const bool refuse : { false, true }) {
        SCOPED_TRACE(refuse ? "no room for a frame" : "room for every frame");
        StartGame<FrameWatchingApp>();
        auto& watching = static_cast<FrameWatchingApp&>(*app);
        watching.refuseFrames = refuse;
        CSimpleBoard* board = OpenLevel("data/configs/competition/1.xml", 4);
        ASSERT_NE(board, nullptr);
        auto* sheet = dynamic_cast<MemoryImage*>(app->GetCachedImage("images/cursors/ai_turn.png"));
        ASSERT_NE(sheet, nullptr);
        const int width = sheet->GetWidth() / 6, height = sheet->GetHeight() / 6;
        ASSERT_GT(width, 0);
        std::lock_guard lock(watching.askedLock);
        ASSERT_EQ(watching.asked.size(), refuse ? 1u : 36u);
        for (size_t i = 0; i < watching.asked.size(); ++i) {
            EXPECT_EQ(watching.asked[i].keptBytes, 0u) << "frame " << i << " had buffers before it asked";
            EXPECT_EQ(watching.asked[i].width, width) << i;
            EXPECT_EQ(watching.asked[i].height, height) << i;
        }
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        const int32_t depth
            = app->ddInterface->pixelDepth > 0 ? app->ddInterface->pixelDepth : app->ddInterface->colorDepth;
        const uint64_t surfaceBytes = depth == 16 ? 2 : 4;
        const uint64_t shown = (pixels + 1) * 4 + (uint64_t(width) * surfaceBytes + 15) / 16 * 16 * uint64_t(height)
            + pixels * 4 + pixels * 2;
        for (int i = 0; i < 36; ++i) {
            auto* frame = dynamic_cast<MemoryImage*>(app->GetMadeImage("image_ai_cursor_" + std::to_string(i)));
            EXPECT_EQ(frame != nullptr, !refuse) << i;
            if (frame) {
                EXPECT_EQ(app->pictureBudget.Counted(frame), shown) << i;
            }
        }
    }
}

TEST_F(MatchThreeGameTest, TheRivalTakesItsTurnsWithNoCursorFrameMade)
{
    // A budget without room for the rival's cursor frames makes none, and the
    // rival still takes its turns: its thinking cursor shows the pointer and
    // asks for no frame by name. A frame asked for by name is a picture no load
    // read, refused as not read ahead, which the fixture's watch fails the test on.
    StartGame<FrameWatchingApp>();
    static_cast<FrameWatchingApp&>(*app).refuseFrames = true;
    CSimpleBoard* board = OpenLevel("data/configs/competition/1.xml", 4);
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->HasRealOpponent());
    for (int i = 0; i < 36; ++i)
        ASSERT_EQ(app->GetMadeImage("image_ai_cursor_" + std::to_string(i)), nullptr) << i;
    // The player swaps whenever it is its turn; the rival's turns come between.
    // The updates are the game's own time on this thread (the board's clock
    // counts calls), so the bound is a number of them.
    GameRecord record;
    int rivalsTurns = 0;
    int rivalsUpdates = 0;
    bool rivalsTurn = false;
    for (int update = 0; update < 200000 && rivalsTurns < 3; ++update) {
        if (Board() != board || board->GetState() != SimpleBoardState::Playing)
            break;
        const bool now = !board->GetCellManager()->IsPlayersTurn();
        rivalsTurns += now && !rivalsTurn ? 1 : 0;
        rivalsUpdates += now ? 1 : 0;
        rivalsTurn = now;
        if (!now && plainmoves::TakesAMove(board) && !PlayMove(board, {}, record))
            break;
        app->RunFrameUpdate();
    }
    EXPECT_GE(rivalsTurns, 3) << "the rival did not take its turns; the player made " << record.moves.size()
                              << " moves";
    EXPECT_GT(rivalsUpdates, 10 * rivalsTurns); // its cursor ran through frames on every update of its turns
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(app->GetMadeImage("image_ai_cursor_" + std::to_string(i)), nullptr) << i;
}

TEST_F(MatchThreeGameTest, LevelsThatCannotBeLoadedOrPlayedAreRefused)
{
    // A grid of stones alone never has a move.
    const std::string stuck = userFolders.Write("stuck.xml",
        R"(<Root_Element><CellManagerSettings x_cells_count="4" y_cells_count="4">
        <CellsConfigs><Cell config="data/cells/stone.xml"/></CellsConfigs></CellManagerSettings></Root_Element>)");
    const std::string broken = userFolders.Write("broken.xml", "<Root_Element max_oxygen=\"5\"><LevelGoals>");
    for (const std::string& level : { std::string("data/configs/no_such_level.xml"), broken, stuck }) {
        SCOPED_TRACE(level);
        StartGame();
        const size_t boxesBefore = headless->HeadlessMessageBoxes().ShownBoxes().size();
        StartLevel(level);
        ASSERT_TRUE(UpdateUntil([&] { return app->GetScreenState() == STATE_SELECT_LEVEL_REQUESTED; }, 1000000))
            << app->GetScreenState();
        // The level selection comes up once its group is back.
        ASSERT_TRUE(UpdateUntil([&] { return MenuLoaded(); }, 1000000));
        EXPECT_EQ(app->GetBoard(), nullptr);
        EXPECT_EQ(headless->HeadlessMessageBoxes().ShownBoxes().size(), boxesBefore + 1);
    }
}

} // namespace
