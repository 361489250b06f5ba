// The headless back-end.
#include "framework/platform/headless/HeadlessPlatform.h"

namespace platform {

PixelRect HeadlessWindowSystem::GetWorkArea()
{
    return PixelRect { 0, 0, desktopWidth, desktopHeight };
}

int HeadlessWindowSystem::GetSystemMetric(int index)
{
    switch (index) {
    case SM_CXSCREEN:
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

void HeadlessWindowSystem::SetCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> lock(cursorMutex);
    cursor = PixelPoint { x, y };
}

int HeadlessDialogs::MessageBox(
    WindowHandle owner, const std::u16string& text, const std::u16string& caption, uint32_t type)
{
    shown.push_back(Shown { owner, text, caption, type });
    if (echoToStandardError)
        WriteMessageBoxToStandardError(text, caption);
    if (answers.empty())
        return DefaultMessageBoxAnswer(type);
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
    int choice = listChoices.front();
    listChoices.pop_front();
    // A pick outside the list is no pick, as a click below the last line is none.
    return choice >= 0 && static_cast<size_t>(choice) < lines.size() ? choice : -1;
}

bool HeadlessDialogs::ShowTextEntryDialog(WindowHandle owner, const std::u16string& caption, std::u16string& text)
{
    shownTextEntries.push_back(ShownTextEntry { owner, caption, text });
    if (textAnswers.empty())
        return false;
    TextEntryAnswer answer = textAnswers.front();
    textAnswers.pop_front();
    if (answer.accepted)
        text = answer.text;
    return answer.accepted;
}

int HeadlessShell::Open(const std::string& address)
{
    opened.push_back(address);
    return nextResult;
}

namespace {
HeadlessPlatform* runningHeadless = nullptr;
}

HeadlessPlatform::HeadlessPlatform()
{
    SetClock(&clock);
    runningHeadless = this;
}

HeadlessPlatform::~HeadlessPlatform()
{
    if (runningHeadless == this)
        runningHeadless = nullptr;
    if (&GetClock() == &clock)
        SetClock(nullptr);
}

HeadlessPlatform* GetHeadlessPlatform()
{
    return runningHeadless;
}

} // namespace platform
