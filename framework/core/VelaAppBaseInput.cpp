// Deferred input messages: the window procedure queues input, size, move,
// activation, close and timer messages, and the main loop takes one of them per
// step here. A record is written into the demo stream first when recording, then
// handed to the application and its widget tree: window points mapped to the
// game area, buttons as click codes with the mouse capture, Alt+Enter as the
// full-screen toggle, the window timer's checks, and a close request as the end
// of the run. While a demo plays back live input is not dispatched (the recorded
// input comes from the stream); only a close request is still acted on.
#include "framework/core/VelaAppBase.h"

#include "framework/display/DDInterface.h"
#include "framework/platform/Platform.h"
#include "framework/platform/PointerMotions.h"
#include "framework/widgets/WidgetManager.h"

using namespace platform;

namespace {

bool IsMouseMessage(uint32_t message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP;
}

// The click code of a button message (0 for a move), and whether it is a press.
int ClickCode(uint32_t message, bool& down)
{
    down = true;
    switch (message) {
    case WM_LBUTTONDOWN:
        return CLICK_LEFT;
    case WM_LBUTTONDBLCLK:
        return CLICK_LEFT_DOUBLE;
    case WM_RBUTTONDOWN:
        return CLICK_RIGHT;
    case WM_RBUTTONDBLCLK:
        return CLICK_RIGHT_DOUBLE;
    case WM_MBUTTONDOWN:
        return CLICK_MIDDLE;
    default:
        break;
    }
    down = false;
    switch (message) {
    case WM_LBUTTONUP:
        return CLICK_LEFT;
    case WM_RBUTTONUP:
        return CLICK_RIGHT;
    case WM_MBUTTONUP:
        return CLICK_MIDDLE;
    default:
        return 0;
    }
}

// A motion the window system saw within the window's own pixels.
bool MovedInWindow(const MessageRecord& record)
{
    return record.message == WM_MOUSEMOVE && (record.wParam & MK_POINTER_MOVED) != 0;
}

} // namespace

