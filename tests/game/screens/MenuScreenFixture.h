// A headless game on the main menu with the pictures of the level map and the
// competition screen, whose level starts are recorded instead of opening boards.
#pragma once

#include "game/app/GameAppFixture.h"

#include "framework/widgets/WidgetManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/MainMenuScreen.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gametest {

inline const char kMapMenuManifest[] = R"(<?xml version="1.0"?>
<ResourceManifest>
  <Resources id="Menu">
    <SetDefaults path="images/" idprefix="IMAGE_"/>
    <Image id="MAINMENU_BUTTON" path="button.png"/>
    <Image id="MAINMENU_BUTTON_OVER" path="button_over.png"/>
    <Image id="MAINMENU_BUTTON_CLICKED" path="button_clicked.png"/>
    <Image id="EXIT_DIALOG" path="dialog.png"/>
    <Image id="CREATE_USER" path="dialog.png"/>
    <Image id="SELECTLEVEL" path="map.png"/>
    <Image id="LEVEL_ICON" path="icon.png"/>
    <Image id="LEVEL_ICON_GOLD" path="icon_gold.png"/>
    <Image id="LEVEL_ICON_SILVER" path="icon_silver.png"/>
    <Image id="LEVEL_ICON_UNACTIVE" path="icon_locked.png"/>
    <Image id="LEVELCOMPETITION_ICON" path="icon_competition.png"/>
    <Image id="LEVELCOMPETITION_ICON_GOLD" path="icon_competition_gold.png"/>
    <Image id="BUTTON_NEXT" path="next.png"/>
    <Image id="BUTTON_NEXT_OVER" path="next.png"/>
    <Image id="BUTTON_NEXT_CLICKED" path="next.png"/>
    <Image id="BUTTON_NEXT_DISABLED" path="next.png"/>
    <Image id="BACK_TO_MENU_BUTTON" path="back.png"/>
    <Image id="BACK_TO_MENU_BUTTON_OVER" path="back.png"/>
    <Image id="BACK_TO_MENU_BUTTON_CLICKED" path="back.png"/>
    <Image id="COMPETITION_BUTTON" path="plaque.png"/>
    <Image id="COMPETITION_BUTTON_OVER" path="plaque_over.png"/>
    <Image id="COMPETITION_BUTTON_LOCKED" path="plaque_locked.png"/>
    <Image id="COMPETITION_1" path="competition.png"/>
    <Image id="COMPETITION_1_OVER" path="competition.png"/>
    <Image id="COMPETITION_1_UNACTIVE" path="competition_locked.png"/>
    <Image id="COMPETITION_2" path="competition.png"/>
    <Image id="COMPETITION_2_UNACTIVE" path="competition_locked.png"/>
    <Image id="COMPETITION_3" path="competition.png"/>
    <Image id="COMPETITION_3_UNACTIVE" path="competition_locked.png"/>
    <Image id="COMPETITION_4" path="competition.png"/>
    <Image id="COMPETITION_4_UNACTIVE" path="competition_locked.png"/>
    <Image id="COMPETITION_5" path="competition.png"/>
    <Image id="COMPETITION_5_UNACTIVE" path="competition_locked.png"/>
    <Image id="COMPETITION_6" path="competition.png"/>
    <Image id="COMPETITION_6_UNACTIVE" path="competition_locked.png"/>
    <Image id="COMPETITION_7" path="competition.png"/>
    <Image id="COMPETITION_7_UNACTIVE" path="competition_locked.png"/>
    <Image id="COMPETITION_SHARK" path="competition.png"/>
    <Image id="COMPETITION_SHARK_UNACTIVE" path="competition_locked.png"/>
  </Resources>
</ResourceManifest>
)";

// A board that only remembers which level it was made for.
// Runs the application's state machine until `done` holds; false when the
// application shut down or kHangDeadline passed (a hang). The load screen is
// hidden: its full-window picture costs seconds per frame under the sanitizers,
// and these steps are about the flow, not its look.
inline bool StepUntil(GameApp& app, const std::function<bool()>& done)
{
    return StepGameUntil(app, done, INT_MAX, [&app] {
        if (LoadScreenView* loading = app.GetLoadScreen())
            loading->SetVisible(false);
        app.StepStateMachine(nullptr);
    });
}

