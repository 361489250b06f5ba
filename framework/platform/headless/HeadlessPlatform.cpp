// The headless back-end.
#include "framework/platform/headless/HeadlessPlatform.h"

#include "framework/platform/Threads.h"

namespace platform {

// Stands in for a window system, dialogs and a shell with values that tests set and records that
// they read back. Each dialog method records what it was asked to show, then takes the next
// scripted answer from its own queue or falls back to a default. Window framing takes two steps:
// BackendShowWindow queues the client area's place and PollEvents reports it later.
// HeadlessPlatform ties the parts together and registers itself and its fake clock for as long as
// it lives.
PixelRect HeadlessWindowSystem::GetWorkArea()
{
    return PixelRect { 0, 0, desktopWidth, desktopHeight };
}

int HeadlessWindowSystem::GetSystemMetric(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    // The full-screen metrics equal the screen's, just as the work area is the whole desktop:
    // nothing is set aside for a task bar.
    case SM_CXFULLSCREEN:
        return desktopWidth;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        return desktopHeight;
    case SM_TABLETPC:
        return tabletPC ? 1 : 0;
    default:
        return 0;
    }
}

bool HeadlessWindowSystem::GetCursorPos(PixelPoint& point)
{
    std::lock_guard<std::mutex> lock(cursorMutex);
    point = cursor;
    return true;
}

void HeadlessWindowSystem::SetDesktopSize(int width, int height)
{
    desktopWidth = width;
    desktopHeight = height;
}

void HeadlessWindowSystem::BackendShowWindow(WindowHandle handle, Window& window, int command)
{
    // Four zero widths, the default, mean that no window manager is played.
    const bool framed
        = managerFrame.left != 0 || managerFrame.top != 0 || managerFrame.right != 0 || managerFrame.bottom != 0;
    if (!framed || command == SW_HIDE || window.framed || !(window.style & WS_CAPTION)
        || (window.exStyle & WS_EX_TOPMOST))
        return;
    // The frame stands where the window was asked to be; the client area inside it.
    framings.push_back(
        Framing { handle, PixelPoint { window.outer.left + managerFrame.left, window.outer.top + managerFrame.top } });
}

void HeadlessWindowSystem::PollEvents()
{
    std::vector<Framing> due;
    // The queue is emptied before anything is reported, so a framing queued during the loop waits
    // for the next poll and cannot disturb the vector being walked.
    due.swap(framings);
    for (const Framing& framing : due)
        NoteClientPlace(framing.window, framing.client.x, framing.client.y, managerFrame);
}

void HeadlessWindowSystem::SetCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> lock(cursorMutex);
    cursor = PixelPoint { x, y };
}

DialogRect HeadlessDialogs::Screen()
{
    if (!windows)
        return DialogRect { 0, 0, 1920, 1080 };
    const PixelRect area = windows->GetWorkArea();
    // PixelRect holds edges, while the dialog rectangle is given a width and a height.
    return DialogRect { area.left, area.top, area.Width(), area.Height() };
}

