// The SDL back-end: windows, event translation and message boxes.
#include "framework/platform/sdl/SdlPlatform.h"

#include "framework/platform/InputRecords.h"
#include "framework/platform/PointerMotions.h"
#include "framework/platform/Threads.h"
#include "framework/platform/sdl/SdlDialogWindows.h"
#include "framework/platform/sdl/SdlDisplay.h"
#include "framework/platform/sdl/SdlKeys.h"
#include "framework/platform/sdl/SdlScreenSaver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The X server's connection is gone (the server ended or was killed). Xlib
// would end the process with exit(), whose teardown of SDL's windows waits on
// that connection for ever; the process ends here instead.
int EndOnLostDisplay(Display*)
{
    std::fputs("The connection to the X display was lost; the program ends.\n", stderr);
    std::fflush(nullptr);
    std::_Exit(1);
}

// The pointer's place in a window's pixels. On X11 the server is asked: SDL's
// global pointer place is off by the window manager's frame there, and its
// place in the window lags behind a window that was just put in place.
bool PointerInWindow(SDL_Window* sdlWindow, int& x, int& y)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdlWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0;
        unsigned int buttons = 0;
        return XQueryPointer(
                   info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y, &buttons)
            != 0;
    }
    int pointerX = 0, pointerY = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&pointerX, &pointerY);
    SDL_GetWindowPosition(sdlWindow, &left, &top);
    x = pointerX - left;
    y = pointerY - top;
    return true;
}

class SdlWindowSystem : public WindowSystem {
public:
    ~SdlWindowSystem() override
    {
        for (auto& entry : sdlWindows) {
            if (beforeDestroy)
                beforeDestroy(entry.first, entry.second);
            SDL_DestroyWindow(entry.second);
        }
    }

    // The SDL window behind a handle, or null.
    SDL_Window* SdlWindow(WindowHandle handle)
    {
        auto found = sdlWindows.find(handle);
        return found == sdlWindows.end() ? nullptr : found->second;
    }

    // Runs before an SDL window is destroyed (the display drops its renderer).
    std::function<void(WindowHandle, SDL_Window*)> beforeDestroy;
    // A point of a window's pixels in the pixels of the frames it shows (the
    // display's placement of them); false when they are the same.
    std::function<bool(WindowHandle, PixelPoint&)> outputToFrame;
    // Whether the display has shown a frame in the window (and so knows where
    // its pixels go).
    std::function<bool(WindowHandle)> framePlaced;

    PixelRect GetWorkArea() override
    {
        SDL_Rect bounds { 0, 0, 0, 0 };
        if (SDL_GetDisplayUsableBounds(0, &bounds) != 0)
            SDL_GetDisplayBounds(0, &bounds);
        return PixelRect { bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h };
    }

    int GetSystemMetric(int index) override
    {
        SDL_DisplayMode mode {};
        SDL_GetDesktopDisplayMode(0, &mode);
        switch (index) {
        case SM_CXSCREEN:
            return mode.w;
        case SM_CYSCREEN:
            return mode.h;
        case SM_CXFULLSCREEN:
            return GetWorkArea().Width();
        case SM_CYFULLSCREEN:
            return GetWorkArea().Height();
        default:
            return 0;
        }
    }

    // Known on X11 only: the server's screen-saver timeout, and through its
    // screen-saver extension whether the saver runs and how long the user has
    // been idle. Other video drivers (Wayland) do not tell.
    ScreenSaverState GetScreenSaverState() override
    {
        return sdlWindows.empty() ? ScreenSaverState {} : QueryScreenSaver(sdlWindows.begin()->second);
    }

