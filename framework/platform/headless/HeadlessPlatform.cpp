// The headless back-end.
#include "framework/platform/headless/HeadlessPlatform.h"

namespace platform {

PixelRect HeadlessWindowSystem::GetWorkArea()
{
    return PixelRect{0, 0, desktopWidth, desktopHeight};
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
    cursor = PixelPoint{x, y};
}

int HeadlessDialogs::MessageBox(WindowHandle owner, const std::u16string& text, const std::u16string& caption,
                                uint32_t type)
{
    shown.push_back(Shown{owner, text, caption, type});
    if (echoToStandardError)
        WriteMessageBoxToStandardError(text, caption);
    if (answers.empty())
        return DefaultMessageBoxAnswer(type);
    int answer = answers.front();
    answers.pop_front();
    return answer;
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

}  // namespace platform
