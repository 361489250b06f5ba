// The window procedure's queue rules, the deferred input messages with their
// recording into the demo stream, the screen-saver filter and the repaint's
// display recovery, on the headless platform.
#include "AppFixture.h"
#include "InputTestSupport.h"

#include "framework/display/DDInterface.h"
#include "framework/widgets/WidgetManager.h"

namespace {

using namespace platform;

// Fixture for sending messages straight to the main window's procedure. Tests look at messageQueue
// to see what the procedure let in, then call Drain to carry it out and compare what reached the
// focused widget (its log) with what went into the demo stream (Recorded).
class InputTest : public HeadlessAppTest {
protected:
    // The application is started as its own type App, so overrides already apply during StartUp,
    // and only then moved into the base pointer. Loading is kept from starting by itself. The
    // widget takes the focus so that keys reach it as well as the mouse.
    template <typename App = VelaAppBase> void Start()
    {
        auto made = MakeApp<App>();
        made->autoStartLoading = false;
        made->StartUp();
        app = std::move(made);
        widget = std::make_unique<LoggingWidget>(app.get());
        app->widgetManager->AddChild(widget.get());
        app->widgetManager->SetFocus(widget.get());
        // The window shows the game area at twice its size.
        app->widgetManager->SetScreenMapping(WidgetRect { 0, 0, 320, 240 }, WidgetRect { 0, 0, 640, 480 });
    }

    // The fixture owns the widget while the widget manager only has its raw pointer, so the widget
    // must be taken out before the application goes. The null checks cover a test that stopped
    // before Start had made both.
    void TearDown() override
    {
        if (app && widget)
            app->widgetManager->RemoveChild(widget.get());
        app.reset();
        HeadlessAppTest::TearDown();
    }

    // Calls the window procedure at once and returns its result. Nothing is posted, so a test can
    // check the queue right after the call.
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        return GetWindowSystem().SendMessage(app->mainWindow, message, wParam, lParam);
    }
    intptr_t SendMouse(uint32_t message, int x, int y) { return Send(message, 0, MakePointParam(x, y)); }
    // The wheel distance travels in the high word of wParam. The cast through uint16_t stops a
    // negative distance from filling the bits above it: -120 becomes 0xFF88 and then 0xFF880000.
    static uintptr_t Wheel(int delta) { return static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16; }

    std::vector<uint32_t> Queued() const
    {
        std::vector<uint32_t> messages;
        for (const MessageRecord& record : app->messageQueue)
            messages.push_back(record.message);
        return messages;
    }

    // One call may take just one record, as the display change test relies on, so this repeats
    // until the queue is empty. It would not return if a call left the queue as it was.
    void Drain()
    {
        while (!app->messageQueue.empty())
            app->ProcessDeferredMessages();
    }

    // Turns the recorded bits into readable lines. The prefix is the update count at recording
    // time, so with updateCount at 7 each line starts with "u7".
    std::vector<std::string> Recorded() const { return DecodeDemoStream(app->demoStream.Bits()); }

    std::unique_ptr<VelaAppBase> app;
    std::unique_ptr<LoggingWidget> widget;
};

using WindowProcTest = InputTest;

// A timer is dropped only when the newest waiting record is a timer too. The key in between makes
// the third timer count as new, while the fourth is dropped again.
TEST_F(WindowProcTest, ConsecutiveTimersQueueOneRecord)
{
    Start();
    Send(WM_TIMER, 100);
    Send(WM_TIMER, 100);
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_TIMER }));
    Send(WM_KEYDOWN, 'A');
    Send(WM_TIMER, 100);
    Send(WM_TIMER, 100);
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_TIMER, WM_KEYDOWN, WM_TIMER }));
}

TEST_F(WindowProcTest, AQueuedCloseBlocksEverythingAfterIt)
{
    Start();
    Send(WM_KEYDOWN, 'A');
    EXPECT_EQ(Send(WM_CLOSE), 0);
    Send(WM_KEYDOWN, 'B');
    SendMouse(WM_LBUTTONDOWN, 10, 10);
    Send(WM_TIMER, 100);
    Send(WM_CLOSE);
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_KEYDOWN, WM_CLOSE }));
    EXPECT_TRUE(GetWindowSystem().IsWindow(app->mainWindow)); // closing is the main loop's business
}

