// The window bookkeeping both back-ends share.
#include "framework/platform/Window.h"

#include "framework/platform/Clock.h"

#include <algorithm>

namespace platform {

// Keeps a table of windows by handle and a queue of message records, and carries each change of
// the table on to the back-end's hooks. Requests and the back-end's Note... reports both update
// the table; records they post wait for PeekMessage, and DispatchMessage hands them to the class's
// procedure through SendMessage. The table is read under tableMutex, which is not recursive: a
// hook called with it held (create, show, title, move) must not call back into a method that
// locks. Window procedures run with it released. A class must be registered before a window of it
// is created.
bool WindowSystem::RegisterWindowClass(const std::string& className, WindowProcedure procedure, uint32_t classStyle)
{
    if (className.empty() || procedure == nullptr || classes.count(className))
        return false;
    classes[className] = WindowClass { procedure, classStyle };
    return true;
}

WindowHandle WindowSystem::CreateWindow(uint32_t exStyle, const std::string& className, const std::u16string& title,
    uint32_t style, int x, int y, int width, int height)
{
    if (!classes.count(className))
        return kNoWindow;
    // Handles only count up, so a destroyed window's handle is not given out again and the map's
    // order is the order of creation.
    WindowHandle handle = nextHandle++;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        Window& window = windows[handle];
        window.className = className;
        window.title = title;
        window.style = style;
        window.exStyle = exStyle;
        window.outer = PixelRect { x, y, x + width, y + height };
        // Until a captioned window's frame has been seen the base version gives zero insets here;
        // NoteClientPlace puts in the real widths later.
        window.insets = FrameInsets(style, exStyle);
        window.normalPosition = window.outer;
    }
    bool made;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        // The row is already filled in, so the back-end can read the title, styles and rectangle
        // from it. A refusal takes the row out again before any message is sent.
        made = BackendCreateWindow(handle, windows[handle]);
        if (!made)
            windows.erase(handle);
    }
    if (!made)
        return kNoWindow;
    // Sent after the lock is released, since the procedure may well ask for its own window's data.
    // Its result is not looked at.
    SendMessage(handle, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

bool WindowSystem::DestroyWindow(WindowHandle handle)
{
    if (!IsWindow(handle))
        return false;
    // The procedure still finds its window, user data included, while it handles this; the row
    // goes only after the back-end's window has.
    SendMessage(handle, WM_DESTROY, 0, 0);
    BackendDestroyWindow(handle);
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        windows.erase(handle);
    }
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == handle; }), timers.end());
    // A record left behind would be taken by PeekMessage for a window that no longer exists.
    posted.erase(
        std::remove_if(posted.begin(), posted.end(), [&](const MessageRecord& r) { return r.window == handle; }),
        posted.end());
    // Cleared directly, without BackendSetCapture or a WM_ACTIVATEAPP record: the back-end's
    // window is gone by now.
    if (capture == handle)
        capture = kNoWindow;
    if (active == handle)
        active = kNoWindow;
    return true;
}

// The pointer stays good while other rows come and go, as std::map does not move its entries, but
// it dies with its own row. Don't keep it past the lock.
WindowSystem::Window* WindowSystem::Find(WindowHandle handle)
{
    auto found = windows.find(handle);
    return found == windows.end() ? nullptr : &found->second;
}

bool WindowSystem::IsWindow(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    return Find(handle) != nullptr;
}

// A minimised window counts as visible; only SW_HIDE does not.
bool WindowSystem::IsWindowVisible(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    return window && window->showState != SW_HIDE;
}

// The table keeps the bare pointer and frees nothing when the window goes; what it points to
// remains the caller's. An unknown handle is ignored.
void WindowSystem::SetWindowUserData(WindowHandle handle, void* data)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    if (Window* window = Find(handle))
        window->userData = data;
}

// Null means either an unknown window or one whose data was not set.
void* WindowSystem::GetWindowUserData(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    return window ? window->userData : nullptr;
}

