// Level starts on crafted level files, as the level map starts a level: the game
// runs headless on the built data set to its main menu (not timed), then the
// time runs from the start of the level to its board in place (the level's group
// loaded on the loading thread, the load screen gone) or to its refusal (back to
// the level selection). A plain small level; the same level padded to just under
// the 1 MB bound; a match-three grid of a million cells (played on the default
// 10 x 10); a pairs grid of a million cards and a level nested 300 000 deep (both
// refused). The times are those docs/hostile-files.md quotes.
//
// BlurLevelPlay plays the crafted blur levels the same way, shown for some frames
// in place, and gives the process's peak resident memory, and, with a
// termination request during the load, the time to its answer.
//
// The data is the folder REEFCAST_GAME_DATA names, or else the game folder of
// this build.
#include "HeadlessGame.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/Files.h"
#include "framework/platform/FreeMemory.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Termination.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/MainMenuScreen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Grid(int columns, int rows, const char* kinds)
{
    return "<CellManagerSettings x_cells_count=\"" + std::to_string(columns) + "\" y_cells_count=\""
        + std::to_string(rows)
        + "\" cell_size=\"40\" game_arey_x_start=\"100\" game_arey_y_start=\"100\"><CellsConfigs>" + kinds
        + "</CellsConfigs></CellManagerSettings>";
}

constexpr char kFishKinds[] = R"(<Cell config="data/cells/amber.xml"/><Cell config="data/cells/amethyst.xml"/>)"
                              R"(<Cell config="data/cells/coral.xml"/><Cell config="data/cells/emerald.xml"/>)";
constexpr char kCardKinds[] = R"(<Cell config="data/cells/card_crab.xml"/><Cell config="data/cells/card_shell.xml"/>)";

std::string Repeated(const std::string& text, size_t count)
{
    std::string all;
    all.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        all += text;
    return all;
}

std::string LevelText(int kind)
{
    const std::string plain = "<Root_Element>" + Grid(6, 5, kFishKinds) + "</Root_Element>";
    switch (kind) {
    case 0:
        return plain;
    case 1: // blanks up to just under the bound
        return plain + std::string((1u << 20) - plain.size() - 16, ' ');
    case 2:
        return "<Root_Element>" + Grid(1000, 1000, kFishKinds) + "</Root_Element>";
    case 3:
        return "<Root_Element><PairsConfig/>" + Grid(1000, 1000, kCardKinds) + "</Root_Element>";
    default:
        return "<Root_Element>" + Grid(6, 5, kFishKinds) + "<BackgroundObjects>" + Repeated("<e>", 300000);
    }
}

bool InPlace(GameApp& app)
{
    return dynamic_cast<CSimpleBoard*>(app.GetBoard()) && app.loadingHandled.load() && !app.GetLoadScreen();
}

bool MenuLoaded(GameApp& app)
{
    return app.GetCurrentGroup() == "Menu" && app.loadingStarted.load() && app.loadingDone.load()
        && app.loadingHandled.load() && !app.GetLoadScreen();
}

// Steps as the game's tests do: the application's own loop while a group loads,
// else one update without drawing. False when the condition did not come.
bool StepUntil(GameApp& app, const std::function<bool()>& done)
{
    for (int i = 0; i < 1000000; ++i) {
        if (done())
            return true;
        if (app.shutDown)
            return false;
        if (app.loadingHandled.load())
            app.RunFrameUpdate();
        else
            app.StepStateMachine(nullptr);
    }
    return done();
}

// A player of the data set with no tips, at the level selection: the game stepped
// to its loaded main menu and the menu gone as the level map's button makes it go.
// False when the menu did not come.
bool ToLevelSelection(GameApp& app)
{
    CUserProfileManager* profiles = app.GetUserProfiles();
    profiles->AddUser(u"Bench");
    profiles->SetFlag("disable_tips", 1);
    app.KillDialog(DIALOG_CREATE_USER);
    if (!StepUntil(app, [&] { return MenuLoaded(app); }))
        return false;
    RemoveMainMenu(app);
    return true;
}

