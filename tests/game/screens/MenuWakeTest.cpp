// The main menu and the level map dim after five seconds without the mouse and
// ignore a click while dimmed (the competition screen dims by the same rule but
// takes the click): every pointer motion over the window keeps them
// awake, inside a button too, and on a full screen that shows the game larger
// a move of one pixel of the screen; a motion to the pixel the pointer stands
// on does not. A window that lost the focus does not keep them dimmed, so the
// click that brings the focus back acts. Run headless: the input goes in as
// window messages through the application's own queue, and time passes by
// fixed updates. The rule the two screens share is tried on its own first.
#include "tests/game/screens/MenuDimFixture.h"

#include "framework/platform/Display.h"
#include "framework/platform/InputRecords.h"
#include "framework/platform/Messages.h"
#include "framework/platform/PointerMotions.h"
#include "framework/widgets/WidgetManager.h"
#include "game/screens/GameButton.h"
#include "game/screens/IdleDimming.h"

#include <functional>
#include <ostream>
#include <string>

namespace {

using gametest::MenuDimTest;

constexpr int kUpdatesPerSecond = 100;

// What the player does to the dimmed competition screen.
enum class Input { None, MoveInsideTheButton, MoveOverTheScreen, FocusBack };

// One dimming screen and the button tried on it; for the focus, how many
// updates the window is inactive; for the competition screen, the input tried
// and whether it wakes the screen at once (bright at the next update) or only
// brings it back (bright within two seconds).
struct Case {
    const char* name;
    bool levelMap; // else the main menu
    int awayUpdates = 0;
    bool competitions = false; // the competition screen and its back button
    Input input = Input::None;
    bool brightAtOnce = false;
    bool brightWithinTwoSeconds = false;
};
const Case kScreens[] = { { "MainMenuOptions", false }, { "LevelMapNext", true } };
// Away for eight seconds, and for no update at all.
const Case kFocusReturns[] = { { "MainMenuOptionsAfterEightSeconds", false, 8 * kUpdatesPerSecond },
    { "LevelMapNextAfterEightSeconds", true, 8 * kUpdatesPerSecond }, { "MainMenuOptionsAtOnce", false, 0 },
    { "LevelMapNextAtOnce", true, 0 } };
// The competition screen dims by the same rule, but its buttons take clicks
// while it is dimmed: what wakes it shows in its alpha. A motion inside one of
// its buttons reaches the button alone.
const Case kCompetitionInputs[] = {
    { "Nothing", false, 0, true, Input::None, false, false },
    { "OnePixelInsideTheBackButton", false, 0, true, Input::MoveInsideTheButton, false, true },
    { "OverTheScreen", false, 0, true, Input::MoveOverTheScreen, false, true },
    { "FocusBackAtOnce", false, 0, true, Input::FocusBack, true, true },
    { "FocusBackAfterEightSeconds", false, 8 * kUpdatesPerSecond, true, Input::FocusBack, true, true },
};

void PrintTo(const Case& one, std::ostream* out)
{
    *out << one.name;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// The rule alone, an update at a time: five seconds to go idle, then two
// alpha an update down to nothing.
TEST(IdleDimmingTest, TheScreenGoesIdleAfterFiveSecondsAndFadesTwoAnUpdate)
{
    IdleDimming dimming;
    int updates = 0;
    while (!dimming.Idle() && updates < 1000) {
        dimming.Step();
        ++updates;
    }
    EXPECT_GE(updates, 499);
    EXPECT_LE(updates, 502);
    EXPECT_EQ(dimming.Alpha(), 253.0f);
    for (int i = 0; i < 126; ++i)
        dimming.Step();
    EXPECT_EQ(dimming.Alpha(), 1.0f);
    dimming.Step();
    EXPECT_EQ(dimming.Alpha(), 0.0f);
    // Held (an open dialog), it never goes idle.
    IdleDimming held;
    for (int i = 0; i < 2000; ++i)
        held.Step(true);
    EXPECT_FALSE(held.Idle());
    EXPECT_EQ(held.Alpha(), 255.0f);
}

// Which input, after the screen faded out, lets a click on it act: a touch of
// the pointer at once; a press alone (a click on the untouched screen) only
// once the screen is bright again; a touch from before the screen went idle
// never. The focus coming back is told, and wakes the screen at once.
TEST(IdleDimmingTest, AClickOnTheDimmedScreenActsAfterATouchOfThePointer)
{
    enum class Input { None, Press, Touch, TouchThenIdle, MoveSeen, FocusBack };
    const struct {
        const char* what;
        Input input;
        bool takesAtOnce, takesAfterASecond;
    } cases[] = {
        { "nothing", Input::None, false, false },
        { "a press", Input::Press, false, true },
        { "the pointer over a button", Input::Touch, true, true },
        { "a touch, then idle and faded out again", Input::TouchThenIdle, false, false },
        { "a motion the manager saw", Input::MoveSeen, true, true },
        { "the focus back, woken at once", Input::FocusBack, true, true },
    };
    for (const auto& c : cases) {
        WidgetManager manager(nullptr);
        IdleDimming dimming;
        dimming.Attach(manager);
        for (int i = 0; i < 700; ++i)
            dimming.Step();
        ASSERT_EQ(dimming.Alpha(), 0.0f) << c.what;
        ASSERT_FALSE(dimming.TakesClicks()) << c.what;
        switch (c.input) {
        case Input::None:
            break;
        case Input::Press:
            dimming.KeepAwake();
            break;
        case Input::Touch:
            dimming.Touch();
            break;
        case Input::TouchThenIdle:
            dimming.Touch();
            for (int i = 0; i < 700; ++i)
                dimming.Step();
            break;
        case Input::MoveSeen:
            ++manager.pointerMoves;
            EXPECT_FALSE(dimming.CatchUp(&manager)) << c.what;
            break;
        case Input::FocusBack:
            ++manager.focusReturns;
            EXPECT_TRUE(dimming.CatchUp(&manager)) << c.what; // woken at once
            EXPECT_EQ(dimming.Alpha(), 255.0f) << c.what;
            EXPECT_FALSE(dimming.WakeAtOnce()) << c.what; // nothing left to wake
            break;
        }
        EXPECT_EQ(dimming.TakesClicks(), c.takesAtOnce) << c.what;
        // A second later (a press brings the screen to 200 by then).
        for (int i = 0; i < 100; ++i)
            dimming.Step();
        EXPECT_EQ(dimming.TakesClicks(), c.takesAfterASecond) << c.what;
    }
}

// The wake is the dimming's own: the screen only gives what it brightens with
// it. The focus coming back wakes the screen and that at once, where the screen
// lets it; a click takes in the input before it; a wake tells whether anything
// was dimmed, the screen's part included.
TEST(IdleDimmingTest, TheWakeBrightensWhatTheScreenGaveIt)
{
    WidgetManager manager(nullptr);
    IdleDimming dimming;
    int brightened = 0;
    bool partDimmed = false;
    dimming.OnWake([&] {
        ++brightened;
        return partDimmed;
    });
    dimming.Attach(manager);
    for (int i = 0; i < 700; ++i)
        dimming.Step();
    ASSERT_EQ(dimming.Alpha(), 0.0f);

    ++manager.focusReturns;
    EXPECT_FALSE(dimming.CatchUp(&manager, false)); // the screen shows something else
    EXPECT_EQ(dimming.Alpha(), 0.0f);
    EXPECT_EQ(brightened, 0);

    EXPECT_FALSE(dimming.Click(&manager)); // on the untouched dimmed screen it only wakes it
    EXPECT_EQ(brightened, 0);
    ++manager.focusReturns;
    EXPECT_TRUE(dimming.Click(&manager));
    EXPECT_EQ(dimming.Alpha(), 255.0f);
    EXPECT_EQ(brightened, 1);

    // Bright already, but the screen's part was dimmed: the wake says so.
    EXPECT_FALSE(dimming.WakeAtOnce());
    partDimmed = true;
    EXPECT_TRUE(dimming.WakeAtOnce());
    EXPECT_EQ(brightened, 3);
}

class MenuWakeTest : public MenuDimTest, public ::testing::WithParamInterface<Case> {
protected:
    // The screen of the case on show, and its button with the pointer resting
    // on it.
    void Show(const Case& one)
    {
        app = StartOnMenu();
        ASSERT_FALSE(gShowLogos);
        if (one.levelMap)
            app->GetUserProfiles()->SetFlag("tutorial", 1);
        ASSERT_TRUE(one.competitions ? ShowCompetitionScreen() : ShowButtonScreen(one.levelMap));
        pointX = button->x + button->width / 2;
        pointY = button->y + button->height / 2;
        Post(platform::WM_MOUSEMOVE, 0);
        Updates(1);
        ASSERT_TRUE(button->isOver);
    }

    // The screen of the case on a full screen of 1280 x 1024, which shows the
    // game's 1024 x 768 frames a quarter larger, and the pointer moved over
    // its button to the first of two screen pixels side by side that show one
    // pixel of the frame.
    void ShowScaled(const Case& one)
    {
        Windows().SetDesktopSize(1280, 1024);
        app = StartOnMenu();
        ASSERT_FALSE(app->windowed);
        if (one.levelMap)
            app->GetUserProfiles()->SetFlag("tutorial", 1);
        ASSERT_TRUE(ShowButtonScreen(one.levelMap));
        app->RepaintWindow(nullptr);
        const platform::HeadlessFrame& frame = headless->HeadlessDisplay().LastFrame();
        ASSERT_EQ(frame.outputWidth, 1280);
        ASSERT_EQ(frame.width, 1024);
        auto framePixel = [&frame](platform::PixelPoint screen) {
            return platform::OutputToFrame(screen, frame.target, frame.width, frame.height);
        };
        screenPoint = platform::FrameToOutput(
            platform::PixelPoint { button->x + button->width / 2, button->y + button->height / 2 }, frame.target,
            frame.width, frame.height);
        for (int step = 0; step < 4 && framePixel(screenPoint).x != framePixel(Beside(screenPoint)).x; ++step)
            ++screenPoint.x;
        const platform::PixelPoint shown = framePixel(screenPoint);
        ASSERT_EQ(shown.x, framePixel(Beside(screenPoint)).x) << "no two screen pixels show one of the frame";
        pointX = shown.x;
        pointY = shown.y;
        MovePointer(screenPoint);
        Updates(1);
        ASSERT_TRUE(button->isOver);
        ASSERT_EQ(app->widgetManager->lastMouseX, pointX);
    }

    static platform::PixelPoint Beside(platform::PixelPoint screen) { return { screen.x + 1, screen.y }; }

    // The pointer moves to a pixel of the screen: the record a back-end makes
    // of the motion, at the point of the frame the display shows there.
    void MovePointer(platform::PixelPoint screen)
    {
        platform::PixelPoint frame = screen;
        platform::GetDisplaySystem().OutputPointToFrame(app->mainWindow, frame);
        Windows().PushMessage(motions.Motion(app->mainWindow, screen, frame, 0));
    }

    // A window message at the window point that shows the pointer's design
    // point.
    void Post(uint32_t message, uintptr_t wParam)
    {
        int32_t wx = 0, wy = 0;
        WindowPoint(pointX, pointY, wx, wy);
        Windows().PushMessage(
            platform::MessageRecord { app->mainWindow, message, wParam, platform::MakePointParam(wx, wy) });
    }

    // A press and release of the left button where the pointer is, handled at
    // once.
    void Click()
    {
        Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON);
        Post(platform::WM_LBUTTONUP, 0);
        Pump();
    }

    // Another program takes the window's focus, or the window gets it back; the
    // message waits in the queue with whatever comes after it.
    void Focus(bool on) { Windows().SetActiveWindowFromOutside(on ? app->mainWindow : platform::kNoWindow); }

    int pointX = 0, pointY = 0;
    platform::PixelPoint screenPoint; // on a scaled screen
    platform::PointerMotions motions;
};

class MenuFocusReturnTest : public MenuWakeTest { };
class CompetitionWakeTest : public MenuWakeTest { };

TEST_P(MenuWakeTest, APointerMovedInsideTheButtonWakesTheScreenForTheNextClick)
{
    Show(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    // Ten seconds at rest on the button: the screen is dimmed, and a click on
    // it, the pointer untouched, only wakes it.
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    Click();
    EXPECT_FALSE(acted());
    ASSERT_TRUE(button->isOver);
    // Dimmed again, then the pointer moves a pixel inside the button; a click
    // a second and a half later acts.
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    pointX += 1;
    Post(platform::WM_MOUSEMOVE, 0);
    Updates(kUpdatesPerSecond * 3 / 2);
    ASSERT_TRUE(button->isOver);
    Click();
    EXPECT_TRUE(acted());
}

// On a full screen that shows the game larger, two pixels of the screen side
// by side may show one pixel of the game: a move between them is the player's
// move all the same. A motion to the pixel the pointer stands on, or a move
// message naming the point it stands on, is none: the click after it only
// wakes the screen.
TEST_P(MenuWakeTest, OnAScaledScreenAOnePixelMoveWakesTheScreenForTheNextClick)
{
    ShowScaled(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char* what;
        std::function<void()> motion;
        bool acts;
    } cases[] = {
        { "a motion to the screen pixel the pointer stands on", [&] { MovePointer(screenPoint); }, false },
        { "a move message at the point it stands on", [&] { Post(platform::WM_MOUSEMOVE, 0); }, false },
        { "a move to the next screen pixel, on the same pixel of the game", [&] { MovePointer(Beside(screenPoint)); },
            true },
    };
    for (const auto& c : cases) {
        // Ten seconds at rest on the button: dimmed.
        Updates(10 * kUpdatesPerSecond);
        ASSERT_EQ(screenAlpha(), 0.0f) << c.what;
        c.motion();
        Updates(kUpdatesPerSecond * 3 / 2);
        ASSERT_TRUE(button->isOver) << c.what;
        ASSERT_EQ(app->widgetManager->lastMouseX, pointX) << c.what;
        Click();
        EXPECT_EQ(acted(), c.acts) << c.what;
    }
}

TEST_P(MenuWakeTest, AClickRightAfterTheMotionActsWhileTheScreenFadesIn)
{
    Show(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    // A click on the untouched screen wakes it; one more a tenth of a second
    // later, the pointer still untouched, finds it still dim and is not taken.
    Click();
    Updates(kUpdatesPerSecond / 10);
    ASSERT_LT(screenAlpha(), 200.0f);
    Click();
    EXPECT_FALSE(acted());
    // Dimmed again; the player moves the pointer a pixel and clicks a tenth of
    // a second later, the screen still fading in: the click acts.
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    pointX += 1;
    Post(platform::WM_MOUSEMOVE, 0);
    Updates(kUpdatesPerSecond / 10);
    ASSERT_LT(screenAlpha(), 200.0f);
    Click();
    EXPECT_TRUE(acted());
}

TEST_P(MenuFocusReturnTest, TheClickThatBringsTheFocusBackActs)
{
    Show(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    Focus(false);
    Pump();
    ASSERT_FALSE(app->hasFocus);
    Updates(GetParam().awayUpdates);
    if (GetParam().awayUpdates > 0) {
        ASSERT_FALSE(app->hasFocus);
        // Not dimmed while the window is inactive.
        EXPECT_EQ(screenAlpha(), 255.0f);
    }
    // The focus comes back with the click on the button.
    Focus(true);
    Click();
    EXPECT_TRUE(app->hasFocus);
    EXPECT_TRUE(acted());
}

TEST_P(CompetitionWakeTest, TheDimmedScreenWakesOnAMotionAnywhereAndOnTheFocusComingBack)
{
    const Case& c = GetParam();
    Show(c);
    ASSERT_FALSE(HasFatalFailure());
    // Ten seconds at rest on the back button: dimmed.
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    switch (c.input) {
    case Input::None:
        break;
    case Input::MoveInsideTheButton:
        pointX += 1;
        Post(platform::WM_MOUSEMOVE, 0);
        break;
    case Input::MoveOverTheScreen:
        // Between the plaques' rows, clear of every button.
        pointX = 40;
        pointY = 384;
        Post(platform::WM_MOUSEMOVE, 0);
        break;
    case Input::FocusBack:
        Focus(false);
        Pump();
        ASSERT_FALSE(app->hasFocus);
        Updates(c.awayUpdates);
        if (c.awayUpdates > 0) {
            ASSERT_FALSE(app->hasFocus);
            // Not dimmed while the window is inactive.
            EXPECT_EQ(screenAlpha(), 255.0f);
        }
        Focus(true);
        Pump();
        EXPECT_TRUE(app->hasFocus);
        break;
    }
    Updates(1);
    EXPECT_EQ(screenAlpha() == 255.0f, c.brightAtOnce) << screenAlpha();
    Updates(2 * kUpdatesPerSecond);
    EXPECT_EQ(screenAlpha() == 255.0f, c.brightWithinTwoSeconds) << screenAlpha();
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuWakeTest, ::testing::ValuesIn(kScreens), CaseName);
INSTANTIATE_TEST_SUITE_P(Screens, MenuFocusReturnTest, ::testing::ValuesIn(kFocusReturns), CaseName);
INSTANTIATE_TEST_SUITE_P(Inputs, CompetitionWakeTest, ::testing::ValuesIn(kCompetitionInputs), CaseName);

} // namespace
