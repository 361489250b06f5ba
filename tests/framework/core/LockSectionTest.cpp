/*
 * Four threads each enter one shared section twice, nested, and raise a plain counter, so lost
 * exclusion can show up as missing increments.
 */
#include "framework/core/LockSection.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(LockSection, IsRecursiveAndExcludesOtherThreads)
{
    LockSection section;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            ScopedSectionLock outer(section);
            ScopedSectionLock inner(section); // entering again on the same thread must not block
            ++counter;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 10000 rounds, one increment each.
    EXPECT_EQ(counter, 40000);
}

} // namespace
