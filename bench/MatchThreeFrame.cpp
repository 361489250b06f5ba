// One full frame of a match-three level at 1024 x 768 drawn in software: the
// game runs headless on the built data set up to a level, the board slides into
// place, a handful of particle effects are started on the grid and stepped until
// their particles are out, and then each iteration marks every widget dirty and
// draws one frame through the display (background, background objects and fish,
// the whole grid, the HUD with its goal panel and shot buttons, the particles, the
// overlays) and presents it.
//
// The data is the folder REEFCAST_GAME_DATA names, or else the game folder of
// this build.
#include "HeadlessGame.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ParticleEffect.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/MainMenuScreen.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// Exposes the frame drawing of the application loop.
class FrameGame : public GameApp {
public:
    using GameApp::GameApp;
    bool DrawOne() { return DrawFrame(); }
    WidgetManager* Widgets() { return widgetManager.get(); }
};

void BM_MatchThreeFrame(benchmark::State& state, const char* level, bool threeD)
{
    const std::string dataFolder = BenchGameData(state);
    if (dataFolder.empty())
        return;
    const std::filesystem::path home = UseBenchHome("reefcast-bench-frame-home");
    std::filesystem::remove_all(home);
    {
        HeadlessBenchRun run(state, dataFolder);
        if (!run)
            return;
        gScreenScale = 1.0f;
        gShowLogos = false;
        // Either drawn in software, or through the 3-D path on the headless
        // back-end's software 3-D device (the hardware test decides as in a window).
        BenchGame<FrameGame> game(dataFolder, threeD);
        auto& app = game.app;
        for (int step = 0; step < 200000 && !app->shutDown && !FindScreen<CMainMenuScreen>(*app); ++step)
            app->StepStateMachine(nullptr);
        // The new player's name is not asked for; the menu leaves as the level
        // map's button makes it leave.
        app->KillDialog(DIALOG_CREATE_USER);
        RemoveMainMenu(*app);
        app->StartLevel(level, true);
        CSimpleBoard* board = nullptr;
        // Until the board has slid into place and its first helps are closed.
        for (int step = 0; step < 400000 && !app->shutDown; ++step) {
            app->StepStateMachine(nullptr);
            board = FindScreen<CSimpleBoard>(*app);
            if (board && board->slideOffset == 0 && board->levelTime > 0.5f)
                break;
        }
        if (!board || board->slideOffset != 0) {
            state.SkipWithError("the level did not come into place");
        } else {
            // Particles over the grid: the explosion effect on a dozen cells.
            CCellManager* cells = board->GetCellManager();
            int started = 0;
            for (int c = 0; cells && c < cells->GetColumns() && started < 12; c += 2)
                for (int r = 0; r < cells->GetRows() && started < 12; r += 3)
                    if (CCell* cell = cells->GetCell(c, r)) {
                        board->SpawnExplosionEffect(cell);
                        ++started;
                    }
            // The effects are stepped a tenth of a second, as the board's updates
            // would, so that their particles are out; the frames then draw that
            // moment again and again.
            CParticleManager* particles = board->GetParticleManager();
            for (int step = 0; particles && step < 10; ++step)
                particles->Update(0.01f);
            int live = 0;
            for (int i = 0; particles && i < particles->GetCount(); ++i)
                live += particles->GetEffectAt(i)->GetLiveCount();
            if (live == 0)
                state.SkipWithError("the effects put out no particles");
            state.counters["effects"] = static_cast<double>(started);
            state.counters["particles"] = static_cast<double>(live);
            state.counters["widgets"] = static_cast<double>(app->Widgets()->Children().size());
            state.counters["3d"] = app->Is3DAccelerated() ? 1 : 0;
            for (auto _ : state) {
                // The whole frame, every time: boards otherwise paint only
                // the parts that changed, and here nothing does.
                app->Widgets()->RepaintWholeScreen();
                app->Widgets()->InvalidateTree();
                benchmark::DoNotOptimize(app->DrawOne());
            }
        }
    }
    std::filesystem::remove_all(home);
}

BENCHMARK_CAPTURE(BM_MatchThreeFrame, level_9, "data/configs/level_9.xml", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchThreeFrame, competition_1, "data/configs/competition/1.xml", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchThreeFrame, level_9_3d, "data/configs/level_9.xml", true)->Unit(benchmark::kMillisecond);

} // namespace
