// The crash catcher's first form.
#include "framework/diagnostics/CrashReporter.h"

#include "framework/platform/FaultHandler.h"

#include <csignal>
#include <cstdio>

CrashApplication* gCrashApplication = nullptr;
std::string crashDemoFileName;

namespace {

const char* SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "EXCEPTION_ACCESS_VIOLATION";
    case SIGFPE:
        return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case SIGILL:
        return "EXCEPTION_ILLEGAL_INSTRUCTION";
    default:
        return "EXCEPTION_UNKNOWN";
    }
}

void OnFault(int signalNumber)
{
    // Past this point the process is ending: allocation may fail, but the
    // report is worth the try.
    if (gCrashApplication)
        gCrashApplication->PrepareForCrash();
    std::string text = CrashReporter::BuildReportText(signalNumber);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void CrashReporter::Install()
{
    platform::InstallFaultHandler(OnFault);
}

void CrashReporter::Uninstall()
{
    platform::RemoveFaultHandler();
}

bool CrashReporter::IsInstalled()
{
    return platform::IsFaultHandlerInstalled();
}

std::string CrashReporter::BuildReportText(int signalNumber)
{
    std::string text = "An unexpected error has occured!\r\n";
    text += std::string("Exception: ") + SignalName(signalNumber) + "\r\n";
    if (gCrashApplication)
        text += gCrashApplication->GetCrashSummary();
    return text;
}
