#include "framework/platform/Threads.h"
#include "framework/platform/FaultHandler.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using namespace platform;

// What a thread sees of its own alternate signal stack.
struct AlternateStack {
    bool held = false; // PrepareThreadForFaults gave it one
    bool enabled = false;
    uintptr_t address = 0;
    size_t size = 0;
};

AlternateStack LookAtAlternateStack()
{
    AlternateStack seen;
    seen.held = ThreadHasFaultStack();
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0) {
        seen.enabled = !(current.ss_flags & SS_DISABLE);
        seen.address = reinterpret_cast<uintptr_t>(current.ss_sp);
        seen.size = current.ss_size;
    }
    return seen;
}

TEST(Threads, EveryThreadStartedHoldsAnAlternateStackOfItsOwn)
{
    // Two threads at once: a fault on either has its own stack to be reported on.
    // Each runs on until both have looked, so that the first's stack is not given
    // back (and mapped again for the second) before the second looks.
    AlternateStack first, second;
    std::atomic<int> looked { 0 };
    auto lookThenWait = [&looked](AlternateStack& seen) {
        seen = LookAtAlternateStack();
        ++looked;
        while (looked.load() < 2)
            std::this_thread::yield();
    };
    std::thread a = StartThread([&] { lookThenWait(first); });
    std::thread b = StartThread([&] { lookThenWait(second); });
    a.join();
    b.join();
    for (const AlternateStack& seen : { first, second }) {
        EXPECT_TRUE(seen.held);
        EXPECT_TRUE(seen.enabled);
        EXPECT_GE(seen.size, 64u * 1024u); // room for the report's symbol lookups
    }
    EXPECT_NE(first.address, second.address);
}

TEST(Threads, PreparingAThreadTwiceKeepsItsStackAndAPlainThreadHasNone)
{
    AlternateStack before, once, twice;
    std::thread([&] {
        before = LookAtAlternateStack();
        PrepareThreadForFaults();
        once = LookAtAlternateStack();
        PrepareThreadForFaults();
        twice = LookAtAlternateStack();
    }).join();
    EXPECT_FALSE(before.held);
    EXPECT_TRUE(once.held);
    EXPECT_TRUE(once.enabled);
    EXPECT_EQ(once.address, twice.address);
    EXPECT_EQ(once.size, twice.size);
}

} // namespace
