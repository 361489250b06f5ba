// The puzzle board run headless on a small data set: a level solved by clicks,
// the win banner, the end pictures with the salute, the find-text help, the
// paged end comics, the end comics, the credits and the way out to the level
// selection; the exit dialog over a held piece; dialogs at the display scale.
#include "game/app/GameAppFixture.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/ParticleManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <functional>

namespace {

constexpr const char* kLevel = "data/configs/level_7.xml";

// A show that ends after a number of updates and counts the presses it gets.
struct FakeShow : PuzzleShow {
    explicit FakeShow(int updates, int* ended = nullptr)
        : left(updates)
        , ended(ended)
    {
    }
    bool Update() override
    {
        if (skipped || --left <= 0) {
            if (ended)
                ++*ended;
            return true;
        }
        return false;
    }
    void Draw(Graphics*) override { }
    void Hurry() override { ++hurried; }
    void Skip() override { skipped = true; }
    int left;
    int* ended;
    int hurried = 0;
    bool skipped = false;
};

// The board with shows of the test's own in place of the comics and credits.
struct ShowBoard : CPuzzleBoard {
    using CPuzzleBoard::CPuzzleBoard;
    std::unique_ptr<PuzzleShow> MakeEndComics() override
    {
        return comicsUpdates > 0 ? std::make_unique<FakeShow>(comicsUpdates, &comicsEnded) : nullptr;
    }
    std::unique_ptr<PuzzleShow> MakeEndPager(const std::string& first) override
    {
        pagerFile = first;
        return std::make_unique<FakeShow>(100000);
    }
    std::unique_ptr<PuzzleShow> MakeCredits() override
    {
        ++creditsMade;
        return std::make_unique<FakeShow>(creditsUpdates, &creditsEnded);
    }
    int comicsUpdates = 0;
    int comicsEnded = 0;
    int creditsUpdates = 500;
    int creditsMade = 0;
    int creditsEnded = 0;
    std::string pagerFile;
};

// The game's screens, with the test's puzzle board.
struct ShowScreenSet : GameScreenSet {
    LevelBoardView* MakeBoard(GameApp* app, BoardKind kind, const std::string& levelPath) override
    {
        if (kind == BOARD_PUZZLE)
            return new ShowBoard(app, levelPath);
        return GameScreenSet::MakeBoard(app, kind, levelPath);
    }
};

class PuzzleBoardTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        WriteStartData();
        folder.Write("data/gametexts.txt", std::string("\xEF\xBB\xBF") + "1041 Menu\n1500 Look at the chest!\n");
        folder.Write("data/levels.xml", "<Levels><Level path=\"data/configs/level_7.xml\"/></Levels>");
        folder.Write("data/credits.txt", "Reefcast\nThe reef crew\n");
        // Two pieces of 64 x 64: the first with a see-through left half.
        WritePiece("images/puzzle/left.png", true);
        WritePiece("images/puzzle/right.png", false);
        WritePicture("images/predmet/sunduk_01.png", 100, 80, 0xFF806040);
        WritePicture("images/predmet/sunduk_02.png", 100, 80, 0xFF806040);
        WritePicture("images/predmet/sunduk_03.png", 100, 80, 0xFF806040);
        WritePicture("images/help/help_big.png", 320, 200, 0xFFE0D0A0);
        WriteLevel("");
    }

    void WriteLevel(const std::string& rootAttributes)
    {
        folder.Write(kLevel, "<Root_Element " + rootAttributes + R"(>
  <PuzzleConfig deviation="6">
    <Piece image="images/puzzle/left" pos="96 96" right_pos="400 304"/>
    <Piece image="images/puzzle/right" pos="576 480" right_pos="464 304"/>
  </PuzzleConfig>
</Root_Element>)");
    }

    void WritePiece(const std::string& path, bool clearLeft)
    {
        ImageLib::Image picture;
        ASSERT_TRUE(picture.Allocate(64, 64));
        for (int i = 0; i < 64 * 64; ++i)
            picture.bits[i] = clearLeft && i % 64 < 32 ? 0x00000000u : 0xFF3080C0u;
        ASSERT_TRUE(ImageLib::WritePNGImage(folder / path, picture));
    }

    // The game in its smallest window (320 x 240, display scale 0.3125): every
    // step of the run draws the whole screen. Design units of multiples of 16
    // are whole window pixels.
    std::unique_ptr<GameApp> StartGame(bool realScreens = false)
    {
        Windows().SetDesktopSize(400, 300);
        std::unique_ptr<GameApp> app;
        if (realScreens)
            app = MakeApp(std::make_unique<GameScreenSet>());
        else
            app = MakeApp(std::make_unique<ShowScreenSet>());
        app->StartUp();
        app->GetUserProfiles()->AddUser(u"Tester");
        return app;
    }

    // The level as the level selection opens it, through the screen factory.
    CPuzzleBoard* OpenLevel(GameApp& app)
    {
        // The menu's load ends first, as in a run.
        EXPECT_TRUE(
            StepUntil(app, [&] { return app.GetScreenState() == STATE_MAIN_MENU_SHOWN && !app.GetLoadScreen(); }));
        // The level selection would take the menu off the screen.
        if (auto* menu = OnScreen<CMainMenuScreen>(app))
            menu->RemoveFromScreen();
        app.StartLevel(kLevel, true);
        EXPECT_TRUE(StepUntil(app, [&] { return OnScreen<CPuzzleBoard>(app) && !app.GetLoadScreen(); }));
        return OnScreen<CPuzzleBoard>(app);
    }

    // The level on a board of the test's own kind.
    ShowBoard* OpenShowBoard(GameApp& app) { return dynamic_cast<ShowBoard*>(OpenLevel(app)); }

    // At most `limit` of the game's own steps (those taken while a group's
    // loading thread runs are not counted).
    static bool StepUntil(GameApp& app, const std::function<bool()>& done, int limit = 100000)
    {
        return gametest::StepGameUntil(app, done, limit);
    }

    static bool TickUntil(CPuzzleBoard& board, const std::function<bool()>& done, int limit = 5000)
    {
        for (int i = 0; !done(); ++i) {
            if (i > limit)
                return false;
            board.Tick();
        }
        return true;
    }

    template <typename Screen> static Screen* OnScreen(GameApp& app)
    {
        for (Widget* widget : app.widgetManager->Children())
            if (auto* screen = dynamic_cast<Screen*>(widget))
                return screen;
        return nullptr;
    }

    // A press and release at a window point, moving there first.
    static void ClickAt(GameApp& app, int x, int y)
    {
        app.widgetManager->OnMouseMove(x, y);
        app.widgetManager->OnMouseDown(x, y, CLICK_LEFT);
        app.widgetManager->OnMouseUp(x, y, CLICK_LEFT);
    }

    // Both pieces carried to their places by pointer events (window pixels).
    static void SolvePuzzle(GameApp& app)
    {
        ClickAt(app, 45, 40); // design 144, 128: the visible right half of the first piece
        app.widgetManager->OnMouseMove(100, 80);
        ClickAt(app, 141, 105); // design 451, 336: the corner 3 units right of its place
        ClickAt(app, 185, 155); // design 592, 496
        ClickAt(app, 150, 100); // design 480, 320: on its place
    }
};