    void AllowScreenSaver(bool allow) override
    {
        if (allow)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    bool GetCursorPos(PixelPoint& point) override
    {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        point = PixelPoint { x, y };
        MapScreenPoint(point);
        return true;
    }

protected:
    bool BackendCreateWindow(WindowHandle handle, Window& window) override
    {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        bool fullScreen = (window.exStyle & WS_EX_TOPMOST) && !(window.style & WS_CAPTION);
        if (fullScreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        else if (!(window.style & WS_CAPTION))
            flags |= SDL_WINDOW_BORDERLESS;
        // The position is the frame's: a window manager puts a new window's
        // frame there (SDL's borders are not known yet), and without one there
        // is no frame.
        int x = window.outer.left, y = window.outer.top;
        int width = window.outer.Width() - window.insets.left - window.insets.right;
        int height = window.outer.Height() - window.insets.top - window.insets.bottom;
        bool invisible = width <= 0 || height <= 0;
        SDL_Rect desktop { 0, 0, 0, 0 };
        if (fullScreen && !invisible && SDL_GetDisplayBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
            // A full-screen window covers the desktop from the start: without a
            // window manager nothing would resize it, and SDL would draw for
            // the desktop's size into a window of the mode's.
            x = desktop.x, y = desktop.y;
            width = desktop.w, height = desktop.h;
        }
        SDL_Window* sdlWindow = SDL_CreateWindow(Utf16ToUtf8(window.title).c_str(), x, y, invisible ? 1 : width,
            invisible ? 1 : height, flags | (invisible ? SDL_WINDOW_BORDERLESS : 0));
        if (!sdlWindow)
            return false;
        sdlWindows[handle] = sdlWindow;
        handles[SDL_GetWindowID(sdlWindow)] = handle;
        return true;
    }

    void BackendDestroyWindow(WindowHandle handle) override
    {
        auto found = sdlWindows.find(handle);
        if (found == sdlWindows.end())
            return;
        handles.erase(SDL_GetWindowID(found->second));
        notedFrames.erase(handle);
        pointerPlacePending.erase(handle);
        pointerMotions.Forget(handle);
        if (beforeDestroy)
            beforeDestroy(handle, found->second);
        SDL_DestroyWindow(found->second);
        sdlWindows.erase(found);
    }

    void BackendShowWindow(WindowHandle handle, Window& window, int command) override
    {
        SDL_Window* sdlWindow = SdlWindow(handle);
        if (!sdlWindow || window.outer.Width() <= 0)
            return;
        switch (command) {
        case SW_HIDE:
            SDL_HideWindow(sdlWindow);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            SDL_MinimizeWindow(sdlWindow);
            break;
        case SW_SHOWMAXIMIZED:
            SDL_MaximizeWindow(sdlWindow);
            break;
        case SW_RESTORE:
            SDL_RestoreWindow(sdlWindow);
            break;
        default:
            SDL_ShowWindow(sdlWindow);
            break;
        }
    }

    void BackendSetTitle(WindowHandle handle, const std::u16string& title) override
    {
        if (SDL_Window* sdlWindow = SdlWindow(handle))
            SDL_SetWindowTitle(sdlWindow, Utf16ToUtf8(title).c_str());
    }

    void BackendMoveWindow(WindowHandle handle, const Window& window) override
    {
        SDL_Window* sdlWindow = SdlWindow(handle);
        // A full-screen window keeps covering the desktop.
        if (sdlWindow && !(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN)) {
            // SDL places and sizes the client area, allowing for the frame it knows.
            const PixelRect& frame = window.insets;
            SDL_SetWindowPosition(sdlWindow, window.outer.left + frame.left, window.outer.top + frame.top);
            SDL_SetWindowSize(sdlWindow, window.outer.Width() - frame.left - frame.right,
                window.outer.Height() - frame.top - frame.bottom);
        }
    }

    void BackendSetCapture(WindowHandle, bool captured) override { SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE); }

    void BackendActivate(WindowHandle handle) override
    {
        if (SDL_Window* sdlWindow = SdlWindow(handle))
            SDL_RaiseWindow(sdlWindow);
    }

    void PollEvents() override
    {
        // The main loop asks for messages several times per 10 ms update
        // (after its sleep, the update and the draw); the X connection is read
        // once per kPumpGapMs at most, about once per update, which keeps an
        // idle program's wake-ups cheap. Input waits at most that long more.
        Uint64 now = SDL_GetTicks64();
        if (lastPump != ~Uint64 { 0 } && now - lastPump < kPumpGapMs)
            return;
        lastPump = now;
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            Translate(event);
        // The pointer's place in a window that appeared, moved or changed size
        // is told once the window shows a frame: only then is the place in the
        // frame known.
        for (auto pending = pointerPlacePending.begin(); pending != pointerPlacePending.end();) {
            if (framePlaced && !framePlaced(*pending)) {
                ++pending;
                continue;
            }
            PostPointerPlace(*pending, SdlWindow(*pending));
            pending = pointerPlacePending.erase(pending);
        }
    }

private:
    static constexpr Uint64 kPumpGapMs = 5;
    Uint64 lastPump = ~Uint64 { 0 };

    WindowHandle HandleOf(Uint32 sdlWindowId)
    {
        auto found = handles.find(sdlWindowId);
        return found == handles.end() ? kNoWindow : found->second;
    }

    // A point of the window's pixels in the program's view of its client area.
    std::pair<int, int> ClientPoint(WindowHandle window, int x, int y)
    {
        PixelPoint point { x, y };
        if (outputToFrame)
            outputToFrame(window, point);
        return { point.x, point.y };
    }

    // A point of the desktop in the program's view of the screen: over a window
    // that shows its frames scaled (full screen on a desktop larger or smaller
    // than the mode), the point in the frame's pixels from the window's origin,
    // as a screen of the mode's size would give it.
    void MapScreenPoint(PixelPoint& point)
    {
        SDL_Window* focus = SDL_GetMouseFocus();
        if (!focus || !outputToFrame)
            return;
        WindowHandle window = HandleOf(SDL_GetWindowID(focus));
        if (window == kNoWindow)
            return;
        int left = 0, top = 0;
        SDL_GetWindowPosition(focus, &left, &top);
        PixelPoint local { point.x - left, point.y - top };
        if (!outputToFrame(window, local))
            return;
        PixelPoint origin;
        if (!ClientToScreen(window, origin))
            return;
        point = PixelPoint { origin.x + local.x, origin.y + local.y };
    }

    static uintptr_t MouseKeys(Uint32 buttons)
    {
        SDL_Keymod mod = SDL_GetModState();
        return MouseKeyBits((buttons & SDL_BUTTON_LMASK) != 0, (buttons & SDL_BUTTON_RMASK) != 0,
            (buttons & SDL_BUTTON_MMASK) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0);
    }

    // AltGr, on layouts that have it, arrives as the mode key; a right Alt
    // without it is an Alt like the left one.
    static bool IsAltGr(Uint16 mod) { return (mod & KMOD_MODE) != 0; }

    void PostAll(const std::vector<MessageRecord>& records)
    {
        for (const MessageRecord& record : records)
            PostRecord(record);
    }

    void Post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        if (window != kNoWindow)
            PostRecord(MessageRecord { window, message, wParam, lParam });
    }

