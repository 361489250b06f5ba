// Thread numbers, real-time polling sleeps and the start of threads on Linux.
#include "framework/platform/Threads.h"

#include "framework/platform/FaultHandler.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace platform {

std::thread StartThread(std::function<void()> body)
{
    return std::thread([body = std::move(body)] {
        PrepareThreadForFaults();
        body();
    });
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

void SleepRealMilliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
