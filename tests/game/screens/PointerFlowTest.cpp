// The pointer through the window's messages: in full screen on a desktop larger
// than the display mode the desktop's points reach the widgets where the frame
// shows them, and the main menu dimmed after idle wakes on input and then acts
// on its first click.
#include "tests/game/screens/EndToEndDriver.h"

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
};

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
    MoveTo(10, 700);
    // Six seconds without input: the buttons fade out.
    ASSERT_TRUE(Until([&] { return menu->GetScreenAlpha() == 0; }, 1000));
    // The buttons are out of sight: the click is not taken, and it wakes the menu.
    ClickAt(x, y);
    Updates(5);
    EXPECT_FALSE(app->GetDialog(DIALOG_OPTIONS));
    ASSERT_TRUE(Until([&] { return menu->GetScreenAlpha() >= 200; }, 200));
    // Awake again: the first click acts.
    ClickAt(x, y);
    EXPECT_TRUE(WaitForDialog(DIALOG_OPTIONS));
}

} // namespace