    // The window manager's frame around a window, as SDL knows it: none before
    // the window is shown, and none without a window manager.
    static PixelRect FrameOf(SDL_Window* sdlWindow)
    {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (!sdlWindow || SDL_GetWindowBordersSize(sdlWindow, &top, &left, &bottom, &right) != 0)
            return PixelRect {};
        return PixelRect { left, top, right, bottom };
    }

    // SDL tells the client area's place; the window's place is its frame's.
    // The place is SDL's present one, not a move event's: events queued before
    // a move of the program's own would put the window back where it was.
    void NoteSdlPlace(WindowHandle window, SDL_Window* sdlWindow)
    {
        const PixelRect frame = FrameOf(sdlWindow);
        int clientX = 0, clientY = 0;
        SDL_GetWindowPosition(sdlWindow, &clientX, &clientY);
        notedFrames[window] = frame;
        NoteClientPlace(window, clientX, clientY, frame);
    }

    // A window that appears, moves or changes size under a pointer that stands
    // still hears where the pointer now is in it, as after a move of the
    // pointer: SDL says nothing until the pointer moves, or gives a place from
    // before the window manager put the window where it is (as when a window
    // turns into a full-screen one), and a pointer drawn by the program would
    // stay where it was.
    void PostPointerPlace(WindowHandle window, SDL_Window* sdlWindow)
    {
        if (!sdlWindow || SDL_GetMouseFocus() != sdlWindow)
            return;
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowSize(sdlWindow, &width, &height);
        if (!PointerInWindow(sdlWindow, x, y) || x < 0 || y < 0 || x >= width || y >= height)
            return;
        Post(window, WM_SETCURSOR, window, HTCLIENT | (static_cast<intptr_t>(WM_MOUSEMOVE) << 16));
        auto [clientX, clientY] = ClientPoint(window, x, y);
        PostRecord(pointerMotions.Place(window, PixelPoint { x, y }, PixelPoint { clientX, clientY },
            MouseKeys(SDL_GetMouseState(nullptr, nullptr))));
    }

