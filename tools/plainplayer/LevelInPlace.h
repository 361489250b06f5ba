// Waits, after the game was asked to start a match-three level, until the board
// is in place, then deals its grid again from a seed: the same game on every run.
#pragma once

#include "framework/core/RandomGenerator.h"
#include "game/app/GameApp.h"
#include "game/board/CellManager.h"
#include "game/levels/SimpleBoard.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

// Waits in real time for a loading thread under way, then runs one update: the
// game sees the end of every load at an update count that does not depend on how
// fast the machine loads. False when the thread did not end within two minutes.
inline bool UpdateAfterLoading(GameApp& app)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (app.loadingStarted.load() && !app.loadingDone.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.RunFrameUpdate();
    return true;
}

// A level's stories before play are skipped with the board's skip button, as a
// player who has seen them would; true while one still plays.
inline bool SkipStartStories(CSimpleBoard& board)
{
    if (!board.GetStartComicsPager() && !board.GetComics())
        return false;
    board.OnButtonClick(BUTTON_SKIP);
    return true;
}

// The loading thread is waited for without updates, and from then on only
// updates run, so that the board sees as many on every run; the menu before drew
// from the generator at its own pace, so the grid is dealt again once the board
// has slid in. Null when the level did not come into place.
inline CSimpleBoard* WaitForLevelInPlace(GameApp& app, const std::string& path, uint32_t seed)
{
    auto board = [&app] { return dynamic_cast<CSimpleBoard*>(app.GetBoard()); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!app.loadingDone.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 5000 && !(board() && app.loadingHandled.load() && !app.GetLoadScreen()); ++i)
        app.RunFrameUpdate();
    CSimpleBoard* opened = board();
    if (!opened || app.GetLoadScreen())
        return nullptr;
    for (int i = 0; i < 2000 && opened->slideOffset != 0; ++i) {
        SkipStartStories(*opened);
        app.RunFrameUpdate();
    }
    if (opened->slideOffset != 0)
        return nullptr;
    SeedRandom(seed);
    opened->cellManager = std::make_unique<CCellManager>(&app, path);
    // The bound on breaking runs after births counts calls, not wall time.
    opened->cellManager->SetClock([ticks = uint64_t(0)]() mutable { return ticks++; });
    return opened;
}
