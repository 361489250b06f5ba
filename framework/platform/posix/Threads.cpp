// Thread numbers, real-time polling sleeps and the start of threads on Linux.
#include "framework/platform/Threads.h"

#include "framework/platform/FaultHandler.h"
#include "framework/platform/ThreadStartMark.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {

namespace {

thread_local bool startingThread = false;

} // namespace

std::thread StartThread(std::function<void()> body)
{
    struct Starting {
        Starting() { startingThread = true; }
        ~Starting() { startingThread = false; }
    } starting;
    return std::thread([body = std::move(body)] {
        PrepareThreadForFaults();
        body();
    });
}

bool StartingThread()
{
    return startingThread;
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool OnProcessMainThread()
{
    // On Linux the first thread's number is the process's.
    return ::syscall(SYS_gettid) == ::getpid();
}

void ExpectProcessMainThread(const char* what)
{
    if (OnProcessMainThread())
        return;
    // Plain writes: this may run inside the fault handler.
    static const char kPrefix[] = "reefcast: called off the main thread: ";
    ssize_t ignored = ::write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
    ignored = ::write(STDERR_FILENO, what, std::strlen(what));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
#ifndef NDEBUG
    std::abort();
#endif
}

void SleepRealMilliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