void LevelStart(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::string dataFolder = BenchGameData(state);
    if (dataFolder.empty())
        return;
    const fs::path home = UseBenchHome("reefcast-bench-levels-home");
    const std::string level = (fs::temp_directory_path() / "reefcast-bench-hostile-level.xml").string();
    std::ofstream(level, std::ios::binary) << LevelText(kind);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(home);
        HeadlessBenchRun run(state, dataFolder);
        if (!run)
            return;
        gScreenScale = 1.0f;
        gShowLogos = false;
        bool played = false;
        {
            BenchGame<GameApp> game(dataFolder);
            auto& app = game.app;
            if (ToLevelSelection(*app)) {
                state.ResumeTiming();
                app->StartLevel(level, true);
                StepUntil(*app, [&] { return app->GetScreenState() == STATE_SELECT_LEVEL_REQUESTED || InPlace(*app); });
                state.PauseTiming();
                played = InPlace(*app);
            }
        }
        run.End();
        state.counters["board"] = played ? 1 : 0;
        state.ResumeTiming();
    }
    fs::remove_all(home);
    fs::remove(level);
}
// 0 plain, 1 padded to 1 MB, 2 a million cells, 3 a million cards, 4 nested deep.
BENCHMARK(LevelStart)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The crafted blur levels: /0 one 2048 x 2048 PNG named with blur 1 to 64, /1
// twenty different 2048 x 2048 PNGs with blur 1 to 3 each, on a small grid; /2
// the data set's level 11 beside them.
std::string BlurLevel(int kind)
{
    if (kind == 2) // the data set's own level with backdrops, for comparison
        return "data/configs/level_11.xml";
    const fs::path folder = fs::temp_directory_path() / ("reefcast-bench-blur-level-" + std::to_string(kind));
    const fs::path level = folder / "level.xml";
    if (fs::exists(level))
        return level.string();
    fs::create_directories(folder);
    constexpr int kSide = 2048;
    const int pictures = kind == 0 ? 1 : 20, radii = kind == 0 ? 64 : 3;
    ImageLib::Image picture;
    picture.Allocate(kSide, kSide);
    std::string objects;
    for (int p = 0; p < pictures; ++p) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                picture.bits[size_t(y) * kSide + size_t(x)]
                    = 0xFF000000u | uint32_t(x / 8 + p) % 256 << 16 | uint32_t(y / 8) % 256 << 8 | 0x40u;
        const std::string name = (folder / ("reef" + std::to_string(p))).string();
        ImageLib::WritePNGImage(name + ".png", picture);
        for (int radius = 1; radius <= radii; ++radius)
            objects += "<BackgroundObject name=\"" + name + "\" blur=\"" + std::to_string(radius) + "\"/>";
    }
    std::ofstream(level, std::ios::binary) << "<Root_Element>" + Grid(6, 5, kFishKinds) + "<BackgroundObjects>"
            + objects + "</BackgroundObjects></Root_Element>";
    return level.string();
}

class ShownGame : public GameApp {
public:
    using GameApp::GameApp;
    bool DrawOne() { return DrawFrame(); }
};

// Arg 0: the level; arg 1: the blurred copies a first run cached are there (1)
// or not (0); arg 2: a termination request that many milliseconds after the
// level starts (0: none, and the level is shown for 30 frames in place).
void BlurLevelPlay(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int kind = static_cast<int>(state.range(0));
    const bool cached = state.range(1) != 0;
    const int stopAfterMs = static_cast<int>(state.range(2));
    const std::string dataFolder = BenchGameData(state);
    if (dataFolder.empty())
        return;
    const std::string level = BlurLevel(kind);
    const fs::path home = UseBenchHome("reefcast-bench-blur-home");
    fs::remove_all(home);
    double peak = 0, before = 0, answer = 0, held = 0;
    bool played = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (!cached)
            fs::remove_all(home);
        HeadlessBenchRun run(state, dataFolder);
        if (!run)
            return;
        gScreenScale = 1.0f;
        gShowLogos = false;
        {
            BenchGame<ShownGame> game(dataFolder);
            auto& app = game.app;
            if (ToLevelSelection(*app)) {
                platform::ReturnFreeMemory();
                before = StatusMiB("VmRSS");
                std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
                std::atomic<bool> done { false };
                std::atomic<Clock::rep> requestedAt { 0 };
                std::thread stopper;
                const Clock::time_point start = Clock::now();
                if (stopAfterMs > 0)
                    stopper = std::thread([&] {
                        const Clock::time_point until = start + std::chrono::milliseconds(stopAfterMs);
                        while (!done && Clock::now() < until)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        if (done)
                            return;
                        requestedAt = (Clock::now() - start).count();
                        platform::RequestTermination();
                    });
                state.ResumeTiming();
                app->StartLevel(level, true);
                StepUntil(*app, [&] { return app->GetScreenState() == STATE_SELECT_LEVEL_REQUESTED || InPlace(*app); });
                state.PauseTiming();
                const Clock::duration ended = Clock::now() - start;
                done = true;
                if (stopper.joinable())
                    stopper.join();
                if (requestedAt.load() != 0)
                    answer = std::max(answer,
                        std::chrono::duration<double, std::milli>(ended - Clock::duration(requestedAt.load())).count());
                played = InPlace(*app);
                if (played && stopAfterMs == 0)
                    for (int frame = 0; frame < 30; ++frame) {
                        app->RunFrameUpdate();
                        app->DrawOne();
                    }
                peak = std::max(peak, StatusMiB("VmHWM"));
                held = static_cast<double>(app->pictureBudget.Held() >> 20);
            }
        }
        platform::ClearTerminationRequest();
        run.End();
        state.ResumeTiming();
    }
    state.counters["board"] = played ? 1 : 0;
    state.counters["resident before MiB"] = before;
    state.counters["peak MiB"] = peak;
    state.counters["budget MiB"] = held;
    if (stopAfterMs > 0)
        state.counters["answer ms"] = answer;
    fs::remove_all(home);
}
// Level, copies cached, termination request after (ms; 0: none).
BENCHMARK(BlurLevelPlay)
    ->Args({ 0, 0, 0 })
    ->Args({ 0, 1, 0 })
    ->Args({ 1, 0, 0 })
    ->Args({ 1, 1, 0 })
    ->Args({ 0, 0, 100 })
    ->Args({ 0, 0, 300 })
    ->Args({ 1, 0, 100 })
    ->Args({ 1, 0, 300 })
    ->Args({ 1, 1, 200 })
    ->Args({ 2, 0, 0 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
