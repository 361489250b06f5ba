// The window facility: window classes with their window procedure, windows,
// show/hide, title, placement, capture and focus, and the message pump that hands
// message records to a window's procedure. The bookkeeping both back-ends share
// (the window table, user data, posted messages, timers, registered message
// numbers and the default handling of a message) lives here; a back-end supplies
// the real windows and turns its events into records.
#pragma once

#include "framework/platform/Messages.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A rectangle by its edges: right and bottom lie just outside.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // The part inside (0, 0, width, height).
    PixelRect ClippedTo(int32_t width, int32_t height) const
    {
        return PixelRect { left > 0 ? left : 0, top > 0 ? top : 0, right < width ? right : width,
            bottom < height ? bottom : height };
    }
};

// The desktop's screen saver as far as the window system tells: whether one is
// set to start and after how many seconds of idleness, whether it runs now, and
// the milliseconds since the user's last input. `known` is false where the
// window system does not say (then nothing else is either); `idleKnown` says
// whether the idle time could be read.
struct ScreenSaverState {
    bool known = false;
    bool active = false;
    uint32_t timeoutSeconds = 0;
    bool running = false;
    bool idleKnown = false;
    uint32_t idleMilliseconds = 0;
};

struct WindowPlacement {
    int showCommand = SW_HIDE; // SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or SW_HIDE
    PixelRect normalPosition; // outer rectangle of the restored window
};

class WindowSystem {
public:
    WindowSystem() = default;
    virtual ~WindowSystem() = default;
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // Window classes and windows. Creating a window sends it WM_CREATE.
    bool RegisterWindowClass(const std::string& className, WindowProcedure procedure, uint32_t classStyle);
    WindowHandle CreateWindow(uint32_t exStyle, const std::string& className, const std::u16string& title,
        uint32_t style, int x, int y, int width, int height);
    // Sends WM_DESTROY, then removes the window with its timers and posted messages.
    bool DestroyWindow(WindowHandle window);
    bool IsWindow(WindowHandle window);
    bool IsWindowVisible(WindowHandle window);
    void SetWindowUserData(WindowHandle window, void* data);
    void* GetWindowUserData(WindowHandle window);
    std::u16string GetWindowTitle(WindowHandle window);
    std::vector<WindowHandle> Windows();

    bool ShowWindow(WindowHandle window, int command);
    bool SetWindowTitle(WindowHandle window, const std::u16string& title);
    // Outer rectangle.
    bool MoveWindow(WindowHandle window, int x, int y, int width, int height);
    bool GetWindowPlacement(WindowHandle window, WindowPlacement& placement);
    // The client area: (0, 0, client width, client height).
    bool GetClientRect(WindowHandle window, PixelRect& rect);
    // The outer rectangle of a window whose client area is `client`.
    PixelRect AdjustWindowRect(const PixelRect& client, uint32_t style, uint32_t exStyle);

    // Desktop.
    virtual PixelRect GetWorkArea() = 0;
    virtual int GetSystemMetric(int index) = 0;

    // Capture and focus.
    void SetCapture(WindowHandle window);
    void ReleaseCapture();
    WindowHandle GetCapture();
    void SetFocus(WindowHandle window);
    WindowHandle GetActiveWindow();
    bool SetForegroundWindow(WindowHandle window);

    // The screen saver's settings and state now (main thread).
    virtual ScreenSaverState GetScreenSaverState() { return ScreenSaverState {}; }
    // Lets the desktop's screen saver start while the program runs, or keeps it
    // from starting (the default).
    virtual void AllowScreenSaver(bool) { }

    // Cursor position in screen coordinates. These may be called from any thread.
    virtual bool GetCursorPos(PixelPoint& point) = 0;
    bool ScreenToClient(WindowHandle window, PixelPoint& point);
    bool ClientToScreen(WindowHandle window, PixelPoint& point);
    WindowHandle WindowFromPoint(PixelPoint point);

