// The system clock and the process-wide clock selection.
#include "framework/platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SystemClock& TheSystemClock()
{
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*> installedClock { nullptr };

} // namespace

SystemClock::SystemClock()
    : startNanoseconds(MonotonicNanoseconds())
{
}

uint32_t SystemClock::Milliseconds()
{
    // Wraps after about 49.7 days, as the timer it stands in for.
    return static_cast<uint32_t>((MonotonicNanoseconds() - startNanoseconds) / 1000000);
}

void SystemClock::Sleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Clock& GetClock()
{
    Clock* clock = installedClock.load();
    return clock ? *clock : TheSystemClock();
}

void SetClock(Clock* clock)
{
    installedClock.store(clock);
}

} // namespace platform
