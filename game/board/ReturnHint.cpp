// The return hint's blink step, kept in one place for both level boards.
#include "game/board/ReturnHint.h"

#include <algorithm>

namespace {

constexpr float kBlinkLow = -200;
constexpr float kBlinkHigh = 455;

} // namespace

void StepReturnHintBlink(float& level, int& direction, bool pulsing)
{
    if (pulsing) {
        level += static_cast<float>(direction);
        if (level >= kBlinkHigh && direction == 1)
            direction = -1;
        else if (level <= kBlinkLow && direction == -1)
            direction = 1;
    } else {
        level -= 1;
    }
    level = std::clamp(level, kBlinkLow, kBlinkHigh);
}
