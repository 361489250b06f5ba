/*
 * Checks that the fake clock counts milliseconds modulo 2^32, that SetClock decides which clock
 * GetClock hands out, and that debug text goes to the innermost capture still alive. The installed
 * clock and the captures reach beyond a single object, so each test takes its own away before it
 * ends.
 */
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

TEST(Clock, FakeClockMovesOnlyWhenToldAndWraps)
{
    FakeClock clock(0xFFFFFFF0u);
    EXPECT_EQ(clock.Milliseconds(), 0xFFFFFFF0u);
    clock.Sleep(0x20);
    EXPECT_EQ(clock.Milliseconds(), 0x10u); // wraps like the 32-bit timer
    EXPECT_EQ(clock.TotalSlept(), 0x20u);
    clock.Advance(5);
    EXPECT_EQ(clock.Milliseconds(), 0x15u);
}

TEST(Clock, TheInstalledClockServesEveryRead)
{
    FakeClock fake(1000);
    SetClock(&fake);
    EXPECT_EQ(GetClock().Milliseconds(), 1000u);
    GetClock().Sleep(10);
    EXPECT_EQ(fake.Milliseconds(), 1010u);
    // The fake is a local variable, so it must be uninstalled before it goes out of scope; the
    // null pointer does that.
    SetClock(nullptr);
    uint32_t before = GetClock().Milliseconds();
    GetClock().Sleep(2);
    // Unsigned subtraction gives the right span even if the counter wraps between the two
    // readings.
    EXPECT_GE(GetClock().Milliseconds() - before, 2u);
}

TEST(DebugOutput, GoesToTheInnermostCapture)
{
    std::string outer, inner;
    {
        DebugOutputCapture first([&](std::string_view text) { outer += text; });
        DebugOutput("Avg FPS       = 60\r\n");
        {
            DebugOutputCapture second([&](std::string_view text) { inner += text; });
            DebugOutput("inner");
        }
        DebugOutput("again");
    }
    DebugOutput("nobody listens");
    EXPECT_EQ(outer, "Avg FPS       = 60\r\nagain");
    EXPECT_EQ(inner, "inner");
}

} // namespace
