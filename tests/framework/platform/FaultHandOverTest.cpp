#include "framework/platform/FaultHandler.h"
#include "framework/platform/Threads.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

// ThreadSanitizer holds signals back to points of its own and warns of a fork
// while threads run: these cases are left to the other builds.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define REEFCAST_FAULT_HAND_OVER_UNTESTED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define REEFCAST_FAULT_HAND_OVER_UNTESTED 1
#endif

#ifndef REEFCAST_FAULT_HAND_OVER_UNTESTED

namespace {

using namespace platform;

// The finish says on which thread it ran.
void SayWhereFinished()
{
    const char* line = OnProcessMainThread() ? "finished on the main thread\n" : "finished off the main thread\n";
    ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
}

void FinishOnMainThread(const FaultInfo&)
{
    FinishFaultOnMainThread(SayWhereFinished);
}

bool EndedByTheFault(int status)
{
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// A fault on another thread while the main thread waits for it to end.
void FaultOnAnotherThread(bool mainThreadTakesSignals)
{
    InstallFaultHandler(FinishOnMainThread);
    sigset_t all;
    sigfillset(&all);
    if (!mainThreadTakesSignals)
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::thread faulting = StartThread([] {
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        RaiseAccessFault();
    });
    faulting.join();
    std::_Exit(0);
}

TEST(FaultHandOverDeathTest, AFaultOnAnotherThreadIsFinishedOnTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(FaultOnAnotherThread(true), EndedByTheFault, "finished on the main thread");
}

TEST(FaultHandOverDeathTest, WhenTheMainThreadTakesNoSignalTheFaultingThreadFinishes)
{
    // The faulting thread waits a few seconds for the main thread, then finishes
    // itself rather than never.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(FaultOnAnotherThread(false), EndedByTheFault, "finished off the main thread");
}

} // namespace

#endif
