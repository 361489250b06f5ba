// Start-up time of the game to its first main-menu frame: the application made,
// started (settings, window, display, texts, profiles, caches), the "Menu" group
// loaded on the loading thread behind the load screen, and the main menu painted
// once. Runs on the headless back-end, whose clock is a fake one: the load
// screen's one-second hold after loading and the frame pacing cost no wall time,
// so the figure is the work itself. Once on a first run, and once with a
// profile file of 4 MB whose names are a million characters long.
//
// The data is the folder REEFCAST_GAME_DATA names (a runnable folder with
// "main.pak" as the build lays it out) or, without it, a small data set the
// benchmark writes into a temporary folder.
#include "HeadlessStart.h"
#include "framework/core/PakInterface.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/MainMenuScreen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Tells when the main menu has been painted for the first time.
class MenuProbe : public CMainMenuScreen {
public:
    MenuProbe(GameApp* app, bool* painted)
        : CMainMenuScreen(app)
        , painted(painted)
    {
    }
    void Paint(Graphics* g) override
    {
        CMainMenuScreen::Paint(g);
        *painted = true;
    }
    bool* painted;
};

class ProbedScreens : public GameScreenSet {
public:
    explicit ProbedScreens(bool* painted)
        : painted(painted)
    {
    }
    Widget* MakeMainMenu(GameApp* app) override { return new MenuProbe(app, painted); }
    bool* painted;
};

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WritePicture(const std::filesystem::path& path, int width, int height, uint32_t color)
{
    std::filesystem::create_directories(path.parent_path());
    ImageLib::Image picture;
    picture.Allocate(static_cast<size_t>(width), static_cast<size_t>(height));
    for (int i = 0; i < width * height; ++i)
        picture.bits[i] = color;
    ImageLib::WritePNGImage(path.string(), picture);
}

// A menu group of 24 pictures of menu size, the load screen's pictures and the
// link file.
std::string WriteSmallDataSet()
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "reefcast-bench-startup";
    std::filesystem::remove_all(folder);
    std::string manifest = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n  <Resources id=\"Menu\">\n"
                           "    <SetDefaults path=\"images/\" idprefix=\"IMAGE_\"/>\n";
    for (int i = 0; i < 24; ++i) {
        std::string name = "picture" + std::to_string(i);
        manifest += "    <Image id=\"" + name + "\" path=\"" + name + ".png\"/>\n";
        WritePicture(folder / "images" / (name + ".png"), 256, 192, 0xFF104070u + static_cast<uint32_t>(i));
    }
    manifest += "  </Resources>\n  <Resources id=\"Game\"/>\n</ResourceManifest>\n";
    WriteText(folder / "data/resourcemanifest/menu.xml", manifest);
    WriteText(folder / "play.url", "[InternetShortcut]\nURL=https://example.org/\n");
    WritePicture(folder / "images/menu/loadscreenBackground.png", 1024, 768, 0xFF003050u);
    WritePicture(folder / "images/menu/loadProgres.png", 400, 20, 0xFF202020u);
    WritePicture(folder / "images/menu/loadProgresFull.png", 400, 20, 0xFF20C0FFu);
    return folder.string();
}

// A profile file of 4 MB whose active player's name is a million characters
// long (the greeting on the menu's plaque fits it).
void WriteLongNameProfile(const std::filesystem::path& dataHome)
{
    const std::u16string name(1000000 - 64, u'W');
    std::string bytes;
    for (const std::u16string& line : { std::u16string(u"active user"), name, std::u16string(u"users info"),
             std::u16string(u"name"), name, std::u16string(u"user end") })
        for (char16_t unit : line + u"\n") {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    WriteText(dataHome / "Cobaltwhisk/Lagoon_pet_store/data.dat", bytes);
}

void BM_StartUpToFirstMenuFrame(benchmark::State& state, bool longNames)
{
    const char* given = std::getenv("REEFCAST_GAME_DATA");
    std::string dataFolder = given ? given : WriteSmallDataSet();
    std::filesystem::path home = std::filesystem::temp_directory_path() / "reefcast-bench-startup-home";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::string savedFolder = platform::CurrentFolder();
    for (auto _ : state) {
        std::filesystem::remove_all(home);
        if (longNames)
            WriteLongNameProfile(home / "data");
        if (!StartHeadlessForBench(state))
            return;
        platform::SetCurrentFolder(dataFolder);
        gScreenScale = 1.0f;
        gShowLogos = false; // the logos' seconds are the player's, not start-up's
        auto pak = std::make_unique<PakInterface>();

        bool painted = false;
        auto app = std::make_unique<GameApp>(std::make_unique<ProbedScreens>(&painted));
        app->programFolder = dataFolder;
        // As in a window here: no hardware 3-D device, the frames drawn in software.
        app->autoEnable3D = false;
        app->test3D = false;
        app->StartUp();
        while (!painted && !app->shutDown)
            app->StepStateMachine(nullptr);
        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the main menu was not reached");
        app->RequestShutdown();
        app.reset();
        pak.reset();
        platform::SetCurrentFolder(savedFolder);
        platform::StopPlatform();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_StartUpToFirstMenuFrame, first_run, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_StartUpToFirstMenuFrame, long_names, true)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