// Both messages share one place in the queue, and unlike timers they are held back even when
// another record lies between. Once the waiting one has been processed, the next change is let in
// again.
TEST_F(WindowProcTest, DisplayAndColourChangesAreQueuedOnce)
{
    Start();
    Send(WM_DISPLAYCHANGE);
    Send(WM_KEYDOWN, 'A');
    Send(WM_SYSCOLORCHANGE); // one of the two is waiting already
    Send(WM_DISPLAYCHANGE);
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_DISPLAYCHANGE, WM_KEYDOWN }));
    app->ProcessDeferredMessages();
    Send(WM_SYSCOLORCHANGE);
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_KEYDOWN, WM_SYSCOLORCHANGE }));
}

// Of five key messages four are queued: Ctrl+X is eaten on its way down, yet its release still
// arrives, so the game sees a key-up without a key-down. The filter is asked three times, and the
// Ctrl state it gets is that of the moment of sending: set for the first X, clear for the second.
TEST_F(WindowProcTest, AKeyConsumedByTheFilterIsNotQueued)
{
    struct FilterApp : VelaAppBase {
        bool FilterKeyDown(uint32_t key, bool ctrl, bool alt) override
        {
            seen.push_back({ key, ctrl, alt });
            return key == 'X' && ctrl;
        }
        struct Seen {
            uint32_t key;
            bool ctrl, alt;
        };
        std::vector<Seen> seen;
    };
    Start<FilterApp>();
    auto& filter = static_cast<FilterApp&>(*app);
    Send(WM_KEYDOWN, VK_CONTROL);
    EXPECT_EQ(Send(WM_KEYDOWN, 'X'), 0);
    Send(WM_KEYUP, 'X'); // only key presses are offered to the filter
    Send(WM_KEYUP, VK_CONTROL);
    Send(WM_KEYDOWN, 'X');
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_KEYDOWN, WM_KEYUP, WM_KEYUP, WM_KEYDOWN }));
    ASSERT_EQ(filter.seen.size(), 3u);
    EXPECT_TRUE(filter.seen[1].ctrl);
    EXPECT_FALSE(filter.seen[2].ctrl);
    Drain();
    EXPECT_EQ(
        widget->log, (std::vector<std::string> { "u0 keydown 17", "u0 keyup 88", "u0 keyup 17", "u0 keydown 88" }));
}

// The key press itself goes into the application's queue, but the close request is posted to the
// window system and has to be looked for there.
TEST_F(WindowProcTest, AltF4IsQueuedAndAsksTheWindowToClose)
{
    Start();
    EXPECT_EQ(Send(WM_SYSCHAR, '\r'), 0); // Alt+Enter's character is swallowed
    EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_F4), 0);
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_SYSKEYDOWN }));
    MessageRecord posted;
    ASSERT_TRUE(GetWindowSystem().PeekMessage(posted));
    // Skips whatever was posted ahead of the close request, and also stops when no message is
    // left, so a missing request fails the check below instead of hanging.
    while (posted.message != WM_CLOSE && GetWindowSystem().PeekMessage(posted)) { }
    EXPECT_EQ(posted.message, WM_CLOSE);
    EXPECT_EQ(posted.window, app->mainWindow);
}

TEST_F(WindowProcTest, NothingIsQueuedWhileASystemBoxIsUp)
{
    Start();
    app->systemDialogActive = true;
    Send(WM_KEYDOWN, 'A');
    SendMouse(WM_MOUSEMOVE, 5, 5);
    EXPECT_TRUE(Queued().empty());
}

using DeferredInputTest = InputTest;

// Distance is measured from the last recorded point: 100 to 131 is 31 and stored as a difference,
// 131 to 163 is 32 and stored as a point. A button message at a new place records the move first,
// hence -3,-3 before the release. The widget gets halved coordinates rounded down, 131 to 65 and
// 97 to 48, and moves with a button held arrive as drags.
TEST_F(DeferredInputTest, MouseMovesAreShortOrLongByDistanceAndReachTheGameMapped)
{
    Start();
    app->recording = true;
    app->updateCount = 7;
    SendMouse(WM_MOUSEMOVE, 100, 100);
    SendMouse(WM_MOUSEMOVE, 131, 100); // 31: a small move
    SendMouse(WM_MOUSEMOVE, 163, 100); // 32: the absolute point
    SendMouse(WM_LBUTTONDOWN, 163, 100); // no move: only the button
    SendMouse(WM_LBUTTONUP, 160, 97);
    Drain();
    EXPECT_EQ(Recorded(),
        (std::vector<std::string> { "u7 MouseMove 100,100", "u7 MouseEnter", "u7 move 31,0", "u7 MouseMove 163,100",
            "u7 press 1", "u7 move -3,-3", "u7 release 1" }));
    EXPECT_EQ(widget->log,
        (std::vector<std::string> { "u7 enter", "u7 move 50,50", "u7 move 65,50", "u7 move 81,50", "u7 down 81,50 1",
            "u7 drag 80,48", "u7 up 80,48 1" }));
    EXPECT_TRUE(app->mouseInWindow);
}