bool VelaAppBase::ProcessDeferredMessages()
{
    if (messageQueue.empty())
        return false;
    MessageRecord record = messageQueue.front();
    messageQueue.pop_front();
    uint32_t message = record.message;
    bool ownWindow = record.window == mainWindow || record.window == invisibleWindow;

    if (recording && !shutDown)
        RecordInputMessage(record);

    // Another instance was started: it asks this one to come to the front.
    if (message == WM_TIMER && record.window == mainWindow && notifyMessage != 0 && instanceMutex.TakeSignal()
        && IsPlatformStarted())
        GetWindowSystem().PostMessage(mainWindow, notifyMessage, 0, 0);

    if (!playing && widgetManager) {
        switch (message) {
        case WM_ACTIVATEAPP:
            if (record.window == mainWindow && !crashHookRan && !shutDown) {
                UpdateFocusState();
                if (active && !windowed)
                    widgetManager->InvalidateTree(); // a full redraw after returning to full screen
                if (browserLaunchPending && !active)
                    OnBrowserLaunched(pendingBrowserAddress);
            }
            break;
        case WM_MOVE:
            if (record.window == mainWindow && windowed && IsPlatformStarted()) {
                WindowPlacement placement;
                if (GetWindowSystem().GetWindowPlacement(mainWindow, placement)
                    && (placement.showCommand == SW_SHOWNORMAL || placement.showCommand == SW_SHOW)) {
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
                SetWindowed(false); // maximising means full screen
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
            if (!crashHookRan && running) {
                WatchBrowserLaunch();
                WatchMouseInWindow(record.window);
            }
            break;
        case WM_MOUSEWHEEL:
            widgetManager->OnMouseWheel(
                static_cast<int8_t>(HighWordSigned(static_cast<intptr_t>(record.wParam)) / WHEEL_DELTA));
            break;
        default:
            if (IsMouseMessage(message) && !crashHookRan)
                DispatchMouseMessage(record);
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

// Every input record as a command of the demo stream, stamped with the update it
// arrived in. Mouse points are the window's client points as the message carried
// them, before the mapping to the game area (playback maps them the same way).
void VelaAppBase::RecordInputMessage(const MessageRecord& record)
{
    int32_t now = updateCount;
    uint32_t message = record.message;
    switch (message) {
    case WM_ACTIVATEAPP:
        if (record.window == mainWindow)
            demoStream.WriteActivate(now, record.wParam != 0);
        break;
    case WM_CLOSE:
        if (record.window == mainWindow || record.window == invisibleWindow)
            demoStream.WriteCommand(now, DemoCommand::Close);
        break;
    case WM_SIZE:
        demoStream.WriteMinimize(now, record.wParam == SIZE_MINIMIZED);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        demoStream.WriteKeyDown(now, static_cast<uint8_t>(record.wParam));
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        demoStream.WriteKeyUp(now, static_cast<uint8_t>(record.wParam));
        break;
    case WM_CHAR:
        demoStream.WriteChar(now, static_cast<char16_t>(record.wParam & 0xFFFF));
        break;
    case WM_MOUSEWHEEL:
        demoStream.WriteMouseWheel(now, HighWordSigned(static_cast<intptr_t>(record.wParam)));
        break;
    default:
        if (IsMouseMessage(message)) {
            // The recorder keeps the point as the stream can hold it, so that the
            // moves after a point beyond the field's range replay exactly.
            int32_t x = DemoStream::ClampMousePoint(LowWordSigned(record.lParam));
            int32_t y = DemoStream::ClampMousePoint(HighWordSigned(record.lParam));
            // A move within the window that ends on the same point of the game
            // is kept as a move of nothing, which playback makes a move too.
            if (!demoStream.WriteMouseMoveTo(now, demoMouseX, demoMouseY, x, y) && MovedInWindow(record))
                demoStream.WriteSmallMouseMove(now, 0, 0);
            bool down = false;
            int code = ClickCode(message, down);
            if (code != 0)
                demoStream.WriteMouseButton(now, down, code);
            demoMouseX = x;
            demoMouseY = y;
        }
        break;
    }
}

void VelaAppBase::DispatchMouseMessage(const MessageRecord& record)
{
    int32_t x = LowWordSigned(record.lParam), y = HighWordSigned(record.lParam);
    // A message at the point of the one before is no move, unless the window
    // system saw the pointer move within the window's pixels (two of which may
    // show one point of a scaled frame). The demo stream holds a move for
    // exactly these, and a playback must make the same calls as this run. (A
    // move at the same point only repeats the drag call of a held button; the
    // press and release find the widget under the point themselves.)
    int32_t streamX = DemoStream::ClampMousePoint(x), streamY = DemoStream::ClampMousePoint(y);
    bool moved = MovedInWindow(record) || streamX != lastMouseMessageX || streamY != lastMouseMessageY;
    lastMouseMessageX = streamX, lastMouseMessageY = streamY;
    widgetManager->RemapMousePoint(x, y);
    lastInputTime = lastTimerTick;
    if (moved)
        widgetManager->OnMouseMove(x, y); // a button message that moved is preceded by this move
    if (!mouseInWindow) {
        if (recording)
            demoStream.WriteCommand(updateCount, DemoCommand::MouseEnter);
        mouseInWindow = true;
        RefreshCursor();
    }
    bool down = false;
    int code = ClickCode(record.message, down);
    if (code == 0)
        return;
    if (down) {
        if (IsPlatformStarted())
            GetWindowSystem().SetCapture(record.window);
        widgetManager->OnMouseDown(x, y, code);
        return;
    }
    // The capture stays while another button is still held.
    uint32_t bit = code == CLICK_LEFT ? 1 : code == CLICK_RIGHT ? 2 : 4;
    if ((widgetManager->heldButtons & ~bit) == 0 && IsPlatformStarted())
        GetWindowSystem().ReleaseCapture();
    widgetManager->OnMouseUp(x, y, code);
}

// The window timer's test whether the cursor is over the client area, which the
// platform does not report by message.
void VelaAppBase::WatchMouseInWindow(WindowHandle window)
{
    if (!IsPlatformStarted() || window == kNoWindow)
        return;
    WindowSystem& windows = GetWindowSystem();
    int32_t clientWidth = width, clientHeight = height;
    if (ddInterface && ddInterface->displayWidth > 0 && ddInterface->displayHeight > 0)
        clientWidth = ddInterface->displayWidth, clientHeight = ddInterface->displayHeight;
    PixelPoint topLeft { 0, 0 }, bottomRight { clientWidth, clientHeight };
    PixelPoint cursor;
    if (!windows.ClientToScreen(window, topLeft) || !windows.ClientToScreen(window, bottomRight)
        || !windows.GetCursorPos(cursor))
        return;
    bool inside = cursor.x >= topLeft.x && cursor.y >= topLeft.y && cursor.x < bottomRight.x && cursor.y < bottomRight.y
        && windows.WindowFromPoint(cursor) == window;
    if (inside == mouseInWindow)
        return;
    if (recording && !shutDown)
        demoStream.WriteCommand(updateCount, inside ? DemoCommand::MouseEnter : DemoCommand::MouseLeave);
    if (!inside && widgetManager)
        widgetManager->OnMouseExit();
    mouseInWindow = inside;
    RefreshCursor();
}
