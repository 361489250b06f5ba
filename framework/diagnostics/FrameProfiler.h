// The frame profiler: named begin/end samples, stamped with the processor's tick
// counter, queued while it runs and folded into per-name statistics when it stops,
// then printed as a text report. Also the processor's tick rate, measured once.
// Main thread only: the profiler's state has no lock.
#pragma once

#include <cstdint>
#include <string>

// The processor's ticks per second, measured on the first call and cached; at least 1.
int64_t GetCpuTicksPerSecond();
// Measures the rate over one hundredth of a second; 0 when it cannot be measured.
int64_t MeasureCpuTicksPerSecond();
// The processor's tick counter now.
uint64_t ReadCpuTicks();

class FrameProfiler {
public:
    static bool IsRunning();
    static void Start();
    static void Stop();
    // "Total Time: %.2f" and one line per section name (names compared without
    // regard to letter case), each ended by a line feed.
    static std::string BuildReport();
    // Queues a sample while running; `name` must outlive the run.
    static void AddSample(const char* name, bool begin);
    // The same with the tick count given (tests).
    static void AddSampleAt(const char* name, bool begin, uint64_t ticks);
    // Replaces the tick counter and rate (tests); null puts the processor's back.
    static void SetTickSource(uint64_t (*ticks)(), int64_t ticksPerSecond);
};