// Differences are taken between clamped points, not raw ones. From -60,3000 to -58,3002 the raw
// step is 2,2, but x stays at 0 both times, so 0,2 is recorded. Without this a playback would
// drift away from the recorded position.
TEST_F(DeferredInputTest, DragsOutsideTheWindowRecordPointsClampedToTheField)
{
    Start();
    app->recording = true;
    SendMouse(WM_LBUTTONDOWN, 40, 40);
    SendMouse(WM_MOUSEMOVE, -60, 3000); // left of the window: x held at 0
    SendMouse(WM_MOUSEMOVE, -58, 3002);
    SendMouse(WM_MOUSEMOVE, 10, 5000); // y held at 4095
    SendMouse(WM_LBUTTONUP, 10, 10);
    Drain();
    EXPECT_EQ(Recorded(),
        (std::vector<std::string> { "u0 MouseMove 40,40", "u0 press 1", "u0 MouseEnter", "u0 MouseMove 0,3000",
            "u0 move 0,2", "u0 MouseMove 10,4095", "u0 MouseMove 10,10", "u0 release 1" }));
    // The last recorded x, from which the next difference is measured.
    EXPECT_EQ(app->demoMouseX, 10);
}

// The capture belongs to all held buttons together: it must last until the final one is released,
// or a drag with the other button would lose its messages outside the window.
TEST_F(DeferredInputTest, ReleasingOneButtonWhileAnotherIsHeldKeepsTheCapture)
{
    Start();
    SendMouse(WM_LBUTTONDOWN, 10, 10);
    SendMouse(WM_RBUTTONDOWN, 10, 10);
    Drain();
    EXPECT_EQ(GetWindowSystem().GetCapture(), app->mainWindow);
    SendMouse(WM_LBUTTONUP, 10, 10);
    Drain();
    EXPECT_EQ(GetWindowSystem().GetCapture(), app->mainWindow);
    SendMouse(WM_RBUTTONUP, 10, 10);
    Drain();
    EXPECT_EQ(GetWindowSystem().GetCapture(), kNoWindow);
}

// Wheel distance is divided by 120 per notch and cut towards zero, so 60 gives 0 and is still
// recorded and dispatched. The system key release is recorded as a plain KeyUp, and character
// 0x263A appears as decimal 9786.
TEST_F(DeferredInputTest, WheelCharactersAndKeysAreRecordedAndDispatched)
{
    Start();
    app->recording = true;
    Send(WM_MOUSEWHEEL, Wheel(-120));
    Send(WM_MOUSEWHEEL, Wheel(-240));
    Send(WM_MOUSEWHEEL, Wheel(60)); // less than a notch
    Send(WM_CHAR, 0x263A);
    Send(WM_KEYDOWN, 'A');
    Send(WM_SYSKEYUP, VK_MENU);
    Drain();
    EXPECT_EQ(Recorded(),
        (std::vector<std::string> { "u0 MouseWheel -1", "u0 MouseWheel -2", "u0 MouseWheel 0", "u0 Char 9786",
            "u0 KeyDown 65", "u0 KeyUp 18" }));
    EXPECT_EQ(widget->log,
        (std::vector<std::string> {
            "u0 wheel -1", "u0 wheel -2", "u0 wheel 0", "u0 char 9786", "u0 keydown 65", "u0 keyup 18" }));
}

// When full screen is forced the toggle is off and Enter falls through to the game as key 13.
// Otherwise the combination is used up by the switch, so the log keeps its single entry.
TEST_F(DeferredInputTest, AltEnterTogglesTheScreenUnlessFullScreenIsForced)
{
    Start();
    app->fullScreenForced = true;
    Send(WM_SYSKEYDOWN, VK_RETURN);
    Drain();
    EXPECT_EQ(widget->log, (std::vector<std::string> { "u0 keydown 13" }));
    EXPECT_TRUE(app->windowed);

    app->fullScreenForced = false;
    Send(WM_SYSKEYDOWN, VK_RETURN);
    Drain();
    EXPECT_EQ(widget->log.size(), 1u); // the toggle, not a key for the game
    EXPECT_FALSE(app->windowed);
}

