// The main menu and the level map in a real window on an X server, the pointer
// moved and pressed and the focus taken through the server as a player and
// another program would: a screen dimmed by ten seconds of rest wakes for a
// click a second and a half after the pointer moved a pixel inside the button
// (in a window, and full screen where the screen shows the game larger), a
// click on it with the pointer untouched only wakes it, and after another
// client held the focus for eight seconds the click that brings the focus back
// acts on the button. Time passes by the game's fixed
// updates. Runs where DISPLAY names an X server (build.sh runs it under Xvfb,
// once alone and once with a window manager); says so and passes elsewhere.
#include "tests/framework/display/SeatWindow.h"
#include "tests/game/screens/MenuDimFixture.h"
#include "tests/support/HangDeadline.h"

#include "framework/platform/Display.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Window.h"
#include "game/screens/GameButton.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace {

constexpr int kUpdatesPerSecond = 100;

struct Case {
    const char* name;
    bool levelMap; // else the main menu and its options button
};
const Case kCases[] = { { "MainMenuOptions", false }, { "LevelMapNext", true } };

void PrintTo(const Case& one, std::ostream* out)
{
    *out << one.name;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class MenuFocusXTest : public gametest::MenuDimTest, public ::testing::WithParamInterface<Case> {
protected:
    // The game on the X server with the case's screen on show, active, and
    // the pointer resting on the button; false, having said why, where there
    // is nothing to test on. In a window, or full screen: on the server's
    // screen, larger than the game's frames, which it then shows scaled.
    bool Start(const Case& one, bool fullScreen = false)
    {
        if (!SeatReady(seat, "Menu focus"))
            return false;
        platform::StopPlatform();
        std::string reason;
        EXPECT_TRUE(platform::StartPlatform(platform::PlatformKind::Sdl, reason)) << reason;
        if (!platform::IsPlatformStarted())
            return false;
        app = MakeApp(std::make_unique<gametest::RecordingScreens>(&opened));
        app->windowed = !fullScreen;
        // Drawn in software: the 3-D device would run in a process of this
        // program, which is a test program.
        app->test3D = false;
        app->autoEnable3D = false;
        app->StartUp();
        EXPECT_NE(app->mainWindow, platform::kNoWindow);
        if (app->mainWindow == platform::kNoWindow)
            return false;
        app->GetUserProfiles()->AddUser(u"Tester");
        app->GetUserProfiles()->SetFlag("tutorial", 1);
        EXPECT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) != nullptr; }));
        EXPECT_FALSE(gShowLogos);
        if (gShowLogos || !ShowButtonScreen(one.levelMap))
            return false;

        xWindow = MainXWindow("Menu focus");
        if (xWindow == 0)
            return false;
        BeginWindowedRun(*app);
        EXPECT_TRUE(PumpUntil([&] { return seat.Viewable(xWindow); })) << "the window never came on the screen";
        EXPECT_TRUE(PumpUntil([&] { return app->hasFocus; })) << "the game never turned active";
        if (!fullScreen) {
            PointAt(button->x + button->width / 2, button->y + button->height / 2);
            EXPECT_TRUE(PumpUntil([&] { return button->isOver; })) << "the pointer never came over the button";
        }
        return !::testing::Test::HasFailure();
    }

    // The pointer over this point of the game's picture (the window shows it
    // at its own size).
    void PointAt(int x, int y)
    {
        int32_t wx = 0, wy = 0;
        WindowPoint(x, y, wx, wy);
        seat.PointAt(xWindow, wx, wy);
    }

    // Takes in events, without an update between, until `done` holds; false
    // when it never did before a hang's deadline (the server and SDL answer at
    // their pace).
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (const testsupport::HangDeadline hang; !done() && !hang.Passed();) {
            Pump();
            if (!done())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // Runs updates, taking in events before each, until `done` holds; false
    // when it never did before a hang's deadline.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        for (const testsupport::HangDeadline hang; !done() && !hang.Passed();) {
            Updates(1);
            if (!done())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The pixel of the game shown at a pixel of the full screen.
    platform::PixelPoint FramePixel(platform::PixelPoint screen) const
    {
        return platform::OutputToFrame(screen, target, frameWidth, frameHeight);
    }
    static platform::PixelPoint Beside(platform::PixelPoint screen) { return { screen.x + 1, screen.y }; }

    TestSeat seat;
    uint64_t xWindow = 0;
    // Where the full screen shows the game's frames.
    platform::PixelRect target;
    int32_t frameWidth = 0, frameHeight = 0;
};

