// A click on the application's window while another client holds the X input
// focus, on a server without a window manager (nobody there gives the focus
// back): the window takes the focus and turns active before the press is
// handled, so a button under the pointer acts on the first click, as on a
// desktop where a click activates the window it lands on. The loss of the focus
// itself still makes the application inactive. The input is real: the pointer
// is moved and pressed through the server's test extension. Runs where DISPLAY
// names an X server (build.sh runs it under Xvfb); says so and passes elsewhere.
#include "tests/framework/display/SeatWindow.h"
#include "tests/support/HangDeadline.h"

#include "framework/core/AppFixture.h"
#include "framework/core/VelaAppBase.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Window.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr int kButtonId = 7;
constexpr int kButtonX = 40, kButtonY = 30, kButtonWidth = 100, kButtonHeight = 40;

struct ClickCounter : ButtonListener {
    void OnButtonClick(int id) override
    {
        if (id == kButtonId)
            ++clicks;
    }
    int clicks = 0;
};

// Where the focus goes when another client takes it.
struct FocusThief {
    const char* name;
    bool pointerRoot; // PointerRoot, else the root window itself
};

class ClickActivationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (app && button)
            app->widgetManager->RemoveChild(button.get());
        button.reset();
        app.reset();
        if (started)
            platform::StopPlatform();
    }

    // The application up in a window at the screen's top left with one button;
    // false, having said why, where there is nothing to test on.
    bool Start()
    {
        if (!SeatReady(seat, "Click activation"))
            return false;
        std::string reason;
        EXPECT_TRUE(platform::StartPlatform(platform::PlatformKind::Sdl, reason)) << reason;
        if (!platform::IsPlatformStarted())
            return false;
        started = true;
        platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
        app = std::make_unique<VelaAppBase>();
        app->exitHandler = [](int code) { throw ExitCalled(code); };
        app->programFolder = folder.Path();
        app->companyName = "Maker";
        app->productName = "Game";
        app->width = 320;
        app->height = 240;
        app->windowed = true;
        app->autoStartLoading = false;
        app->StartUp();
        EXPECT_NE(app->mainWindow, platform::kNoWindow);
        if (app->mainWindow == platform::kNoWindow)
            return false;
        button = std::make_unique<ButtonWidget>(kButtonId, &counter);
        button->SetBounds(kButtonX, kButtonY, kButtonWidth, kButtonHeight);
        app->widgetManager->AddChild(button.get());

        xWindow = MainXWindow("Click activation");
        if (xWindow == 0)
            return false;
        // The window is on the screen and the application active, as after a
        // start where the server gave the new window the focus.
        BeginWindowedRun(*app);
        EXPECT_TRUE(StepUntil([&] { return seat.Viewable(xWindow); })) << "the window never came on the screen";
        EXPECT_TRUE(StepUntil([&] { return app->widgetManager->applicationActive; }))
            << "the application never turned active";
        return !::testing::Test::HasFailure();
    }

    // Runs the application's steps until `done` holds; false when it never
    // did before a hang's deadline (the server and SDL answer at their pace).
    bool StepUntil(const std::function<bool()>& done)
    {
        const testsupport::HangDeadline hang;
        while (!hang.Passed()) {
            if (done())
                return true;
            app->StepStateMachine(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    TempFolder folder;
    ClickCounter counter;
    std::unique_ptr<VelaAppBase> app;
    std::unique_ptr<ButtonWidget> button;
    TestSeat seat;
    uint64_t xWindow = 0;
    bool started = false;
};

TEST_F(ClickActivationTest, AClickOnTheInactiveWindowTakesTheFocusAndActsOnTheButton)
{
    if (!Start())
        return;
    const FocusThief thieves[] = {
        { "the root window took the focus", false },
        { "the focus follows the pointer from the root", true },
    };
    seat.PointAt(xWindow, kButtonX + kButtonWidth / 2, kButtonY + kButtonHeight / 2);
    ASSERT_TRUE(StepUntil([&] { return button->isOver; })) << "the pointer never came over the button";
    for (const FocusThief& thief : thieves) {
        SCOPED_TRACE(thief.name);
        // A real loss of the focus makes the application inactive: the
        // button lights but does not act.
        seat.TakeFocusAway(thief.pointerRoot);
        ASSERT_TRUE(StepUntil([&] { return !app->widgetManager->applicationActive; }))
            << "the loss of the focus was not heard";
        EXPECT_FALSE(app->hasFocus);

        const int before = counter.clicks;
        seat.Click();
        EXPECT_TRUE(StepUntil([&] { return counter.clicks == before + 1; })) << "the click did not act";
        EXPECT_TRUE(app->widgetManager->applicationActive);
        EXPECT_TRUE(StepUntil([&] { return seat.FocusHolder() == xWindow; })) << "the window did not take the focus";
        // The focus the window took is its own: later focus events do not
        // make it inactive again, and the next click acts as well.
        for (int step = 0; step < 50; ++step)
            app->StepStateMachine(nullptr);
        EXPECT_TRUE(app->widgetManager->applicationActive);
        seat.Click();
        EXPECT_TRUE(StepUntil([&] { return counter.clicks == before + 2; })) << "the second click did not act";
    }
}

// The application was told it is inactive while the window table still holds
// its window active and the server's focus is elsewhere, as on a start where
// the focus came and went before the window was the main one: a click makes it
// active all the same.
TEST_F(ClickActivationTest, AClickActsOnAWindowTheTableHoldsActiveButTheApplicationDoesNot)
{
    if (!Start())
        return;
    seat.PointAt(xWindow, kButtonX + kButtonWidth / 2, kButtonY + kButtonHeight / 2);
    ASSERT_TRUE(StepUntil([&] { return button->isOver; })) << "the pointer never came over the button";
    seat.TakeFocusAway(false);
    ASSERT_TRUE(StepUntil([&] { return !app->widgetManager->applicationActive; }));
    platform::WindowSystem& windows = platform::GetWindowSystem();
    windows.SetFocus(app->mainWindow);
    ASSERT_TRUE(StepUntil([&] { return app->widgetManager->applicationActive; }));
    windows.SendMessage(app->mainWindow, platform::WM_ACTIVATEAPP, 0, 0);
    ASSERT_TRUE(StepUntil([&] { return !app->widgetManager->applicationActive; }));
    ASSERT_EQ(windows.GetActiveWindow(), app->mainWindow);

    seat.Click();
    EXPECT_TRUE(StepUntil([&] { return counter.clicks == 1; })) << "the click did not act";
    EXPECT_TRUE(app->widgetManager->applicationActive);
    EXPECT_TRUE(StepUntil([&] { return seat.FocusHolder() == xWindow; })) << "the window did not take the focus";
}

} // namespace