TEST_F(PuzzleBoardTest, SolvedLevelShowsEndPicturesSaluteAndHelpThenLeavesForTheLevelSelection)
{
    WriteLevel(R"(find_image_text_id="1500")");
    auto app = StartGame(true);
    CPuzzleBoard* board = OpenLevel(*app);
    ASSERT_NE(board, nullptr);
    CPuzzleManager* pieces = board->GetPieces();
    ASSERT_EQ(pieces->GetPieces().size(), 2u);
    ASSERT_EQ(board->GetFindText(), u"Look at the chest!");

    // A press on the see-through half finds nothing.
    ClickAt(*app, 35, 40); // design 112, 128
    EXPECT_EQ(pieces->GetHeld(), nullptr);
    SolvePuzzle(*app);
    EXPECT_TRUE(pieces->AllPlaced());
    app->UpdateOneFrame();
    ASSERT_EQ(board->GetState(), PUZZLE_WON);
    EXPECT_NE(board->GetWinBanner(), nullptr);
    EXPECT_EQ(app->GetUserProfiles()->GetLevelRank(kLevel), u"gold");

    // The banner runs 8.5 s, then the end pictures.
    ASSERT_TRUE(TickUntil(
        *board, [&] { return board->GetState() == PUZZLE_END_PICTURES; }, 900));
    EXPECT_EQ(board->GetWinBanner(), nullptr);
    EXPECT_TRUE(board->GetEndPictures()[0].shown);
    EXPECT_FALSE(board->GetEndPictures()[1].shown);
    // Clicks before the pictures are done change nothing.
    ClickAt(*app, 500, 500);
    EXPECT_EQ(board->GetState(), PUZZLE_END_PICTURES);

    ASSERT_TRUE(TickUntil(*board, [&] { return board->AreEndPicturesDone(); }));
    const auto& pictures = board->GetEndPictures();
    EXPECT_FLOAT_EQ(pictures[0].alpha, 0);
    EXPECT_FLOAT_EQ(pictures[1].alpha, 0);
    EXPECT_FLOAT_EQ(pictures[2].alpha, 255);
    board->Tick();
    EXPECT_TRUE(board->IsSaluteGiven());

    // 3.8 s later the find text opens at the display scale, below the middle.
    ASSERT_TRUE(TickUntil(
        *board, [&] { return app->GetDialog(DIALOG_HELP) != nullptr; }, 400));
    EXPECT_GT(board->GetSaluteTimer(), 3.8f);
    auto* help = dynamic_cast<CHelpDialog*>(app->GetDialog(DIALOG_HELP));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->width, 100);
    EXPECT_EQ(help->height, 62);
    EXPECT_EQ(help->y, 120);
    EXPECT_TRUE(board->IsPaused());
    help->Choose(CGameDialog::kOkId);

    // The credits follow the help, and a click on them leaves for the level
    // selection.
    for (int i = 0; i < 200 && !board->GetCredits(); ++i)
        app->UpdateOneFrame();
    ASSERT_NE(board->GetCredits(), nullptr);
    EXPECT_FALSE(board->IsPaused());
    ClickAt(*app, 10, 200);
    EXPECT_EQ(app->GetScreenState(), STATE_SELECT_LEVEL_REQUESTED);
    EXPECT_EQ(OnScreen<CPuzzleBoard>(*app), nullptr);
}

