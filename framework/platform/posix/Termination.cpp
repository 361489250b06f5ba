// Termination signals on POSIX: sigaction without SA_RESTART, so that a blocking
// wait returns early. The handler uses only lock-free atomics and the calls
// POSIX lists as safe in a handler (clock_gettime, sem_post, _exit). The
// watchdog is a thread of its own that waits on a semaphore the handler posts,
// then sleeps on the monotonic clock until 0.8 s after the first signal;
// a request still standing then ends the process.
#include "framework/platform/Termination.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The status of an orderly end after a termination signal: the main loop ends
// in order and the program returns 0.
constexpr int kEndedByRequestStatus = 0;

std::atomic<bool> requested { false };
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<bool> watching { false };
// The watchdog runs: the handler counts signals and posts it.
std::atomic<bool> watchdogRunning { false };
std::atomic<bool> watchdogStarted { false };
// Signals from outside since the last ClearTerminationRequest.
std::atomic<int> signalsSeen { 0 };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free count");
// When the watchdog ends the process (monotonic nanoseconds); 0 while no signal
// stands.
std::atomic<int64_t> deadline { 0 };
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handler needs a lock-free deadline");
sem_t wake;

int64_t MonotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void OnTerminationSignal(int)
{
    const int savedErrno = errno;
    requested.store(true);
    if (watchdogRunning.load()) {
        // A second request: the user insists.
        if (signalsSeen.fetch_add(1) > 0)
            ::_exit(kEndedByRequestStatus);
        deadline.store(MonotonicNanoseconds() + int64_t { kUnansweredTerminationMilliseconds } * 1000000);
        ::sem_post(&wake);
    }
    errno = savedErrno;
}

void* Watchdog(void*)
{
    for (;;) {
        while (::sem_wait(&wake) != 0) { }
        // Each standing request's deadline is slept to; a request forgotten
        // meanwhile (deadline 0) or replaced by a later one (another deadline)
        // does not end the process.
        for (int64_t until = deadline.load(); until != 0; until = deadline.load()) {
            timespec at {};
            at.tv_sec = static_cast<time_t>(until / 1000000000);
            at.tv_nsec = static_cast<long>(until % 1000000000);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) { }
            if (deadline.load() == until)
                ::_exit(kEndedByRequestStatus);
        }
    }
    return nullptr;
}

void StartWatchdog()
{
    if (::sem_init(&wake, 0, 0) != 0)
        return;
    // The thread takes no signal: the handler runs on the program's own threads.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, &Watchdog, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started)
        watchdogRunning.store(true);
}

} // namespace

void WatchTerminationSignals(UnansweredTermination unanswered)
{
    // The watchdog is started before the handlers that post it are installed.
    if (unanswered == UnansweredTermination::kEndsTheProcess && !watchdogStarted.exchange(true))
        StartWatchdog();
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
    deadline.store(0);
    signalsSeen.store(0);
    requested.store(false);
}

} // namespace platform
