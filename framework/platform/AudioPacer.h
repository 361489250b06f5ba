// Keeps the mixing to real time on an output that takes blocks faster than it
// plays them. ALSA's null device (what a machine without a sound card offers)
// takes every block at once, so an audio thread that mixes whenever the output
// asks would mix without pause and spend a whole core on it. The pacer counts the
// frames handed over since a starting time and, before each block, sleeps while
// they run more than a lead ahead of the time gone by.
//
// An output that makes its thread wait between blocks (a sound card) paces itself:
// each such wait starts the count afresh, so the pacer never holds back a card
// whose clock runs a little faster than ours, and a thread held up long enough to
// fall behind real time starts afresh too rather than mixing a burst to catch up.
//
// Threads: used by the one thread that feeds the output (SDL's audio thread).
#pragma once

#include "framework/platform/Clock.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class AudioPacer {
public:
    // `leadFrames`: how far ahead of real time the frames handed over may run
    // before the pacer waits; at least the output's own buffer.
    AudioPacer(Clock& clock, uint32_t framesPerSecond, uint32_t leadFrames);

    // Called when the output asks for `frames` frames, before they are mixed:
    // sleeps (through the clock) as long as the frames already handed over are
    // more than the lead ahead of real time.
    void BeforeBlock(size_t frames);
    // Called once the block is handed over; the time until the next BeforeBlock
    // is the output's own wait.
    void AfterBlock();

    // The milliseconds the pacer has slept in all.
    uint64_t TotalWaited() const { return totalWaited; }

private:
    void StartCount(uint32_t now);

    Clock& clock;
    uint32_t rate;
    uint32_t lead;
    bool counting = false;
    uint32_t origin = 0; // the clock's milliseconds when the count started
    uint64_t framesGiven = 0; // handed over since origin
    uint32_t blockEnd = 0; // when the last block was handed over
    uint64_t totalWaited = 0;
};

} // namespace platform
