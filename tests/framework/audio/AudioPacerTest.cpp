// The pacer that keeps the mixing to real time, driven by a fake clock: an output
// that takes every block at once is fed at the rate it plays, an output that
// waits for its blocks (a sound card, also one whose clock runs fast) is never
// held back, a thread held up does not mix a burst to catch up, and the clock's
// 32-bit milliseconds wrapping changes nothing.
#include "framework/platform/AudioPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlock = 1024; // frames the output asks for at a time
constexpr uint32_t kLead = 4410; // 100 ms

struct Output {
    uint32_t clockStart = 0;
    uint32_t waitPerBlock = 0; // milliseconds the output keeps the thread between blocks
    uint32_t stallAtBlock = 0; // a block before which the thread is held up (0: none)
    uint32_t stallFor = 0;
};

struct Feeding {
    uint64_t waited = 0; // what the pacer slept
    uint64_t elapsed = 0; // milliseconds gone by in all
    int64_t mostAhead = 0; // the most frames handed over beyond real time since the last hold-up
};

Feeding Feed(const Output& output, uint32_t blocks)
{
    platform::FakeClock clock(output.clockStart);
    platform::AudioPacer pacer(clock, kRate, kLead);
    Feeding run;
    uint64_t countStart = 0; // elapsed at the last hold-up
    uint64_t given = 0; // frames since then
    for (uint32_t block = 0; block < blocks; ++block) {
        if (block == output.stallAtBlock && output.stallFor != 0) {
            clock.Advance(output.stallFor);
            run.elapsed += output.stallFor;
            countStart = run.elapsed;
            given = 0;
        }
        const uint32_t before = clock.Milliseconds();
        pacer.BeforeBlock(kBlock);
        run.elapsed += clock.Milliseconds() - before;
        given += kBlock;
        const auto played = static_cast<int64_t>((run.elapsed - countStart) * kRate / 1000);
        run.mostAhead = std::max(run.mostAhead, static_cast<int64_t>(given) - played);
        pacer.AfterBlock();
        clock.Advance(output.waitPerBlock);
        run.elapsed += output.waitPerBlock;
    }
    run.waited = pacer.TotalWaited();
    return run;
}

TEST(AudioPacer, AnOutputThatNeverWaitsIsFedAtTheRateItPlays)
{
    // Ten minutes of sound, also across the clock's wrap.
    const uint32_t blocks = 10 * 60 * kRate / kBlock;
    const uint64_t soundTime = uint64_t(blocks) * kBlock * 1000 / kRate;
    for (uint32_t clockStart : { 0u, 0xFFFFFF00u }) {
        const Feeding run = Feed({ clockStart }, blocks);
        // All of it but the lead is waited for, to within a block.
        EXPECT_NEAR(static_cast<double>(run.elapsed), static_cast<double>(soundTime - kLead * 1000 / kRate), 30.0)
            << "clock from " << clockStart;
        EXPECT_LE(run.mostAhead, kLead + 2 * kBlock) << "clock from " << clockStart;
    }
}

TEST(AudioPacer, AnOutputThatWaitsForItsBlocksIsNeverHeldBack)
{
    // Waits of a block's time (23 ms), and of a card whose clock runs fast (21 ms):
    // an hour of blocks, no sleep at all.
    const uint32_t blocks = 60 * 60 * kRate / kBlock;
    for (uint32_t wait : { 23u, 21u, 12u })
        EXPECT_EQ(Feed({ 0, wait }, blocks).waited, 0u) << "waits of " << wait << " ms";
}

TEST(AudioPacer, AThreadHeldUpStartsAfreshWithoutABurst)
{
    // Held up two seconds after a minute of sound: no two seconds of catching up,
    // only the lead again before the pacer waits.
    const uint32_t blocks = 2 * 60 * kRate / kBlock;
    const Feeding run = Feed({ 0, 0, blocks / 2, 2000 }, blocks);
    EXPECT_LE(run.mostAhead, kLead + 2 * kBlock);
    EXPECT_GT(run.waited, 0u);
}

} // namespace