std::u16string WindowSystem::GetWindowTitle(WindowHandle handle)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    return window ? window->title : std::u16string();
}

// Returns a copy in order of creation, so a caller may create or destroy windows while walking it;
// a handle in it may then be stale.
std::vector<WindowHandle> WindowSystem::Windows()
{
    std::lock_guard<std::mutex> lock(tableMutex);
    std::vector<WindowHandle> result;
    for (auto& entry : windows)
        result.push_back(entry.first);
    return result;
}

// Returns whether the window was visible before the call, not whether the call worked: showing a
// hidden window gives false, as does an unknown handle.
bool WindowSystem::ShowWindow(WindowHandle handle, int command)
{
    bool wasVisible;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        Window* window = Find(handle);
        if (!window)
            return false;
        wasVisible = window->showState != SW_HIDE;
        switch (command) {
        case SW_HIDE:
            window->showState = SW_HIDE;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            window->showState = SW_SHOWMINIMIZED;
            break;
        case SW_SHOWMAXIMIZED:
            window->showState = SW_SHOWMAXIMIZED;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            window->showState = SW_SHOWNORMAL;
            break;
        default: // SW_SHOW, SW_SHOWNOACTIVATE: shown in the state it had
            if (window->showState == SW_HIDE)
                window->showState = SW_SHOWNORMAL;
            break;
        }
        BackendShowWindow(handle, *window, command);
    }
    // Hiding, minimising and SW_SHOWNOACTIVATE leave the focus where it is. SetFocus locks the
    // table through IsWindow, so it has to wait until the block above has ended.
    bool activates
        = command != SW_HIDE && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINIMIZED && command != SW_MINIMIZE;
    if (activates)
        SetFocus(handle);
    return wasVisible;
}

bool WindowSystem::SetWindowTitle(WindowHandle handle, const std::u16string& title)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    if (!window)
        return false;
    window->title = title;
    BackendSetTitle(handle, title);
    return true;
}

bool WindowSystem::MoveWindow(WindowHandle handle, int x, int y, int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        Window* window = Find(handle);
        if (!window)
            return false;
        window->outer = PixelRect { x, y, x + width, y + height };
        // A minimised or maximised window keeps its restored rectangle. A hidden one takes the new
        // place as its restored one.
        if (window->showState != SW_SHOWMINIMIZED && window->showState != SW_SHOWMAXIMIZED)
            window->normalPosition = window->outer;
        BackendMoveWindow(handle, *window);
    }
    PostRecord(MessageRecord { handle, WM_MOVE, 0, 0 });
    return true;
}

bool WindowSystem::GetWindowPlacement(WindowHandle handle, WindowPlacement& placement)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    if (!window)
        return false;
    placement.showCommand = window->showState;
    placement.normalPosition = window->normalPosition;
    return true;
}

// With an outer size of 808 by 627 and insets of 4, 23, 4, 4 (left, top, right, bottom) the client
// area is 800 by 600. On failure rect is left as it was.
bool WindowSystem::GetClientRect(WindowHandle handle, PixelRect& rect)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    if (!window)
        return false;
    const PixelRect& insets = window->insets;
    rect = PixelRect { 0, 0, window->outer.Width() - insets.left - insets.right,
        window->outer.Height() - insets.top - insets.bottom };
    return true;
}

namespace {

// Topmost windows count as frameless even with a caption style: they get no insets in advance and
// their frames are not remembered in seenFrame.
bool Captioned(uint32_t style, uint32_t exStyle)
{
    return (style & WS_CAPTION) && !(exStyle & WS_EX_TOPMOST);
}

// All four widths zero is how a back-end's report of no frame is told from a real one.
bool NoFrame(const PixelRect& frame)
{
    return frame.left == 0 && frame.top == 0 && frame.right == 0 && frame.bottom == 0;
}

} // namespace

