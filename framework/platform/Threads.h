// What the framework needs of threads beyond std::thread: a number for the
// calling thread (crash summaries print it) and a sleep for polling loops that
// waits on real time, not on the program's clock (a test's fake clock would
// otherwise race ahead while a worker thread polls), and the one way the program
// starts a thread.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

// Starts a thread running body. Every thread of the program is started here: each
// holds an alternate signal stack of its own while it runs, so that a fault on it,
// an exhausted stack included, is reported like one on the main thread. Its stack
// is the system's default for a thread; the fuzz replay runs its inputs on
// threads started here, on stacks of the same size. Throws std::system_error like
// std::thread when no thread can be started.
std::thread StartThread(std::function<void()> body);

uint32_t CurrentThreadId();
// Whether the calling thread is the process's first, the one main runs on.
bool OnProcessMainThread();
// For what only the main thread may do (the display, the windows): called off it,
// writes a line naming `what` to the standard error and, in a debug build, aborts.
void ExpectProcessMainThread(const char* what);
void SleepRealMilliseconds(uint32_t milliseconds);

} // namespace platform