// The first child of the widget manager that is a `Screen`, or null.
template <typename Screen> Screen* OnScreen(GameApp& app)
{
    for (Widget* widget : app.widgetManager->Children())
        if (auto* screen = dynamic_cast<Screen*>(widget))
            return screen;
    return nullptr;
}

class StandInBoard : public LevelBoardView {
public:
    explicit StandInBoard(std::string path)
        : path(std::move(path))
    {
    }
    const std::string& GetLevelPath() const override { return path; }
    void EnableParentLevelResult() override { }
    void SetParentLevelName(const std::string&) override { }
    void SetCarriedResult(float, float, const std::u16string&) override { }

private:
    std::string path;
};

// The game's screens, with every level opened recorded.
class RecordingScreens : public GameScreenSet {
public:
    explicit RecordingScreens(std::vector<std::string>* opened)
        : opened(opened)
    {
    }
    LevelBoardView* MakeBoard(GameApp*, BoardKind, const std::string& levelPath) override
    {
        opened->push_back(levelPath);
        return new StandInBoard(levelPath);
    }

private:
    std::vector<std::string>* opened;
};

class MenuScreenTest : public GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        WriteStartData();
        folder.Write("data/resourcemanifest/menu.xml", kMapMenuManifest);
        folder.Write("data/gametexts.txt", std::string("\xEF\xBB\xBF") + "1041 Menu\n1190 Next level\n");
        WritePicture("images/map.png", 64, 48, 0xFF1060A0);
        WritePicture("images/icon.png", 40, 40, 0xFFFFFFFF);
        for (const char* name :
            { "icon_gold", "icon_silver", "icon_locked", "icon_competition", "icon_competition_gold" })
            WritePicture(std::string("images/") + name + ".png", 40, 40, 0xFF808080);
        WritePicture("images/next.png", 100, 40, 0xFF20A020);
        WritePicture("images/back.png", 120, 40, 0xFF2020A0);
        WritePicture("images/plaque.png", 160, 120, 0xFF606060);
        WritePicture("images/plaque_over.png", 160, 120, 0xFF909090);
        WritePicture("images/plaque_locked.png", 160, 120, 0xFF303030);
        WritePicture("images/competition.png", 150, 110, 0xFFC0A040);
        WritePicture("images/competition_locked.png", 150, 110, 0xFF404040);
        // No logo pictures exist: the menu clears it, and the first load screen
        // draws nothing (full-window drawing is slow under the sanitizers).
        gShowLogos = true;
    }

    // The main menu of a player who has a profile.
    std::unique_ptr<GameApp> StartOnMenu(const std::u16string& player = u"Tester")
    {
        auto app = MakeApp(std::make_unique<RecordingScreens>(&opened));
        app->StartUp();
        app->GetUserProfiles()->AddUser(player);
        EXPECT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) != nullptr; }));
        app->UpdateOneFrame();
        return app;
    }

    static bool StepUntil(GameApp& app, const std::function<bool()>& done) { return gametest::StepUntil(app, done); }
    template <typename Screen> static Screen* OnScreen(GameApp& app) { return gametest::OnScreen<Screen>(app); }

    // Takes a screen off as its back button does, without the click.
    template <typename Screen> static void LeaveForMenu(GameApp& app, Screen* screen)
    {
        screen->RemoveFromScreen();
        app.ShowMainMenuScreen();
        app.ProcessDeferredDeletes();
    }

    static void Click(GameApp& app, Widget* widget)
    {
        int cx = widget->x + widget->width / 2;
        int cy = widget->y + widget->height / 2;
        app.widgetManager->OnMouseMove(cx, cy);
        app.widgetManager->OnMouseDown(cx, cy, CLICK_LEFT);
        app.widgetManager->OnMouseUp(cx, cy, CLICK_LEFT);
    }

    std::vector<std::string> opened;
};

} // namespace gametest
