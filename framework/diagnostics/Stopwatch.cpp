// The stopwatch over the monotonic high-resolution counter.
#include "framework/diagnostics/Stopwatch.h"

#include <chrono>

namespace {

int64_t PerformanceCount()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void Stopwatch::Reset()
{
    startCount = 0;
    elapsedMs = 0;
    running = false;
}

void Stopwatch::Start()
{
    running = true;
    startCount = PerformanceCount();
}

double Stopwatch::GetElapsedMs()
{
    if (running)
        elapsedMs = static_cast<double>(PerformanceCount() - startCount) / 1e6;
    return elapsedMs;
}

double Stopwatch::Stop()
{
    if (!running)
        return 0;
    GetElapsedMs();
    running = false;
    return elapsedMs;
}

Stopwatch& GetProcessStopwatch()
{
    // Made on first use; the process-wide objects make it before the entry runs.
    static Stopwatch stopwatch;
    return stopwatch;
}
