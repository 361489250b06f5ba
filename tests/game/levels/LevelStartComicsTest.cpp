// The start comics of the pairs and puzzle levels, opened through the game and
// played by pointer events: the level waits under the comics (no clock, no air,
// no card or piece taken, not won), only the comics is drawn, a press hurries
// the phrase, the closing help opens over it, and once it has ended the pairs
// board slides in with its buttons and the puzzle's pieces can be carried. Every
// checked update of the comics and the slide has its frame checked, and a board
// that leaves its comics out of what it says it paints fails the frame check.
#include "LevelTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "framework/platform/Display.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/ScreenScale.h"
#include "game/board/PaintedPieces.h"
#include "game/levels/PairBoard.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/PuzzlePiece.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/GameButton.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Two phrases of text 500 ("Find the pearl", 14 characters: typed in 94
// updates) that wait half a second, over a blue picture that fills the screen;
// the comics element (a start or an end comics) with those attributes.
std::string StartComics(const std::string& attributes = "", const std::string& element = "StartComics")
{
    return "<" + element + " " + attributes + R"(><BackgroundObject name="images/story_blue.png" pos="0 0"/>)"
        + R"(<Phrase text="500" draw_pos="100 100 400" afterPhraseWait="0.5"/>)"
        + R"(<Phrase text="500" draw_pos="100 100 400"/></)" + element + ">";
}
constexpr uint32_t kStoryBlue = 0xFF2040C0;
constexpr uint32_t kSandRed = 0xFFC03020;
constexpr uint32_t kPiece = 0xFF3080C0;

// The level's own background, red where the comics is blue.
constexpr char kSand[]
    = R"(<BackgroundObjects><BackgroundObject name="images/sand_red.png" pos="0 0"/></BackgroundObjects>)";

// A pairs level of one pair of 80-unit cards at (0, 0) (or one card: won at
// the first update of play) with that much air lost per second.
std::string ComicsPairsLevel(int cards, const std::string& rootAttributes, const std::string& children)
{
    return "<Root_Element " + rootAttributes + "><PairsConfig/>" + children + kSand
        + R"(<CellManagerSettings x_cells_count=")" + std::to_string(cards)
        + R"(" y_cells_count="1" cell_size="80" game_arey_x_start="0" game_arey_y_start="0"><CellsConfigs>)"
          R"(<Cell config="data/cells/shell.xml"/></CellsConfigs></CellManagerSettings></Root_Element>)";
}

// A puzzle level of one 64-unit piece at (96, 96) that belongs at (400, 304),
// or of none (won at the first update of play).
std::string PuzzleLevel(bool piece, const std::string& children)
{
    std::string xml = "<Root_Element>" + children + kSand + R"(<PuzzleConfig deviation="6">)";
    if (piece)
        xml += R"(<Piece image="images/piece.png" pos="96 96" right_pos="400 304"/>)";
    return xml + "</PuzzleConfig></Root_Element>";
}

class LevelStartComicsTest : public leveltest::LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        WritePicture("images/story_blue.png", 1024, 768, kStoryBlue);
        WritePicture("images/sand_red.png", 1024, 768, kSandRed);
        WritePicture("images/piece.png", 64, 64, kPiece);
        folder.Write("data/cells/shell.xml", R"(<Root_Element name="shell" scores="10"/>)");
        // The level's buttons and the help's OK have faces to be seen and clicked.
        folder.Write("data/resourcemanifest/game.xml", R"(<?xml version="1.0"?>
<ResourceManifest><Resources id="Game"><SetDefaults path="images/" idprefix="IMAGE_"/>
  <Image id="EXIT_DIALOG" path="dialog.png"/>
  <Image id="DIALOG_BUTTON_OK" path="button.png"/>
  <Image id="AYE" path="eye.png"/>
  <Image id="BACK_TO_MENU_BUTTON" path="button.png"/>
</Resources></ResourceManifest>)");
        WritePicture("images/eye.png", 60, 40, 0xFF40A040);
        app->GetUserProfiles()->AddUser(u"diver");
    }

    // A press and release at a design point, the pointer moved there first.
    void ClickAt(float x, float y)
    {
        const int wx = static_cast<int>(x * gScreenScale);
        const int wy = static_cast<int>(y * gScreenScale);
        app->widgetManager->OnMouseMove(wx, wy);
        app->widgetManager->OnMouseDown(wx, wy, CLICK_LEFT);
        app->widgetManager->OnMouseUp(wx, wy, CLICK_LEFT);
    }

    // A widget painted once, as a player sees it before clicking: a dialog
    // shows its buttons from its first paint on. The window is shown whole
    // after it: a widget takes what it painted for what the window shows.
    void Glance(Widget* widget)
    {
        {
            MemoryImage scratch;
            scratch.SetSize(1, 1);
            Graphics g(&scratch);
            widget->Paint(&g);
        }
        EXPECT_TRUE(gametest::PresentWholeFrame(*app));
    }

    // A click in the middle of a widget on the screen.
    void Click(const Widget* widget)
    {
        int x = widget->x + widget->width / 2;
        int y = widget->y + widget->height / 2;
        for (WidgetContainer* parent = widget->parent; parent; parent = parent->parent)
            if (auto* container = dynamic_cast<Widget*>(parent)) {
                x += container->x;
                y += container->y;
            }
        app->widgetManager->OnMouseMove(x, y);
        app->widgetManager->OnMouseDown(x, y, CLICK_LEFT);
        app->widgetManager->OnMouseUp(x, y, CLICK_LEFT);
    }

    // The board's own picture (without its buttons) at a window point. The
    // board takes the picture it painted for the one the window shows, and
    // would paint the next frame in parts over a window that never showed it:
    // the window is shown whole after it.
    uint32_t PaintedAt(CBaseBoard* board, int x, int y)
    {
        MemoryImage screen;
        screen.SetSize(app->widgetManager->windowArea.width, app->widgetManager->windowArea.height);
        {
            Graphics g(&screen);
            board->Paint(&g);
        }
        EXPECT_TRUE(gametest::PresentWholeFrame(*app));
        return leveltest::PixelOf(&screen, x, y);
    }

    static bool Visible(const Widget* widget) { return widget && widget->visible; }

    // Within one step per channel: pictures pass through the display's format.
    static bool Near(uint32_t a, uint32_t b)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1)
                return false;
        return true;
    }
};

