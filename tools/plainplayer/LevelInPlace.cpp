// The wait for a match-three level to come into place and its grid dealt from a
// seed, for the plain player and the tests that play whole games.
#include "tools/plainplayer/LevelInPlace.h"

#include "framework/core/RandomGenerator.h"
#include "game/app/GameApp.h"
#include "game/board/CellManager.h"
#include "game/levels/SimpleBoard.h"

#include <chrono>
#include <memory>
#include <thread>

bool UpdateAfterLoading(GameApp& app)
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

bool SkipStartStories(CSimpleBoard& board)
{
    if (!board.GetStartComicsPager() && !board.GetComics())
        return false;
    board.OnButtonClick(BUTTON_SKIP);
    return true;
}

CSimpleBoard* WaitForLevelInPlace(GameApp& app, const std::string& path, uint32_t seed)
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
