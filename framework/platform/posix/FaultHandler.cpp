// The fault handler on POSIX: sigaction on an alternate stack, chaining to the
// handlers that were there before (a sanitizer's, or the default).
#include "framework/platform/FaultHandler.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr int kFaultSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL };
constexpr int kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];

std::atomic<FaultCallback> installedCallback { nullptr };
struct sigaction previousActions[kSignalCount];
bool installed = false;
// Large enough for the callback's report; allocated once and never freed.
constexpr size_t kAlternateStackSize = 64 * 1024;
void* alternateStack = nullptr;

void RestorePrevious()
{
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kFaultSignals[i], &previousActions[i], nullptr);
    installed = false;
}

void OnFault(int signalNumber)
{
    FaultCallback callback = installedCallback.exchange(nullptr);
    if (callback)
        callback(signalNumber);
    // Hand the fault on: with the previous handlers back, a real fault happens
    // again when the instruction is retried, and a raised one is raised again.
    RestorePrevious();
    ::raise(signalNumber);
}

} // namespace

bool InstallFaultHandler(FaultCallback callback)
{
    if (installed)
        RemoveFaultHandler();
    if (!alternateStack)
        alternateStack = std::malloc(kAlternateStackSize);
    if (alternateStack) {
        stack_t stack {};
        stack.ss_sp = alternateStack;
        stack.ss_size = kAlternateStackSize;
        ::sigaltstack(&stack, nullptr);
    }
    installedCallback = callback;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kFaultSignals[i], &action, &previousActions[i]);
    installed = true;
    return true;
}

void RemoveFaultHandler()
{
    if (!installed)
        return;
    installedCallback = nullptr;
    RestorePrevious();
}

bool IsFaultHandlerInstalled()
{
    return installed;
}

void RaiseAccessFault()
{
    ::raise(SIGSEGV);
    std::abort(); // only reached when the fault was ignored
}

} // namespace platform