TEST_F(LevelStartComicsTest, PairsBoardWaitsAwayUnderItsStartComicsThenSlidesInWithItsButtons)
{
    CPairBoard* board = Open<CPairBoard>(
        ComicsPairsLevel(2, R"(max_oxygen="100" dec_oxygen_speed="5")", StartComics(R"(help_text="501")")));
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->IsComicsPlaying());
    CComicsPlayer* comics = board->GetStartComics();
    ASSERT_NE(comics, nullptr);
    EXPECT_EQ(comics->GetHelpText(), u"Help one");
    const float away = board->slideOffset;
    EXPECT_GT(away, 1000);
    const gametest::FrameCheckSpan comicsChecks(*app);

    // The story runs; the level does not: the board stays away without its
    // buttons, no air is used and the clock stands.
    Frames(60);
    EXPECT_TRUE(board->IsComicsPlaying());
    EXPECT_FALSE(comics->IsTyped());
    EXPECT_EQ(board->slideOffset, away);
    EXPECT_FALSE(Visible(board->GetBackButton()));
    EXPECT_FALSE(Visible(board->GetEyeButton()));
    EXPECT_FLOAT_EQ(board->oxygen, 100);
    EXPECT_EQ(board->levelTime, 0);
    EXPECT_EQ(board->GetState(), PAIRS_PLAYING);
    // Only the comics is drawn.
    EXPECT_TRUE(Near(PaintedAt(board, 2, 2), kStoryBlue));

    // A press on a card hurries the phrase and turns no card; the next ends
    // its wait.
    ClickAt(40, 40);
    EXPECT_TRUE(board->GetCards()->GetOpenCards().empty());
    Frames(1);
    EXPECT_TRUE(comics->IsTyped());
    EXPECT_EQ(comics->GetPhraseIndex(), 0u);
    ClickAt(40, 40);
    Frames(1);
    EXPECT_EQ(comics->GetPhraseIndex(), 1u);

    // After the last phrase the closing help opens over the comics, which ends
    // once the help is closed.
    ClickAt(40, 40);
    Frames(1);
    ClickAt(40, 40);
    CGameDialog* help = nullptr;
    ASSERT_TRUE(FramesUntil([&] { return (help = dynamic_cast<CGameDialog*>(app->GetDialog(DIALOG_HELP))); }, 5));
    EXPECT_TRUE(board->IsComicsPlaying());
    ASSERT_TRUE(FramesUntil([&] { return help->IsShown(); }, 200));
    EXPECT_TRUE(board->IsPaused());
    Glance(help);
    Click(help->GetOkButton());
    ASSERT_TRUE(FramesUntil([&] { return !board->IsComicsPlaying(); }, 200));
    EXPECT_EQ(board->GetStartComics(), nullptr);
    EXPECT_EQ(board->GetComicsPlayer(), nullptr);
    comicsChecks.ExpectAllChecked("the start comics");

    // The board slides in behind the back button; the eye shows once it is in.
    EXPECT_TRUE(Visible(board->GetBackButton()));
    EXPECT_FALSE(Visible(board->GetEyeButton()));
    const gametest::FrameCheckSpan slideChecks(*app);
    Frames(2);
    EXPECT_LT(board->slideOffset, away);
    ASSERT_TRUE(FramesUntil([&] { return board->slideOffset == 0; }, 300));
    slideChecks.ExpectAllChecked("the slide in");
    Frames(1);
    EXPECT_TRUE(Near(PaintedAt(board, 2, 2), kSandRed));
    EXPECT_TRUE(Visible(board->GetEyeButton()));
    EXPECT_TRUE(Visible(board->GetBackButton()));
    EXPECT_LT(board->oxygen, 100);
    EXPECT_GT(board->levelTime, 0);

    // Now a press turns the card.
    ClickAt(40, 40);
    EXPECT_EQ(board->GetCards()->GetOpenCards().size(), 1u);
}

