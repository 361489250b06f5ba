// How the program ends: fatal errors end it with a failure code after stopping
// its threads, releasing the display and clearing the "running" mark; a second
// instance hands over with success; a termination signal ends it in order from
// the main loop or from a nested loop; the cursor thread follows the point the
// main window received.
#include "AppFixture.h"

#include "framework/display/DDInterface.h"
#include "framework/platform/SettingsStore.h"
#include "framework/platform/Termination.h"
#include "framework/platform/Threads.h"

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

const char* kKeyPath = "SOFTWARE\\Maker\\Game";

class ExitTest : public HeadlessAppTest {
protected:
    void TearDown() override
    {
        platform::ClearTerminationRequest();
        HeadlessAppTest::TearDown();
    }

    template <typename App = VelaAppBase> std::unique_ptr<App> MakeStoredApp()
    {
        auto app = MakeApp<App>();
        app->registryKey = "Maker\\Game";
        app->SetSettingsStore(&store);
        return app;
    }

    // The "running" mark: 1 while a run is under way, 0 after an orderly end.
    int RunningMark()
    {
        platform::SettingValue value;
        if (!store.QueryValue(kKeyPath, "InProgress", value) || value.data.size() != 4)
            return -1;
        return value.data[0];
    }

    // The code the application ended with, or -1 when it did not end.
    static int ExitCode(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const ExitCalled& exit) {
            return exit.code;
        }
        return -1;
    }

    platform::MemorySettingsStore store;
};

TEST_F(ExitTest, FatalStartUpErrorsEndWithAFailureAndClearTheRunningMark)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool resourceError;
    };
    const Case cases[] = {
        { "unknown option", { "reefcast", "-bogus" }, false },
        { "unreadable demo", { "reefcast", "-play", "-demofile=/nonexistent/x.dmo" }, false },
        { "resource error", { "reefcast" }, true },
    };
    for (const Case& c : cases) {
        platform::SetCommandLineArguments(c.arguments);
        auto app = MakeStoredApp();
        int code = ExitCode([&] {
            app->StartUp();
            if (c.resourceError)
                app->ShowResourceError(true);
        });
        EXPECT_EQ(code, 1) << c.what;
        EXPECT_EQ(RunningMark(), 0) << c.what;
        EXPECT_TRUE(app->shutDown) << c.what;
    }
}

TEST_F(ExitTest, SecondInstanceHandsOverWithSuccessAndLeavesTheFirstsMark)
{
    auto first = MakeStoredApp();
    first->StartUp();
    ASSERT_EQ(RunningMark(), 1);
    auto second = MakeStoredApp();
    EXPECT_EQ(ExitCode([&] { second->StartUp(); }), 0);
    EXPECT_EQ(RunningMark(), 1); // the first one still runs
}

TEST_F(ExitTest, ExitStopsBothThreadsAndReleasesTheDisplay)
{
    struct App : VelaAppBase {
        void LoadingThreadProc() override
        {
            // Still at work when the exit comes: the exit waits for it.
            platform::SleepRealMilliseconds(30);
            finished = true;
        }
        std::atomic<bool> finished { false };
    };
    auto app = MakeStoredApp<App>();
    app->StartUp();
    ASSERT_TRUE(app->ddInterface->IsInitialised());
    app->StartCursorThread();
    app->StartLoadingThread();
    EXPECT_EQ(ExitCode([&] { app->ExitNow(1); }), 1);
    EXPECT_TRUE(app->finished);
    EXPECT_TRUE(app->loadingDone);
    EXPECT_FALSE(app->cursorThreadRunning);
    EXPECT_FALSE(app->ddInterface->IsInitialised());
    EXPECT_EQ(RunningMark(), 0);
}

