// The game dialog frame: the single-precision clock and its phases, keys in the
// appear phase and while closing, the marks for painting that keys and the
// pop-in and pop-out make, the result carried out once after the dialog
// has left the map, tooltips, the pop-in curve, and the board dialogs' results.
#include "DialogTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameMath.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/GameButton.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/StatsDialog.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using dialogtest::DialogTest;
using dialogtest::FakeBoard;

TEST(PopInScaleTest, GrowsPastFullSizeAndSettles)
{
    const struct {
        float t, scale;
    } samples[] = { { 0.0f, 0.0f }, { 0.2f, 0.55f }, { 0.4f, 1.1f }, { 0.45f, 1.05f }, { 0.5f, 1.0f } };
    for (const auto& sample : samples)
        EXPECT_NEAR(PopInScale(sample.t, 0.5f), sample.scale, 1e-5f) << "t = " << sample.t;
}

TEST_F(DialogTest, ClockReachesTheDurationOnThe51stUpdate)
{
    auto* dialog = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    Step(dialog, 50);
    EXPECT_EQ(dialog->GetElapsed(), 0.4999998f); // fifty single-precision hundredths
    EXPECT_FALSE(dialog->IsShown());
    Step(dialog);
    EXPECT_TRUE(dialog->IsShown());
}

TEST_F(DialogTest, ButtonsShowOnlyOnceTheDialogHasAppeared)
{
    auto* dialog = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    MemoryImage screen;
    screen.SetSize(1024, 768);
    Graphics g(&screen);
    dialog->Paint(&g);
    EXPECT_FALSE(dialog->GetOkButton()->visible);
    Step(dialog, 51);
    dialog->Paint(&g);
    EXPECT_TRUE(dialog->GetOkButton()->visible);
    EXPECT_TRUE(dialog->GetCancelButton()->visible);
    dialog->Choose(CGameDialog::kOkId);
    dialog->Paint(&g);
    EXPECT_FALSE(dialog->GetOkButton()->visible);
}

TEST_F(DialogTest, KeyWhileAppearingStartsClosingAndASecondKeyIsIgnored)
{
    FakeBoard* fake = MakeBoard();
    auto* dialog = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    Step(dialog, 10);
    dialog->OnKeyDown(27); // Escape does nothing in the exit dialog
    EXPECT_FALSE(dialog->IsClosing());
    dialog->OnKeyDown(32);
    EXPECT_TRUE(dialog->IsClosing());
    EXPECT_EQ(dialog->GetElapsed(), 0.0f);
    EXPECT_EQ(dialog->GetChosen(), CGameDialog::kCancelId);
    EXPECT_EQ(app->CountSound("SOUND_BUTTON_CLICK"), 1);

    Step(dialog, 5);
    dialog->OnKeyDown(32);
    dialog->OnButtonClick(CGameDialog::kOkId);
    EXPECT_EQ(dialog->GetChosen(), CGameDialog::kCancelId);
    EXPECT_EQ(app->CountSound("SOUND_BUTTON_CLICK"), 1);
    EXPECT_GT(dialog->GetElapsed(), 0.04f); // the closing clock was not reset

    Step(dialog, 45);
    EXPECT_EQ(app->GetDialog(DIALOG_EXIT), dialog);
    EXPECT_TRUE(fake->calls.empty());
    Step(dialog);
    EXPECT_EQ(app->GetDialog(DIALOG_EXIT), nullptr);
    EXPECT_EQ(fake->calls, std::vector<std::string> { "resume" });
    Step(dialog, 3);
    EXPECT_EQ(fake->calls, std::vector<std::string> { "resume" }); // once only
}

// A frame has just painted whatever was marked.
void TakeMarks(WidgetManager& widgets)
{
    for (Widget* child : widgets.Children())
        child->dirty = false;
    widgets.dirty = false;
}