TEST_F(PuzzleBoardTest, EndPicturesFadeInTurnAndTheLastStays)
{
    auto app = StartGame();
    ShowBoard* board = OpenShowBoard(*app);
    board->GetPieces()->Destroy(); // an empty puzzle is solved at once
    board->Tick();
    ASSERT_EQ(board->GetState(), PUZZLE_WON);
    ClickAt(*app, 10, 200); // a click skips the rest of the banner
    ASSERT_EQ(board->GetState(), PUZZLE_END_PICTURES);

    int updates = 0;
    while (!board->GetEndPictures()[1].shown) {
        board->Tick();
        ++updates;
    }
    EXPECT_EQ(updates, 129);
    for (int i = 0; i < 189; ++i)
        board->Tick();
    EXPECT_FLOAT_EQ(board->GetEndPictures()[0].alpha, 0);
    EXPECT_TRUE(board->GetEndPictures()[2].shown);
    EXPECT_FALSE(board->AreEndPicturesDone());
    ASSERT_TRUE(TickUntil(*board, [&] { return board->AreEndPicturesDone(); }));
    EXPECT_FLOAT_EQ(board->GetEndPictures()[2].alpha, 255);
}

// A level may name its own end pictures; the ones it leaves out stay the chest's,
// and one that cannot be loaded shows nothing while the sequence runs as before.
TEST_F(PuzzleBoardTest, ALevelsOwnEndPicturesReplaceTheChestsOneByOne)
{
    WritePicture("images/ending/dim.png", 120, 90, 0xFF203040);
    WriteLevel(R"(end_picture_1="images/ending/dim" end_picture_3="images/ending/missing")");
    auto app = StartGame();
    ShowBoard* board = OpenShowBoard(*app);
    const auto& pictures = board->GetEndPictures();
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].image, app->GetCachedImage("images/ending/dim"));
    ASSERT_NE(pictures[0].image, nullptr);
    EXPECT_EQ(pictures[0].image->GetWidth(), 120);
    EXPECT_EQ(pictures[1].image, app->GetCachedImage("images/predmet/sunduk_02"));
    ASSERT_NE(pictures[1].image, nullptr);
    EXPECT_EQ(pictures[2].image, nullptr);

    board->GetPieces()->Destroy();
    board->Tick();
    ClickAt(*app, 10, 200);
    ASSERT_EQ(board->GetState(), PUZZLE_END_PICTURES);
    ASSERT_TRUE(TickUntil(*board, [&] { return board->AreEndPicturesDone(); }));
    MemoryImage screen;
    screen.SetSize(320, 240);
    Graphics g(&screen);
    board->Paint(&g); // the missing picture is passed over
}

