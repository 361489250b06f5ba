// The window side of the application object: the window procedure that queues
// input for the main loop (the deferred messages are taken up in
// VelaAppBaseInput.cpp), the repaint, and focus bookkeeping.
#include "framework/core/VelaAppBase.h"

#include "framework/audio/SoundManager.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/WidgetManager.h"

#include <cmath>

using namespace platform;

namespace {

uint32_t Now()
{
    return GetClock().Milliseconds();
}

// The range takes in the left and right double clicks, which lie between the moves and the middle
// button's messages. The wheel lies above WM_MBUTTONUP and so has its own entry in
// IsQueuedMessage.
bool IsMouseMessage(uint32_t message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP;
}

bool IsQueuedMessage(uint32_t message)
{
    switch (message) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL:
    case WM_ACTIVATEAPP:
        return true;
    default:
        return IsMouseMessage(message);
    }
}

} // namespace

intptr_t VelaAppBase::WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // In screen-saver mode the filter looks first, before the window has its
    // application object (it needs the create message).
    if (gVelaApp && gVelaApp->screenSaverMode) {
        intptr_t result = 0;
        if (gVelaApp->ScreenSaverFilter(window, message, wParam, lParam, result))
            return result;
    }

    WindowSystem& windows = GetWindowSystem();
    // Null until the window has been given its application object, so the cases below test app
    // before using it.
    auto* app = static_cast<VelaAppBase*>(windows.GetWindowUserData(window));

    // The test for 0 keeps a WM_NULL from matching a notifyMessage that is still 0. Just the main
    // window answers the broadcast.
    auto defaultHandling = [&]() -> intptr_t {
        if (app && message == app->notifyMessage && message != 0 && window == app->mainWindow) {
            app->OnNotifyBroadcast(wParam, lParam);
            return 0;
        }
        return windows.DefWindowProc(window, message, wParam, lParam);
    };

    switch (message) {
    case WM_DESTROY:
        DebugOutput(FormatText("DESTROYED HWND: %d\r\n", static_cast<int>(window)));
        return defaultHandling();
    case WM_ENABLE:
        if (app)
            app->windowDisabled = (wParam == 0);
        return defaultHandling();
    case WM_PAINT:
        if (app && app->started && !app->crashHookRan) {
            if (app->running)
                app->RepaintWindow(nullptr);
            return 0;
        }
        return defaultHandling();
    case WM_QUERYOPEN:
        if (app && !app->CanRestoreWindow())
            return 0;
        return defaultHandling();
    // Says the background is already erased, so the default handling does not fill it with the
    // window brush before a frame is drawn.
    case WM_ERASEBKGND:
        return 1;
    case WM_ENDSESSION:
        if (app)
            app->RequestShutdown();
        return defaultHandling();
    case WM_SETCURSOR:
        if (!app)
            return defaultHandling();
        if (!app->crashHookRan)
            app->RefreshCursor();
        return 1;
    case WM_NCLBUTTONDOWN: {
        // The default handling returns only when a drag or size of the window
        // ends; the time it took is not caught up.
        intptr_t result = defaultHandling();
        if (app)
            app->ResetFrameBacklog();
        return result;
    }
    case WM_SYSCHAR:
        if (app && app->IsScreenToggleKey(static_cast<uint32_t>(wParam)))
            return 0;
        return defaultHandling();
    case WM_SYSCOMMAND:
        if (app) {
            // The low four bits of wParam are the system's own and must be masked off before
            // comparing: 0xF172 becomes 0xF170, which is SC_MONITORPOWER.
            uintptr_t command = wParam & 0xFFF0;
            if (command == SC_MONITORPOWER) {
                // Noted even when the command is refused below, since ScreenSaverFilter uses the
                // time to ignore messages that the monitor switch brings about.
                app->monitorPowerSeen = true;
                app->lastMonitorPowerTime = Now();
                if (!(app->allowMonitorPowerOff && app->loadingHandled))
                    return 0;
            } else if (command == SC_SCREENSAVE) {
                // No screen saver while loading, nor over the full-screen game.
                if (!(app->loadingHandled && app->windowedNow))
                    return 0;
            }
        }
        return defaultHandling();
    default:
        break;
    }

    if (!app || !IsQueuedMessage(message))
        return defaultHandling();

    // Stands before the dialog test so that activation is tracked even while a system dialog is
    // up. During demo playback the real activation does not touch active.
    if (message == WM_ACTIVATEAPP && !app->playing && window == app->mainWindow)
        app->active = (wParam != 0);

    if (app->systemDialogActive)
        return defaultHandling();

    bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    bool keyUp = message == WM_KEYUP || message == WM_SYSKEYUP;
    if (keyDown || keyUp) {
        // The modifier flags change before FilterKeyDown runs, so it sees Ctrl or Alt as held for
        // the very key press that set them. A filtered key press is not queued, but its flag stays
        // changed.
        if (wParam == VK_CONTROL)
            app->ctrlDown = keyDown;
        else if (wParam == VK_MENU)
            app->altDown = keyDown;
        if (keyDown && app->FilterKeyDown(static_cast<uint32_t>(wParam), app->ctrlDown, app->altDown))
            return 0;
    }
    // While a demo plays, typed characters work the playback and key presses the
    // developer keys; the records are queued all the same (and not dispatched).
    if (app->playing && message == WM_CHAR)
        app->HandleDemoPlaybackKey(static_cast<uint32_t>(wParam));
    if (app->playing && message == WM_KEYDOWN)
        app->HandleDebugKey(static_cast<uint32_t>(wParam));

    // Queue rules, looking at the last queued record.
    std::list<MessageRecord>& queue = app->messageQueue;
    // 0 stands for an empty queue; it cannot be mistaken for a record, as WM_NULL is not a queued
    // message.
    uint32_t last = queue.empty() ? 0 : queue.back().message;
    // Only the tail counts: a timer right after a timer is not queued, but timer, key, timer keeps
    // both timers. This stops ticks piling up while the main loop is busy.
    if (last == WM_TIMER && message == WM_TIMER)
        return defaultHandling();
    bool queueIt = last != WM_CLOSE;
    if (message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE) {
        for (const MessageRecord& record : queue)
            if (record.message == WM_SYSCOLORCHANGE || record.message == WM_DISPLAYCHANGE)
                queueIt = false;
    }
    if (queueIt)
        queue.push_back(MessageRecord { window, message, wParam, lParam });

    switch (message) {
    case WM_SIZE:
        app->minimizedNow = (wParam == SIZE_MINIMIZED);
        return defaultHandling();
    case WM_SYSKEYDOWN:
        // Alt+F4 reaches the default handling, which asks the window to close.
        return wParam == VK_F4 ? defaultHandling() : 0;
    // The default handling would destroy the window at once. Returning 0 leaves the decision to
    // whoever takes up the queued record.
    case WM_CLOSE:
        return 0;
    default:
        return defaultHandling();
    }
}

