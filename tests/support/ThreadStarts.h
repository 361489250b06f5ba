// Every thread the test program starts, seen where it is started: a program that
// uses this file has its calls of pthread_create pass through a recorder first
// (std::thread, std::async and the sanitizers' own interception all end there),
// which notes whether the start came through platform::StartThread and, if not,
// whether the program's code started it (directly or through the C++ library's
// threads) or another library did on its own (SDL's audio thread, a driver's
// workers). The program's code starts its threads through StartThread only: the
// tests run the program's threaded flows under a ThreadStartWatch and fail on any
// other start of the program's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// The thread starts made while the watch lives, on any thread.
class ThreadStartWatch {
public:
    ThreadStartWatch();
    ThreadStartWatch(const ThreadStartWatch&) = delete;
    ThreadStartWatch& operator=(const ThreadStartWatch&) = delete;

    // Threads started through platform::StartThread.
    size_t ThroughStartThread() const;
    // Threads the program's code started some other way: one line each, naming
    // the code that started it (function and source line where the build can
    // tell them).
    std::vector<std::string> ElsewhereByTheProgram() const;
    // Threads that other libraries started on their own, one line each naming
    // the library.
    std::vector<std::string> ByOtherLibraries() const;

private:
    size_t first;
};

// Whether the recorder is in place (false where the program's own definition of
// pthread_create was not the one called, which would make every watch empty).
bool ThreadStartsRecorded();

} // namespace testsupport
