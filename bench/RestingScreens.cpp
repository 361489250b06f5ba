// What a screen at rest costs, one update and one frame at a time, as the frame
// loop runs them: the main menu with a profile, and the first start's screen
// (the create-profile dialog at rest over the same menu, its name field
// focused, the caret blinking). Nothing is forced whole: each frame paints what
// the widgets say changed, so the figures show what the partial repaints save.
// Runs headless on the built data set, drawn in software at 1024 x 768; the
// menu's first fish swims across the middle of the screen, under the dialog.
//
// The data is the folder REEFCAST_GAME_DATA names, or else the game folder of
// this build.
#include "HeadlessGame.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/SwimmingSprite.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

class RestingGame : public GameApp {
public:
    using GameApp::GameApp;
    bool DrawOne() { return DrawFrame(); }
    WidgetManager* Widgets() { return widgetManager.get(); }
    void Update()
    {
        UpdateOneFrame();
        ProcessDeferredDeletes();
    }
};

CMainMenuScreen* FindMenu(RestingGame& app)
{
    return FindScreen<CMainMenuScreen>(app);
}

bool AtRest(RestingGame& app, bool firstStart)
{
    CMainMenuScreen* menu = FindMenu(app);
    if (!menu || menu->GetFadeAlpha() > 0)
        return false;
    auto* create = dynamic_cast<CGameDialog*>(app.GetDialog(DIALOG_CREATE_USER));
    return firstStart ? create && create->IsShown() : !create;
}

void BM_RestingScreen(benchmark::State& state, bool firstStart)
{
    const std::string dataFolder = BenchGameData(state);
    if (dataFolder.empty())
        return;
    const std::filesystem::path home = UseBenchHome("reefcast-bench-resting-home");
    std::filesystem::remove_all(home);
    {
        HeadlessBenchRun run(state, dataFolder);
        if (!run)
            return;
        gScreenScale = 1.0f;
        gShowLogos = false;
        BenchGame<RestingGame> game(dataFolder);
        auto& app = game.app;
        if (!firstStart && app->GetUserProfiles())
            app->GetUserProfiles()->AddUser(u"Marina");
        for (int step = 0; step < 200000 && !app->shutDown && !FindMenu(*app); ++step)
            app->StepStateMachine(nullptr);
        for (int step = 0; step < 5000 && !AtRest(*app, firstStart); ++step)
            app->Update();
        CMainMenuScreen* menu = FindMenu(*app);
        if (!AtRest(*app, firstStart) || !menu || !menu->GetFish(0)) {
            state.SkipWithError("the screen did not come to rest");
        } else {
            // The pointer rests away from every button; the fish crosses the
            // screen's middle again and again.
            app->Widgets()->OnMouseMove(1000, 740);
            CSwimmingSprite* fish = menu->GetFish(0);
            int updates = 0, painted = 0;
            for (auto _ : state) {
                if (updates % 800 == 0) {
                    fish->SetPosition(100, 480);
                    fish->SetTarget(1100, 460);
                }
                app->Update();
                ++updates;
                painted += app->DrawOne() ? 1 : 0;
            }
            state.counters["painted_share"] = updates ? static_cast<double>(painted) / updates : 0.0;
        }
    }
    std::filesystem::remove_all(home);
}

BENCHMARK_CAPTURE(BM_RestingScreen, menu, false)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_CAPTURE(BM_RestingScreen, first_start, true)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