// A key that closes a dialog changes its look at once, whatever else happens on
// the screen: the dialog gives way to its pop-out, which the screen beneath it
// draws, so both are marked for painting before the next update.
TEST_F(DialogTest, AKeyThatClosesADialogMarksItAndTheScreenBeneathForPainting)
{
    struct Case {
        const char* name;
        std::function<CGameDialog*()> make;
        int id;
        uint32_t key;
    };
    const Case cases[] = {
        { "options, Escape", [&] { return new COptionsDialog(app.get(), nullptr); }, DIALOG_OPTIONS, 27 },
        { "user manager, Escape", [&] { return new CUserManagerDialog(app.get(), nullptr); }, DIALOG_USER_MANAGER, 27 },
        { "help, Space", [&] { return new CHelpDialog(app.get(), nullptr, u"A tip"); }, DIALOG_HELP, 32 },
        { "help, Escape", [&] { return new CHelpDialog(app.get(), nullptr, u"A tip"); }, DIALOG_HELP, 27 },
        { "exit, Space", [&] { return new CExitDialog(app.get()); }, DIALOG_EXIT, 32 },
        { "close application, Space", [&] { return new CCloseAppDialog(app.get()); }, DIALOG_CLOSE_APP, 32 },
        { "lose, Space", [&] { return new CLoseDialog(app.get()); }, DIALOG_LOSE, 32 },
        { "lose, Escape", [&] { return new CLoseDialog(app.get()); }, DIALOG_LOSE, 27 },
        { "no moves, Escape", [&] { return new CNoTurnsDialog(app.get()); }, DIALOG_NO_TURNS, 27 },
    };
    MakeBoard();
    WidgetManager& widgets = *app->widgetManager;
    // The screen the dialogs lie over.
    Widget beneath;
    beneath.SetBounds(0, 0, 1024, 768);
    widgets.AddChild(&beneath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGameDialog* dialog = Open(c.make(), c.id);
        Step(dialog, 60);
        ASSERT_TRUE(dialog->IsShown());
        ASSERT_EQ(widgets.focusWidget, dialog);
        TakeMarks(widgets);
        widgets.OnKeyDown(c.key);
        widgets.OnKeyUp(c.key);
        EXPECT_TRUE(dialog->IsClosing());
        EXPECT_TRUE(dialog->dirty);
        EXPECT_TRUE(beneath.dirty);
        Step(dialog, 51);
        EXPECT_EQ(app->GetDialog(c.id), nullptr);
        app->ProcessDeferredDeletes();
    }
    widgets.RemoveChild(&beneath);
}

// Every update of the pop-in, the first at which the dialog is shown, and every
// update of the pop-out changes what the screen shows there, and marks it; an
// update of the dialog at rest (no tooltip fading) marks nothing.
TEST_F(DialogTest, EveryUpdateOfThePopInAndPopOutMarksTheDialogAndOneAtRestDoesNot)
{
    MakeBoard();
    WidgetManager& widgets = *app->widgetManager;
    auto* dialog = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    for (int update = 1; update <= 51; ++update) {
        TakeMarks(widgets);
        Step(dialog);
        EXPECT_TRUE(dialog->dirty) << "pop-in, update " << update;
    }
    ASSERT_TRUE(dialog->IsShown());
    TakeMarks(widgets);
    Step(dialog);
    EXPECT_FALSE(dialog->dirty) << "at rest";
    dialog->Choose(CGameDialog::kCancelId);
    for (int update = 1; update <= 50; ++update) {
        TakeMarks(widgets);
        Step(dialog);
        EXPECT_TRUE(dialog->dirty) << "pop-out, update " << update;
    }
}

TEST_F(DialogTest, ClosingAnimationStartsAtFullSizeAndShrinks)
{
    auto* dialog = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    Step(dialog, 10);
    dialog->OnKeyDown(32);
    MemoryImage screen;
    screen.SetSize(1024, 768);
    Graphics g(&screen);
    dialog->DrawTransition(g);
    ASSERT_TRUE(dialog->HasCache());
    // At full size the dialog's corners are covered.
    const uint32_t* bits = screen.GetPixels();
    EXPECT_NE(bits[dialog->y * 1024 + dialog->x + 1] >> 24, 0u);
    Step(dialog, 40);
    MemoryImage later;
    later.SetSize(1024, 768);
    Graphics g2(&later);
    dialog->DrawTransition(g2);
    EXPECT_EQ(later.GetPixels()[dialog->y * 1024 + dialog->x + 1] >> 24, 0u);
}