// The eye is offered while the cards are played, and not once the level is won:
// neither under the end comics nor while its closing help is up over them.
TEST_F(LevelStartComicsTest, PairsBoardOffersNoEyeUnderItsEndComicsOrTheirClosingHelp)
{
    CPairBoard* board = Open<CPairBoard>(ComicsPairsLevel(2, "", StartComics(R"(help_text="501")", "EndComics")));
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return board->slideOffset == 0; }, 300));
    Frames(1);
    EXPECT_TRUE(Visible(board->GetEyeButton()));

    ClickAt(40, 40);
    ClickAt(120, 40);
    ASSERT_TRUE(FramesUntil([&] { return board->GetState() == PAIRS_WON; }, 300));
    ClickAt(512, 400); // skips the rest of the banner
    ASSERT_TRUE(FramesUntil([&] { return board->GetState() == PAIRS_END_COMICS; }, 5));
    CGameDialog* help = nullptr;
    for (int i = 0; i < 20 && !help; ++i) {
        Frames(1);
        EXPECT_TRUE(board->IsComicsPlaying());
        EXPECT_FALSE(Visible(board->GetEyeButton())) << "under the end comics";
        ClickAt(40, 40); // hurries each phrase
        help = dynamic_cast<CGameDialog*>(app->GetDialog(DIALOG_HELP));
    }
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return help->IsShown(); }, 200));
    Frames(30);
    EXPECT_TRUE(board->IsPaused());
    EXPECT_TRUE(board->IsComicsPlaying());
    EXPECT_FALSE(Visible(board->GetEyeButton())) << "under the closing help";
}

TEST_F(LevelStartComicsTest, PuzzlePiecesWaitUnderTheStartComicsAndCanBeCarriedAfterIt)
{
    CPuzzleBoard* board = Open<CPuzzleBoard>(PuzzleLevel(true, StartComics()));
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->IsComicsPlaying());
    CComicsPlayer* comics = board->GetStartComics();
    ASSERT_NE(comics, nullptr);
    CPuzzleManager* pieces = board->GetPieces();
    const gametest::FrameCheckSpan comicsChecks(*app);

    Frames(60);
    EXPECT_EQ(board->levelTime, 0);
    EXPECT_FALSE(comics->IsTyped());
    EXPECT_TRUE(Near(PaintedAt(board, 2, 2), kStoryBlue));
    // A press on the piece hurries the phrase and picks nothing up; the pointer
    // moving over the board carries nothing.
    ClickAt(128, 128);
    EXPECT_EQ(pieces->GetHeld(), nullptr);
    Frames(1);
    EXPECT_TRUE(comics->IsTyped());

    // Pressed through: a press types each phrase and the next ends its wait.
    for (int press = 0; press < 10 && board->IsComicsPlaying(); ++press) {
        ClickAt(128, 128);
        EXPECT_EQ(pieces->GetHeld(), nullptr);
        Frames(1);
    }
    ASSERT_FALSE(board->IsComicsPlaying());
    EXPECT_EQ(board->GetComicsPlayer(), nullptr);
    comicsChecks.ExpectAllChecked("the start comics");
    EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr); // this comics has no closing help

    // The piece is carried in two steps, each drawn and checked at the next
    // update, just after the board's picture is looked at: the frame painted in
    // parts where the piece was and is must be the whole repaint of that moment.
    const int every = platform::GetDisplaySystem().FrameCheckInterval();
    const bool checked = every > 0 && !app->Is3DAccelerated();
    const auto toCheckedUpdate = [&] {
        while (checked && app->updateCount % every != 0)
            Frames(1);
    };
    const auto pointTo = [&](float x, float y) {
        app->widgetManager->OnMouseMove(static_cast<int>(x * gScreenScale), static_cast<int>(y * gScreenScale));
    };

    // Taken up and carried a little while the veil restarted at the comics' end
    // is still dark: the window last showed the comics.
    toCheckedUpdate();
    const gametest::FrameCheckSpan takeChecks(*app);
    EXPECT_TRUE(Near(PaintedAt(board, 2, 2), kSandRed));
    ClickAt(128, 128);
    ASSERT_NE(pieces->GetHeld(), nullptr);
    pointTo(256, 256);
    Frames(1);
    if (checked) {
        EXPECT_EQ(takeChecks.Compared(), 1) << "the piece taken up was not painted in parts and checked";
    }

    // Once the veil is gone, put in its place, and the level is won.
    ASSERT_TRUE(FramesUntil([] { return CFadeOverlay::Instance()->GetWrittenAlpha() == 0; }, 300));
    toCheckedUpdate();
    const gametest::FrameCheckSpan placeChecks(*app);
    EXPECT_TRUE(Near(PaintedAt(board, 240, 240), kPiece)); // held where the pointer took it
    pointTo(432, 336);
    ClickAt(432, 336);
    Frames(1);
    EXPECT_EQ(board->GetState(), PUZZLE_WON);
    EXPECT_GT(board->levelTime, 0);
    if (checked) {
        EXPECT_EQ(placeChecks.Compared(), 1) << "the piece put in its place was not painted in parts and checked";
    }
}

