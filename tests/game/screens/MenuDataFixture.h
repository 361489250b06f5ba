// The game run headless on the data set the build makes, with the helpers the
// menu and profile tests drive it by: updates, clicks and typed keys through the
// widget manager, and the profile file as a fresh profile manager reads it.
#pragma once

#include "game/app/GameAppFixture.h"
#include "tests/support/CannotRunHere.h"
#include "tests/support/MainThreadReads.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/Files.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/UserProfileManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/GameButton.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace gametest {

class MenuDataTest : public GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        if (!std::filesystem::exists(std::filesystem::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        platform::SetCurrentFolder(REEFCAST_GAME_FOLDER);
        pak = std::make_unique<PakInterface>();
        watch = std::make_unique<gametest::NotReadAheadWatch>();
    }

    void TearDown() override
    {
        app.reset();
        pak.reset();
        if (watch)
            watch->End();
        GameAppTest::TearDown();
    }

    std::unique_ptr<gametest::NotReadAheadWatch> watch;

    // The game as the tests start it; a fixture may hand out one of its own kind.
    virtual std::unique_ptr<GameApp> MakeGame() { return MakeApp(std::make_unique<GameScreenSet>()); }

    // Starts the game and runs it until the main menu is on screen; with a
    // profile name, that profile exists from the start.
    void StartOnMenu(const std::u16string& profile = u"")
    {
        app = MakeGame();
        app->programFolder = REEFCAST_GAME_FOLDER;
        app->StartUp();
        if (!profile.empty())
            app->GetUserProfiles()->AddUser(profile);
        // While the logos are due the load screen draws nothing: the start costs
        // no software-drawn frames. The logos' seconds are then skipped as the end
        // of their sequence does.
        gShowLogos = true;
        ASSERT_TRUE(StepUntil([&] { return Menu() != nullptr; }, 1000000));
        gShowLogos = false;
        SwitchToTheDesktopsDepth(*app);
        for (int id : { CMainMenuScreen::PLAY_BUTTON, CMainMenuScreen::COMPETITION_BUTTON,
                 CMainMenuScreen::OPTIONS_BUTTON, CMainMenuScreen::EXIT_BUTTON })
            Menu()->GetButton(id)->SetVisible(true);
        RunUpdates(1);
    }

    // Steps the program (loading, drawing and all) until `done` holds; at most
    // `maxSteps` of the game's own steps (those taken while a group's loading
    // thread runs are not counted).
    bool StepUntil(const std::function<bool()>& done, int maxSteps) { return StepGameUntil(*app, done, maxSteps); }

    // One update of the game as the frame loop runs it, without drawing (a
    // software-drawn frame costs far more than an update).
    void RunUpdates(int count)
    {
        for (int i = 0; i < count; ++i) {
            app->UpdateOneFrame();
            app->ProcessDeferredDeletes();
        }
    }

    // Runs updates until `done` holds; false when it never did.
    bool RunUntil(const std::function<bool()>& done, int maxUpdates = 2000)
    {
        for (int i = 0; i < maxUpdates; ++i) {
            if (done())
                return true;
            RunUpdates(1);
        }
        return done();
    }

    // The frame of this moment painted whole and shown (see the function of
    // that name beside the frame checks).
    bool PresentWholeFrame() { return gametest::PresentWholeFrame(*app); }

    CMainMenuScreen* Menu()
    {
        for (Widget* widget : app->widgetManager->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget))
                return menu;
        return nullptr;
    }

    void ClickAt(int px, int py)
    {
        app->widgetManager->OnMouseMove(px, py);
        app->widgetManager->OnMouseDown(px, py, CLICK_LEFT);
        app->widgetManager->OnMouseUp(px, py, CLICK_LEFT);
    }

    void Click(Widget* widget) { ClickAt(widget->x + widget->width / 2, widget->y + widget->height / 2); }

    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            app->widgetManager->OnChar(c);
    }

    void PressKey(uint32_t key)
    {
        app->widgetManager->OnKeyDown(key);
        app->widgetManager->OnKeyUp(key);
    }

    // Opens the user manager as the player does, with a click on the profile
    // plaque in the top left corner, and waits until it has appeared.
    void OpenUserManager()
    {
        app->widgetManager->OnMouseMove(170, 40);
        RunUpdates(1);
        ASSERT_TRUE(Menu()->IsProfileHovered());
        ClickAt(170, 40);
        ASSERT_FALSE(app->GetDialog(DIALOG_USER_MANAGER)); // it opens 0.2 s after the click
        ASSERT_TRUE(RunUntil([&] {
            auto* dialog = dynamic_cast<CGameDialog*>(app->GetDialog(DIALOG_USER_MANAGER));
            return dialog && dialog->IsShown();
        }));
    }

    // The profile file as it is on disk now.
    std::unique_ptr<CUserProfileManager> ProfileFile()
    {
        // The test's own read, not the game's (tests/support/MainThreadReads.h).
        testsupport::MainThreadReadWatch::Pause own;
        auto stored = std::make_unique<CUserProfileManager>(nullptr);
        stored->Load();
        return stored;
    }

    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<GameApp> app;
};

} // namespace gametest
