// The main loop's pacing on the fake clock, a whole headless run, and the
// deferred widget deletes by step depth.
#include "AppFixture.h"

#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/widgets/WidgetManager.h"

namespace {

// Logs updates, presented draws and sleeps in the order they happen.
class PacingApp : public VelaAppBase {
public:
    void UpdateOneFrame() override
    {
        VelaAppBase::UpdateOneFrame();
        events.push_back('U');
    }
    bool DrawFrame() override
    {
        events.push_back('D');
        return VelaAppBase::DrawFrame();
    }
    std::string events;
};

// A widget that is dirty after every update, so every draw pass paints.
class BusyWidget : public Widget {
public:
    BusyWidget() { flagMask.add = WIDGETFLAG_INVALIDATE; }
};

// Steps the machine until the clock has to move (a sleep) or `limit` steps passed.
void StepUntilSleep(PacingApp& app, platform::FakeClock& clock, int limit = 500)
{
    uint32_t start = clock.TotalSlept();
    for (int i = 0; i < limit && clock.TotalSlept() == start; ++i)
        app.StepStateMachine(nullptr);
}

using PacingTest = HeadlessAppTest;

TEST_F(PacingTest, BacklogOf35MsRunsThreeUpdatesThenDraws)
{
    PacingApp app;
    app.ResetFrameBacklog();
    Clock().Advance(35);
    StepUntilSleep(app, Clock());
    EXPECT_EQ(app.events.substr(0, 4), "UUUD");
    EXPECT_EQ(app.updateCount, 3);
    EXPECT_DOUBLE_EQ(app.backlogMs, 5.0);
}

TEST_F(PacingTest, FiveSecondStallIsClampedTo200MsWithForcedDraws)
{
    PacingApp app;
    app.loadingHandled = true;
    app.ResetFrameBacklog();
    Clock().Advance(5000);
    StepUntilSleep(app, Clock());
    // 200 ms of updates, a draw forced on the tenth pass since the last one.
    EXPECT_EQ(app.updateCount, 20);
    EXPECT_EQ(app.events.substr(0, 10), "UUUUUUUUUD");
    EXPECT_EQ(app.events.substr(10, 10), "UUUUUUUUUD");
}

TEST_F(PacingTest, NoForcedDrawBeforeTheLoadingThreadsEndIsHandled)
{
    PacingApp app;
    app.ResetFrameBacklog();
    Clock().Advance(5000);
    StepUntilSleep(app, Clock());
    EXPECT_EQ(app.events.substr(0, 21), std::string(20, 'U') + "D");
}

TEST_F(PacingTest, DemoSpeedShortensTheStepAndDelaysTheForcedDraw)
{
    PacingApp app;
    app.demoSpeed = 1.5; // 6.67 ms steps
    app.ResetFrameBacklog();
    Clock().Advance(21);
    StepUntilSleep(app, Clock());
    EXPECT_EQ(app.events.substr(0, 4), "UUUD");

    PacingApp stalled;
    stalled.demoSpeed = 1.5;
    stalled.loadingHandled = true;
    stalled.ResetFrameBacklog();
    Clock().Advance(5000);
    StepUntilSleep(stalled, Clock());
    // ceil(10 x 1.5) = 15 passes: 14 updates, then the forced draw.
    EXPECT_EQ(stalled.events.substr(0, 15), std::string(14, 'U') + "D");
}

TEST_F(PacingTest, AheadOfTimeTheLoopSleepsTheRestOfTheStep)
{
    PacingApp app;
    app.updateSinceDraw = false;
    app.ResetFrameBacklog();
    Clock().Advance(4);
    uint32_t before = Clock().TotalSlept();
    StepUntilSleep(app, Clock());
    EXPECT_EQ(Clock().TotalSlept() - before, 6u); // 10 ms step, 4 ms already passed
    EXPECT_EQ(app.sleepCount, 1);
    EXPECT_EQ(app.updateCount, 0);
}

TEST_F(PacingTest, NothingDirtyPresentsOnceASecond)
{
    PacingApp app;
    ASSERT_FALSE(app.ddInterface); // no display: nothing to present to
    int presented = 0;
    app.ResetFrameBacklog();
    for (int ms = 0; ms < 1000; ms += 10) {
        Clock().Advance(10);
        int before = app.drawCount;
        for (int i = 0; i < 4; ++i)
            app.StepStateMachine(nullptr);
        presented += app.drawCount - before;
    }
    EXPECT_EQ(presented, 1);
}

// The whole life of a headless application: start-up, a fixed number of updates
// on the fake clock with draws between them, and shutdown in its order.
class RecordingApp : public VelaAppBase {
public:
    void OnBeforeStartUp() override { log.push_back("OnBeforeStartUp"); }
    void ReadSettings() override
    {
        log.push_back("ReadSettings");
        VelaAppBase::ReadSettings();
    }
    void OnBeforeDisplay() override { log.push_back("OnBeforeDisplay"); }
    void CreateMainWindow() override
    {
        log.push_back("CreateMainWindow");
        VelaAppBase::CreateMainWindow();
    }
    void OnStartUpDone() override { log.push_back("OnStartUpDone"); }
    void UpdateOneFrame() override
    {
        VelaAppBase::UpdateOneFrame();
        log.push_back("update");
        if (updateCount == 5)
            RequestShutdown();
    }
    bool DrawFrame() override
    {
        bool presented = VelaAppBase::DrawFrame();
        if (presented)
            log.push_back("draw");
        return presented;
    }
    void OnShutdownBegin() override
    {
        log.push_back("OnShutdownBegin");
        windowVisibleAtShutdown = platform::GetWindowSystem().IsWindowVisible(mainWindow);
        cursorThreadAtShutdown = cursorThreadRunning;
    }
    void WriteSettings() override
    {
        log.push_back("WriteSettings");
        VelaAppBase::WriteSettings();
    }
    void OnBeforeExit() override { log.push_back("OnBeforeExit"); }