PixelRect WindowSystem::FrameInsets(uint32_t style, uint32_t exStyle)
{
    return Captioned(style, exStyle) ? seenFrame : PixelRect {};
}

// With a seen frame of 4, 23, 4, 4 a client area of (100, 100, 900, 700) gives (96, 77, 904, 704).
// Before any frame is seen the base FrameInsets gives the client rectangle back unchanged.
PixelRect WindowSystem::AdjustWindowRect(const PixelRect& client, uint32_t style, uint32_t exStyle)
{
    PixelRect insets = FrameInsets(style, exStyle);
    return PixelRect { client.left - insets.left, client.top - insets.top, client.right + insets.right,
        client.bottom + insets.bottom };
}

void WindowSystem::SetCapture(WindowHandle handle)
{
    // The former holder is let go first, so the back-end has one capturing window at a time.
    // Passing kNoWindow does the same as ReleaseCapture.
    if (capture != kNoWindow && capture != handle)
        BackendSetCapture(capture, false);
    capture = handle;
    if (handle != kNoWindow)
        BackendSetCapture(handle, true);
}

void WindowSystem::ReleaseCapture()
{
    if (capture != kNoWindow)
        BackendSetCapture(capture, false);
    capture = kNoWindow;
}

WindowHandle WindowSystem::GetCapture()
{
    return capture;
}

// Does nothing for an unknown window or the one already active, so repeated calls post no second
// activation record.
void WindowSystem::SetFocus(WindowHandle handle)
{
    if (!IsWindow(handle) || active == handle)
        return;
    WindowHandle previous = active;
    // Set before the back-end is told: if it reports the same window through NoteActiveWindow,
    // that call finds nothing changed and posts nothing.
    active = handle;
    BackendActivate(handle);
    // The application-activation record: one window of the program loses it only
    // when no other window of the program takes it.
    if (previous == kNoWindow)
        PostRecord(MessageRecord { handle, WM_ACTIVATEAPP, 1, 0 });
}

WindowHandle WindowSystem::GetActiveWindow()
{
    return active;
}

bool WindowSystem::SetForegroundWindow(WindowHandle handle)
{
    if (!IsWindow(handle))
        return false;
    SetFocus(handle);
    return true;
}

// Posts WM_ACTIVATEAPP only when the program as a whole gains or loses activation: from window A
// to none posts 0 to A, from none to B posts 1 to B, and straight from A to B posts nothing.
void WindowSystem::NoteActiveWindow(WindowHandle handle)
{
    if (handle == active)
        return;
    WindowHandle previous = active;
    active = handle;
    if (handle == kNoWindow && previous != kNoWindow)
        PostRecord(MessageRecord { previous, WM_ACTIVATEAPP, 0, 0 });
    else if (previous == kNoWindow && handle != kNoWindow)
        PostRecord(MessageRecord { handle, WM_ACTIVATEAPP, 1, 0 });
}

