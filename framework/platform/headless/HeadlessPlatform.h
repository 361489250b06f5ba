// The headless back-end: the platform without a screen, for tests and CI. Windows
// exist only as records; a test pushes input records, places the cursor and moves
// the clock (a FakeClock that the back-end installs while it runs); message boxes
// take scripted answers and are recorded; shell launches are recorded.
#pragma once

#include "framework/platform/Clock.h"
#include "framework/platform/DialogLayout.h"
#include "framework/platform/InputRecords.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessDisplay.h"

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class HeadlessWindowSystem : public WindowSystem {
public:
    PixelRect GetWorkArea() override;
    int GetSystemMetric(int index) override;
    bool GetCursorPos(PixelPoint& point) override;
    ScreenSaverState GetScreenSaverState() override { return screenSaver; }
    void AllowScreenSaver(bool allow) override { screenSaverAllowed = allow; }
    bool ScreenSaverAllowed() const { return screenSaverAllowed; }

    // Test controls.
    void SetScreenSaverState(const ScreenSaverState& state) { screenSaver = state; }
    void SetDesktopSize(int width, int height);
    void SetCursorPos(int x, int y);
    // Queues a record as if the window system had produced it.
    void PushMessage(const MessageRecord& record) { PostRecord(record); }
    // A key going down or up, or text typed, turned into records by the rules
    // every back-end follows.
    void PushKey(WindowHandle window, const KeyEvent& key)
    {
        for (const MessageRecord& record : KeyRecords(window, key))
            PostRecord(record);
    }
    void PushText(WindowHandle window, std::string_view utf8, bool ctrl = false, bool alt = false, bool altGr = false)
    {
        for (const MessageRecord& record : TextRecords(window, utf8, ctrl, alt, altGr))
            PostRecord(record);
    }
    // Another program takes the focus (kNoWindow) or one of ours gets it.
    void SetActiveWindowFromOutside(WindowHandle window) { NoteActiveWindow(window); }
    void SetTabletPC(bool tablet) { tabletPC = tablet; }
    // A window manager that puts a frame of these widths around every captioned
    // window when it is first shown, the frame where the window was asked to be,
    // and then tells the client area's place (as the sdl back-end learns it).
    void SetWindowManagerFrame(const PixelRect& frame) { managerFrame = frame; }

protected:
    bool BackendCreateWindow(WindowHandle, Window&) override { return true; }
    void BackendDestroyWindow(WindowHandle) override { }
    void BackendShowWindow(WindowHandle handle, Window& window, int command) override;
    void BackendSetTitle(WindowHandle, const std::u16string&) override { }
    void BackendMoveWindow(WindowHandle, const Window&) override { }
    void BackendSetCapture(WindowHandle, bool) override { }
    void BackendActivate(WindowHandle) override { }
    void PollEvents() override;

private:
    std::mutex cursorMutex;
    PixelPoint cursor;
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    bool tabletPC = false;
    PixelRect managerFrame;
    struct Framing {
        WindowHandle window;
        PixelPoint client;
    };
    std::vector<Framing> framings; // windows the window manager is about to frame
    ScreenSaverState screenSaver; // unknown until a test sets it
    bool screenSaverAllowed = false;
};

class HeadlessDialogs : public Dialogs {
public:
    // Boxes and windows are laid out for the desktop of this window system
    // (without one, for a desktop of 1920 x 1080).
    HeadlessDialogs() = default;
    explicit HeadlessDialogs(WindowSystem& windows)
        : windows(&windows)
    {
    }

    struct Shown {
        WindowHandle owner;
        std::u16string text;
        std::u16string caption;
        uint32_t type;
        MessageBoxLayout layout; // as the box would stand on the desktop
    };

    // The list and text-entry windows shown, with what they showed.
    struct ShownList {
        WindowHandle owner;
        std::u16string caption;
        std::vector<std::u16string> lines;
    };
    struct ShownTextEntry {
        WindowHandle owner;
        std::u16string caption;
        std::u16string initialText;
    };
    // A scripted text entry: "Ok" with the text, or the window closed without it.
    struct TextEntryAnswer {
        bool accepted = false;
        std::u16string text;
    };

    // A crash window shown, laid out on the desktop.
    struct ShownCrashWindow {
        CrashWindowSpec spec;
        CrashWindowLayout layout;
    };
    // A progress window: the lines it showed (each change once), how often it
    // asked whether it was done, and whether Abort was pressed.
    struct ShownProgress {
        std::u16string caption;
        ProgressWindowLayout layout;
        std::vector<std::u16string> lines;
        int polls = 0;
        bool abortPressed = false;
    };
    // With no one to press it, a progress window's Abort is pressed after this many polls.
    static constexpr int kUnattendedProgressPolls = 30000;

