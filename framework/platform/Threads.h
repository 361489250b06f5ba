// What the framework needs of threads beyond std::thread: a number for the
// calling thread (crash summaries print it) and a sleep for polling loops that
// waits on real time, not on the program's clock (a test's fake clock would
// otherwise race ahead while a worker thread polls).
#pragma once

#include <cstdint>

namespace platform {

uint32_t CurrentThreadId();
void SleepRealMilliseconds(uint32_t milliseconds);

} // namespace platform