    void TranslateWindowEvent(const SDL_WindowEvent& event)
    {
        WindowHandle window = HandleOf(event.windowID);
        if (window == kNoWindow)
            return;
        SDL_Window* sdlWindow = SdlWindow(window);
        if (event.event != SDL_WINDOWEVENT_MOVED && sdlWindow) {
            // The frame may become known after the window's first move.
            const PixelRect frame = FrameOf(sdlWindow);
            const PixelRect noted = notedFrames[window];
            if (frame.left != noted.left || frame.top != noted.top || frame.right != noted.right
                || frame.bottom != noted.bottom)
                NoteSdlPlace(window, sdlWindow);
        }
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            NoteActiveWindow(window);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            NoteActiveWindow(kNoWindow);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            NoteShowState(window, SW_SHOWMINIMIZED);
            Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            Post(window, WM_SIZE, SIZE_MAXIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED: {
            NoteShowState(window, SW_SHOWNORMAL);
            int w = 0, h = 0;
            SDL_GetWindowSize(SdlWindow(window), &w, &h);
            Post(window, WM_SIZE, SIZE_RESTORED, MakePointParam(w, h));
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
            if (sdlWindow)
                NoteSdlPlace(window, sdlWindow);
            pointerPlacePending.insert(window);
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            pointerPlacePending.insert(window);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Post(window, WM_PAINT, 0, 0);
            break;
        default:
            break;
        }
    }

    void TranslateKey(const SDL_KeyboardEvent& event)
    {
        KeyEvent key;
        key.virtualKey = VirtualKeyFromSdl(event.keysym.sym, event.keysym.scancode);
        key.down = event.type == SDL_KEYDOWN;
        key.repeat = event.repeat != 0;
        key.altGr = IsAltGr(event.keysym.mod);
        key.ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
        key.alt = (event.keysym.mod & KMOD_ALT) != 0;
        PostAll(KeyRecords(HandleOf(event.windowID), key));
    }

    // A press on a window of the program that is not the active one makes it
    // active before the press is handled, as a click does on the desktop the
    // game was made for, where its buttons act only while it is active. The
    // window takes the keyboard for real: without a window manager nobody else
    // gives it back once another client took it (the server's focus-in when the
    // pointer merely enters is not a focus of the window's own), and a window
    // that only said it was active would be told it lost the focus it never had.
    // A window the table holds active while it lacks the keyboard is told once
    // more that it is active: it may have been told otherwise since (a start
    // where the server's focus came and went before the window was the main one).
    void ActivateOnPress(WindowHandle window, SDL_Window* sdlWindow)
    {
        if (SDL_GetKeyboardFocus() == sdlWindow) {
            NoteActiveWindow(window);
            return;
        }
        SDL_SetWindowInputFocus(sdlWindow);
        if (GetActiveWindow() == window)
            Post(window, WM_ACTIVATEAPP, 1, 0);
        else
            NoteActiveWindow(window);
    }

    void TranslateButton(const SDL_MouseButtonEvent& event)
    {
        WindowHandle window = HandleOf(event.windowID);
        if (window == kNoWindow || event.which == SDL_TOUCH_MOUSEID)
            return;
        MouseButton button;
        switch (event.button) {
        case SDL_BUTTON_LEFT:
            button = MouseButton::Left;
            break;
        case SDL_BUTTON_RIGHT:
            button = MouseButton::Right;
            break;
        case SDL_BUTTON_MIDDLE:
            button = MouseButton::Middle;
            break;
        default:
            return;
        }
        if (event.type == SDL_MOUSEBUTTONDOWN)
            if (SDL_Window* sdlWindow = SdlWindow(window))
                ActivateOnPress(window, sdlWindow);
        uint32_t message = MouseButtonMessage(button, event.type == SDL_MOUSEBUTTONDOWN, event.clicks);
        auto [x, y] = ClientPoint(window, event.x, event.y);
        Post(window, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)), MakePointParam(x, y));
    }

    void Translate(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT: {
            // A request from outside (the session, an interrupt): the windows are asked to close.
            for (auto& entry : sdlWindows)
                if (SDL_GetWindowFlags(entry.second) & SDL_WINDOW_SHOWN)
                    Post(entry.first, WM_CLOSE, 0, 0);
            break;
        }
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key);
            break;
        case SDL_TEXTINPUT: {
            SDL_Keymod mod = SDL_GetModState();
            // Ctrl and Alt presses type through the key records; AltGr types here.
            PostAll(TextRecords(HandleOf(event.text.windowID), event.text.text, (mod & KMOD_CTRL) != 0,
                (mod & KMOD_ALT) != 0, IsAltGr(mod)));
            break;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID) {
                WindowHandle window = HandleOf(event.motion.windowID);
                // The cursor is asked for before every move over the window.
                Post(window, WM_SETCURSOR, window, HTCLIENT | (static_cast<intptr_t>(WM_MOUSEMOVE) << 16));
                // Judged a move in the window's pixels: a frame shown larger
                // turns neighbouring pixels into one of its own.
                auto [x, y] = ClientPoint(window, event.motion.x, event.motion.y);
                if (window != kNoWindow)
                    PostRecord(pointerMotions.Motion(window, PixelPoint { event.motion.x, event.motion.y },
                        PixelPoint { x, y }, MouseKeys(event.motion.state)));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateButton(event.button);
            break;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID)
                break;
            int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (notches == 0)
                break; // a sideways turn
            PixelPoint point;
            GetCursorPos(point);
            PostRecord(WheelRecord(HandleOf(event.wheel.windowID), notches,
                MouseKeys(SDL_GetMouseState(nullptr, nullptr)), point.x, point.y));
            break;
        }
        case SDL_DISPLAYEVENT:
            // A screen came, went or turned: every window hears of it.
            if (event.display.event == SDL_DISPLAYEVENT_CONNECTED
                || event.display.event == SDL_DISPLAYEVENT_DISCONNECTED
                || event.display.event == SDL_DISPLAYEVENT_ORIENTATION)
                for (auto& entry : sdlWindows)
                    Post(entry.first, WM_DISPLAYCHANGE, 0, 0);
            break;
        default:
            break;
        }
    }

    std::map<WindowHandle, SDL_Window*> sdlWindows;
    std::map<Uint32, WindowHandle> handles;
    std::map<WindowHandle, PixelRect> notedFrames; // the frame last told to the window table
    std::set<WindowHandle> pointerPlacePending; // windows to tell the pointer's place
    PointerMotions pointerMotions;
};

