// The main menu, the level map and the competition screen as the tests of their
// dimming at rest see them: the level map has one level, and a case shows one
// of the screens with the button tried on it, how far the screen is dimmed and
// whether the button acted.
// Time passes by fixed updates, the window's messages handled before each.
#pragma once

#include "tests/game/screens/MenuScreenFixture.h"
#include "tests/game/screens/WindowMessages.h"

#include "game/screens/CompetitionScreen.h"
#include "game/screens/GameButton.h"
#include "game/screens/SelectLevelScreen.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace gametest {

class MenuDimTest : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        folder.Write("data/levels.xml",
            R"(<Root_Element><Level config="data/configs/level_1.xml" x="200" y="100"/></Root_Element>)");
        folder.Write("data/configs/level_1.xml", "<Level/>");
    }

    void TearDown() override
    {
        if (app)
            app->RequestShutdown();
        app.reset();
        MenuScreenTest::TearDown();
    }

    // From the game on its main menu: the level map with its next button
    // (levelMap), else the main menu with its options button. False, with the
    // failure recorded, when the screen or its button is not there.
    bool ShowButtonScreen(bool levelMap)
    {
        auto* menu = OnScreen<CMainMenuScreen>(*app);
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return false;
        if (levelMap) {
            menu->RemoveFromScreen();
            app->ShowSelectLevelScreen();
            app->ProcessDeferredDeletes();
            auto* map = OnScreen<CSelectLevelScreen>(*app);
            EXPECT_NE(map, nullptr);
            if (!map)
                return false;
            button = map->GetNextButton();
            screenAlpha = [map] { return map->GetScreenAlpha(); };
            acted = [this] { return !opened.empty() || app->GetScreenState() == STATE_LEVEL; };
        } else {
            button = menu->GetButton(CMainMenuScreen::OPTIONS_BUTTON);
            screenAlpha = [menu] { return menu->GetScreenAlpha(); };
            acted = [this] { return app->GetDialog(DIALOG_OPTIONS) != nullptr; };
        }
        EXPECT_NE(button, nullptr);
        return button != nullptr;
    }

    // From the game on its main menu: the competition screen with its back
    // button. Its buttons take clicks while it is dimmed: `acted` is left
    // empty. False, with the failure recorded, when the screen is not there.
    bool ShowCompetitionScreen()
    {
        auto* menu = OnScreen<CMainMenuScreen>(*app);
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return false;
        menu->RemoveFromScreen();
        app->ShowCompetitionScreen();
        app->ProcessDeferredDeletes();
        auto* competitions = OnScreen<CCompetitionScreen>(*app);
        EXPECT_NE(competitions, nullptr);
        if (!competitions)
            return false;
        button = competitions->GetButton(CCompetitionScreen::kBackId);
        screenAlpha = [competitions] { return competitions->GetAlpha(); };
        acted = nullptr;
        EXPECT_NE(button, nullptr);
        return button != nullptr;
    }

    // The window point that shows the design point (x, y): the window shows the
    // game's picture at its own size.
    void WindowPoint(int x, int y, int32_t& wx, int32_t& wy) const
    {
        wx = x;
        wy = y;
        const WidgetRect& window = app->widgetManager->windowArea;
        const WidgetRect& design = app->widgetManager->designArea;
        if (window.width > 0 && design.width > 0 && window.height > 0 && design.height > 0) {
            wx = (x - design.x) * window.width / design.width + window.x;
            wy = (y - design.y) * window.height / design.height + window.y;
        }
    }

    void Pump() { PumpWindowMessages(*app); }

    void Updates(int count)
    {
        for (int i = 0; i < count && !app->shutDown; ++i) {
            Pump();
            app->RunFrameUpdate();
        }
    }

    std::unique_ptr<GameApp> app;
    Widget* button = nullptr;
    std::function<float()> screenAlpha;
    std::function<bool()> acted;
};

} // namespace gametest
