// Writes a picture of the game in play: the game runs on the headless back-end on
// a built data set, a player is made, a match-three level is opened as the level
// map opens it, a few moves are made on its grid, and the next frame is written
// as PNG. The README's picture (docs/screenshot.png) is made with it:
//
//   screenshot [-level=data/configs/level_2.xml] [-moves=10] [-seed=7] [-settle=60]
//              [-data=GAME_FOLDER] [-out=screenshot.png]
//
// The application-data and settings folders are temporary ones, so the player's
// own profile is never touched.
#include "framework/core/PakInterface.h"
#include "framework/core/RandomGenerator.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfileManager.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Options {
    std::string level = "data/configs/level_2.xml";
    std::string dataFolder = REEFCAST_GAME_FOLDER;
    std::string out = "screenshot.png";
    int moves = 10;
    int settle = 60; // updates after the last move, before the picture
    uint32_t seed = 7;
};

bool ReadOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
        if (name == "-level")
            options.level = value;
        else if (name == "-data")
            options.dataFolder = value;
        else if (name == "-out")
            options.out = value;
        else if (name == "-moves")
            options.moves = std::atoi(value.c_str());
        else if (name == "-settle")
            options.settle = std::atoi(value.c_str());
        else if (name == "-seed")
            options.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else
            return false;
    }
    return true;
}

// Exposes the frame drawing of the application loop.
class ShotGame : public GameApp {
public:
    using GameApp::GameApp;
    // Draws and shows the frame now. The headless clock moves only when the
    // game sleeps, so the pacing may still hold back a frame the loading
    // presents planned for later (the slower the drawing, the further ahead):
    // the clock is brought up to that time first.
    bool DrawOne()
    {
        platform::FakeClock& clock = platform::GetHeadlessPlatform()->Clock();
        const int32_t ahead = static_cast<int32_t>(nextDrawTime - clock.Milliseconds());
        if (ahead > 0)
            clock.Advance(static_cast<uint32_t>(ahead));
        forceDraw = true;
        return DrawFrame();
    }
};

class Session {
public:
    explicit Session(const Options& options)
        : options(options)
    {
    }

    bool Run()
    {
        app = std::make_unique<ShotGame>(std::make_unique<GameScreenSet>());
        app->programFolder = options.dataFolder;
        app->StartUp();
        if (app->shutDown)
            return Fail("the game did not start");
        CUserProfileManager* profiles = app->GetUserProfiles();
        profiles->AddUser(u"Marina");
        // The helps would stand over the grid in the picture.
        profiles->SetFlag("disable_tips", 1);
        if (!UpdateUntil([this] { return MenuReady(); }, 200000))
            return Fail("the main menu was not reached");
        app->KillDialog(DIALOG_CREATE_USER);
        for (Widget* widget : app->widgetManager->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
                menu->RemoveFromScreen();
                break;
            }
        app->StartLevel(options.level, true);
        CSimpleBoard* board = WaitForBoard();
        if (!board)
            return Fail("the level did not come into place");
        for (int move = 0; move < options.moves; ++move) {
            if (!WaitForPlayersMove(board))
                break;
            if (!Swap(board))
                break;
        }
        WaitForPlayersMove(board);
        // The last goal flights land and their sparkles fade.
        for (int i = 0; i < options.settle; ++i)
            app->RunFrameUpdate();
        for (Widget* widget : app->widgetManager->Children())
            widget->dirty = true;
        if (!app->DrawOne())
            return Fail("the frame was not shown");
        auto* headless = platform::GetHeadlessPlatform();
        if (!headless || !headless->HeadlessDisplay().WriteLastFramePng(options.out))
            return Fail("the picture could not be written to " + options.out);
        std::printf("%s\n", options.out.c_str());
        return true;
    }

    void Close()
    {
        if (app) {
            app->RequestShutdown();
            app.reset();
        }
    }

private:
    bool Fail(const std::string& why)
    {
        std::fprintf(stderr, "screenshot: %s\n", why.c_str());
        return false;
    }

    bool MenuReady()
    {
        return app->GetCurrentGroup() == "Menu" && app->loadingDone.load() && app->loadingHandled.load()
            && !app->GetLoadScreen();
    }

