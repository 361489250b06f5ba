// Waits, after the game was asked to start a match-three level, until the board
// is in place, then deals its grid again from a seed: the same game on every run.
#pragma once

#include "game/app/GameApp.h"
#include "game/levels/SimpleBoard.h"

#include <cstdint>
#include <string>

// Waits in real time for a loading thread under way, then runs one update: the
// game sees the end of every load at an update count that does not depend on how
// fast the machine loads. False when the thread did not end within two minutes.
bool UpdateAfterLoading(GameApp& app);

// A level's stories before play are skipped with the board's skip button, as a
// player who has seen them would; true while one still plays.
bool SkipStartStories(CSimpleBoard& board);

// The loading thread is waited for without updates, and from then on only
// updates run, so that the board sees as many on every run; the menu before drew
// from the generator at its own pace, so the grid is dealt again once the board
// has slid in. Null when the level did not come into place.
CSimpleBoard* WaitForLevelInPlace(GameApp& app, const std::string& path, uint32_t seed);
