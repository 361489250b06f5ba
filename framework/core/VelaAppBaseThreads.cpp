// The loading thread and the cursor thread. Both share atomic flags with the
// main thread and no lock of their own. The cursor thread works only from what
// the main thread publishes once per step (the display, its refresh period, the
// last mouse point the window received), so it never calls the window system;
// it touches the display only through DDInterface::SetCursorPosition (which
// takes the display lock) and the pending cursor position. While the display
// draws no pointer of its own, while a demo is recorded or played, and while
// the pointer rests where the screen shows it, the cursor thread sleeps until
// woken. Thread priorities are left as they are on
// this platform.
#include "framework/core/VelaAppBase.h"

#include "framework/core/Common.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/FaultHandler.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Threads.h"

#include <chrono>

void VelaAppBase::StartLoadingThread()
{
    if (loadingStarted)
        return;
    // A thread of an earlier load has set its done flag already; it ends at once.
    if (loadingThread.joinable())
        loadingThread.join();
    yieldToLoader = true;
    shownLoadingSteps = 0;
    // A playback takes up this load's end when the recording's LoadingDone for it
    // is played, not on the strength of an earlier load's.
    demoLoadingDone = false;
    loadingStartTick = platform::GetClock().Milliseconds();
    loadingStarted = true;
    loadingThread = platform::StartThread([this] { LoadingThreadBody(); });
}

void VelaAppBase::LoadingThreadBody()
{
    if (crashOnLoadingThread)
        platform::OverflowStack();
    try {
        LoadingThreadProc();
    } catch (const WorkerThreadExit&) {
        // ExitNow on this thread: the main thread ends the program at its next
        // step, once this thread has ended.
    }
    platform::DebugOutput(FormatText(
        "Resource Loading Time: %d\r\n", static_cast<int>(platform::GetClock().Milliseconds() - loadingStartTick)));
    loadingDone = true;
}

void VelaAppBase::WaitForLoadingThread()
{
    while (loadingStarted && !loadingDone) {
        // The loading thread may be waiting for a message box of its own.
        RunHandedOverCall();
        platform::SleepRealMilliseconds(20);
    }
    if (loadingThread.joinable() && loadingThread.get_id() != std::this_thread::get_id())
        loadingThread.join();
}

void VelaAppBase::StartCursorThread()
{
    if (cursorThreadRunning)
        return;
    if (cursorThread.joinable())
        cursorThread.join();
    PublishCursorView();
    cursorThreadRunning = true;
    cursorThread = platform::StartThread([this] { CursorThreadBody(); });
}

void VelaAppBase::StopCursorThread()
{
    {
        // Taken so that the wake-up cannot fall between the thread's test of
        // shutDown and its wait.
        std::lock_guard<std::mutex> lock(cursorWakeMutex);
    }
    cursorWake.notify_all();
    if (cursorThread.joinable() && cursorThread.get_id() != std::this_thread::get_id())
        cursorThread.join();
}

void VelaAppBase::NoteMousePoint(int32_t x, int32_t y)
{
    if (mouseSeenX == x && mouseSeenY == y)
        return;
    {
        std::lock_guard<std::mutex> lock(cursorWakeMutex);
        mouseSeenX = x;
        mouseSeenY = y;
        ++pointerMoves;
    }
    cursorWake.notify_all();
}

void VelaAppBase::PublishCursorView()
{
    DDInterface* display = ddInterface.get();
    cursorViewDisplay = display;
    if (display)
        cursorViewRefreshMs = display->msPerRefresh;
    // In a demo run the main thread places the pointer of every frame from the
    // recorded point (RepaintWindow): a pointer moved at the moments this
    // thread happens to wake would make a playback's frames differ from the
    // recording's.
    bool drawsPointer = display && display->cursorImage != nullptr && !recording && !playing;
    if (drawsPointer == cursorViewActive.load())
        return;
    {
        std::lock_guard<std::mutex> lock(cursorWakeMutex);
        cursorViewActive = drawsPointer;
    }
    cursorWake.notify_all();
}

bool VelaAppBase::CursorThreadStep(int32_t& drawnX, int32_t& drawnY)
{
    int32_t x, y;
    if (playing) {
        x = demoMouseX;
        y = demoMouseY;
    } else {
        x = mouseSeenX;
        y = mouseSeenY;
    }
    DDInterface* display = cursorViewDisplay;
    if (drawCount != 0 && display) {
        drawnX = display->cursorX;
        drawnY = display->cursorY;
    }
    if ((x != drawnX || y != drawnY) && display) {
        // Compared unsigned: a nextDrawTime in the future counts as elapsed.
        uint32_t sinceDue = platform::GetClock().Milliseconds() - nextDrawTime;
        if (sinceDue > static_cast<uint32_t>(cursorViewRefreshMs + 5)) {
            display->SetCursorPosition(x, y);
            drawnX = x, drawnY = y;
        } else {
            display->pendingCursorX = x;
            display->pendingCursorY = y;
        }
    }
    return x == drawnX && y == drawnY;
}

void VelaAppBase::CursorThreadBody()
{
    int32_t drawnX = 0, drawnY = 0;
    std::unique_lock<std::mutex> lock(cursorWakeMutex);
    while (!shutDown) {
        if (!cursorViewActive) {
            // Nothing to draw: no wake-ups until the display draws a pointer or
            // the program ends.
            cursorWake.wait(lock, [this] { return shutDown || cursorViewActive; });
            continue;
        }
        const uint64_t moves = pointerMoves;
        lock.unlock();
        const bool resting = CursorThreadStep(drawnX, drawnY);
        lock.lock();
        if (resting && !playing) {
            // The pointer stands where the screen shows it: no wake-ups until it
            // moves, the display stops drawing it or the program ends.
            cursorThreadResting = true;
            cursorWake.wait(lock, [&] { return shutDown || !cursorViewActive || pointerMoves != moves; });
            cursorThreadResting = false;
            continue;
        }
        // A move not yet on the screen: the next present shows it, or this
        // thread does once that present is late.
        cursorWake.wait_for(lock, std::chrono::milliseconds(10), [this] { return shutDown.load(); });
    }
    cursorThreadRunning = false;
}

bool VelaAppBase::OnMainThread() const
{
    return primaryThreadId == 0 || platform::CurrentThreadId() == primaryThreadId;
}

void VelaAppBase::RunOnMainThread(const std::function<void()>& call)
{
    if (OnMainThread()) {
        call();
        return;
    }
    std::unique_lock<std::mutex> lock(handOverMutex);
    handOverChanged.wait(lock, [this] { return handedOverCall == nullptr; });
    handedOverCall = &call;
    uint64_t ticket = handedOverCallsRun + 1;
    handOverWaiting = true;
    handOverChanged.wait(lock, [&] { return handedOverCallsRun >= ticket; });
}

void VelaAppBase::RunHandedOverCall()
{
    if (!handOverWaiting)
        return;
    std::unique_lock<std::mutex> lock(handOverMutex);
    const std::function<void()>* call = handedOverCall;
    if (!call)
        return;
    lock.unlock();
    (*call)();
    lock.lock();
    handedOverCall = nullptr;
    handOverWaiting = false;
    ++handedOverCallsRun;
    handOverChanged.notify_all();
}
