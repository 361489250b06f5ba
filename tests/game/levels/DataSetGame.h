// The fixture of whole games on the built data set: the headless platform, the
// game started in its own folder with a fresh player without help dialogs, and
// the update loop the games step through.
#pragma once

#include "game/app/GameAppFixture.h"
#include "tests/support/CannotRunHere.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/CommandLine.h"
#include "framework/widgets/WidgetManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/MainMenuScreen.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DataSetGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::filesystem::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        std::string error;
        gametest::PreferSoftwareDrawing();
        ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error)) << error;
        headless = platform::GetHeadlessPlatform();
        headless->HeadlessMessageBoxes().SetEcho(false);
        headless->HeadlessDisplay().SetFrameCheckInterval(
            platform::HeadlessDisplaySystem::FrameCheckIntervalOr(gametest::kFrameCheckInterval));
        platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
        savedFolder = platform::CurrentFolder();
        platform::SetCurrentFolder(REEFCAST_GAME_FOLDER);
        gScreenScale = 1.0f;
        gWinImages.clear();
        watch = std::make_unique<gametest::NotReadAheadWatch>();
    }

    void TearDown() override
    {
        app.reset();
        pak.reset();
        if (watch)
            watch->End();
        if (!headless)
            return;
        gametest::ExpectSixteenBitFramesOnASixteenBitDesktop();
        platform::SetCurrentFolder(savedFolder);
        platform::StopPlatform();
        gScreenScale = 1.0f;
        gWinImages.clear();
    }

    // The game as App (a GameApp, or a test's own kind of it), its program
    // folder the built game folder or a test's copy of it.
    template <typename App = GameApp> void StartGame(const std::string& programFolder = REEFCAST_GAME_FOLDER)
    {
        app.reset();
        pak.reset();
        // The start-up reads "main.pak" into the pak file system it finds.
        pak = std::make_unique<PakInterface>();
        app = std::make_unique<App>(std::make_unique<GameScreenSet>());
        app->exitHandler = [](int code) { throw gametest::ProcessExit(code); };
        gametest::FailOnFrameFault(*app);
        app->programFolder = programFolder;
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        gametest::SwitchToTheDesktopsDepth(*app);
        // A new player for every game, without help dialogs: the games here are
        // about the level's own rules.
        CUserProfileManager* profiles = app->GetUserProfiles();
        while (profiles->GetUserCount() > 0)
            profiles->DeleteUser(std::u16string(profiles->GetUserAt(0).name));
        profiles->AddUser(u"Tester");
        profiles->SetFlag("disable_tips", 1);
        // The menu's group has loaded (a level started before would find the
        // menu's load still running).
        ASSERT_TRUE(UpdateUntil([&] { return MenuLoaded(); }, 100000));
    }

    // Runs updates until the condition holds; false when it did not within the
    // number of updates (the steps taken while a group's loading thread runs
    // are not counted: a load is bounded only by gametest::kHangDeadline).
    bool UpdateUntil(const std::function<bool()>& done, int updates)
    {
        return gametest::StepGameUntil(*app, done, updates, [this] { Step(); });
    }

    // Starts a level as the menus do: the menu on screen leaves first.
    void StartLevel(const std::string& path)
    {
        for (Widget* widget : app->widgetManager->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
                menu->RemoveFromScreen();
                break;
            }
        app->StartLevel(path, true);
    }

    bool MenuLoaded() const
    {
        return app->GetCurrentGroup() == "Menu" && app->loadingStarted.load() && app->loadingDone.load()
            && app->loadingHandled.load() && !app->GetLoadScreen();
    }

    // While a group loads, the application's own loop (which starts the
    // loading thread and takes up its end); else one update without drawing:
    // the games here are long, and a drawn frame costs far more than an update.
    void Step()
    {
        if (app->loadingHandled.load())
            app->RunFrameUpdate();
        else
            app->StepStateMachine(nullptr);
    }

    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<GameApp> app;
    std::unique_ptr<gametest::NotReadAheadWatch> watch;
    TempFolder userFolders; // the profile and the blurred copies go here
    std::string savedFolder;
    platform::HeadlessPlatform* headless = nullptr;
};

// A level on the data set's four fish kinds: an 8 x 8 grid (or `columns` x
// `rows`), the root's attributes (` name="value"` each) and the elements before
// the grid as given.
inline std::string FourKindLevel(
    const std::string& rootAttributes = "", const std::string& before = "", int columns = 8, int rows = 8)
{
    return "<Root_Element max_oxygen=\"100\"" + rootAttributes + ">" + before + "<CellManagerSettings x_cells_count=\""
        + std::to_string(columns) + "\" y_cells_count=\"" + std::to_string(rows)
        + "\" cell_size=\"60\" game_arey_x_start=\"300\" game_arey_y_start=\"130\"><CellsConfigs>"
          "<Cell config=\"data/cells/pearl.xml\"/><Cell config=\"data/cells/coral.xml\"/>"
          "<Cell config=\"data/cells/amber.xml\"/><Cell config=\"data/cells/emerald.xml\"/>"
          "</CellsConfigs></CellManagerSettings></Root_Element>";
}