// True means the message is finished and result is to be returned; false lets WindowProc go on
// with it, even when the close has just been posted.
bool VelaAppBase::ScreenSaverFilter(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t, intptr_t& result)
{
    // Once closing, everything passes. Without this the posted WM_CLOSE would come back here and
    // post another one, without end.
    if (screenSaverClosing)
        return false;
    bool platformUp = IsPlatformStarted();
    PixelPoint cursor;
    switch (message) {
    case WM_CREATE:
        if (!screenSaverCreateSeen) {
            screenSaverCreateSeen = true;
            if (platformUp && GetWindowSystem().GetCursorPos(cursor))
                screenSaverCursorX = cursor.x, screenSaverCursorY = cursor.y;
            // Screen savers here have no password of their own to ask for.
        }
        return false;
    case WM_SYSCOMMAND: {
        uintptr_t command = wParam & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_CLOSE || command == SC_NEXTWINDOW || command == SC_PREVWINDOW) {
            result = 0;
            return true;
        }
        return false;
    }
    case WM_MOUSEMOVE:
        // A hand resting on the mouse moves it a little: only the fourth move counts.
        if (platformUp && GetWindowSystem().GetCursorPos(cursor)
            && (cursor.x != screenSaverCursorX || cursor.y != screenSaverCursorY)) {
            // Windows also sends mouse moves without movement, so a move counts only when the
            // position differs from the last one. Moves 1 to 3 are swallowed; the fourth makes the
            // count 4 and goes on to the close.
            ++screenSaverMoveCount;
            screenSaverCursorX = cursor.x, screenSaverCursorY = cursor.y;
        }
        if (screenSaverMoveCount <= 3) {
            result = 0;
            return true;
        }
        break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        if (wParam != 0)
            return false;
        break;
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        break;
    default:
        return false;
    }

    // The message closes the screen saver.
    if (window != mainWindow)
        return false;
    // Gentle messages are passed over within 1000 ms of the power command: with the command at
    // 5000, a loss of activation at 5600 is ignored and one at 6000 closes. Keys and mouse buttons
    // are not gentle and close at any time.
    bool gentle = message == WM_ACTIVATE || message == WM_ACTIVATEAPP || message == WM_NCACTIVATE || message == WM_CLOSE
        || message == WM_MOUSEMOVE;
    // Switching the monitor off and on again makes such messages of its own.
    if (gentle && monitorPowerSeen && Now() - lastMonitorPowerTime < 1000)
        return false;
    screenSaverClosing = true;
    if (platformUp)
        GetWindowSystem().PostMessage(window, WM_CLOSE, 0, 0);
    return false;
}

