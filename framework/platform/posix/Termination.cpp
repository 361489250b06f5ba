// Termination signals on POSIX: sigaction without SA_RESTART, so that a blocking
// wait returns early; the handler stores into a lock-free atomic only.
#include "framework/platform/Termination.h"

#include <signal.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

std::atomic<bool> requested { false };
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<bool> watching { false };

void OnTerminationSignal(int)
{
    requested.store(true);
}

} // namespace

void WatchTerminationSignals()
{
    if (watching.exchange(true))
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool TerminationRequested()
{
    return requested.load();
}

void RequestTermination()
{
    requested.store(true);
}

void ClearTerminationRequest()
{
    requested.store(false);
}

} // namespace platform
