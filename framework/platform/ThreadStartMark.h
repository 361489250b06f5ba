// Whether the calling thread is inside platform::StartThread (Threads.h), starting
// a thread: the tests' watch on every thread start (tests/support/ThreadStarts.h)
// tells StartThread's starts from others by it.
#pragma once

namespace platform {

bool StartingThread();

} // namespace platform
