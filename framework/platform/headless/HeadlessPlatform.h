// The headless back-end: the platform without a screen, for tests and CI. Windows
// exist only as records; a test pushes input records, places the cursor and moves
// the clock (a FakeClock that the back-end installs while it runs); message boxes
// take scripted answers and are recorded; shell launches are recorded.
#pragma once

#include "framework/platform/Clock.h"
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

protected:
    bool BackendCreateWindow(WindowHandle, Window&) override { return true; }
    void BackendDestroyWindow(WindowHandle) override { }
    void BackendShowWindow(WindowHandle, Window&, int) override { }
    void BackendSetTitle(WindowHandle, const std::u16string&) override { }
    void BackendMoveWindow(WindowHandle, const Window&) override { }
    void BackendSetCapture(WindowHandle, bool) override { }
    void BackendActivate(WindowHandle) override { }
    void PollEvents() override { }

private:
    std::mutex cursorMutex;
    PixelPoint cursor;
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    bool tabletPC = false;
    ScreenSaverState screenSaver; // unknown until a test sets it
    bool screenSaverAllowed = false;
};

class HeadlessDialogs : public Dialogs {
public:
    struct Shown {
        WindowHandle owner;
        std::u16string text;
        std::u16string caption;
        uint32_t type;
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

    int MessageBox(
        WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t type) override;
    int ShowListDialog(
        WindowHandle owner, const std::u16string& caption, const std::vector<std::u16string>& lines) override;
    bool ShowTextEntryDialog(WindowHandle owner, const std::u16string& caption, std::u16string& text) override;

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
    void Clear()
    {
        shown.clear(), answers.clear();
        shownLists.clear(), listChoices.clear();
        shownTextEntries.clear(), textAnswers.clear();
    }
    // A headless run has no other way to show a box: by default its text also goes to standard error.
    void SetEcho(bool echo) { echoToStandardError = echo; }

private:
    std::deque<int> answers;
    std::vector<Shown> shown;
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
    HeadlessDialogs dialogs;
    HeadlessShell shell;
    HeadlessDisplaySystem display { windows };
};

// The running headless back-end, or null when another one runs.
HeadlessPlatform* GetHeadlessPlatform();

} // namespace platform
