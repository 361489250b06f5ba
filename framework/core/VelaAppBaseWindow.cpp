// The window side of the application object: the window procedure that queues
// input for the main loop, the deferred-message processing that hands one queued
// message per step to the widget tree, the repaint, and focus bookkeeping.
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

}  // namespace

intptr_t VelaAppBase::WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowSystem& windows = GetWindowSystem();
    auto* app = static_cast<VelaAppBase*>(windows.GetWindowUserData(window));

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
    case WM_ERASEBKGND:
        return 1;
    case WM_ENDSESSION:
        if (app)
            app->RequestShutdown();
        return defaultHandling();
    case WM_SYSCHAR:
        if (app && app->IsScreenToggleKey(static_cast<uint32_t>(wParam)))
            return 0;
        return defaultHandling();
    default:
        break;
    }

    if (!app || !IsQueuedMessage(message))
        return defaultHandling();

    if (message == WM_ACTIVATEAPP && !app->playing && window == app->mainWindow)
        app->active = (wParam != 0);

    if (app->systemDialogActive)
        return defaultHandling();

    bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    bool keyUp = message == WM_KEYUP || message == WM_SYSKEYUP;
    if (keyDown || keyUp) {
        if (wParam == VK_CONTROL)
            app->ctrlDown = keyDown;
        else if (wParam == VK_MENU)
            app->altDown = keyDown;
        if (keyDown && app->FilterKeyDown(static_cast<uint32_t>(wParam), app->ctrlDown, app->altDown))
            return 0;
    }
    if (app->playing && message == WM_KEYDOWN)
        app->HandleDebugKey(static_cast<uint32_t>(wParam));

    // Queue rules, looking at the last queued record.
    std::list<MessageRecord>& queue = app->messageQueue;
    uint32_t last = queue.empty() ? 0 : queue.back().message;
    if (last == WM_TIMER && message == WM_TIMER)
        return defaultHandling();
    bool queueIt = last != WM_CLOSE;
    if (message == WM_SYSCOLORCHANGE || message == WM_DISPLAYCHANGE) {
        for (const MessageRecord& record : queue)
            if (record.message == WM_SYSCOLORCHANGE || record.message == WM_DISPLAYCHANGE)
                queueIt = false;
    }
    if (queueIt)
        queue.push_back(MessageRecord{window, message, wParam, lParam});

    switch (message) {
    case WM_SIZE:
        app->minimizedNow = (wParam == SIZE_MINIMIZED);
        return defaultHandling();
    case WM_SYSKEYDOWN:
        // Alt+F4 reaches the default handling, which asks the window to close.
        return wParam == VK_F4 ? defaultHandling() : 0;
    case WM_CLOSE:
        return 0;
    default:
        return defaultHandling();
    }
}

