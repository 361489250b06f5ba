// The watch on thread starts (tests/support/ThreadStarts.h), which the game's
// threaded flows run under: a thread started through platform::StartThread is
// counted as such, and every other way code of the program can start one is
// caught, each start once, named by the code that made it.
#include "support/ThreadStarts.h"
#include "framework/platform/ThreadStartMark.h"
#include "framework/platform/Threads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ThreadStartWatch;

// A helper of the kind that hides the start from a reader of its callers.
[[gnu::noinline]] std::thread StartWorkerHelper(std::function<void()> body)
{
    return std::thread(std::move(body));
}

void* NothingToDo(void*)
{
    return nullptr;
}

TEST(ThreadStarts, TheRecorderIsInPlace)
{
    ASSERT_TRUE(testsupport::ThreadStartsRecorded())
        << "pthread_create of this program did not pass through the recorder";
}

TEST(ThreadStarts, AThreadStartedThroughStartThreadIsCountedAsSuch)
{
    ThreadStartWatch watch;
    std::thread thread = platform::StartThread([] {});
    thread.join();
    EXPECT_EQ(watch.ThroughStartThread(), 1u);
    EXPECT_TRUE(watch.ElsewhereByTheProgram().empty());
    EXPECT_FALSE(platform::StartingThread()) << "the mark outlives the start";
}

// Each way of starting a thread other than StartThread is caught, once, and named
// by the code that made it (its source line here).
TEST(ThreadStarts, EveryOtherWayOfStartingAThreadIsCaught)
{
    const struct {
        const char* what;
        std::function<void()> start;
    } cases[] = {
        { "std::thread", [] { std::thread([] {}).join(); } },
        { "std::make_unique<std::thread>",
            [] {
                auto thread = std::make_unique<std::thread>([] {});
                thread->join();
            } },
        { "std::vector<std::thread>",
            [] {
                std::vector<std::thread> threads;
                threads.emplace_back([] {});
                threads.front().join();
            } },
        { "std::async", [] { std::async(std::launch::async, [] { return 1; }).get(); } },
        { "a helper function", [] { StartWorkerHelper([] {}).join(); } },
        { "pthread_create",
            [] {
                pthread_t thread;
                ASSERT_EQ(pthread_create(&thread, nullptr, &NothingToDo, nullptr), 0);
                pthread_join(thread, nullptr);
            } },
        // A thread that StartThread's thread starts on its own is no start of
        // StartThread's.
        { "std::thread on a thread of StartThread's",
            [] { platform::StartThread([] { std::thread([] {}).join(); }).join(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadStartWatch watch;
        c.start();
        const std::vector<std::string> found = watch.ElsewhereByTheProgram();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NE(found[0].find("ThreadStartsTest.cpp:"), std::string::npos) << found[0];
        EXPECT_TRUE(watch.ByOtherLibraries().empty());
    }
}

} // namespace