class SdlDialogs : public Dialogs {
public:
    explicit SdlDialogs(SdlWindowSystem& windows)
        : windows(windows)
    {
    }

    int MessageBox(WindowHandle, const std::u16string& text, const std::u16string& caption, uint32_t type) override
    {
        // The box is drawn by the back-end itself rather than by SDL's message
        // box, whose loop nothing can end: a termination signal must close it.
        bool shown = false;
        int answer = RunSdlMessageBox(text, caption, type, shown);
        if (!shown) {
            // No box could be shown: the text still reaches the user, and the
            // box's first button is the answer.
            WriteMessageBoxToStandardError(text, caption);
            return DefaultMessageBoxAnswer(type);
        }
        (void)windows;
        return answer;
    }

    int ShowListDialog(WindowHandle, const std::u16string& caption, const std::vector<std::u16string>& lines) override
    {
        return RunSdlListDialog(caption, lines);
    }

    bool ShowTextEntryDialog(WindowHandle, const std::u16string& caption, std::u16string& text) override
    {
        return RunSdlTextEntryDialog(caption, text);
    }

    int ShowCrashWindow(const CrashWindowSpec& spec, std::u16string& text) override
    {
        ExpectProcessMainThread("the crash window");
        bool shown = false;
        const int answer = RunSdlCrashWindow(spec, text, shown);
        if (!shown) {
            // No window: the report still reaches the user, and the window counts as closed.
            WriteMessageBoxToStandardError(spec.headline + u"\r\n\r\n" + spec.text, spec.caption);
            text = spec.editable ? std::u16string() : spec.text;
        }
        return answer;
    }