TEST_F(PuzzleBoardTest, EndPagerPlaysWithItsSkipButtonThenACreditsClickLeaves)
{
    WriteLevel(R"(game_comics_end="data/comics/end_1.xml")");
    auto app = StartGame();
    ShowBoard* board = OpenShowBoard(*app);
    board->GetPieces()->Destroy();
    board->Tick();
    ClickAt(*app, 10, 200);
    ASSERT_TRUE(TickUntil(*board, [&] { return board->AreEndPicturesDone(); }));
    ClickAt(*app, 10, 200); // done pictures: a click moves on at once
    ASSERT_NE(board->GetEndPager(), nullptr);
    EXPECT_EQ(board->pagerFile, "data/comics/end_1.xml");
    EXPECT_TRUE(board->GetSkipButton()->visible);
    board->Tick();
    EXPECT_FALSE(board->GetBackButton()->visible);
    ClickAt(*app, 10, 200);
    EXPECT_EQ(static_cast<FakeShow*>(board->GetEndPager())->hurried, 1);

    board->OnButtonClick(CPuzzleBoard::kSkipButtonId);
    board->Tick();
    EXPECT_EQ(board->GetEndPager(), nullptr);
    EXPECT_FALSE(board->GetSkipButton()->visible);
    EXPECT_TRUE(board->GetBackButton()->visible);
    ASSERT_NE(board->GetCredits(), nullptr);
    board->Tick();
    EXPECT_EQ(board->creditsEnded, 0);
    // Credits after the end pictures end on a click.
    ClickAt(*app, 10, 200);
    EXPECT_EQ(app->GetScreenState(), STATE_SELECT_LEVEL_REQUESTED);
}

TEST_F(PuzzleBoardTest, AfterEndComicsOnlyTheEndOfTheCreditsLeaves)
{
    auto app = StartGame();
    ShowBoard* board = OpenShowBoard(*app);
    board->comicsUpdates = 30;
    board->creditsUpdates = 50;
    board->GetPieces()->Destroy();
    board->Tick();
    ClickAt(*app, 10, 200);
    ASSERT_EQ(board->GetState(), PUZZLE_END_COMICS);
    ClickAt(*app, 10, 200);
    EXPECT_EQ(static_cast<FakeShow*>(board->GetEndComics())->hurried, 1);
    ASSERT_TRUE(TickUntil(*board, [&] { return board->GetCredits() != nullptr; }));
    EXPECT_EQ(board->comicsEnded, 1);
    EXPECT_FALSE(board->IsSaluteGiven()); // no end pictures after end comics
    ClickAt(*app, 10, 200);
    EXPECT_NE(app->GetScreenState(), STATE_SELECT_LEVEL_REQUESTED);
    ASSERT_TRUE(TickUntil(*board, [&] { return board->creditsEnded == 1; }));
    EXPECT_EQ(app->GetScreenState(), STATE_SELECT_LEVEL_REQUESTED);
    EXPECT_EQ(board->creditsMade, 1);
}