void WindowSystem::NoteClientPlace(WindowHandle handle, int clientX, int clientY, const PixelRect& frame)
{
    bool firstFrame = false;
    PixelRect outer;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        Window* window = Find(handle);
        if (!window)
            return;
        // The client size is worked out with the old insets, before they are replaced below; the
        // report brings only a place and a frame, so the size must come from the table.
        const int width = window->outer.Width() - window->insets.left - window->insets.right;
        const int height = window->outer.Height() - window->insets.top - window->insets.bottom;
        const bool captioned = Captioned(window->style, window->exStyle);
        // Tested before framed is set, so it holds once per window. Later reports leave a window
        // where the user drags it, even past the work area's edge.
        firstFrame = captioned && !window->framed && !NoFrame(frame);
        if (!NoFrame(frame))
            window->framed = true;
        // Later captioned windows start with these widths through FrameInsets. A report without a
        // frame must not wipe them out.
        if (captioned && !NoFrame(frame))
            seenFrame = frame;
        window->insets = frame;
        // A window of 800 by 600 placed at (100, 100) without insets, then reported with its
        // client area at (104, 123) and a frame of 4, 23, 4, 4, gets the outer rectangle (100,
        // 100, 908, 727): same corner, same client size.
        window->outer = PixelRect { clientX - frame.left, clientY - frame.top, clientX + width + frame.right,
            clientY + height + frame.bottom };
        outer = window->outer;
    }
    if (firstFrame) {
        // The frame was not known when the window was placed: it may reach past
        // the work area's edge.
        const PixelRect work = GetWorkArea();
        // In a work area 1920 wide, an outer width of 808 at left 1200 moves to 1112. The inner
        // max keeps the upper bound from falling below the lower one, which std::clamp requires; a
        // window wider than the area lands on its left edge.
        const int left = std::clamp(outer.left, work.left, std::max(work.left, work.right - outer.Width()));
        const int top = std::clamp(outer.top, work.top, std::max(work.top, work.bottom - outer.Height()));
        if (left != outer.left || top != outer.top) {
            std::lock_guard<std::mutex> lock(tableMutex);
            // Looked up anew, because the lock was released in between and the earlier pointer may
            // no longer be good.
            if (Window* window = Find(handle)) {
                window->outer = PixelRect { left, top, left + outer.Width(), top + outer.Height() };
                BackendMoveWindow(handle, *window);
                // The record posted at the end then tells the corrected place, not the one
                // reported.
                clientX = left + frame.left;
                clientY = top + frame.top;
            }
        }
    }
    {
        // Done after the correction, so the restored rectangle is the one on the work area.
        // Maximised, minimised and hidden windows keep the one they had.
        std::lock_guard<std::mutex> lock(tableMutex);
        if (Window* window = Find(handle); window && window->showState == SW_SHOWNORMAL)
            window->normalPosition = window->outer;
    }
    PostRecord(MessageRecord { handle, WM_MOVE, 0, MakePointParam(clientX, clientY) });
}

// Records what has already happened on the back-end's side, so no hook is called and no record
// posted.
void WindowSystem::NoteShowState(WindowHandle handle, int showState)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    if (Window* window = Find(handle))
        window->showState = showState;
}

// With the outer left edge at 100 and a left inset of 4, screen x 150 becomes 46. Points outside
// the client area give negative or too large values; they are not clipped.
bool WindowSystem::ScreenToClient(WindowHandle handle, PixelPoint& point)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    if (!window)
        return false;
    const PixelRect& insets = window->insets;
    point.x -= window->outer.left + insets.left;
    point.y -= window->outer.top + insets.top;
    return true;
}

bool WindowSystem::ClientToScreen(WindowHandle handle, PixelPoint& point)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    Window* window = Find(handle);
    if (!window)
        return false;
    const PixelRect& insets = window->insets;
    point.x += window->outer.left + insets.left;
    point.y += window->outer.top + insets.top;
    return true;
}

// Tests the outer rectangle, so a point on the frame counts as on the window.
WindowHandle WindowSystem::WindowFromPoint(PixelPoint point)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    // The newest visible window under the point is taken as the top one.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Window& window = it->second;
        if (window.showState == SW_HIDE || window.showState == SW_SHOWMINIMIZED)
            continue;
        if (point.x >= window.outer.left && point.x < window.outer.right && point.y >= window.outer.top
            && point.y < window.outer.bottom)
            return it->first;
    }
    return kNoWindow;
}

// The queue is not covered by tableMutex, so posting and pumping must not run at the same time on
// different threads.
void WindowSystem::PostRecord(const MessageRecord& record)
{
    posted.push_back(record);
}