bool VelaAppBase::ProcessDeferredMessages()
{
    if (messageQueue.empty())
        return false;
    MessageRecord record = messageQueue.front();
    messageQueue.pop_front();
    uint32_t message = record.message;
    bool ownWindow = record.window == mainWindow || record.window == invisibleWindow;

    // Recording into the demo stream joins here with the demo recorder.

    if (!playing && widgetManager) {
        switch (message) {
        case WM_ACTIVATEAPP:
            if (record.window == mainWindow && !crashHookRan && !shutDown) {
                UpdateFocusState();
                if (active && !windowed)
                    widgetManager->InvalidateTree();
                if (browserLaunchPending && !active)
                    OnBrowserLaunched(pendingBrowserAddress);
            }
            break;
        case WM_MOVE:
            if (record.window == mainWindow && windowed && IsPlatformStarted()) {
                WindowPlacement placement;
                if (GetWindowSystem().GetWindowPlacement(mainWindow, placement) &&
                    (placement.showCommand == SW_SHOWNORMAL || placement.showCommand == SW_SHOW)) {
                    preferredX = placement.normalPosition.left;
                    preferredY = placement.normalPosition.top;
                }
            }
            break;
        case WM_SIZE: {
            bool nowMinimized = record.wParam == SIZE_MINIMIZED;
            if (record.window == mainWindow && !shutDown && nowMinimized != minimized) {
                minimized = nowMinimized;
                if (minimized) {
                    if (muteOnFocusLoss)
                        Mute(true);
                } else {
                    if (muteOnFocusLoss)
                        Unmute(true);
                    widgetManager->InvalidateTree();
                }
                UpdateFocusState();
            }
            if (record.wParam == SIZE_MAXIMIZED)
                SetWindowed(false);
            break;
        }
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
            widgetManager->PropagateColorsChanged();
            widgetManager->InvalidateTree();
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            lastInputTime = lastTimerTick;
            if (message == WM_SYSKEYDOWN && record.wParam == VK_RETURN && !fullScreenForced && !windowFallback) {
                SetWindowed(!windowed);
                ClearKeyStates();
            } else {
                widgetManager->OnKeyDown(static_cast<uint32_t>(record.wParam));
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            lastInputTime = lastTimerTick;
            widgetManager->OnKeyUp(static_cast<uint32_t>(record.wParam));
            break;
        case WM_CHAR:
            lastInputTime = lastTimerTick;
            widgetManager->OnChar(static_cast<char16_t>(record.wParam));
            break;
        case WM_TIMER:
            if (!crashHookRan && running)
                WatchBrowserLaunch();
            break;
        case WM_MOUSEWHEEL:
            widgetManager->OnMouseWheel(static_cast<int8_t>(HighWordSigned(static_cast<intptr_t>(record.wParam)) /
                                                            WHEEL_DELTA));
            break;
        default:
            if (IsMouseMessage(message) && !crashHookRan) {
                int32_t x = LowWordSigned(record.lParam), y = HighWordSigned(record.lParam);
                widgetManager->RemapMousePoint(x, y);
                lastInputTime = lastTimerTick;
                widgetManager->OnMouseMove(x, y);
                if (!mouseInWindow) {
                    mouseInWindow = true;
                    RefreshCursor();
                }
                int code = 0;
                bool down = false;
                switch (message) {
                case WM_LBUTTONDOWN: code = CLICK_LEFT, down = true; break;
                case WM_LBUTTONDBLCLK: code = CLICK_LEFT_DOUBLE, down = true; break;
                case WM_RBUTTONDOWN: code = CLICK_RIGHT, down = true; break;
                case WM_RBUTTONDBLCLK: code = CLICK_RIGHT_DOUBLE, down = true; break;
                case WM_MBUTTONDOWN: code = CLICK_MIDDLE, down = true; break;
                case WM_LBUTTONUP: code = CLICK_LEFT; break;
                case WM_RBUTTONUP: code = CLICK_RIGHT; break;
                case WM_MBUTTONUP: code = CLICK_MIDDLE; break;
                default: break;
                }
                if (code != 0 && down) {
                    if (IsPlatformStarted())
                        GetWindowSystem().SetCapture(record.window);
                    widgetManager->OnMouseDown(x, y, code);
                } else if (code != 0) {
                    uint32_t bit = code == CLICK_LEFT ? 1 : code == CLICK_RIGHT ? 2 : 4;
                    if ((widgetManager->heldButtons & ~bit) == 0 && IsPlatformStarted())
                        GetWindowSystem().ReleaseCapture();
                    widgetManager->OnMouseUp(x, y, code);
                }
            }
            break;
        }
    }

    // A close request is handled in every mode, playback included.
    if (message == WM_CLOSE && ownWindow && CanCloseNow()) {
        closedByUser = true;
        RequestShutdown();
    }
    return !messageQueue.empty();
}

void VelaAppBase::PlayDemoInput()
{
    // Recorded input is injected here once the demo player joins.
}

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

void VelaAppBase::RepaintWindow(const PixelRect* rect)
{
    if (inPaint || shutDown || quiet || !ddInterface)
        return;
    DisplayRect dirty;
    if (rect)
        dirty = DisplayRect{rect->left, rect->top, rect->Width(), rect->Height()};
    if (ddInterface->PresentFrame(rect ? &dirty : nullptr)) {
        if (displayLost) {
            displayLost = false;
            lastDisplayRecovery = 0;
        }
        return;
    }
    gD3DFailed = false;
    displayLost = true;
    bool mayTry = active || (Now() - lastDisplayRecovery > 1000 && windowedNow);
    if (!mayTry || minimized)
        return;
    lastDisplayRecovery = Now();
    if (widgetManager)
        widgetManager->screenImage = nullptr;
    int result = ResetDisplay();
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
    RestoreAllImages();
    if (widgetManager)
        widgetManager->InvalidateTree();
    lastDisplayResetTime = Now();
}