TEST_P(MenuFocusXTest, APointerMovedInsideTheButtonWakesTheScreenForTheNextClick)
{
    if (!Start(GetParam()))
        return;
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    const int32_t restX = app->widgetManager->lastMouseX;
    PointAt(button->x + button->width / 2 + 1, button->y + button->height / 2);
    ASSERT_TRUE(PumpUntil([&] { return app->widgetManager->lastMouseX != restX; })) << "the motion never came";
    ASSERT_TRUE(button->isOver);
    Updates(kUpdatesPerSecond * 3 / 2);
    seat.Click();
    EXPECT_TRUE(PumpUntil(acted)) << "the click did not act";
}

TEST_P(MenuFocusXTest, AClickOnTheDimmedScreenWithThePointerUntouchedOnlyWakesIt)
{
    if (!Start(GetParam()))
        return;
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    // The press and the release come at the point the pointer rests on: no
    // move. The release wakes the screen, which then brightens.
    seat.Click();
    ASSERT_TRUE(UpdateUntil([&] { return !button->isDown && screenAlpha() > 0.0f; })) << "the click never came";
    EXPECT_FALSE(acted()) << "the click on the untouched screen acted";
    EXPECT_TRUE(button->isOver);
}

// Full screen on a server's screen larger than the game, two pixels of the
// screen side by side show one pixel of the game: a move between them wakes
// the screen for the click after it all the same. The two motions follow each
// other with no other record of the pointer between them.
TEST_P(MenuFocusXTest, OnAFullScreenAOnePixelMoveWakesTheScreenForTheNextClick)
{
    if (!Start(GetParam(), true))
        return;
    ASSERT_FALSE(app->windowed);
    ASSERT_TRUE(PumpUntil([&] {
        app->RepaintWindow(nullptr);
        return platform::GetDisplaySystem().LastPlacement(app->mainWindow, target, frameWidth, frameHeight)
            && target.Width() > frameWidth;
    })) << "the full screen does not show the game larger";
    platform::PixelPoint screen = platform::FrameToOutput(
        platform::PixelPoint { button->x + button->width / 2, button->y + button->height / 2 }, target, frameWidth,
        frameHeight);
    for (int step = 0; step < 4 && FramePixel(screen).x != FramePixel(Beside(screen)).x; ++step)
        ++screen.x;
    const platform::PixelPoint shown = FramePixel(screen);
    ASSERT_EQ(shown.x, FramePixel(Beside(screen)).x) << "no two screen pixels show one of the game";
    // The pointer comes into the window elsewhere first. Its entry makes the
    // back-end tell the pointer's place, a record that must come before the
    // two motions measured here and not between them: a place told between
    // them would make the second motion a move however the back-end judged it.
    const platform::PixelPoint entry { screen.x - 8, screen.y };
    ASSERT_NE(FramePixel(entry).x, shown.x);
    seat.PointAt(xWindow, entry.x, entry.y);
    ASSERT_TRUE(PumpUntil([&] { return app->widgetManager->lastMouseX == FramePixel(entry).x; }))
        << "the pointer never came into the window";
    seat.PointAt(xWindow, screen.x, screen.y);
    ASSERT_TRUE(PumpUntil([&] { return button->isOver && app->widgetManager->lastMouseX == shown.x; }))
        << "the pointer never came over the button";

    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    const uint32_t moves = app->widgetManager->pointerMoves;
    seat.PointAt(xWindow, screen.x + 1, screen.y);
    ASSERT_TRUE(PumpUntil([&] { return app->widgetManager->pointerMoves != moves; })) << "the motion never came";
    ASSERT_EQ(app->widgetManager->lastMouseX, shown.x);
    ASSERT_TRUE(button->isOver);
    Updates(kUpdatesPerSecond * 3 / 2);
    seat.Click();
    EXPECT_TRUE(PumpUntil(acted)) << "the click did not act";
}

TEST_P(MenuFocusXTest, TheClickThatBringsTheFocusBackActs)
{
    if (!Start(GetParam()))
        return;
    Updates(10 * kUpdatesPerSecond);
    ASSERT_EQ(screenAlpha(), 0.0f);
    ASSERT_TRUE(seat.FocusOtherWindow()) << "the other window never came on the screen";
    ASSERT_TRUE(PumpUntil([&] { return !app->hasFocus; })) << "the loss of the focus was not heard";
    Updates(8 * kUpdatesPerSecond);
    ASSERT_FALSE(app->hasFocus);
    seat.Click();
    EXPECT_TRUE(PumpUntil(acted)) << "the click did not act";
    EXPECT_TRUE(PumpUntil([&] { return seat.FocusHolder() == xWindow; })) << "the window did not take the focus";
    EXPECT_TRUE(app->hasFocus);
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuFocusXTest, ::testing::ValuesIn(kCases), CaseName);

} // namespace