    // Updates (drawn only while a group loads) until the condition holds; the
    // loading thread's work is bounded by wall time as well.
    bool UpdateUntil(const std::function<bool()>& done, int updates)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int i = 0; i < updates; ++i) {
            if (done())
                return true;
            if (app->shutDown || std::chrono::steady_clock::now() > deadline)
                return false;
            if (app->loadingHandled.load())
                app->RunFrameUpdate();
            else
                app->StepStateMachine(nullptr);
        }
        return done();
    }

    CSimpleBoard* Board() { return dynamic_cast<CSimpleBoard*>(app->GetBoard()); }

    // The board slid into place, its grid dealt again from the seed so that the
    // picture is the same on every run.
    CSimpleBoard* WaitForBoard()
    {
        if (!UpdateUntil([this] { return Board() && app->loadingHandled.load() && !app->GetLoadScreen(); }, 200000))
            return nullptr;
        CSimpleBoard* board = Board();
        if (!UpdateUntil([board] { return board->slideOffset == 0; }, 5000))
            return nullptr;
        SeedRandom(options.seed);
        board->cellManager = std::make_unique<CCellManager>(app.get(), options.level);
        board->cellManager->SetClock([ticks = uint64_t(0)]() mutable { return ticks++; });
        return board;
    }

    bool WaitForPlayersMove(CSimpleBoard* board)
    {
        for (int i = 0; i < 20000; ++i) {
            if (Board() != board || board->GetState() != SimpleBoardState::Playing)
                return false;
            for (int id : { DIALOG_NO_TURNS, DIALOG_HELP })
                if (auto* dialog = dynamic_cast<CGameDialog*>(app->GetDialog(id)); dialog && dialog->IsShown())
                    dialog->Choose(CGameDialog::kOkId);
            CCellManager* cells = board->GetCellManager();
            if (!board->IsPaused() && cells->GetPhase() == PHASE_WAITING_FOR_MOVE && cells->IsPlayersTurn()
                && cells->AreAllCellsStill())
                return true;
            app->RunFrameUpdate();
        }
        return false;
    }

    // A swap that makes a run, clicked as a player clicks it.
    bool Swap(CSimpleBoard* board)
    {
        CCellManager* cells = board->GetCellManager();
        CCell* first = nullptr;
        CCell* second = nullptr;
        if (!cells->FindHorizontalFourMove(first, second, "any")
            && !cells->FindHorizontalThreeMove(first, second, "any")
            && !cells->FindVerticalThreeMove(first, second, "any"))
            return false;
        Click(first);
        Click(second);
        return true;
    }

    void Click(const CCell* cell)
    {
        const auto [x, y] = cell->GetCentre();
        const int px = static_cast<int>(x * gScreenScale);
        const int py = static_cast<int>(y * gScreenScale);
        app->widgetManager->OnMouseMove(px, py);
        app->widgetManager->OnMouseDown(px, py, CLICK_LEFT);
        app->widgetManager->OnMouseUp(px, py, CLICK_LEFT);
    }

    Options options;
    std::unique_ptr<ShotGame> app;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
            "usage: screenshot [-level=PATH] [-moves=N] [-seed=N] [-settle=N] [-data=GAME_FOLDER] [-out=FILE.png]\n");
        return 2;
    }
    options.out = fs::absolute(options.out).string();
    if (!fs::exists(fs::path(options.dataFolder) / "main.pak")) {
        std::fprintf(stderr, "screenshot: no game data in %s\n", options.dataFolder.c_str());
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "reefcast-screenshot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "screenshot: cannot make a temporary folder\n");
        return 1;
    }
    const fs::path home = pattern;
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error)) {
        std::fprintf(stderr, "screenshot: %s\n", error.c_str());
        return 1;
    }
    // The game fills the screen: a desktop of its design size gives the picture
    // its pixels one for one.
    platform::GetHeadlessPlatform()->HeadlessWindows().SetDesktopSize(1024, 768);
    platform::GetHeadlessPlatform()->HeadlessMessageBoxes().SetEcho(false);
    platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
    platform::SetCurrentFolder(options.dataFolder);
    gScreenScale = 1.0f;
    gShowLogos = false;
    bool written = false;
    {
        auto pak = std::make_unique<PakInterface>();
        pak->LoadPakFile("main.pak");
        Session session(options);
        written = session.Run();
        session.Close();
    }
    platform::StopPlatform();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return written ? 0 : 1;
}