// A puzzle in the middle of the story ("credits" 0) plays its end as any other
// and then leaves for the level selection where the credits would have started;
// without the attribute, or with 1, the credits come.
TEST_F(PuzzleBoardTest, APuzzleInsideTheStoryLeavesWithoutTheCredits)
{
    const struct {
        const char* attributes;
        int comicsUpdates;
        bool credits;
    } cases[] = {
        { R"(credits="0")", 0, false },
        { R"(credits="0")", 30, false },
        { R"(credits="1")", 0, true },
        { "", 30, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attributes) + (c.comicsUpdates ? " with end comics" : " with end pictures"));
        WriteLevel(c.attributes);
        auto app = StartGame();
        ShowBoard* board = OpenShowBoard(*app);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->EndsWithCredits(), c.credits);
        board->comicsUpdates = c.comicsUpdates;
        board->creditsUpdates = 50;
        board->GetPieces()->Destroy();
        board->Tick();
        ClickAt(*app, 10, 200); // the banner is skipped
        // Ticks until the board leaves; a click moves the done end pictures on.
        for (int i = 0; i < 5000 && app->GetScreenState() != STATE_SELECT_LEVEL_REQUESTED; ++i) {
            board->Tick();
            if (board->AreEndPicturesDone() && !board->GetCredits())
                ClickAt(*app, 10, 200);
        }
        EXPECT_EQ(app->GetScreenState(), STATE_SELECT_LEVEL_REQUESTED);
        EXPECT_EQ(board->creditsMade, c.credits ? 1 : 0);
        EXPECT_EQ(board->creditsEnded, c.credits ? 1 : 0);
        app.reset();
    }
}

TEST_F(PuzzleBoardTest, EscapeKeepsAHeldPieceAndTheBackButtonDropsIt)
{
    auto app = StartGame();
    CPuzzleBoard* board = OpenLevel(*app);
    ASSERT_NE(board, nullptr);
    ClickAt(*app, 45, 40);
    ASSERT_NE(board->GetPieces()->GetHeld(), nullptr);
    board->OnKeyDown(27);
    ASSERT_NE(app->GetDialog(DIALOG_EXIT), nullptr);
    EXPECT_TRUE(board->IsPaused());
    EXPECT_NE(board->GetPieces()->GetHeld(), nullptr);
    dynamic_cast<CGameDialog*>(app->GetDialog(DIALOG_EXIT))->Choose(CGameDialog::kCancelId);
    for (int i = 0; i < 200 && board->IsPaused(); ++i)
        app->UpdateOneFrame();
    EXPECT_FALSE(board->IsPaused());
    EXPECT_NE(board->GetPieces()->GetHeld(), nullptr);

    board->OnButtonClick(CPuzzleBoard::kBackButtonId);
    EXPECT_EQ(board->GetPieces()->GetHeld(), nullptr);
    EXPECT_NE(app->GetDialog(DIALOG_EXIT), nullptr);
}

TEST_F(PuzzleBoardTest, ExitDialogAndFindTextHelpAreSizedAtTheDisplayScale)
{
    WriteLevel(R"(find_image_text_id="1500")");
    auto app = StartGame();
    ShowBoard* board = OpenShowBoard(*app);
    ASSERT_FLOAT_EQ(gScreenScale, 0.3125f);
    board->ShowExitDialog();
    Widget* exitDialog = app->GetDialog(DIALOG_EXIT);
    ASSERT_NE(exitDialog, nullptr);
    EXPECT_EQ(exitDialog->width, 125); // the test picture is 400 x 300
    EXPECT_EQ(exitDialog->height, 93);
    EXPECT_EQ(exitDialog->x, 160 - 62);
    dynamic_cast<CGameDialog*>(exitDialog)->Choose(CGameDialog::kCancelId);
    for (int i = 0; i < 200 && board->IsPaused(); ++i)
        app->UpdateOneFrame();
    EXPECT_FALSE(board->IsPaused());

    board->GetPieces()->Destroy();
    board->Tick();
    ClickAt(*app, 10, 200);
    ASSERT_TRUE(TickUntil(*board, [&] { return board->AreEndPicturesDone(); }));
    ClickAt(*app, 10, 200);
    Widget* help = app->GetDialog(DIALOG_HELP);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->width, 100);
    EXPECT_EQ(help->height, 62);
    EXPECT_EQ(help->x, 160 - 50);
}

TEST_F(PuzzleBoardTest, TipsSwitchedOffDropTheFindText)
{
    WriteLevel(R"(find_image_text_id="1500")");
    auto app = StartGame();
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    ShowBoard* board = OpenShowBoard(*app);
    EXPECT_TRUE(board->GetFindText().empty());
}

} // namespace