    int MessageBox(
        WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t type) override;
    int ShowListDialog(
        WindowHandle owner, const std::u16string& caption, const std::vector<std::u16string>& lines) override;
    bool ShowTextEntryDialog(WindowHandle owner, const std::u16string& caption, std::u16string& text) override;
    int ShowCrashWindow(const CrashWindowSpec& spec, std::u16string& text) override;
    void RunProgressWindow(const std::u16string& caption,
        const std::function<bool(bool abortPressed, std::u16string& line)>& poll) override;

    // Answers given in order; without one a box takes its first button.
    void ScriptAnswer(int answer) { answers.push_back(answer); }
    const std::vector<Shown>& ShownBoxes() const { return shown; }
    // Picks for list windows in order (-1 closes); without one the window is closed.
    void ScriptListChoice(int index) { listChoices.push_back(index); }
    const std::vector<ShownList>& ShownLists() const { return shownLists; }
    // Answers for text-entry windows in order; without one the window is closed.
    void ScriptTextEntry(bool accepted, const std::u16string& text = std::u16string())
    {
        textAnswers.push_back(TextEntryAnswer { accepted, text });
    }
    const std::vector<ShownTextEntry>& ShownTextEntries() const { return shownTextEntries; }
    // Answers for crash windows in order: the button pressed (-1 closes the
    // window) and, for an entry, the words typed. A press of a disabled button
    // does nothing, and the window is then closed; without an answer the window
    // is closed.
    void ScriptCrashWindow(int button, const std::u16string& text = std::u16string())
    {
        crashAnswers.push_back(CrashWindowAnswer { button, text });
    }
    const std::vector<ShownCrashWindow>& ShownCrashWindows() const { return shownCrashWindows; }
    // Presses the next progress window's Abort before its poll number `atPoll` (0: the first).
    void ScriptProgressAbort(int atPoll) { progressAborts.push_back(atPoll); }
    const std::vector<ShownProgress>& ShownProgressWindows() const { return shownProgress; }
    void Clear()
    {
        shown.clear(), answers.clear();
        shownLists.clear(), listChoices.clear();
        shownTextEntries.clear(), textAnswers.clear();
        shownCrashWindows.clear(), crashAnswers.clear();
        shownProgress.clear(), progressAborts.clear();
    }
    // A headless run has no other way to show a box: by default its text also goes to standard error.
    void SetEcho(bool echo) { echoToStandardError = echo; }

private:
    struct CrashWindowAnswer {
        int button = -1;
        std::u16string text;
    };
    DialogRect Screen();

    WindowSystem* windows = nullptr;
    std::deque<int> answers;
    std::vector<Shown> shown;
    std::deque<CrashWindowAnswer> crashAnswers;
    std::vector<ShownCrashWindow> shownCrashWindows;
    std::deque<int> progressAborts;
    std::vector<ShownProgress> shownProgress;
    std::deque<int> listChoices;
    std::vector<ShownList> shownLists;
    std::deque<TextEntryAnswer> textAnswers;
    std::vector<ShownTextEntry> shownTextEntries;
    bool echoToStandardError = true;
};

class HeadlessShell : public Shell {
public:
    int Open(const std::string& address) override;

    void SetResult(int result) { nextResult = result; }
    const std::vector<std::string>& Opened() const { return opened; }

private:
    std::vector<std::string> opened;
    int nextResult = kShellAccepted;
};

class HeadlessPlatform : public PlatformBackend {
public:
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    PlatformKind Kind() const override { return PlatformKind::Headless; }
    WindowSystem& Windows() override { return windows; }
    Dialogs& MessageBoxes() override { return dialogs; }
    Shell& Launcher() override { return shell; }
    DisplaySystem& Display() override { return display; }

    HeadlessWindowSystem& HeadlessWindows() { return windows; }
    HeadlessDialogs& HeadlessMessageBoxes() { return dialogs; }
    HeadlessShell& HeadlessLauncher() { return shell; }
    HeadlessDisplaySystem& HeadlessDisplay() { return display; }
    FakeClock& Clock() { return clock; }

private:
    FakeClock clock { 1000 };
    HeadlessWindowSystem windows;
    HeadlessDialogs dialogs { windows };
    HeadlessShell shell;
    HeadlessDisplaySystem display { windows };
};

// The running headless back-end, or null when another one runs.
HeadlessPlatform* GetHeadlessPlatform();

} // namespace platform