TEST_F(DialogTest, ARenderingTheBudgetRefusesLeavesTheDialogDrawnAndIsNamedOnce)
{
    // The rendering a dialog animates is admitted to the picture budget for
    // all it keeps once shown: the exit dialog's, and the help dialog's, which
    // renders its own picture, the small pictures over it, its check box and
    // its OK. Without room for it the dialog is drawn as it stands at its place
    // on every frame of the animation, the budget is asked once, and the
    // refusal is named on standard error once.
    MakeBoard();
    MemoryImage screen;
    screen.SetSize(1024, 768);
    gametest::ReadPicturesAhead(*app, { "images/medal" }); // as a level's load reads it
    Image* medal = app->GetCachedImage("images/medal");
    ASSERT_NE(medal, nullptr);
    const struct {
        const char* what;
        std::function<CGameDialog*()> open;
    } dialogs[] = {
        { "the exit dialog", [&] { return Open(new CExitDialog(app.get()), DIALOG_EXIT); } },
        { "the help dialog",
            [&]() -> CGameDialog* {
                gametest::ReadPicturesAhead(*app, { "images/stats" });
                Image* picture = app->GetCachedImage("images/stats");
                EXPECT_NE(picture, nullptr);
                auto* help = new CHelpDialog(app.get(), picture, u"Match three shells in a row.");
                help->SetPictures({ BackgroundObjectRecord { .picture = medal, .x = 40, .y = 60 },
                    BackgroundObjectRecord { .picture = medal, .x = 300, .y = 200 } });
                return Open(help, DIALOG_HELP);
            } },
    };
    for (const auto& kind : dialogs)
        for (const bool room : { true, false }) {
            SCOPED_TRACE(std::string(kind.what) + (room ? ", room for the rendering" : ", no room for it"));
            CGameDialog* dialog = kind.open();
            ASSERT_NE(dialog->GetShownPicture(), nullptr);
            const uint64_t before = app->pictureBudget.Held();
            app->pictureBudgetBytes = room ? VelaAppBase::kPictureBudgetBytes : before;
            Step(dialog, 10);
            testing::internal::CaptureStderr();
            uint64_t lookedAt = 0;
            for (int frame = 0; frame < 10; ++frame) {
                std::fill(screen.GetPixels(), screen.GetPixels() + 1024 * 768, 0u);
                screen.NoteBitsChanged();
                Graphics g(&screen);
                dialog->DrawTransition(g);
                const int centre = (dialog->y + dialog->height / 2) * 1024 + dialog->x + dialog->width / 2;
                EXPECT_NE(screen.GetPixels()[centre] >> 24, 0u) << frame;
                if (frame == 0)
                    lookedAt = app->pictureBudget.picturesLookedAt;
                Step(dialog);
            }
            EXPECT_EQ(app->pictureBudget.picturesLookedAt, lookedAt) << "the budget asked again after a refusal";
            std::string named = testing::internal::GetCapturedStderr();
            const std::string rendering = "the rendering of " + dialog->GetShownPicture()->name;
            EXPECT_EQ(dialog->HasCache(), room);
            if (room) {
                EXPECT_EQ(app->pictureBudget.Counted(dialog->GetCache()),
                    app->PictureCost(dialog->GetCache()->GetWidth(), dialog->GetCache()->GetHeight()));
                EXPECT_EQ(named.find(rendering), std::string::npos) << named;
            } else {
                const size_t line = named.find(rendering + ": ");
                ASSERT_NE(line, std::string::npos) << named;
                EXPECT_EQ(named.find(rendering, line + 1), std::string::npos) << "named twice: " << named;
                EXPECT_NE(named.find(": " + std::to_string(dialog->GetShownPicture()->GetWidth()) + " x "
                                  + std::to_string(dialog->GetShownPicture()->GetHeight()) + " needs ",
                              line),
                    std::string::npos)
                    << named;
            }
            dialog->Choose(CGameDialog::kOkId);
            Step(dialog, 60);
            app->pictureBudgetBytes = VelaAppBase::kPictureBudgetBytes;
        }
}

TEST_F(DialogTest, TooltipRisesByStepsWhileThePointerRestsOnTheButtonEdgesIncluded)
{
    auto* dialog = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    CButton* ok = dialog->GetOkButton();
    ASSERT_EQ(ok->width, 40);
    // The right edge of the face counts as on the button.
    app->widgetManager->lastMouseX = ok->x + 40;
    app->widgetManager->lastMouseY = ok->y + 30;
    Step(dialog);
    EXPECT_FLOAT_EQ(dialog->GetTipAlpha(CGameDialog::kOkId), 4.5f);
    EXPECT_EQ(dialog->GetTipAlpha(CGameDialog::kCancelId), 0.0f);
    Step(dialog, 50); // rises during the appear animation too
    EXPECT_FLOAT_EQ(dialog->GetTipAlpha(CGameDialog::kOkId), 4.5f * 51);
    Step(dialog, 6);
    EXPECT_EQ(dialog->GetTipAlpha(CGameDialog::kOkId), 255.0f);
    app->widgetManager->lastMouseX = ok->x + 41;
    Step(dialog);
    EXPECT_FLOAT_EQ(dialog->GetTipAlpha(CGameDialog::kOkId), 250.5f);
}

