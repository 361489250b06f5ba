// The return hint's blink, shared by the match-three and pairs boards: it swings
// while the field is away, shown half the swing, and shows again soon after a look
// however long the level was played before it.
#include "game/board/ReturnHint.h"

#include <gtest/gtest.h>

namespace {

// Ticks of pulsing until the level next passes above 0 (the hint shows), and
// then until it falls back to 0 or below.
struct Swing {
    int hiddenFor = 0;
    int shownFor = 0;
};

Swing NextSwing(float& level, int& direction)
{
    Swing swing;
    for (; swing.hiddenFor < 10000 && level <= 0; ++swing.hiddenFor)
        StepReturnHintBlink(level, direction, true);
    for (; swing.shownFor < 10000 && level > 0; ++swing.shownFor)
        StepReturnHintBlink(level, direction, true);
    return swing;
}

TEST(ReturnHint, SwingsWhileTheFieldIsAwayAndShowsSoonAfterAnyStretchOfPlay)
{
    struct Case {
        const char* what;
        int ticksOfPlay; // ticks with the field in place before the look
    };
    for (const Case& c : { Case { "at once", 0 }, Case { "after a minute", 6000 }, Case { "after an hour", 360000 } }) {
        SCOPED_TRACE(c.what);
        float level = 0;
        int direction = 1;
        for (int tick = 0; tick < c.ticksOfPlay; ++tick)
            StepReturnHintBlink(level, direction, false);
        EXPECT_GE(level, -200);
        // The first swing up shows the hint within two seconds of the look;
        // it stays up from 1 to the top of the swing (455) and back down to 0.
        const Swing first = NextSwing(level, direction);
        EXPECT_LE(first.hiddenFor, 201);
        EXPECT_EQ(first.shownFor, 454 + 455);
        // Then it turns at -200: hidden for the way down and back up.
        const Swing second = NextSwing(level, direction);
        EXPECT_EQ(second.hiddenFor, 200 + 200 + 1);
        EXPECT_EQ(second.shownFor, 454 + 455);
    }
}

} // namespace