// Each state change is made when its record is processed and also goes into the demo stream, in
// the order the messages came.
TEST_F(DeferredInputTest, ActivationSizeAndCloseFollowTheWindow)
{
    Start();
    app->recording = true;
    Send(WM_ACTIVATEAPP, 0);
    Drain();
    EXPECT_FALSE(app->active);
    EXPECT_FALSE(app->hasFocus);
    Send(WM_SIZE, SIZE_MINIMIZED);
    Drain();
    EXPECT_TRUE(app->minimized);
    Send(WM_SIZE, SIZE_RESTORED);
    Send(WM_ACTIVATEAPP, 1);
    Drain();
    EXPECT_FALSE(app->minimized);
    EXPECT_TRUE(app->hasFocus);
    Send(WM_CLOSE);
    Drain();
    EXPECT_TRUE(app->shutDown);
    EXPECT_TRUE(app->closedByUser);
    EXPECT_EQ(Recorded(),
        (std::vector<std::string> { "u0 Activate 0", "u0 Minimize 1", "u0 Minimize 0", "u0 Activate 1", "u0 Close" }));
}

// The timer compares the pointer's screen position with the client area, which is why the inside
// point is converted first. The later move brings no second enter, and it is stored as the
// difference 20,20 because recording starts from 0,0 and 20 is below the limit of 32.
TEST_F(DeferredInputTest, TheTimerNoticesTheMouseEnteringAndLeaving)
{
    Start();
    app->recording = true;
    app->running = true;
    GetWindowSystem().ShowWindow(app->mainWindow, SW_SHOW);
    PixelPoint inside { 20, 20 };
    GetWindowSystem().ClientToScreen(app->mainWindow, inside);
    Windows().SetCursorPos(inside.x, inside.y);
    Send(WM_TIMER, 100);
    Drain();
    EXPECT_TRUE(app->mouseInWindow);
    SendMouse(WM_MOUSEMOVE, 20, 20);
    Drain();
    // Client x becomes 20 - 40 = -20, with no mouse message sent: only the timer can notice that
    // the pointer has left.
    Windows().SetCursorPos(inside.x - 40, inside.y); // left of the client area
    Send(WM_TIMER, 100);
    Drain();
    EXPECT_FALSE(app->mouseInWindow);
    EXPECT_EQ(Recorded(), (std::vector<std::string> { "u0 MouseEnter", "u0 move 20,20", "u0 MouseLeave" }));
    EXPECT_EQ(widget->log, (std::vector<std::string> { "u0 enter", "u0 move 10,10", "u0 leave" }));
}

// Live input is still queued during playback and is sorted out only when processed. The key and
// the button then reach nobody, 'p' pauses the playback, and nothing is written to the demo
// stream.
TEST_F(DeferredInputTest, DuringPlaybackLiveInputIsIgnoredButACloseRequestCloses)
{
    Start();
    app->playing = true;
    app->demoEndUpdate = 30000;
    Send(WM_KEYDOWN, 'A');
    SendMouse(WM_LBUTTONDOWN, 10, 10);
    Send(WM_CHAR, 'p'); // a playback key
    EXPECT_EQ(Queued().size(), 3u);
    Drain();
    EXPECT_TRUE(widget->log.empty());
    EXPECT_TRUE(app->paused);
    EXPECT_TRUE(app->demoStream.Bits().BitLength() == 0);
    Send(WM_CLOSE);
    Drain();
    EXPECT_TRUE(app->closedByUser);
    EXPECT_TRUE(app->shutDown);
}

