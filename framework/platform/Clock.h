// The clock facility: the millisecond clock the main loop paces itself by, and a
// sleep that goes through the same clock so a test's fake clock can advance.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Milliseconds as a wrapping 32-bit count, like the multimedia timer it replaces.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t Milliseconds() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // Asks for (or gives back) 1 ms timer resolution; a no-op where sleeps are precise.
    virtual void SetHighResolution(bool) { }
};

// The real clock: milliseconds since an arbitrary start, from a monotonic source.
class SystemClock : public Clock {
public:
    SystemClock();
    uint32_t Milliseconds() override;
    void Sleep(uint32_t milliseconds) override;

private:
    int64_t startNanoseconds;
};

// A clock that only moves when told to; sleeping advances it by the time slept.
// Safe to read from several threads.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t start = 0)
        : now(start)
    {
    }
    uint32_t Milliseconds() override { return now.load(); }
    void Sleep(uint32_t milliseconds) override
    {
        slept.fetch_add(milliseconds);
        Advance(milliseconds);
    }
    void Advance(uint32_t milliseconds) { now.fetch_add(milliseconds); }
    void Set(uint32_t milliseconds) { now.store(milliseconds); }
    uint32_t TotalSlept() const { return slept.load(); }

private:
    std::atomic<uint32_t> now;
    std::atomic<uint32_t> slept { 0 };
};

// The clock every wall-clock read of the program goes through. Starts as a
// SystemClock; tests and the headless back-end install a FakeClock.
Clock& GetClock();
// Installs a clock (not owned; it must outlive its use). Null restores the system clock.
void SetClock(Clock* clock);

} // namespace platform
