// The termination watchdog, each case in a child process of its own (the
// watchdog ends the process it runs in): the child raises the signals, marks on
// a pipe the points it lives past, and then holds in work that never checks the
// request. The parent waits for the child's end, never for a time.
#include "framework/platform/Termination.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

struct TerminationChildEnd {
    int status = 0;
    std::string marks; // what the child wrote on its pipe
    bool hung = false; // killed by the parent after minutes
};

// Work that never asks whether a stop was requested.
[[noreturn]] void HoldWithoutAskingTheStop()
{
    for (;;)
        ::pause();
}

TerminationChildEnd RunTerminationChild(const std::function<void(int markFd)>& body)
{
    TerminationChildEnd end;
    int marks[2];
    if (::pipe(marks) != 0) {
        ADD_FAILURE() << "no pipe";
        return end;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(marks[0]);
        body(marks[1]);
        ::_exit(99);
    }
    ::close(marks[1]);
    if (child < 0) {
        ::close(marks[0]);
        ADD_FAILURE() << "no child";
        return end;
    }
    // The pipe ends with the child; only a hang reaches the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready { marks[0], POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            end.hung = true;
            ::kill(child, SIGKILL);
            break;
        }
        char piece[64];
        const ssize_t got = ::read(marks[0], piece, sizeof piece);
        if (got <= 0)
            break;
        end.marks.append(piece, static_cast<size_t>(got));
    }
    ::close(marks[0]);
    ::waitpid(child, &end.status, 0);
    return end;
}

void Mark(int fd, char mark)
{
    [[maybe_unused]] const ssize_t written = ::write(fd, &mark, 1);
}

TEST(TerminationWatchdog, EndsAnUnansweredRequestAndASecondSignalAtOnce)
{
    const struct {
        const char* name;
        std::function<void(int)> child;
        const char* marks; // the points the child lived past
        int status; // the child's exit status
    } cases[] = {
        // Nothing answers: the watchdog ends the process, in the status an
        // orderly end after a signal gives.
        { "an unanswered signal",
            [](int fd) {
                ::raise(SIGTERM);
                Mark(fd, 'a');
                HoldWithoutAskingTheStop();
            },
            "a", 0 },
        // The second signal ends the process before the raise returns.
        { "a second signal",
            [](int fd) {
                ::raise(SIGTERM);
                Mark(fd, 'a');
                ::raise(SIGINT);
                Mark(fd, 'b');
                HoldWithoutAskingTheStop();
            },
            "a", 0 },
        // The program's own request is not a signal: the one after it is the first.
        { "a signal after the program's own request",
            [](int fd) {
                platform::RequestTermination();
                ::raise(SIGTERM);
                Mark(fd, 'a');
                HoldWithoutAskingTheStop();
            },
            "a", 0 },
        // A forgotten signal is not counted: the next one is the first again.
        { "a signal after a forgotten one",
            [](int fd) {
                ::raise(SIGTERM);
                platform::ClearTerminationRequest();
                ::raise(SIGTERM);
                Mark(fd, 'a');
                HoldWithoutAskingTheStop();
            },
            "a", 0 },
        // The program answers: its own end, its own status.
        { "an answered signal",
            [](int fd) {
                ::raise(SIGTERM);
                if (platform::TerminationRequested()) {
                    Mark(fd, 'a');
                    ::_exit(3);
                }
                HoldWithoutAskingTheStop();
            },
            "a", 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminationChildEnd end = RunTerminationChild([&](int fd) {
            platform::WatchTerminationSignals();
            c.child(fd);
        });
        EXPECT_FALSE(end.hung) << "the child was still running after minutes";
        EXPECT_EQ(end.marks, c.marks);
        EXPECT_TRUE(WIFEXITED(end.status)) << "status " << end.status;
        EXPECT_EQ(WEXITSTATUS(end.status), c.status);
    }
}

} // namespace