// The second guard cannot get the name held by the running application, so it signals the holder
// instead. The holder notices this while handling a timer, and the posted messages must then be
// dispatched before the window is restored and active.
TEST_F(WindowProcTest, ASecondInstanceBringsTheMinimisedWindowBack)
{
    Start();
    app->running = true;
    GetWindowSystem().ShowWindow(app->mainWindow, SW_MINIMIZE);
    InstanceGuard second;
    ASSERT_FALSE(second.Acquire("GameMutex"));
    ASSERT_TRUE(second.SignalHolder());
    Send(WM_TIMER, 100);
    Drain();
    MessageRecord posted;
    while (GetWindowSystem().PeekMessage(posted))
        GetWindowSystem().DispatchMessage(posted);
    WindowPlacement placement;
    ASSERT_TRUE(GetWindowSystem().GetWindowPlacement(app->mainWindow, placement));
    EXPECT_EQ(placement.showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(GetWindowSystem().GetActiveWindow(), app->mainWindow);
}

using ScreenSaverFilterTest = InputTest;

// Each point is sent twice, and the repeat must not count: otherwise the six messages of the loop
// would already pass the limit of three. The fourth new point is let into the queue and also posts
// a close request.
TEST_F(ScreenSaverFilterTest, ThreeSmallMovesDoNothingTheFourthCloses)
{
    Start();
    app->screenSaverMode = true;
    for (int i = 1; i <= 3; ++i) {
        Windows().SetCursorPos(i * 2, 0);
        EXPECT_EQ(SendMouse(WM_MOUSEMOVE, i * 2, 0), 0);
        SendMouse(WM_MOUSEMOVE, i * 2, 0); // the same point again: no move
    }
    EXPECT_TRUE(Queued().empty());
    Windows().SetCursorPos(30, 0);
    SendMouse(WM_MOUSEMOVE, 30, 0);
    EXPECT_EQ(Queued(), (std::vector<uint32_t> { WM_MOUSEMOVE }));
    MessageRecord posted;
    bool closeAsked = false;
    while (GetWindowSystem().PeekMessage(posted))
        closeAsked |= posted.message == WM_CLOSE && posted.window == app->mainWindow;
    EXPECT_TRUE(closeAsked);
}

TEST_F(ScreenSaverFilterTest, KeysCloseSystemCommandsAreSwallowedAndMonitorPowerIsForgiven)
{
    Start();
    app->screenSaverMode = true;
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    // Windows uses the low four bits of a system command for itself, so the command has to be
    // recognised with extra bits set.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE | 2), 0);

    // The monitor waking up moves the mouse: no close within a second.
    Send(WM_SYSCOMMAND, SC_MONITORPOWER);
    // Five new points are more than the three normally put up with, and losing activation follows.
    // The test does not advance the clock, so all of it falls within the second of grace. A key
    // press closes even then.
    for (int i = 1; i <= 5; ++i) {
        Windows().SetCursorPos(i * 10, 0);
        SendMouse(WM_MOUSEMOVE, i * 10, 0);
    }
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(app->screenSaverClosing);

    Send(WM_KEYDOWN, 'A');
    EXPECT_TRUE(app->screenSaverClosing);
    // Closing: everything passes to the window as usual.
    size_t before = app->messageQueue.size();
    Windows().SetCursorPos(99, 0);
    SendMouse(WM_MOUSEMOVE, 99, 0);
    EXPECT_EQ(app->messageQueue.size(), before + 1);
}

using RepaintTest = InputTest;

// The failed present starts the recovery, which finds the desktop of 600 by 400 too small for the
// window and forces full screen instead of rebuilding the window.
TEST_F(RepaintTest, AWindowTooLargeForTheDesktopTurnsFullScreen)
{
    Start();
    app->active = true;
    app->ddInterface->ReleaseDisplay(); // the next present fails
    Windows().SetDesktopSize(600, 400);
    app->RepaintWindow(nullptr);
    EXPECT_TRUE(app->displayLost);
    EXPECT_TRUE(app->fullScreenForced);
    EXPECT_FALSE(app->windowed);
}

// With windowFallback set, full screen has been ruled out already, so the same small desktop
// leaves no way on: one box is shown and the run ends.
TEST_F(RepaintTest, TooLargeAfterFullScreenFailedEndsTheRun)
{
    Start();
    app->active = true;
    app->windowFallback = true;
    app->ddInterface->ReleaseDisplay();
    Windows().SetDesktopSize(600, 400);
    app->RepaintWindow(nullptr);
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(Boxes().ShownBoxes()[0].text, u"Please set your desktop color depth to 16 bit.");
    EXPECT_TRUE(app->shutDown);
    // A run that could not go on fails, whatever the box was answered with.
    EXPECT_EQ(app->exitStatus, 1);
}

// While minimised the loss is only noted. After the restore, the first repaint rebuilds the
// display and a further one presents on it, so displayLost is checked only after that second
// repaint.
TEST_F(RepaintTest, NoRecoveryWhileTheWindowIsMinimised)
{
    Start();
    app->active = true;
    app->ddInterface->ReleaseDisplay();
    GetWindowSystem().ShowWindow(app->mainWindow, SW_MINIMIZE);
    app->RepaintWindow(nullptr);
    EXPECT_TRUE(app->displayLost);
    EXPECT_FALSE(app->ddInterface->IsInitialised());
    GetWindowSystem().ShowWindow(app->mainWindow, SW_RESTORE);
    app->RepaintWindow(nullptr); // rebuilt, and the next present works
    EXPECT_TRUE(app->ddInterface->IsInitialised());
    app->RepaintWindow(nullptr);
    EXPECT_FALSE(app->displayLost);
}

} // namespace
