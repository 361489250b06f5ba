// The stopwatch: milliseconds from a start, read from the performance counter.
// One process-wide stopwatch serves the developer tools.
#pragma once

#include <cstdint>

class Stopwatch {
public:
    void Reset();
    void Start();
    double GetElapsedMs();
    // The elapsed milliseconds when running, then stopped; 0 when not running.
    double Stop();
    bool IsRunning() const { return running; }

private:
    int64_t startCount = 0;
    double elapsedMs = 0;
    bool running = false;
};

Stopwatch& GetProcessStopwatch();