bool WindowSystem::PostMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (handle == HWND_BROADCAST) {
        // Windows() has released the lock when it returns. A broadcast succeeds even when there is
        // no window to receive it.
        for (WindowHandle window : Windows())
            PostRecord(MessageRecord { window, message, wParam, lParam });
        return true;
    }
    if (!IsWindow(handle))
        return false;
    PostRecord(MessageRecord { handle, message, wParam, lParam });
    return true;
}

bool WindowSystem::TakeDueTimer(MessageRecord& record)
{
    uint32_t now = GetClock().Milliseconds();
    for (Timer& timer : timers) {
        // The signed difference stays right when the 32-bit millisecond count wraps: with now
        // 0xFFFFFFF0 and due 0x10 it is -32, not yet due. It holds while the two lie less than
        // 2^31 ms apart.
        if (static_cast<int32_t>(now - timer.due) >= 0) {
            // Counted from now, not from the old due time, which drops missed periods: a period of
            // 100 due at 1000 and taken at 1350 is next due at 1450.
            timer.due = now + timer.period;
            record = MessageRecord { timer.window, WM_TIMER, timer.id, 0 };
            return true;
        }
    }
    return false;
}

bool WindowSystem::PeekMessage(MessageRecord& record)
{
    // Platform events are fetched only once the queue has run dry. Timers come last, so a steady
    // flow of records holds them back.
    if (posted.empty())
        PollEvents();
    if (!posted.empty()) {
        record = posted.front();
        posted.pop_front();
        return true;
    }
    return TakeDueTimer(record);
}

intptr_t WindowSystem::DispatchMessage(const MessageRecord& record)
{
    return SendMessage(record.window, record.message, record.wParam, record.lParam);
}

// Returns 0 for a window that is gone, so a record taken before its window was destroyed can still
// be dispatched.
intptr_t WindowSystem::SendMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        Window* window = Find(handle);
        if (!window)
            return 0;
        // CreateWindow has checked the class and classes are not removed, so the lookup finds an
        // entry. The pointer is copied out so that the procedure can run unlocked and call any
        // method here, DestroyWindow included.
        procedure = classes[window->className].procedure;
    }
    return procedure ? procedure(handle, message, wParam, lParam) : 0;
}

intptr_t WindowSystem::DefWindowProc(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case WM_SYSKEYDOWN:
        // Posted, not sent, so the window's own procedure gets to see the close request and may
        // refuse it before it comes back here.
        if (wParam == VK_F4)
            PostMessage(handle, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_ERASEBKGND:
    case WM_QUERYOPEN:
        return 1;
    default:
        return 0;
    }
}

uint32_t WindowSystem::RegisterWindowMessage(const std::u16string& name)
{
    if (name.empty())
        return 0;
    auto found = registeredMessages.find(name);
    if (found != registeredMessages.end())
        return found->second;
    // Numbers follow the count of names so far, the third new name getting kFirstRegisteredMessage
    // + 2. This gives no duplicates only because names are never removed.
    uint32_t number = kFirstRegisteredMessage + static_cast<uint32_t>(registeredMessages.size());
    registeredMessages[name] = number;
    return number;
}

// A window and id pair names one timer: setting it again changes the period and starts the wait
// afresh.
bool WindowSystem::SetTimer(WindowHandle handle, uint32_t id, uint32_t milliseconds)
{
    if (!IsWindow(handle))
        return false;
    uint32_t due = GetClock().Milliseconds() + milliseconds;
    for (Timer& timer : timers) {
        if (timer.window == handle && timer.id == id) {
            timer.period = milliseconds;
            timer.due = due;
            return true;
        }
    }
    timers.push_back(Timer { handle, id, milliseconds, due });
    return true;
}

// WM_TIMER records are made when PeekMessage takes them and do not wait in the queue, so none of
// this timer's is left there after it is removed.
bool WindowSystem::KillTimer(WindowHandle handle, uint32_t id)
{
    auto it
        = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == handle && t.id == id; });
    if (it == timers.end())
        return false;
    timers.erase(it);
    return true;
}

} // namespace platform
