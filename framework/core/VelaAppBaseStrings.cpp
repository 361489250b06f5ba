// The string table, the resource-error popup, opening an address with the
// desktop's shell with the watch that judges whether it took the user away, and
// the product version.
#include "framework/core/VelaAppBase.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Refusals.h"
#include "framework/resources/ResourceManager.h"

#ifndef REEFCAST_PRODUCT_VERSION
#define REEFCAST_PRODUCT_VERSION ""
#endif

namespace {

uint32_t Now()
{
    return platform::GetClock().Milliseconds();
}

} // namespace

std::u16string VelaAppBase::GetString(const std::string& id, const std::u16string& defaultText)
{
    auto found = stringTable.find(id);
    return found == stringTable.end() ? defaultText : found->second;
}

void VelaAppBase::SetString(const std::string& id, const std::u16string& text)
{
    stringTable[id] = text;
}

void VelaAppBase::ShowResourceError(bool exitAfter)
{
    std::string text = resourceManager ? resourceManager->GetErrorText() : std::string();
    // The data comes from the archive first: when it was not taken whole, that
    // is what the player has to mend, not the one picture or sound named.
    if (PakInterface* pak = FindPakInterface(); pak && !pak->GetLoadProblems().empty())
        text = pak->GetLoadProblems() + (text.empty() ? "" : "\n(" + text + ")");
    // Named on standard error too, by the file that failed, in the box's words.
    if (const std::string file = resourceManager ? resourceManager->GetErrorFile() : std::string(); !file.empty())
        platform::TellRefusedForReason(file, text + "; the game cannot go on without it and ends");
    ShowError(text);
    if (exitAfter)
        ExitNow(1);
}

void VelaAppBase::OnBrowserLaunchFailed(const std::string&)
{
    browserLaunchPending = false;
}

void VelaAppBase::OnBrowserLaunched(const std::string&)
{
    browserLaunchPending = false;
    if (shutDownAfterBrowserLaunch)
        RequestShutdown();
}

bool VelaAppBase::LaunchBrowser(const std::string& address, bool shutDownAfter)
{
    if (browserLaunchPending && pendingBrowserAddress == address)
        return true;
    shutDownAfterBrowserLaunch = shutDownAfter;
    browserLaunchPending = true;
    pendingBrowserAddress = address;
    browserLaunchTime = Now();
    int result = platform::IsPlatformStarted() ? platform::GetShell().Open(address) : platform::kShellFileNotFound;
    if (result > 32)
        return true;
    OnBrowserLaunchFailed(address);
    return false;
}

void VelaAppBase::WatchBrowserLaunch()
{
    uint32_t now = Now();
    // A timer held up for more than half a second (the window was blocked)
    // restarts the watch's 5 s settling time.
    if (now - lastTimerTick > 500)
        timerResumeTime = now;
    lastTimerTick = now;
    if (!browserLaunchPending || now - timerResumeTime <= 5000)
        return;
    uint32_t elapsed = now - browserLaunchTime;
    bool applicationActive = platform::IsPlatformStarted() && mainWindow != platform::kNoWindow
        && platform::GetWindowSystem().GetActiveWindow() != platform::kNoWindow;
    if (elapsed > 8000 && !applicationActive)
        OnBrowserLaunched(pendingBrowserAddress);
    else if (elapsed > 12000 && applicationActive)
        OnBrowserLaunchFailed(pendingBrowserAddress);
}

// Programs here carry no version resource: the running program's version is the
// build's product version, and any other file has none.
std::string VelaAppBase::GetProductVersion(const std::string& path)
{
    std::string program = platform::ProgramFolder() + "/";
    if (path.rfind(program, 0) == 0 && path.find('/', program.size()) == std::string::npos)
        return REEFCAST_PRODUCT_VERSION;
    return std::string();
}