    void RunProgressWindow(const std::u16string& caption,
        const std::function<bool(bool abortPressed, std::u16string& line)>& poll) override
    {
        if (RunSdlProgressWindow(caption, poll))
            return;
        // No window: the work goes on unseen, and no one being there to press
        // Abort, it is pressed after a minute.
        constexpr int kUnattendedPolls = 60000 / kProgressPollMilliseconds;
        std::u16string line;
        for (int count = 1; poll(count % kUnattendedPolls == 0, line); ++count)
            SDL_Delay(kProgressPollMilliseconds);
    }

private:
    SdlWindowSystem& windows;
};

class SdlPlatform : public PlatformBackend {
public:
    SdlPlatform()
        : dialogs(windows)
        , display([this](WindowHandle handle) { return windows.SdlWindow(handle); })
    {
        windows.beforeDestroy = [this](WindowHandle handle, SDL_Window* window) {
            display.ForgetWindow(window);
            display.ForgetPlacement(handle);
        };
        windows.outputToFrame
            = [this](WindowHandle handle, PixelPoint& point) { return display.OutputPointToFrame(handle, point); };
        windows.framePlaced = [this](WindowHandle handle) {
            PixelRect target;
            int32_t frameWidth = 0, frameHeight = 0;
            return display.LastPlacement(handle, target, frameWidth, frameHeight);
        };
    }
    ~SdlPlatform() override
    {
        windows.beforeDestroy = nullptr;
        windows.outputToFrame = nullptr;
        windows.framePlaced = nullptr;
    }

    PlatformKind Kind() const override { return PlatformKind::Sdl; }
    WindowSystem& Windows() override { return windows; }
    Dialogs& MessageBoxes() override { return dialogs; }
    Shell& Launcher() override { return shell; }
    DisplaySystem& Display() override { return display; }

private:
    // SDL is shut down after the windows are gone.
    struct SdlSession {
        ~SdlSession() { SDL_Quit(); }
    } session;
    SdlWindowSystem windows;
    SdlDialogs dialogs;
    DesktopShell shell;
    SdlDisplaySystem display;
};

} // namespace

std::unique_ptr<PlatformBackend> CreateSdlPlatform(std::string& reason)
{
    // SIGINT and SIGTERM stay with the program (see Termination.h): SDL would
    // turn them into quit events that nothing reads while a modal wait runs.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that activates a window reaches it too, however soon after the
    // focus it comes (a window manager gives the focus on the press itself).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        reason = SDL_GetError();
        if (reason.empty())
            reason = "SDL could not start its video system";
        SDL_Quit();
        return nullptr;
    }
    // Without a display SDL falls back to drivers that draw nowhere; unless one of
    // those was asked for by name, that counts as no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
        reason = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY names one)";
        SDL_Quit();
        return nullptr;
    }
    if (name == "x11")
        XSetIOErrorHandler(EndOnLostDisplay);
    SDL_StartTextInput();
    return std::make_unique<SdlPlatform>();
}

} // namespace platform
