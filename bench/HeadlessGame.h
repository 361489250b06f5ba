// What the benchmarks that run the game on the built data set share: finding the
// data set, a profile home of their own, the headless back-end with the data
// folder current, the game started on the data set's main pak, and a few looks
// at the process and the screens. The benchmark's program defines
// REEFCAST_GAME_FOLDER, the game folder of its build.
#pragma once

#include "HeadlessStart.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/MainMenuScreen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// The built data set: the folder REEFCAST_GAME_DATA names, or else the game
// folder of this build. Empty, with the benchmark marked as skipped, when no data
// set was built there.
inline std::string BenchGameData(benchmark::State& state)
{
    const char* given = std::getenv("REEFCAST_GAME_DATA");
    std::string dataFolder = given ? given : REEFCAST_GAME_FOLDER;
    if (!std::filesystem::exists(std::filesystem::path(dataFolder) / "main.pak")) {
        state.SkipWithError("no game data built");
        return {};
    }
    return dataFolder;
}

// Points the game's profiles and settings at a home of the benchmark's own in the
// temp folder, never the user's. The benchmark empties it when it wants a first
// run's profile.
inline std::filesystem::path UseBenchHome(const char* name)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / name;
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    return home;
}

// The headless back-end, started with the data folder current until End() or the
// end of this; then the folder before is current again and the back-end stops.
// False when the back-end could not start (the benchmark is then skipped).
class HeadlessBenchRun {
public:
    HeadlessBenchRun(benchmark::State& state, const std::string& dataFolder)
        : savedFolder(platform::CurrentFolder())
        , started(StartHeadlessForBench(state))
    {
        if (started)
            platform::SetCurrentFolder(dataFolder);
    }
    ~HeadlessBenchRun() { End(); }
    void End()
    {
        if (!started)
            return;
        started = false;
        platform::SetCurrentFolder(savedFolder);
        platform::StopPlatform();
    }
    HeadlessBenchRun(const HeadlessBenchRun&) = delete;
    HeadlessBenchRun& operator=(const HeadlessBenchRun&) = delete;

    explicit operator bool() const { return started; }

private:
    std::string savedFolder;
    bool started;
};

// The game (App, a GameApp) started on the data set's main pak, drawn in software
// unless threeD asks for the 3-D path. At its end the game shuts down before the
// pak closes.
template <class App = GameApp> class BenchGame {
public:
    BenchGame(const std::string& dataFolder, bool threeD = false)
        : pak(std::make_unique<PakInterface>())
    {
        pak->LoadPakFile("main.pak");
        app = std::make_unique<App>(std::make_unique<GameScreenSet>());
        app->programFolder = dataFolder;
        app->autoEnable3D = threeD;
        app->test3D = threeD;
        app->StartUp();
    }
    ~BenchGame()
    {
        app->RequestShutdown();
        app.reset();
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<App> app;
};

// The first screen of the given kind on the game's widget tree, or null.
template <class Screen> Screen* FindScreen(GameApp& app)
{
    for (Widget* widget : app.widgetManager->Children())
        if (auto* screen = dynamic_cast<Screen*>(widget))
            return screen;
    return nullptr;
}

// The main menu leaves as the level map's button makes it leave.
inline void RemoveMainMenu(GameApp& app)
{
    if (CMainMenuScreen* menu = FindScreen<CMainMenuScreen>(app))
        menu->RemoveFromScreen();
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
inline double StatusMiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}
