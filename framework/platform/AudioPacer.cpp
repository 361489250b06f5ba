// The pacer of an output that may take blocks faster than it plays them.
#include "framework/platform/AudioPacer.h"

#include <algorithm>

namespace platform {

namespace {

// The count drops whole minutes as it goes, so that the differences of the
// clock's wrapping 32-bit milliseconds stay small.
constexpr uint32_t kRebaseMilliseconds = 60000;
// No single wait is longer, whatever the count says.
constexpr uint64_t kLongestWait = 1000;

} // namespace

AudioPacer::AudioPacer(Clock& clock, uint32_t framesPerSecond, uint32_t leadFrames)
    : clock(clock)
    , rate(std::max<uint32_t>(framesPerSecond, 1))
    , lead(leadFrames)
{
}

void AudioPacer::StartCount(uint32_t now)
{
    counting = true;
    origin = now;
    framesGiven = 0;
}

void AudioPacer::BeforeBlock(size_t frames)
{
    const uint32_t now = clock.Milliseconds();
    const uint64_t blockTime = std::max<uint64_t>(uint64_t(frames) * 1000 / rate, 1);
    // An output that kept the thread waiting half a block or more plays at its own
    // pace; a thread held up that long is not owed the time it lost either.
    if (!counting || uint64_t(now - blockEnd) * 2 >= blockTime) {
        StartCount(now);
    } else {
        const uint64_t minuteFrames = uint64_t(rate) * kRebaseMilliseconds / 1000;
        while (now - origin >= kRebaseMilliseconds && framesGiven >= minuteFrames) {
            origin += kRebaseMilliseconds;
            framesGiven -= minuteFrames;
        }
        const uint64_t played = uint64_t(now - origin) * rate / 1000;
        if (framesGiven < played) {
            // Behind real time: the output plays what it has; start afresh.
            StartCount(now);
        } else if (framesGiven - played > lead) {
            const uint64_t excess = framesGiven - played - lead;
            const auto wait = static_cast<uint32_t>(std::min((excess * 1000 + rate - 1) / rate, kLongestWait));
            clock.Sleep(wait);
            totalWaited += wait;
        }
    }
    framesGiven += frames;
}

void AudioPacer::AfterBlock()
{
    blockEnd = clock.Milliseconds();
}

} // namespace platform