    std::vector<std::string> log;
    bool windowVisibleAtShutdown = false;
    bool cursorThreadAtShutdown = false;
};

using ApplicationRunTest = HeadlessAppTest;

TEST_F(ApplicationRunTest, StartsUpdatesDrawsAndShutsDownInOrder)
{
    auto app = MakeApp<RecordingApp>();
    app->registryKey = "Maker\\Game";
    app->autoStartLoading = false;
    app->StartUp();
    ASSERT_TRUE(app->started);
    BusyWidget busy;
    busy.SetBounds(0, 0, 10, 10);
    app->widgetManager->AddChild(&busy);
    uint32_t clockBefore = Clock().Milliseconds();

    app->RunApplication();

    std::vector<std::string> expectedStart
        = { "OnBeforeStartUp", "ReadSettings", "OnBeforeDisplay", "CreateMainWindow", "OnStartUpDone" };
    ASSERT_GE(app->log.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(app->log.begin(), app->log.begin() + 5), expectedStart);

    std::vector<std::string> middle(app->log.begin() + 5, app->log.end() - 4);
    EXPECT_EQ(std::count(middle.begin(), middle.end(), "update"), 5);
    EXPECT_EQ(middle.back(), "update");
    // A frame is drawn before each update and between every two.
    std::vector<std::string> alternating;
    for (int i = 0; i < 5; ++i)
        alternating.insert(alternating.end(), { "draw", "update" });
    EXPECT_EQ(middle, alternating);

    std::vector<std::string> expectedEnd = { "OnShutdownBegin", "WriteSettings", "OnBeforeExit", "WriteSettings" };
    EXPECT_EQ(std::vector<std::string>(app->log.end() - 4, app->log.end()), expectedEnd);
    EXPECT_TRUE(app->windowVisibleAtShutdown);
    EXPECT_FALSE(app->cursorThreadRunning);
    EXPECT_FALSE(platform::GetWindowSystem().IsWindowVisible(app->mainWindow));
    EXPECT_EQ(app->updateCount, 5);
    EXPECT_GE(Clock().Milliseconds() - clockBefore, 50u); // five 10 ms steps of the fake clock

    app->widgetManager->RemoveChild(&busy);
    platform::WindowHandle window = app->mainWindow;
    app.reset();
    EXPECT_FALSE(platform::GetWindowSystem().IsWindow(window));
}

TEST_F(ApplicationRunTest, ClosingTheWindowEndsTheRun)
{
    auto app = MakeApp();
    app->autoStartLoading = false;
    app->StartUp();
    Windows().PushMessage(platform::MessageRecord { app->mainWindow, platform::WM_CLOSE, 0, 0 });
    app->RunApplication();
    EXPECT_TRUE(app->shutDown);
    EXPECT_TRUE(app->closedByUser);
}

TEST_F(ApplicationRunTest, AltF4AsksTheWindowToClose)
{
    auto app = MakeApp();
    app->autoStartLoading = false;
    app->StartUp();
    Windows().PushMessage(platform::MessageRecord { app->mainWindow, platform::WM_SYSKEYDOWN, platform::VK_F4, 0 });
    app->RunApplication();
    EXPECT_TRUE(app->closedByUser);
}

TEST_F(ApplicationRunTest, LoadingThreadEndIsTakenUpAtTheNextUpdate)
{
    struct LoadingApp : VelaAppBase {
        void LoadingThreadProc() override { ran = true; }
        void LoadingThreadCompleted() override
        {
            completedOnUpdate = updateCount;
            RequestShutdown();
        }
        std::atomic<bool> ran { false };
        int completedOnUpdate = -1;
    };
    auto app = MakeApp<LoadingApp>();
    app->StartUp();
    app->RunApplication();
    EXPECT_TRUE(app->ran);
    EXPECT_TRUE(app->loadingHandled);
    EXPECT_FALSE(app->yieldToLoader);
    EXPECT_GE(app->completedOnUpdate, 0);
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 1.0);
}

