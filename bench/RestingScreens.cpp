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
#include "HeadlessStart.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/SwimmingSprite.h"
#include "game/app/UserProfileManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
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
    for (Widget* widget : app.Widgets()->Children())
        if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget))
            return menu;
    return nullptr;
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
    const char* given = std::getenv("REEFCAST_GAME_DATA");
    const std::string dataFolder = given ? given : REEFCAST_GAME_FOLDER;
    if (!std::filesystem::exists(std::filesystem::path(dataFolder) / "main.pak")) {
        state.SkipWithError("no game data built");
        return;
    }
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "reefcast-bench-resting-home";
    std::filesystem::remove_all(home);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const std::string savedFolder = platform::CurrentFolder();
    if (!StartHeadlessForBench(state))
        return;
    platform::SetCurrentFolder(dataFolder);
    gScreenScale = 1.0f;
    gShowLogos = false;
    {
        auto pak = std::make_unique<PakInterface>();
        pak->LoadPakFile("main.pak");
        auto app = std::make_unique<RestingGame>(std::make_unique<GameScreenSet>());
        app->programFolder = dataFolder;
        app->autoEnable3D = false;
        app->test3D = false;
        app->StartUp();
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
        app->RequestShutdown();
        app.reset();
    }
    platform::SetCurrentFolder(savedFolder);
    platform::StopPlatform();
    std::filesystem::remove_all(home);
}

BENCHMARK_CAPTURE(BM_RestingScreen, menu, false)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK_CAPTURE(BM_RestingScreen, first_start, true)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
