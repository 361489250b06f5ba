// How long a test waits for another thread or process (a loading thread, the X
// server, a worker) before it takes the wait for a hang. The deadline is far
// past any machine's pace: a busy machine makes a test slower, and only a hang
// makes it fail. Tests never count steps or sleeps to wait for another thread.
#pragma once

#include <chrono>

namespace testsupport {

inline constexpr std::chrono::minutes kHangDeadline { 5 };

// The steady clock's kHangDeadline from its making.
class HangDeadline {
public:
    bool Passed() const { return std::chrono::steady_clock::now() > end; }

private:
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + kHangDeadline;
};

} // namespace testsupport
