// The SDL back-end: windows, event translation and message boxes.
#include "framework/platform/sdl/SdlPlatform.h"

#include "framework/platform/sdl/SdlDisplay.h"
#include "framework/platform/sdl/SdlKeys.h"

#include <SDL.h>

#include <functional>
#include <map>
#include <vector>

namespace platform {

namespace {

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 text input to UTF-16 units; malformed bytes are skipped.
std::u16string FromUtf8(const char* text)
{
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (!ok)
            continue;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

class SdlWindowSystem : public WindowSystem {
public:
    ~SdlWindowSystem() override
    {
        for (auto& entry : sdlWindows) {
            if (beforeDestroy)
                beforeDestroy(entry.second);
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
    std::function<void(SDL_Window*)> beforeDestroy;

    PixelRect GetWorkArea() override
    {
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &bounds) != 0)
            SDL_GetDisplayBounds(0, &bounds);
        return PixelRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    }

    int GetSystemMetric(int index) override
    {
        SDL_DisplayMode mode{};
        SDL_GetDesktopDisplayMode(0, &mode);
        switch (index) {
        case SM_CXSCREEN: return mode.w;
        case SM_CYSCREEN: return mode.h;
        case SM_CXFULLSCREEN: return GetWorkArea().Width();
        case SM_CYFULLSCREEN: return GetWorkArea().Height();
        default: return 0;
        }
    }

    bool GetCursorPos(PixelPoint& point) override
    {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        point = PixelPoint{x, y};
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
        int width = window.outer.Width(), height = window.outer.Height();
        bool invisible = width <= 0 || height <= 0;
        SDL_Window* sdlWindow = SDL_CreateWindow(ToUtf8(window.title).c_str(), window.outer.left, window.outer.top,
                                                 invisible ? 1 : width, invisible ? 1 : height,
                                                 flags | (invisible ? SDL_WINDOW_BORDERLESS : 0));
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
        if (beforeDestroy)
            beforeDestroy(found->second);
        SDL_DestroyWindow(found->second);
        sdlWindows.erase(found);
    }

    void BackendShowWindow(WindowHandle handle, Window& window, int command) override
    {
        SDL_Window* sdlWindow = SdlWindow(handle);
        if (!sdlWindow || window.outer.Width() <= 0)
            return;
        switch (command) {
        case SW_HIDE: SDL_HideWindow(sdlWindow); break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE: SDL_MinimizeWindow(sdlWindow); break;
        case SW_SHOWMAXIMIZED: SDL_MaximizeWindow(sdlWindow); break;
        case SW_RESTORE: SDL_RestoreWindow(sdlWindow); break;
        default: SDL_ShowWindow(sdlWindow); break;
        }
    }

    void BackendSetTitle(WindowHandle handle, const std::u16string& title) override
    {
        if (SDL_Window* sdlWindow = SdlWindow(handle))
            SDL_SetWindowTitle(sdlWindow, ToUtf8(title).c_str());
    }

    void BackendMoveWindow(WindowHandle handle, const Window& window) override
    {
        if (SDL_Window* sdlWindow = SdlWindow(handle)) {
            SDL_SetWindowPosition(sdlWindow, window.outer.left, window.outer.top);
            SDL_SetWindowSize(sdlWindow, window.outer.Width(), window.outer.Height());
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
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Translate(event);
    }

private:
    WindowHandle HandleOf(Uint32 sdlWindowId)
    {
        auto found = handles.find(sdlWindowId);
        return found == handles.end() ? kNoWindow : found->second;
    }

    static uintptr_t MouseKeys(Uint32 buttons)
    {
        uintptr_t bits = 0;
        if (buttons & SDL_BUTTON_LMASK)
            bits |= MK_LBUTTON;
        if (buttons & SDL_BUTTON_RMASK)
            bits |= MK_RBUTTON;
        if (buttons & SDL_BUTTON_MMASK)
            bits |= MK_MBUTTON;
        SDL_Keymod mod = SDL_GetModState();
        if (mod & KMOD_SHIFT)
            bits |= MK_SHIFT;
        if (mod & KMOD_CTRL)
            bits |= MK_CONTROL;
        return bits;
    }

    void Post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        if (window != kNoWindow)
            PostRecord(MessageRecord{window, message, wParam, lParam});
    }

    void TranslateWindowEvent(const SDL_WindowEvent& event)
    {
        WindowHandle window = HandleOf(event.windowID);
        if (window == kNoWindow)
            return;
        switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: Post(window, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: NoteActiveWindow(window); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: NoteActiveWindow(kNoWindow); break;
        case SDL_WINDOWEVENT_MINIMIZED:
            NoteShowState(window, SW_SHOWMINIMIZED);
            Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED: Post(window, WM_SIZE, SIZE_MAXIMIZED, 0); break;
        case SDL_WINDOWEVENT_RESTORED: {
            NoteShowState(window, SW_SHOWNORMAL);
            int w = 0, h = 0;
            SDL_GetWindowSize(SdlWindow(window), &w, &h);
            Post(window, WM_SIZE, SIZE_RESTORED, MakePointParam(w, h));
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
            NoteWindowMoved(window, event.data1, event.data2);
            Post(window, WM_MOVE, 0, MakePointParam(event.data1, event.data2));
            break;
        case SDL_WINDOWEVENT_EXPOSED: Post(window, WM_PAINT, 0, 0); break;
        default: break;
        }
    }

    void TranslateKey(const SDL_KeyboardEvent& event)
    {
        WindowHandle window = HandleOf(event.windowID);
        uint32_t key = VirtualKeyFromSdl(event.keysym.sym);
        if (window == kNoWindow || key == 0)
            return;
        bool down = event.type == SDL_KEYDOWN;
        bool alt = (event.keysym.mod & KMOD_ALT) != 0 || key == VK_MENU;
        uint32_t message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        intptr_t lParam = (event.repeat ? (1 << 30) : 0) | (down ? 0 : (1 << 31));
        Post(window, message, key, lParam);
        if (!down)
            return;
        // Control characters that arrive as characters: Backspace, Tab, Enter, Esc and Ctrl+letter.
        bool ctrl = (event.keysym.mod & KMOD_CTRL) != 0;
        uint32_t character = 0;
        if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE)
            character = key;
        else if (ctrl && !alt && key >= 'A' && key <= 'Z')
            character = key - 64;
        if (character)
            Post(window, alt ? WM_SYSCHAR : WM_CHAR, character, lParam);
        else if (alt && key != VK_MENU && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')))
            Post(window, WM_SYSCHAR, key + ((key >= 'A' && key <= 'Z') ? 32 : 0), lParam);
    }

    void TranslateButton(const SDL_MouseButtonEvent& event)
    {
        WindowHandle window = HandleOf(event.windowID);
        if (window == kNoWindow || event.which == SDL_TOUCH_MOUSEID)
            return;
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        bool doubleClick = down && event.clicks >= 2 && event.clicks % 2 == 0;
        uint32_t message;
        switch (event.button) {
        case SDL_BUTTON_LEFT:
            message = down ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            message = down ? (doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            message = down ? (doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
            break;
        default: return;
        }
        Post(window, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)), MakePointParam(event.x, event.y));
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
        case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: TranslateKey(event.key); break;
        case SDL_TEXTINPUT: {
            WindowHandle window = HandleOf(event.text.windowID);
            SDL_Keymod mod = SDL_GetModState();
            if (mod & (KMOD_CTRL | KMOD_ALT))
                break;  // those arrive as control or system characters
            for (char16_t unit : FromUtf8(event.text.text))
                Post(window, WM_CHAR, unit, 1);
            break;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID)
                Post(HandleOf(event.motion.windowID), WM_MOUSEMOVE, MouseKeys(event.motion.state),
                     MakePointParam(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: TranslateButton(event.button); break;
        case SDL_MOUSEWHEEL: {
            int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            int x = 0, yPos = 0;
            SDL_GetGlobalMouseState(&x, &yPos);
            uintptr_t wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(y * WHEEL_DELTA)) << 16) |
                               MouseKeys(SDL_GetMouseState(nullptr, nullptr));
            Post(HandleOf(event.wheel.windowID), WM_MOUSEWHEEL, wParam, MakePointParam(x, yPos));
            break;
        }
        default: break;
        }
    }

    std::map<WindowHandle, SDL_Window*> sdlWindows;
    std::map<Uint32, WindowHandle> handles;
};

class SdlDialogs : public Dialogs {
public:
    explicit SdlDialogs(SdlWindowSystem& windows) : windows(windows) {}

    int MessageBox(WindowHandle, const std::u16string& text, const std::u16string& caption, uint32_t type) override
    {
        int answers[3] = {IDOK, 0, 0};
        int count = MessageBoxButtons(type, answers);
        static const char* const kLabels[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
        SDL_MessageBoxButtonData buttons[3];
        for (int i = 0; i < count; ++i) {
            buttons[i].flags = 0;
            if (i == 0)
                buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (answers[i] == IDCANCEL || (answers[i] == IDNO && count == 2))
                buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons[i].buttonid = answers[i];
            buttons[i].text = kLabels[answers[i]];
        }
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        switch (type & 0xF0) {
        case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
        case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
        default: break;
        }
        std::string title = ToUtf8(caption), message = ToUtf8(text);
        SDL_MessageBoxData data{};
        data.flags = flags;
        data.window = nullptr;
        data.title = title.c_str();
        data.message = message.c_str();
        data.numbuttons = count;
        data.buttons = buttons;
        int answer = 0;
        if (SDL_ShowMessageBox(&data, &answer) != 0 || answer <= 0) {
            // No box could be shown (or it was closed without a button): the text
            // still reaches the user, and the box's first button is the answer.
            WriteMessageBoxToStandardError(text, caption);
            return answer < 0 && count > 1 ? answers[count - 1] : answers[0];
        }
        (void)windows;
        return answer;
    }

private:
    SdlWindowSystem& windows;
};

class SdlPlatform : public PlatformBackend {
public:
    SdlPlatform()
        : dialogs(windows), display([this](WindowHandle handle) { return windows.SdlWindow(handle); })
    {
        windows.beforeDestroy = [this](SDL_Window* window) { display.ForgetWindow(window); };
    }
    ~SdlPlatform() override { windows.beforeDestroy = nullptr; }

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

}  // namespace

std::unique_ptr<PlatformBackend> CreateSdlPlatform(std::string& reason)
{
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
    SDL_StartTextInput();
    return std::make_unique<SdlPlatform>();
}

}  // namespace platform
