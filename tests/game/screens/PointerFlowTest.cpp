// The pointer through the window's messages: in full screen on a desktop larger
// than the display mode the desktop's points reach the widgets where the frame
// shows them, and the main menu dimmed after idle wakes on input and then acts
// on its first click.
#include "tests/game/screens/EndToEndDriver.h"

#include "framework/display/DDInterface.h"
#include "framework/platform/Display.h"
#include "game/screens/ProfileDialogs.h"

namespace {

class PointerFlowTest : public gametest::EndToEndTest {
protected:
    // A desktop point as the back-end takes it from the window system, posted
    // in the frame's pixels as the display's placement gives them.
    void PostAtDesktop(uint32_t message, uintptr_t wParam, platform::PixelPoint desktop)
    {
        platform::GetDisplaySystem().OutputPointToFrame(app->mainWindow, desktop);
        Post(message, wParam, platform::MakePointParam(desktop.x, desktop.y));
    }

    void ClickAtDesktop(platform::PixelPoint desktop)
    {
        PostAtDesktop(platform::WM_MOUSEMOVE, 0, desktop);
        PostAtDesktop(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, desktop);
        PostAtDesktop(platform::WM_LBUTTONUP, 0, desktop);
        Pump();
    }

    // The pointer stands on a desktop point (a point of the frame, given as the
    // window shows it on the desktop), and a frame is drawn with it.
    const platform::HeadlessFrame& PointAndDraw(platform::PixelPoint framePoint)
    {
        const platform::HeadlessFrame& last = headless->HeadlessDisplay().LastFrame();
        platform::PixelPoint desktop = framePoint;
        if (app->windowed)
            platform::GetWindowSystem().ClientToScreen(app->mainWindow, desktop);
        else
            desktop = platform::FrameToOutput(framePoint, last.target, last.width, last.height);
        Windows().SetCursorPos(desktop.x, desktop.y);
        PostAtDesktop(platform::WM_MOUSEMOVE, 0, desktop);
        Pump();
        // Where the cursor thread would leave the pointer for the next present.
        app->ddInterface->pendingCursorX = framePoint.x;
        app->ddInterface->pendingCursorY = framePoint.y;
        app->mouseInWindow = true;
        app->RefreshCursor();
        app->RepaintWindow(nullptr);
        return headless->HeadlessDisplay().LastFrame();
    }

    // The drawn pointer's tip is the point that clicks: the frame shows the
    // tip's dark pixel at the click point and nothing of the pointer above or
    // left of it, and a click there, on the OK button's last pixel, takes it.
    void TipClicksAtOk(CGameDialog* dialog)
    {
        CButton* ok = dialog->GetOkButton();
        auto* pointer = dynamic_cast<MemoryImage*>(app->GetCachedImage("images/cursors/pointer.png"));
        ASSERT_TRUE(pointer);
        const uint32_t tip
            = pointer->GetPixels()[pointer->GetHeight() / 2 * pointer->GetWidth() + pointer->GetWidth() / 2];
        ASSERT_EQ(tip >> 24, 0xFFu) << "the picture's centre is the tip's solid outline";

        const platform::PixelPoint edge { ok->x + ok->width - 1, ok->y + ok->height - 1 };
        const std::vector<uint32_t> clean = PointAndDraw(platform::PixelPoint { edge.x - 150, edge.y - 150 }).pixels;
        const platform::HeadlessFrame& shown = PointAndDraw(edge);
        ASSERT_EQ(shown.pixels.size(), clean.size());
        EXPECT_EQ(shown.Argb(edge.x, edge.y) & 0xFFFFFF, tip & 0xFFFFFF);
        for (const platform::PixelPoint& before :
            { platform::PixelPoint { edge.x - 2, edge.y }, platform::PixelPoint { edge.x, edge.y - 2 },
                platform::PixelPoint { edge.x - 2, edge.y - 2 }, platform::PixelPoint { edge.x - 10, edge.y - 10 } })
            EXPECT_EQ(shown.Raw(before.x, before.y), clean[static_cast<size_t>(before.y) * shown.width + before.x])
                << "pointer drawn at " << before.x << "," << before.y;

        Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakePointParam(edge.x, edge.y));
        Post(platform::WM_LBUTTONUP, 0, platform::MakePointParam(edge.x, edge.y));
        Pump();
        ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
        EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Reef");
    }

