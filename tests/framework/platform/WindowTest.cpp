// The window facility on the headless back-end: windows and their procedure,
// posted records, timers on the fake clock, default handling and placement.
#include "framework/platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

// At file scope because the window procedure is a plain function with no pointer to the fixture.
// SetUp empties it, so no test sees the records of the one before.
std::vector<MessageRecord> received;

// The record is stored before default handling runs, so messages that handling causes in turn land
// behind the one that caused them. Only the close and system key messages go on to the default;
// the rest are answered with 0.
intptr_t RecordingProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    received.push_back(MessageRecord { window, message, wParam, lParam });
    if (message == WM_CLOSE || message == WM_SYSKEYDOWN)
        return GetWindowSystem().DefWindowProc(window, message, wParam, lParam);
    return 0;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A failed assertion here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(StartPlatform(PlatformKind::Headless, error));
        received.clear();
        windows().RegisterWindowClass("Test", RecordingProcedure, 0);
    }
    void TearDown() override { StopPlatform(); }
    HeadlessWindowSystem& windows() { return GetHeadlessPlatform()->HeadlessWindows(); }
    // Asks the queue again after each dispatch, so records that a handler posts are delivered in
    // the same call.
    void Pump()
    {
        MessageRecord record;
        while (windows().PeekMessage(record))
            windows().DispatchMessage(record);
    }
};

TEST_F(WindowTest, CreateAndDestroyReachTheProcedure)
{
    WindowHandle window = windows().CreateWindow(0, "Test", u"Title", 0, 1, 2, 30, 40);
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(windows().CreateWindow(0, "Unknown", u"", 0, 0, 0, 1, 1), kNoWindow);
    EXPECT_EQ(windows().GetWindowTitle(window), u"Title");
    EXPECT_TRUE(windows().DestroyWindow(window));
    // Both records are here without a Pump, so creating and destroying call the procedure
    // directly. The refused creation with an unregistered class adds none.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, WM_CREATE);
    EXPECT_EQ(received[1].message, WM_DESTROY);
    EXPECT_FALSE(windows().IsWindow(window));
}

TEST_F(WindowTest, PushedRecordsArriveInOrder)
{
    WindowHandle window = windows().CreateWindow(0, "Test", u"", 0, 0, 0, 10, 10);
    received.clear();
    // The negative x checks the sign: -3 in 16 bits is 0xFFFD, which would read as 65533 if taken
    // as unsigned.
    windows().PushMessage(MessageRecord { window, WM_MOUSEMOVE, 0, MakePointParam(-3, 7) });
    windows().PushMessage(MessageRecord { window, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 6) });
    Pump();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(LowWordSigned(received[0].lParam), -3);
    EXPECT_EQ(HighWordSigned(received[0].lParam), 7);
    EXPECT_EQ(received[1].message, WM_LBUTTONDOWN);
}

TEST_F(WindowTest, TimerFiresOncePerPeriodAndOnceWhenLate)
{
    WindowHandle window = windows().CreateWindow(0, "Test", u"", 0, 0, 0, 10, 10);
    ASSERT_TRUE(windows().SetTimer(window, 100, 10));
    received.clear();
    Pump();
    EXPECT_TRUE(received.empty());
    GetHeadlessPlatform()->Clock().Advance(10);
    Pump();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_TIMER);
    EXPECT_EQ(received[0].wParam, 100u);
    // 55 covers five whole periods of 10, yet only one more record arrives: missed periods are
    // merged, and the total goes from 1 to 2.
    GetHeadlessPlatform()->Clock().Advance(55);
    Pump();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_TRUE(windows().KillTimer(window, 100));
    GetHeadlessPlatform()->Clock().Advance(100);
    Pump();
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(WindowTest, AltF4AsksToCloseAndCloseDestroys)
{
    WindowHandle window = windows().CreateWindow(0, "Test", u"", 0, 0, 0, 10, 10);
    // The key reaches the procedure, whose default handling leads to WM_CLOSE; the default
    // handling of that destroys the window.
    windows().PushMessage(MessageRecord { window, WM_SYSKEYDOWN, VK_F4, 0 });
    Pump();
    EXPECT_FALSE(windows().IsWindow(window));
    bool closed = false;
    for (const MessageRecord& record : received)
        closed = closed || record.message == WM_CLOSE;
    EXPECT_TRUE(closed);
}

TEST_F(WindowTest, RegisteredMessagesAreStablePerName)
{
    uint32_t a = windows().RegisterWindowMessage(u"NotifyGame");
    EXPECT_GE(a, kFirstRegisteredMessage);
    EXPECT_EQ(windows().RegisterWindowMessage(u"NotifyGame"), a);
    EXPECT_NE(windows().RegisterWindowMessage(u"NotifyOther"), a);
}

TEST_F(WindowTest, PlacementAndActivation)
{
    WindowHandle window = windows().CreateWindow(0, "Test", u"", 0, 50, 60, 200, 100);
    received.clear();
    windows().ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(windows().IsWindowVisible(window));
    EXPECT_EQ(windows().GetActiveWindow(), window);
    Pump();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(received[0].wParam, 1u);
    windows().SetActiveWindowFromOutside(kNoWindow);
    // Cleared after the activation change, so the single record found below must have waited in
    // the queue for Pump.
    received.clear();
    Pump();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].wParam, 0u);

    windows().MoveWindow(window, 70, 80, 200, 100);
    WindowPlacement placement;
    ASSERT_TRUE(windows().GetWindowPlacement(window, placement));
    EXPECT_EQ(placement.normalPosition.left, 70);
    // Relative to the window moved to (70, 80), the point becomes 75 - 70 = 5 and 90 - 80 = 10.
    PixelPoint point { 75, 90 };
    EXPECT_TRUE(windows().ScreenToClient(window, point));
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.y, 10);
    EXPECT_EQ(windows().WindowFromPoint(PixelPoint { 100, 100 }), window);
    windows().ShowWindow(window, SW_HIDE);
    EXPECT_EQ(windows().WindowFromPoint(PixelPoint { 100, 100 }), kNoWindow);
}

// Uses no fixture, since the test starts the platform itself. The second start succeeds without a
// StopPlatform in between, so a refused start leaves nothing to undo.
TEST(PlatformSelectionTest, UnknownBackEndNamesTheVariable)
{
    setenv("REEFCAST_PLATFORM", "vulkan", 1);
    std::string error;
    EXPECT_FALSE(StartPlatform(error));
    EXPECT_NE(error.find("REEFCAST_PLATFORM"), std::string::npos);
    setenv("REEFCAST_PLATFORM", "headless", 1);
    EXPECT_TRUE(StartPlatform(error));
    EXPECT_EQ(GetPlatformKind(), PlatformKind::Headless);
    StopPlatform();
    EXPECT_FALSE(IsPlatformStarted());
}

} // namespace