// While loading, presents are at least 50 ms apart. A frame painted sooner is
// held back, and shown once its moment has come, even when nothing else is
// painted by then (not a second later, as a frame with nothing new is).
TEST_F(ApplicationRunTest, AFrameHeldBackWhileLoadingIsShownWhenItsMomentComes)
{
    auto app = MakeApp<PacingApp>();
    app->autoStartLoading = false;
    app->StartUp();
    ASSERT_TRUE(app->started);
    Widget widget;
    widget.SetBounds(0, 0, 10, 10);
    app->widgetManager->AddChild(&widget);
    app->loadingStarted = true; // a load runs from here on
    auto paintAndDraw = [&](bool paint) {
        if (paint)
            widget.Invalidate();
        return app->DrawFrame();
    };
    ASSERT_TRUE(paintAndDraw(true));
    Clock().Advance(50);
    ASSERT_TRUE(paintAndDraw(true)); // the next present is planned 50 ms on
    Clock().Advance(10);
    EXPECT_FALSE(paintAndDraw(true));
    Clock().Advance(20);
    EXPECT_FALSE(paintAndDraw(false));
    Clock().Advance(20);
    EXPECT_TRUE(paintAndDraw(false));
    // Shown once: then nothing new waits.
    Clock().Advance(50);
    EXPECT_FALSE(paintAndDraw(false));
    app->loadingDone = true;
    app->widgetManager->RemoveChild(&widget);
}

TEST_F(ApplicationRunTest, ShutdownRequestedFromAnotherThreadRunsOnTheMainThread)
{
    struct App : VelaAppBase {
        void LoadingThreadProc() override { RequestShutdown(); }
        void OnShutdownBegin() override { shutdownThread = std::this_thread::get_id(); }
        std::thread::id shutdownThread;
    };
    auto app = MakeApp<App>();
    app->StartUp();
    app->RunApplication();
    EXPECT_TRUE(app->shutdownRequestedElsewhere);
    EXPECT_EQ(app->shutdownThread, std::this_thread::get_id());
}

TEST_F(ApplicationRunTest, RequestShutdownRunsOnce)
{
    struct App : VelaAppBase {
        void OnShutdownBegin() override { ++count; }
        int count = 0;
    };
    auto app = MakeApp<App>();
    app->StartUp();
    app->RequestShutdown();
    app->RequestShutdown();
    EXPECT_EQ(app->count, 1);
    app->RunApplication(); // does nothing once shutDown is set
    EXPECT_FALSE(app->running);
}

TEST_F(ApplicationRunTest, SecondLoadingStartStartsNothing)
{
    struct App : VelaAppBase {
        void LoadingThreadProc() override { ++runs; }
        std::atomic<int> runs { 0 };
    };
    auto app = MakeApp<App>();
    app->StartLoadingThread();
    app->StartLoadingThread();
    app->WaitForLoadingThread();
    EXPECT_EQ(app->runs, 1);
}

// The loading time counts from the start of the load, not of the program.
TEST_F(ApplicationRunTest, LoadingTimeCountsFromTheStartOfTheLoad)
{
    struct App : VelaAppBase {
        void LoadingThreadProc() override { clock->Advance(250); }
        platform::FakeClock* clock = nullptr;
    };
    auto app = MakeApp<App>();
    app->clock = &Clock();
    std::string output;
    platform::DebugOutputCapture capture([&](std::string_view text) { output += text; });
    Clock().Advance(5000); // the program has run a while before the load
    app->StartLoadingThread();
    app->WaitForLoadingThread();
    EXPECT_NE(output.find("Resource Loading Time: 250\r\n"), std::string::npos) << output;
}

