// The game run headless on the data set the build makes (the runnable game
// folder with "main.pak"): the "Menu" group loads on the loading thread, the main
// menu appears with its decoration and buttons, and closing the window with no
// board ends the program at once, in the shutdown's order.
#include "game/app/GameAppFixture.h"
#include "tests/support/CannotRunHere.h"

#include "framework/core/PakInterface.h"
#include "framework/widgets/WidgetManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/GameButton.h"
#include "game/screens/MainMenuScreen.h"

#include <filesystem>

namespace {

class GameDataTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        if (!std::filesystem::exists(std::filesystem::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        platform::SetCurrentFolder(REEFCAST_GAME_FOLDER);
        pak = std::make_unique<PakInterface>();
        gShowLogos = false; // the logos' seconds are the player's
    }

    void TearDown() override
    {
        pak.reset();
        GameAppTest::TearDown();
    }

    std::unique_ptr<PakInterface> pak;
};

TEST_F(GameDataTest, ReachesTheMainMenuAndEndsWhenTheWindowCloses)
{
    struct ClosingGame : GameApp {
        using GameApp::GameApp;
        void UpdateOneFrame() override
        {
            GameApp::UpdateOneFrame();
            for (Widget* widget : widgetManager->Children())
                if (auto* found = dynamic_cast<CMainMenuScreen*>(widget))
                    menu = found;
            if (menu && !closeSent) {
                closeSent = true;
                loadedOnThread = loadingStarted && loadingDone;
                buttonFace = menu->GetButton(CMainMenuScreen::PLAY_BUTTON)->normalFace;
                playLabel = menu->GetButton(CMainMenuScreen::PLAY_BUTTON)->label;
                platform::GetWindowSystem().PostMessage(mainWindow, platform::WM_CLOSE, 0, 0);
            }
        }
        CMainMenuScreen* menu = nullptr;
        bool closeSent = false;
        bool loadedOnThread = false;
        Image* buttonFace = nullptr;
        std::u16string playLabel;
    };
    auto app = MakeApp<ClosingGame>(std::make_unique<GameScreenSet>());
    app->programFolder = REEFCAST_GAME_FOLDER;
    std::vector<std::string> log;
    app->shutdownLog = &log;
    app->StartUp();
    EXPECT_FALSE(app->title.empty());
    app->RunApplication();
    // Read with the first menu load.
    EXPECT_FALSE(gWinImages.empty());
    EXPECT_TRUE(app->closeSent);
    EXPECT_TRUE(app->loadedOnThread);
    EXPECT_NE(app->buttonFace, nullptr);
    EXPECT_FALSE(app->playLabel.empty());
    EXPECT_TRUE(Boxes().ShownBoxes().empty());
    app.reset();
    EXPECT_EQ(log,
        (std::vector<std::string> { "link file opened", "particle definitions freed", "kept menu resources freed",
            "screens and board deleted", "images deleted", "game texts deleted", "fade overlay destroyed",
            "profiles deleted", "sound player destroyed" }));
}

} // namespace