int HeadlessDialogs::MessageBox(
    WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t type)
{
    int buttons[3] = { IDOK, 0, 0 };
    const int count = MessageBoxButtons(type, buttons);
    // The record is made before the answer is chosen, so a box is listed whether or not an answer
    // was scripted.
    shown.push_back(Shown { owner, text, caption, type, LayOutMessageBox(text, count, Screen()) });
    if (echoToStandardError)
        WriteMessageBoxToStandardError(text, caption);
    if (answers.empty())
        return DefaultMessageBoxAnswer(type);
    // The scripted value is returned as it is, without being matched to the buttons that the type
    // asks for.
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

int HeadlessDialogs::ShowListDialog(
    WindowHandle owner, const std::u16string& caption, const std::vector<std::u16string>& lines)
{
    shownLists.push_back(ShownList { owner, caption, lines });
    if (listChoices.empty())
        return -1;
    // The pick is used up even when it is out of range: with three lines, a scripted 3 returns -1
    // and the next list takes the next pick.
    int choice = listChoices.front();
    listChoices.pop_front();
    // A pick outside the list is no pick, as a click below the last line is none.
    return choice >= 0 && static_cast<size_t>(choice) < lines.size() ? choice : -1;
}

bool HeadlessDialogs::ShowTextEntryDialog(WindowHandle owner, const std::u16string& caption, std::u16string& text)
{
    // Recorded before text can be overwritten, so the record keeps the initial words. A refused
    // entry leaves the caller's text alone.
    shownTextEntries.push_back(ShownTextEntry { owner, caption, text });
    if (textAnswers.empty())
        return false;
    TextEntryAnswer answer = textAnswers.front();
    textAnswers.pop_front();
    if (answer.accepted)
        text = answer.text;
    return answer.accepted;
}

int HeadlessDialogs::ShowCrashWindow(const CrashWindowSpec& spec, std::u16string& text)
{
    // As the window system's would be, the record is the main thread's alone.
    ExpectProcessMainThread("the crash window");
    // An empty second label means a window with one button, which also makes a scripted press of
    // button 1 invalid below.
    const int buttonCount = spec.buttons[1].empty() ? 1 : 2;
    shownCrashWindows.push_back(ShownCrashWindow { spec, LayOutCrashWindow(buttonCount, Screen(), spec.offset) });
    if (echoToStandardError)
        WriteMessageBoxToStandardError(spec.headline + u"\r\n\r\n" + spec.text, spec.caption);
    text = spec.text;
    if (crashAnswers.empty())
        return -1;
    const CrashWindowAnswer answer = crashAnswers.front();
    crashAnswers.pop_front();
    // The typed words are kept even if the window ends up closed with -1. They are cut to
    // maxLength UTF-16 units: "abcdef" with a limit of 4 gives "abcd".
    if (spec.editable)
        text = answer.text.substr(0, spec.maxLength);
    // The range tests must come first, as they guard the index into enabled.
    if (answer.button < 0 || answer.button >= buttonCount || !spec.enabled[answer.button])
        return -1;
    return answer.button;
}

void HeadlessDialogs::RunProgressWindow(
    const std::u16string& caption, const std::function<bool(bool abortPressed, std::u16string& line)>& poll)
{
    ShownProgress record;
    record.caption = caption;
    record.layout = LayOutProgressWindow(Screen());
    int abortAt = kUnattendedProgressPolls;
    if (!progressAborts.empty()) {
        abortAt = progressAborts.front();
        progressAborts.pop_front();
    }
    std::u16string line;
    for (int count = 0;; ++count) {
        // Abort is reported to a single poll: a scripted 2 makes the third call the one that gets
        // true. The loop still runs until poll returns false, so the callback decides when to
        // stop.
        const bool abortNow = count == abortAt;
        record.abortPressed = record.abortPressed || abortNow;
        record.polls = count + 1;
        const bool keepOpen = poll(abortNow, line);
        // The line is kept between polls, so a poll that leaves it alone adds nothing. Lines A, A,
        // B, A are recorded as A, B, A, and the first is recorded even when empty.
        if (record.lines.empty() || record.lines.back() != line)
            record.lines.push_back(line);
        if (!keepOpen)
            break;
        // The work the window waits for runs on other threads: give it a moment.
        SleepRealMilliseconds(1);
    }
    // Added only once the window has closed, so a callback that reads the list does not find its
    // own window there.
    shownProgress.push_back(std::move(record));
}

int HeadlessShell::Open(const std::string& address)
{
    opened.push_back(address);
    // Unlike the scripted dialog answers, this result is not used up; it holds for later calls
    // until SetResult changes it.
    return nextResult;
}

namespace {
// Does not own the platform; the constructor sets it and the destructor clears it.
HeadlessPlatform* runningHeadless = nullptr;
}

HeadlessPlatform::HeadlessPlatform()
{
    SetClock(&clock);
    runningHeadless = this;
}

HeadlessPlatform::~HeadlessPlatform()
{
    // If a second platform was built while this one lived, the pointer is the newer one's and must
    // stay.
    if (runningHeadless == this)
        runningHeadless = nullptr;
    // The clock is a member and dies with this object, so it must be uninstalled first, but only
    // if it is still the installed one.
    if (&GetClock() == &clock)
        SetClock(nullptr);
}

HeadlessPlatform* GetHeadlessPlatform()
{
    return runningHeadless;
}

} // namespace platform