TEST_F(ExitTest, ExitOnTheLoadingThreadEndsTheProgramFromTheMainThread)
{
    struct App : VelaAppBase {
        void LoadingThreadProc() override { ExitNow(3); }
        void OnBeforeExit() override { ranToTheEnd = true; }
        bool ranToTheEnd = false;
    };
    auto app = MakeStoredApp<App>();
    std::thread::id exitThread;
    app->exitHandler = [&](int code) {
        exitThread = std::this_thread::get_id();
        throw ExitCalled(code);
    };
    app->StartUp();
    EXPECT_EQ(ExitCode([&] { app->RunApplication(); }), 3);
    EXPECT_EQ(exitThread, std::this_thread::get_id());
    EXPECT_FALSE(app->ranToTheEnd);
    EXPECT_EQ(RunningMark(), 0);
}

TEST_F(ExitTest, ResourceErrorOnTheLoadingThreadIsShownByTheMainThread)
{
    struct App : VelaAppBase {
        void LoadingThreadProc() override { ShowResourceError(true); }
        void BeginSystemDialog() override
        {
            boxThread = std::this_thread::get_id();
            VelaAppBase::BeginSystemDialog();
        }
        std::thread::id boxThread;
    };
    for (bool whileRunning : { true, false }) {
        auto app = MakeStoredApp<App>();
        app->StartUp();
        Boxes().Clear();
        // Handed over at the main loop's next step, or while the main thread
        // waits for the loading thread.
        int code = ExitCode([&] {
            if (whileRunning) {
                app->RunApplication();
            } else {
                app->StartLoadingThread();
                app->WaitForLoadingThread();
                app->RunApplication();
            }
        });
        EXPECT_EQ(code, 1) << whileRunning;
        EXPECT_EQ(app->boxThread, std::this_thread::get_id()) << whileRunning;
        EXPECT_EQ(Boxes().ShownBoxes().size(), 1u) << whileRunning;
        app.reset();
    }
}

TEST_F(ExitTest, TerminationSignalEndsTheMainLoopInOrder)
{
    struct App : VelaAppBase {
        void UpdateOneFrame() override
        {
            VelaAppBase::UpdateOneFrame();
            if (updateCount == 3)
                ::raise(SIGTERM);
        }
    };
    // The signal is this test's own: the watchdog would end the test program
    // if the rest of the test took a second.
    platform::WatchTerminationSignals(platform::UnansweredTermination::kWaits);
    auto app = MakeStoredApp<App>();
    app->autoStartLoading = false;
    app->StartUp();
    app->RunApplication();
    EXPECT_TRUE(app->shutDown);
    EXPECT_LE(app->updateCount, 4);
    EXPECT_FALSE(app->cursorThreadRunning);
    EXPECT_EQ(RunningMark(), 0); // the settings were written as at any orderly end
}

TEST_F(ExitTest, TerminationEndsANestedLoop)
{
    auto app = MakeStoredApp();
    app->StartUp();
    platform::RequestTermination();
    // A modal dialog waits by stepping until a step says to leave.
    int steps = 0;
    while (app->AdvanceOneStep() && steps < 100)
        ++steps;
    EXPECT_LT(steps, 100);
    EXPECT_TRUE(app->shutDown);
}

TEST_F(ExitTest, CursorThreadFollowsThePointTheWindowReceived)
{
    auto app = MakeApp();
    app->autoStartLoading = false;
    app->StartUp();
    Windows().SetCursorPos(900, 700); // the pointer's real place is not asked for
    Windows().PushMessage(platform::MessageRecord { app->mainWindow, platform::WM_MOUSEMOVE, 0, (20 << 16) | 30 });
    Windows().PushMessage(platform::MessageRecord { app->mainWindow, platform::WM_LBUTTONDOWN, 0, (-4 << 16) | 7 });
    app->StepStateMachine(nullptr);
    EXPECT_EQ(app->mouseSeenX, 7);
    EXPECT_EQ(app->mouseSeenY, -4);
    EXPECT_EQ(app->cursorViewDisplay.load(), app->ddInterface.get());
    EXPECT_EQ(app->cursorViewRefreshMs, app->ddInterface->msPerRefresh);
    EXPECT_FALSE(app->cursorViewActive); // no pointer drawn by the display: the thread sleeps

    // The thread sleeps on its wake-up, so a shutdown ends it without delay.
    app->StartCursorThread();
    app->RequestShutdown();
    EXPECT_FALSE(app->cursorThreadRunning);
}

} // namespace