// A level that would be won at its first update of play is not won while its
// start comics runs, only after it.
struct UnderComicsCase {
    const char* name;
    bool pairs; // else a puzzle
};

class LevelUnderStartComicsTest : public LevelStartComicsTest,
                                  public ::testing::WithParamInterface<UnderComicsCase> { };

TEST_P(LevelUnderStartComicsTest, IsNotWonUntilTheComicsHasEnded)
{
    CBaseBoard* board = nullptr;
    if (GetParam().pairs)
        board = Open<CPairBoard>(ComicsPairsLevel(1, "", StartComics()));
    else
        board = Open<CPuzzleBoard>(PuzzleLevel(false, StartComics()));
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->GetComicsPlayer(), nullptr);
    const auto won = [&] {
        if (auto* pairs = dynamic_cast<CPairBoard*>(board))
            return pairs->GetState() == PAIRS_WON;
        return board->IsLevelWon();
    };
    // Left alone the comics plays to its end: about 0.94 + 0.5 + 0.94 + 0.5 s.
    int frames = 0;
    for (; frames < 1000 && board->GetComicsPlayer(); ++frames) {
        ASSERT_FALSE(won()) << "after " << frames << " frames";
        app->UpdateOneFrame();
    }
    EXPECT_GT(frames, 280);
    ASSERT_EQ(board->GetComicsPlayer(), nullptr);
    EXPECT_TRUE(FramesUntil(won, 300));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LevelUnderStartComicsTest,
    ::testing::Values(UnderComicsCase { "PairsOfOneCard", true }, UnderComicsCase { "PuzzleWithoutPieces", false }),
    [](const ::testing::TestParamInfo<UnderComicsCase>& info) { return std::string(info.param.name); });

// A pairs board that leaves its start comics out of what it says it paints: it
// tells of a picture that never changes while the comics types on.
class ComicsLeftOutPairBoard : public CPairBoard {
public:
    using CPairBoard::CPairBoard;
    bool DescribePaint(PaintedPieces& pieces) override
    {
        if (!IsComicsPlaying())
            return CPairBoard::DescribePaint(pieces);
        pieces.AddWhole(1);
        return true;
    }
};

class ComicsLeftOutScreens : public GameScreenSet {
public:
    LevelBoardView* MakeBoard(GameApp* app, BoardKind kind, const std::string& levelPath) override
    {
        if (kind == BOARD_PAIRS)
            return new ComicsLeftOutPairBoard(app, levelPath);
        return GameScreenSet::MakeBoard(app, kind, levelPath);
    }
};

class ComicsLeftOutTest : public LevelStartComicsTest {
protected:
    std::unique_ptr<GameScreenFactory> MakeScreens() override { return std::make_unique<ComicsLeftOutScreens>(); }
};

TEST_F(ComicsLeftOutTest, FailsTheFrameCheckWhileTheComicsPlays)
{
    if (platform::GetDisplaySystem().FrameCheckInterval() <= 0 || app->Is3DAccelerated())
        GTEST_SKIP() << "frames are not checked here";
    std::vector<std::string> faults;
    app->frameCheckFailed = [&](const std::string& fault) { faults.push_back(fault); };
    auto* board = Open<ComicsLeftOutPairBoard>(ComicsPairsLevel(2, "", StartComics()));
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->IsComicsPlaying());
    EXPECT_TRUE(faults.empty()) << faults.front();
    // The board's picture is painted whole once; from then on it calls every
    // frame unchanged while the phrase is typed.
    Frames(60);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("painted parts: none (nothing changed, the widgets said)"), std::string::npos)
        << faults[0];
    EXPECT_NE(faults[0].find("ComicsLeftOutPairBoard"), std::string::npos) << faults[0];
}
} // namespace
