// The loading thread and the cursor thread. Both share atomic flags with the
// main thread and no lock of their own; the cursor thread touches the display
// only through DDInterface::SetCursorPosition (which takes the display lock) and
// the pending cursor position. Thread priorities are left as they are on this
// platform.
#include "framework/core/VelaAppBase.h"

#include "framework/core/Common.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Threads.h"

void VelaAppBase::StartLoadingThread()
{
    if (loadingStarted)
        return;
    // A thread of an earlier load has set its done flag already; it ends at once.
    if (loadingThread.joinable())
        loadingThread.join();
    yieldToLoader = true;
    loadingStarted = true;
    loadingThread = std::thread([this] { LoadingThreadBody(); });
}

void VelaAppBase::LoadingThreadBody()
{
    LoadingThreadProc();
    platform::DebugOutput(FormatText(
        "Resource Loading Time: %d\r\n", static_cast<int>(platform::GetClock().Milliseconds() - loadedTick)));
    loadingDone = true;
}

void VelaAppBase::WaitForLoadingThread()
{
    while (loadingStarted && !loadingDone)
        platform::SleepRealMilliseconds(20);
    if (loadingThread.joinable())
        loadingThread.join();
}

void VelaAppBase::StartCursorThread()
{
    if (cursorThreadRunning)
        return;
    if (cursorThread.joinable())
        cursorThread.join();
    cursorThreadRunning = true;
    cursorThread = std::thread([this] { CursorThreadBody(); });
}

void VelaAppBase::CursorThreadStep(int32_t& drawnX, int32_t& drawnY)
{
    int32_t x, y;
    if (playing) {
        x = demoMouseX;
        y = demoMouseY;
    } else {
        platform::PixelPoint point;
        if (platform::IsPlatformStarted()) {
            platform::WindowSystem& windows = platform::GetWindowSystem();
            windows.GetCursorPos(point);
            windows.ScreenToClient(mainWindow, point);
        }
        x = point.x, y = point.y;
    }
    DDInterface* display = ddInterface.get();
    if (drawCount != 0 && display) {
        drawnX = display->cursorX;
        drawnY = display->cursorY;
    }
    if ((x != drawnX || y != drawnY) && display) {
        // Compared unsigned: a nextDrawTime in the future counts as elapsed.
        uint32_t sinceDue = platform::GetClock().Milliseconds() - nextDrawTime;
        if (sinceDue > static_cast<uint32_t>(display->msPerRefresh + 5)) {
            display->SetCursorPosition(x, y);
            drawnX = x, drawnY = y;
        } else {
            display->pendingCursorX = x;
            display->pendingCursorY = y;
        }
    }
}

void VelaAppBase::CursorThreadBody()
{
    int32_t drawnX = 0, drawnY = 0;
    while (!shutDown) {
        CursorThreadStep(drawnX, drawnY);
        platform::SleepRealMilliseconds(10);
    }
    cursorThreadRunning = false;
}