TEST_F(ApplicationRunTest, RunStatisticsGoToTheDebugOutput)
{
    std::string output;
    platform::DebugOutputCapture capture([&](std::string_view text) { output += text; });
    auto app = MakeApp();
    app->autoStartLoading = false;
    app->StartUp();
    Windows().PushMessage(platform::MessageRecord { app->mainWindow, platform::WM_CLOSE, 0, 0 });
    app->RunApplication();
    EXPECT_NE(output.find("Update Count  = "), std::string::npos);
    EXPECT_NE(output.find("Sleep Count   = "), std::string::npos);
    // Nothing was timed as drawing on the fake clock: no average.
    EXPECT_EQ(output.find("Avg FPS"), std::string::npos);
}

// A widget that counts its own deletion.
class CountedWidget : public Widget {
public:
    explicit CountedWidget(int& deleted)
        : deleted(deleted)
    {
    }
    ~CountedWidget() override { ++deleted; }
    int& deleted;
};

TEST(DeferredDeleteTest, WidgetsGoWhenTheirStepLevelFinishes)
{
    VelaAppBase app;
    int deleted = 0;
    app.stepDepth = 1;
    app.DeferWidgetDelete(new CountedWidget(deleted)); // queued by the main loop
    app.stepDepth = 2;
    app.DeferWidgetDelete(new CountedWidget(deleted)); // queued inside a nested loop
    app.ProcessDeferredDeletes(); // the nested loop's pass
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(app.safeDeleteList.size(), 1u);
    app.stepDepth = 1;
    app.ProcessDeferredDeletes();
    EXPECT_EQ(deleted, 2);
    app.DeferWidgetDelete(nullptr); // only removed
    app.stepDepth = 0;
    app.ProcessDeferredDeletes();
    EXPECT_TRUE(app.safeDeleteList.empty());
}

} // namespace

namespace {

using ScreenSaverWatchTest = HeadlessAppTest;

TEST_F(ScreenSaverWatchTest, QuietWhileTheDesktopIsIdleLongEnoughForItsScreenSaver)
{
    auto app = MakeApp();
    app->StartUp();
    platform::ScreenSaverState saver;
    saver.known = saver.active = saver.idleKnown = true;
    saver.timeoutSeconds = 5; // quiet after 3 s: two seconds before the saver
    struct Step {
        const char* what;
        uint32_t idle;
        bool running;
        bool quiet;
    };
    const Step steps[] = {
        { "busy user", 2000, false, false },
        { "threshold reached", 3000, false, false },
        { "past the threshold", 3001, false, true },
        { "saver runs, input came", 10, true, true },
        { "saver ended by input", 10, false, false },
    };
    uint32_t now = 20000;
    for (const Step& step : steps) {
        saver.idleMilliseconds = step.idle;
        saver.running = step.running;
        Windows().SetScreenSaverState(saver);
        app->ScreenSaverWatch(now += 1000);
        EXPECT_EQ(app->quiet, step.quiet) << step.what;
        EXPECT_EQ(app->screenSaverThresholdMs, 3000u) << step.what;
    }
    saver.idleMilliseconds = 5000;
    Windows().SetScreenSaverState(saver);
    app->ScreenSaverWatch(now += 1000);
    ASSERT_TRUE(app->quiet);
    EXPECT_FALSE(app->RunFrameUpdate()); // no updates while quiet

    // A desktop without a saver (or one that does not tell) clears it at the
    // next ten-second refresh.
    Windows().SetScreenSaverState(platform::ScreenSaverState {});
    app->ScreenSaverWatch(now += 1000);
    EXPECT_TRUE(app->quiet);
    app->ScreenSaverWatch(now += 10000);
    EXPECT_FALSE(app->quiet);
    EXPECT_FALSE(app->screenSaverActive);
}

TEST_F(ScreenSaverWatchTest, TheDesktopsSaverMayStartInAWindowOnceLoaded)
{
    auto app = MakeApp();
    app->StartUp();
    struct Case {
        bool windowed, loaded, allowed;
    };
    for (Case c : { Case { true, false, false }, Case { true, true, true }, Case { false, true, false } }) {
        app->windowedNow = c.windowed;
        app->loadingHandled = c.loaded;
        app->ScreenSaverWatch(20000);
        EXPECT_EQ(Windows().ScreenSaverAllowed(), c.allowed) << c.windowed << c.loaded;
    }
    app->windowedNow = true;
}

TEST_F(ScreenSaverWatchTest, FullScreenNeverTurnsQuiet)
{
    auto app = MakeApp();
    app->StartUp();
    app->windowedNow = false;
    platform::ScreenSaverState saver;
    saver.known = saver.active = saver.idleKnown = true;
    saver.timeoutSeconds = 1;
    saver.idleMilliseconds = 60000;
    Windows().SetScreenSaverState(saver);
    app->ScreenSaverWatch(20000);
    app->ScreenSaverWatch(21000);
    EXPECT_FALSE(app->quiet);
}

} // namespace