// Acts only on a change of the combined state, so it can be called as often as needed. hasFocus is
// stored before the callbacks; a nested call from one of them finds no change and returns, as long
// as active and minimized stay the same.
void VelaAppBase::UpdateFocusState()
{
    bool focus = active && !minimized;
    if (focus == hasFocus)
        return;
    hasFocus = focus;
    if (focus) {
        if (muteOnFocusLoss)
            Unmute(true);
        if (widgetManager)
            widgetManager->OnAppFocusGained();
        OnFocusGained();
    } else {
        if (muteOnFocusLoss)
            Mute(true);
        if (widgetManager)
            widgetManager->OnAppFocusLost();
        OnFocusLost();
        if (IsPlatformStarted())
            GetWindowSystem().ReleaseCapture();
        if (widgetManager)
            widgetManager->ReleaseCapturedButtons();
    }
}

// A key let go while another window has the keyboard sends no key-up here, and its flag would stay
// set.
void VelaAppBase::ClearKeyStates()
{
    if (widgetManager)
        for (bool& down : widgetManager->keyDown)
            down = false;
    ctrlDown = false;
    altDown = false;
}

bool VelaAppBase::IsScreenToggleKey(uint32_t character)
{
    return character == '\r' || character == 'r' || character == 'R';
}

void VelaAppBase::OnNotifyBroadcast(uintptr_t wParam, intptr_t)
{
    if (wParam != 0 || !IsPlatformStarted() || mainWindow == kNoWindow)
        return;
    GetWindowSystem().ShowWindow(mainWindow, SW_RESTORE);
    GetWindowSystem().SetForegroundWindow(mainWindow);
}

// Presents a frame, and on failure tries to bring the display back. Nothing here loops: a failed
// recovery returns, and a later repaint that cannot present tries again.
void VelaAppBase::RepaintWindow(const PixelRect* rect)
{
    if (inPaint || shutDown || quiet || !ddInterface)
        return;
    DisplayRect dirty;
    if (rect)
        dirty = DisplayRect { rect->left, rect->top, rect->Width(), rect->Height() };
    // A demo's frames show the pointer where the recorded input put it, the same
    // in the recording and in every playback.
    if (recording || playing)
        ddInterface->PlacePointer(demoMouseX, demoMouseY);
    if (ddInterface->PresentFrame(rect ? &dirty : nullptr)) {
        if (displayLost) {
            displayLost = false;
            lastDisplayRecovery = 0;
        }
        return;
    }
    gD3DFailed = false;
    displayLost = true;
    // Unless minimized, an active window tries at each failed repaint; an inactive one only when
    // windowed and more than 1000 ms after the last try, so at 3001 but not at 3000 after one at
    // 2000.
    bool mayTry = active || (Now() - lastDisplayRecovery > 1000 && windowedNow);
    if (!mayTry || minimized)
        return;
    WindowPlacement placement;
    if (IsPlatformStarted() && GetWindowSystem().GetWindowPlacement(mainWindow, placement)
        && placement.showCommand == SW_SHOWMINIMIZED)
        return;
    // Stamped before the attempt, so a failed one also starts the wait.
    lastDisplayRecovery = Now();
    if (widgetManager)
        widgetManager->screenImage = nullptr;
    // A desktop that shrank below the window: the window can no longer be used.
    if (windowed && IsPlatformStarted()
        && (width >= GetWindowSystem().GetSystemMetric(SM_CXFULLSCREEN)
            || height >= GetWindowSystem().GetSystemMetric(SM_CYFULLSCREEN))) {
        // With windowFallback set, full screen is not tried: the user gets an error and the
        // application shuts down. A window exactly as wide or as high as the desktop's usable area
        // already comes here.
        if (windowFallback) {
            ShowErrorWide(GetString("PLEASE_SET_COLOR_DEPTH", u"Please set your desktop color depth to 16 bit."));
            RequestShutdownAfterError();
        } else {
            fullScreenForced = true;
            SetWindowed(false);
        }
        return;
    }
    int result = ResetDisplay();
    // An inactive application is not thrown into full screen; it returns and a later repaint tries
    // again.
    if (result == RESULT_INVALID_COLORDEPTH && windowed) {
        if (active) {
            SetWindowed(false);
            fullScreenForced = true;
        }
        return;
    }
    if (result == RESULT_3D_FAIL) {
        Set3DAcceleration(false, true);
        return;
    }
    if (result != RESULT_OK)
        return;
    // Reached only after a successful reset: the images are put back first, then the widget tree
    // is marked for redrawing with them.
    RestoreAllImages();
    if (widgetManager)
        widgetManager->InvalidateTree();
    lastDisplayResetTime = Now();
}