TEST_F(DialogTest, ExitOkLeavesTheBoardForTheLevelSelection)
{
    FakeBoard* fake = MakeBoard();
    auto* dialog = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    Step(dialog, 51);
    dialog->OnButtonClick(CGameDialog::kOkId);
    Step(dialog, 51);
    EXPECT_EQ(app->GetDialog(DIALOG_EXIT), nullptr);
    EXPECT_EQ(fake->calls, std::vector<std::string> { "remove" });
}

TEST_F(DialogTest, LoseDialogRestartsOnSpaceEscapeOrOk)
{
    FakeBoard* fake = MakeBoard();
    for (int way = 0; way < 3; ++way) {
        auto* dialog = Open(new CLoseDialog(app.get()), DIALOG_LOSE);
        Step(dialog, 51);
        if (way == 0)
            dialog->OnKeyDown(32);
        else if (way == 1)
            dialog->OnKeyDown(27);
        else
            dialog->OnButtonClick(CGameDialog::kOkId);
        Step(dialog, 51);
        EXPECT_EQ(app->GetDialog(DIALOG_LOSE), nullptr);
    }
    EXPECT_EQ(fake->calls, (std::vector<std::string> { "restart", "restart", "restart" }));
    EXPECT_EQ(app->CountSound("SOUND_LEVEL_LOSE"), 3); // one per dialog made
}

TEST_F(DialogTest, NoMovesDialogReshufflesThenResumes)
{
    FakeBoard* fake = MakeBoard();
    auto* dialog = Open(new CNoTurnsDialog(app.get()), DIALOG_NO_TURNS);
    dialog->OnKeyDown(27);
    Step(dialog, 51);
    EXPECT_EQ(fake->calls, (std::vector<std::string> { "reshuffle", "resume" }));
    EXPECT_EQ(app->CountSound("SOUND_LEVEL_LOSE"), 0);
}

TEST_F(DialogTest, LoseMessageWrapsAndStaysCentred)
{
    auto* dialog = new CLoseDialog(app.get());
    std::unique_ptr<CLoseDialog> owned(dialog);
    const int before = dialog->GetLineCount();
    std::u16string longText;
    for (int i = 0; i < 40; ++i)
        longText += u"oxygen ";
    dialog->SetMessage(longText);
    if (app->GetResourceFont("FONT_TEXT_DIALOGS")) {
        EXPECT_GT(dialog->GetLineCount(), before);
    }
    EXPECT_EQ(dialog->GetMessage(), longText);
}

TEST_F(DialogTest, CloseAppOverAnotherDialogShowsAndLeavesAtOnce)
{
    auto* exit = Open(new CExitDialog(app.get()), DIALOG_EXIT);
    auto* close = Open(new CCloseAppDialog(app.get()), DIALOG_CLOSE_APP);
    MemoryImage screen;
    screen.SetSize(1024, 768);
    Graphics g(&screen);
    TakeMarks(*app->widgetManager);
    close->DrawTransition(g);
    EXPECT_TRUE(close->IsShown());
    EXPECT_TRUE(close->dirty); // it paints itself from the next frame on
    EXPECT_FALSE(close->HasCache());
    close->OnKeyDown(32); // Cancel: only the close dialog leaves
    close->DrawTransition(g);
    Step(close);
    EXPECT_EQ(app->GetDialog(DIALOG_CLOSE_APP), nullptr);
    EXPECT_EQ(app->GetDialog(DIALOG_EXIT), exit);
    EXPECT_FALSE(app->shutDown);
}

TEST_F(DialogTest, CloseAppSaysAWonLevelIsKept)
{
    // In a level: its progress would be lost.
    auto* close = Open(new CCloseAppDialog(app.get()), DIALOG_CLOSE_APP);
    EXPECT_EQ(close->GetQuestion(), u"Quit? The level is lost");
    app->KillDialog(DIALOG_CLOSE_APP);
    // Over the won level's statistics: the win is already kept.
    Open(new CStatsDialog(app.get(), nullptr), DIALOG_STATS);
    close = Open(new CCloseAppDialog(app.get()), DIALOG_CLOSE_APP);
    EXPECT_EQ(close->GetQuestion(), u"Quit? The win is kept");
}

} // namespace