    CGameDialog* NameDialogWithReef()
    {
        CGameDialog* dialog = WaitForDialog(DIALOG_CREATE_USER, 200000);
        if (!dialog)
            return nullptr;
        for (char16_t letter : std::u16string(u"Reef"))
            Post(platform::WM_CHAR, letter, 0);
        Pump();
        return dialog;
    }
};

TEST_F(PointerFlowTest, ThePointersTipIsTheClickPointInFullScreenOnALargerDesktop)
{
    Windows().SetDesktopSize(1280, 1024);
    StartFresh();
    ASSERT_FALSE(app->windowed);
    CGameDialog* dialog = NameDialogWithReef();
    ASSERT_TRUE(dialog);
    app->RepaintWindow(nullptr);
    ASSERT_EQ(headless->HeadlessDisplay().LastFrame().outputWidth, 1280);
    TipClicksAtOk(dialog);
}

TEST_F(PointerFlowTest, ThePointersTipIsTheClickPointInAWindow)
{
    Windows().SetDesktopSize(1280, 1024);
    StartFresh();
    CGameDialog* dialog = NameDialogWithReef();
    ASSERT_TRUE(dialog);
    app->SetWindowed(true);
    ASSERT_TRUE(app->windowed);
    Pump();
    TipClicksAtOk(dialog);
}

TEST_F(PointerFlowTest, FullScreenOnALargerDesktopTakesClicksWhereTheFrameShowsTheButton)
{
    Windows().SetDesktopSize(1280, 1024);
    StartFresh();
    ASSERT_FALSE(app->windowed);
    CGameDialog* dialog = WaitForDialog(DIALOG_CREATE_USER, 200000);
    ASSERT_TRUE(dialog);
    Post(platform::WM_CHAR, 'R', 0);
    Post(platform::WM_CHAR, 'e', 0);
    Post(platform::WM_CHAR, 'e', 0);
    Post(platform::WM_CHAR, 'f', 0);
    Pump();
    app->RepaintWindow(nullptr); // the frame the player sees

    const platform::HeadlessFrame& frame = headless->HeadlessDisplay().LastFrame();
    ASSERT_EQ(frame.width, 1024);
    ASSERT_EQ(frame.outputWidth, 1280);
    ASSERT_EQ(frame.target.top, 32);
    ASSERT_EQ(frame.target.bottom, 992);
    CButton* ok = dialog->GetOkButton();
    const platform::PixelPoint centre { ok->x + ok->width / 2, ok->y + ok->height / 2 };
    const platform::PixelPoint desktop = platform::FrameToOutput(centre, frame.target, frame.width, frame.height);
    // Taken as they come, the desktop's points would miss the button.
    EXPECT_FALSE(
        desktop.x >= ok->x && desktop.x < ok->x + ok->width && desktop.y >= ok->y && desktop.y < ok->y + ok->height);
    ClickAtDesktop(desktop);
    ASSERT_TRUE(WaitUntilGone(DIALOG_CREATE_USER));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Reef");
}

TEST_F(PointerFlowTest, DimmedMenuWakesOnInputAndActsOnItsFirstClickOnceAwake)
{
    StartFresh();
    auto* menu = WaitForScreen<CMainMenuScreen>();
    ASSERT_TRUE(menu);
    app->GetUserProfiles()->AddUser(u"Reef");
    gShowLogos = false;
    ASSERT_TRUE(Until([&] { return !app->GetDialog(DIALOG_CREATE_USER); }));
    CButton* options = menu->GetButton(CMainMenuScreen::OPTIONS_BUTTON);
    options->SetVisible(true);
    const int x = options->x + options->width / 2, y = options->y + options->height / 2;
    MoveTo(x, y);
    // Six seconds without input, the pointer resting on the button: the buttons
    // fade out.
    ASSERT_TRUE(Until([&] { return menu->GetScreenAlpha() == 0; }, 1000));
    // The buttons are out of sight and the player has not touched the mouse:
    // the click is not taken, and it wakes the menu.
    ClickAt(x, y);
    Updates(5);
    EXPECT_FALSE(app->GetDialog(DIALOG_OPTIONS));
    ASSERT_TRUE(Until([&] { return menu->GetScreenAlpha() >= 200; }, 200));
    // Awake again: the first click acts.
    ClickAt(x, y);
    EXPECT_TRUE(WaitForDialog(DIALOG_OPTIONS));
}

} // namespace