    // The message pump. PeekMessage removes the next record: posted records first
    // (the back-end's translated events join them in order), then a due timer.
    bool PeekMessage(MessageRecord& record);
    intptr_t DispatchMessage(const MessageRecord& record);
    // Appends a record; HWND_BROADCAST posts it to every window.
    bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Calls the window's procedure at once.
    intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // What happens to a message nobody handles: Alt+F4 asks to close, a close
    // request destroys the window, erasing the background counts as done.
    intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The same name always gives the same number, from kFirstRegisteredMessage up.
    uint32_t RegisterWindowMessage(const std::u16string& name);

    // A window timer posts WM_TIMER (wParam = id) every `milliseconds` of the clock;
    // a late timer fires once, not once per missed period.
    bool SetTimer(WindowHandle window, uint32_t id, uint32_t milliseconds);
    bool KillTimer(WindowHandle window, uint32_t id);

protected:
    struct Window {
        std::string className;
        std::u16string title;
        uint32_t style = 0;
        uint32_t exStyle = 0;
        PixelRect outer; // the frame's rectangle, screen coordinates
        PixelRect insets; // the frame's widths around the client area
        bool framed = false; // the window system has told its frame
        PixelRect normalPosition; // outer rectangle when restored
        int showState = SW_HIDE; // SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED
        void* userData = nullptr;
    };

    // Back-end hooks; each runs with the window already in (or still in) the table.
    virtual bool BackendCreateWindow(WindowHandle handle, Window& window) = 0;
    virtual void BackendDestroyWindow(WindowHandle handle) = 0;
    virtual void BackendShowWindow(WindowHandle handle, Window& window, int command) = 0;
    virtual void BackendSetTitle(WindowHandle handle, const std::u16string& title) = 0;
    virtual void BackendMoveWindow(WindowHandle handle, const Window& window) = 0;
    virtual void BackendSetCapture(WindowHandle handle, bool captured) = 0;
    virtual void BackendActivate(WindowHandle handle) = 0;
    // Turns waiting platform events into posted records (PostRecord).
    virtual void PollEvents() = 0;
    // Frame size around a client area for a style (left, top, right, bottom
    // widths): a captioned window's is the window manager's frame once one has
    // been seen (NoteClientPlace), none before.
    virtual PixelRect FrameInsets(uint32_t style, uint32_t exStyle);

    void PostRecord(const MessageRecord& record);
    Window* Find(WindowHandle handle); // call with tableMutex held
    // Window-state changes the back-end observed (moves, minimising, activation).
    // A window system that frames windows places a new window's frame where the
    // window was asked to be and then tells where the client area went and how
    // wide the frame is: the window's outer rectangle becomes that frame, so that
    // the place kept from one run is the place the next run asks for. A
    // captioned window whose frame is first seen sticking out of the work area is
    // moved onto it. Posts WM_MOVE with the client area's place.
    void NoteClientPlace(WindowHandle handle, int clientX, int clientY, const PixelRect& frame);
    void NoteShowState(WindowHandle handle, int showState);
    void NoteActiveWindow(WindowHandle handle);

    std::mutex tableMutex; // guards windows (read from other threads for cursor mapping)
    std::map<WindowHandle, Window> windows;

private:
    struct WindowClass {
        WindowProcedure procedure = nullptr;
        uint32_t style = 0;
    };
    struct Timer {
        WindowHandle window = kNoWindow;
        uint32_t id = 0;
        uint32_t period = 0;
        uint32_t due = 0;
    };

    bool TakeDueTimer(MessageRecord& record);

    std::map<std::string, WindowClass> classes;
    std::map<std::u16string, uint32_t> registeredMessages;
    std::deque<MessageRecord> posted;
    std::vector<Timer> timers;
    WindowHandle nextHandle = 0x100;
    WindowHandle capture = kNoWindow;
    WindowHandle active = kNoWindow;
    // The last window manager's frame seen around a captioned window (main thread).
    PixelRect seenFrame;
};

} // namespace platform
