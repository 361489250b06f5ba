// The main menu and the level map dim after five seconds without the mouse and
// ignore a click while dimmed: every pointer motion over the window keeps them
// awake, inside a button too, and a window that lost the focus does not keep
// them dimmed, so the click that brings the focus back acts. Run headless: the
// input goes in as window messages through the application's own queue, and
// time passes by fixed updates.
#include "tests/game/screens/MenuDimFixture.h"

#include "framework/platform/InputRecords.h"
#include "framework/platform/Messages.h"
#include "game/screens/GameButton.h"

#include <ostream>
#include <string>

namespace {

using gametest::MenuDimTest;

constexpr int kUpdatesPerSecond = 100;

// One dimming screen and the button tried on it; for the focus, how many
// updates the window is inactive.
struct Case {
    const char* name;
    bool levelMap; // else the main menu
    int awayUpdates = 0;
};
const Case kScreens[] = { { "MainMenuOptions", false }, { "LevelMapNext", true } };
// Away for eight seconds, and for no update at all.
const Case kFocusReturns[] = { { "MainMenuOptionsAfterEightSeconds", false, 8 * kUpdatesPerSecond },
    { "LevelMapNextAfterEightSeconds", true, 8 * kUpdatesPerSecond }, { "MainMenuOptionsAtOnce", false, 0 },
    { "LevelMapNextAtOnce", true, 0 } };

void PrintTo(const Case& one, std::ostream* out)
{
    *out << one.name;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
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
        ASSERT_TRUE(ShowButtonScreen(one.levelMap));
        pointX = button->x + button->width / 2;
        pointY = button->y + button->height / 2;
        Post(platform::WM_MOUSEMOVE, 0);
        Updates(1);
        ASSERT_TRUE(button->isOver);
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
};

class MenuFocusReturnTest : public MenuWakeTest { };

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

INSTANTIATE_TEST_SUITE_P(Screens, MenuWakeTest, ::testing::ValuesIn(kScreens), CaseName);
INSTANTIATE_TEST_SUITE_P(Screens, MenuFocusReturnTest, ::testing::ValuesIn(kFocusReturns), CaseName);

} // namespace
