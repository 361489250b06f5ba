// The return hint that the level boards show while their playing field is slid
// away: one blink step that the match-three and pairs boards share.
#pragma once

// One tick of the hint's blink. While `pulsing` (the field is away and nothing
// else is told) the level swings between -200 and 455, turning at either end,
// and the hint shows above 0; otherwise it falls. The level is held within the
// swing: away from the look it would keep falling, and the next look would show
// no hint for as long as the level had been played.
void StepReturnHintBlink(float& level, int& direction, bool pulsing);
