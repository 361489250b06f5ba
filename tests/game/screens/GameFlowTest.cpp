// The game run headless on a small data set with its real screens: the load
// screen's picture and hand-over, the main menu and its buttons, the level
// selection and back, the close request with and without a board, and a whole
// run from start-up to the end of the program.
#include "MenuScreenFixture.h"
#include "game/app/GameAppFixture.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/board/BaseBoard.h"
#include "game/levels/GameScreenSet.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/GameButton.h"
#include "game/screens/LoadScreen.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/SelectLevelScreen.h"

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

using gametest::OnScreen;
using gametest::StepUntil;

class GameFlowTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        WriteStartData();
        folder.Write("data/gametexts.txt", std::string("\xEF\xBB\xBF") + "-1 Reefcast\n1000 Play\n1003 Exit\n");
        folder.Write("data/levels.xml",
            "<Root_Element><Level config=\"data/configs/level_0.xml\" x=\"100\" y=\"100\"/></Root_Element>");
        // A small grid of three kinds, so that the match-three board can play it.
        folder.Write("data/configs/level_0.xml",
            "<Root_Element><CellManagerSettings x_cells_count=\"5\" y_cells_count=\"5\" cell_size=\"60\" "
            "game_arey_x_start=\"300\" game_arey_y_start=\"130\"><CellsConfigs>"
            "<Cell config=\"data/cells/a.xml\"/><Cell config=\"data/cells/b.xml\"/>"
            "<Cell config=\"data/cells/c.xml\"/></CellsConfigs></CellManagerSettings></Root_Element>");
        for (const char* kind : { "a", "b", "c" })
            folder.Write(std::string("data/cells/") + kind + ".xml",
                std::string("<Root_Element name=\"") + kind + "\" scores=\"10\"/>");
        gShowLogos = true; // the first menu of a run; no logo pictures exist here
    }

    std::unique_ptr<GameApp> StartGame()
    {
        auto app = MakeApp(std::make_unique<GameScreenSet>());
        app->StartUp();
        return app;
    }

    // The main menu of a player who has a profile (so no profile dialog opens).
    std::unique_ptr<GameApp> StartGameOnMenu()
    {
        auto app = StartGame();
        app->GetUserProfiles()->AddUser(u"Tester");
        EXPECT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) != nullptr; }));
        app->UpdateOneFrame();
        return app;
    }

    static void Click(GameApp& app, Widget* widget)
    {
        int cx = widget->x + widget->width / 2;
        int cy = widget->y + widget->height / 2;
        app.widgetManager->OnMouseMove(cx, cy);
        app.widgetManager->OnMouseDown(cx, cy, CLICK_LEFT);
        app.widgetManager->OnMouseUp(cx, cy, CLICK_LEFT);
    }
};

uint32_t PixelAt(MemoryImage& image, int x, int y)
{
    return image.GetPixels()[y * image.GetWidth() + x];
}

// Pictures pass through the display's format on their way to the screen, which
// may round a channel by one.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF);
        int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 1)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GameFlowTest, LoadScreenDrawsItsBackgroundAndTheBarUpToTheProgress)
{
    auto app = StartGameOnMenu(); // the start-up load has ended
    // As a load reads the load screen's pictures before it shows.
    gametest::ReadPicturesAhead(*app, GameApp::LoadScreenPictureNames());
    CLoadScreen screen(app.get());
    screen.SetBounds(0, 0, 1024, 768);
    // Halfway through a load (no thread runs: the last one has ended).
    app->loadingHandled = false;
    app->loadingStepsTotal = 4;
    app->loadingStepsDone = 2;
    CFadeOverlay::Instance()->Restart();
    for (int i = 0; i < 200; ++i)
        CFadeOverlay::Instance()->Update(); // the veil has faded

    MemoryImage target(nullptr);
    target.SetSize(1024, 768);
    Graphics g(&target);
    screen.Paint(&g);
    // The bar is 400 wide at x = 512 - 200: the left half full, the right empty.
    EXPECT_TRUE(Near(PixelAt(target, 5, 5), 0xFF003050u));
    EXPECT_TRUE(Near(PixelAt(target, 312 + 10, 655), 0xFF20C0FFu));
    EXPECT_TRUE(Near(PixelAt(target, 312 + 190, 655), 0xFF20C0FFu));
    EXPECT_TRUE(Near(PixelAt(target, 312 + 210, 655), 0xFF202020u));
    EXPECT_TRUE(Near(PixelAt(target, 312 + 390, 655), 0xFF202020u));
    EXPECT_EQ(PixelAt(target, 312 + 10, 640), PixelAt(target, 5, 5)); // above the bar
    app->RequestShutdown();
}

// Before a logo is read the first load screen shows what it has, as every load
// screen does, under the veil that fades it in from black: its first frame is
// black.
TEST_F(GameFlowTest, FirstLoadOfTheRunBeginsBlackUnderTheVeil)
{
    auto app = StartGame();
    CLoadScreen* screen = OnScreen<CLoadScreen>(*app);
    ASSERT_NE(screen, nullptr);
    MemoryImage target(nullptr);
    target.SetSize(1024, 768);
    Graphics g(&target);
    screen->Paint(&g);
    EXPECT_EQ(PixelAt(target, 5, 5) & 0xFFFFFFu, 0u);
    EXPECT_EQ(PixelAt(target, 400, 655) & 0xFFFFFFu, 0u);
    app->RequestShutdown();
}

TEST_F(GameFlowTest, LoadScreenHandsOverOnThe101stUpdateAfterLoadingOnceTheLogosWereShown)
{
    // The first load of a run draws nothing (the logos come first), so it hands
    // over at once; a load screen that shows its bar holds it a second.
    struct Case {
        bool logosPending;
        int fewestUpdates;
        int mostUpdates;
    };
    for (const Case& c : { Case { true, 0, 1 }, Case { false, 100, 101 } }) {
        SCOPED_TRACE(c.logosPending ? "logos pending" : "logos shown");
        gShowLogos = c.logosPending;
        auto app = StartGame();
        CLoadScreen* screen = OnScreen<CLoadScreen>(*app);
        ASSERT_NE(screen, nullptr);
        // The screen may be gone by the end of the step that marks it loaded.
        ASSERT_TRUE(StepUntil(*app, [&] { return app->loadingHandled.load(); }));
        int updates = 0;
        while (!OnScreen<CMainMenuScreen>(*app) && updates < 500) {
            app->UpdateOneFrame();
            ++updates;
        }
        // The first update after the loaded mark may already have counted.
        EXPECT_GE(updates, c.fewestUpdates);
        EXPECT_LE(updates, c.mostUpdates);
        EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_SHOWN);
        EXPECT_EQ(app->GetCurrentMusic(), MUSIC_MENU);
        app->ProcessDeferredDeletes();
        EXPECT_EQ(OnScreen<CLoadScreen>(*app), nullptr);
        app->RequestShutdown();
    }
}

TEST_F(GameFlowTest, MainMenuShowsItsFourButtonsWithTheirLabels)
{
    auto app = StartGame();
    ASSERT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) != nullptr; }));
    CMainMenuScreen* menu = OnScreen<CMainMenuScreen>(*app);
    EXPECT_FALSE(gShowLogos); // no logo pictures: no logo sequence
    app->UpdateOneFrame();
    for (int id : { CMainMenuScreen::PLAY_BUTTON, CMainMenuScreen::COMPETITION_BUTTON, CMainMenuScreen::OPTIONS_BUTTON,
             CMainMenuScreen::EXIT_BUTTON }) {
        CButton* button = menu->GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->visible) << id;
        EXPECT_TRUE(app->widgetManager->HasChild(button)) << id;
        EXPECT_EQ(button->x, 755) << id;
        EXPECT_EQ(button->width, 200) << id;
        EXPECT_NE(button->normalFace, nullptr) << id;
    }
    EXPECT_EQ(menu->GetButton(CMainMenuScreen::PLAY_BUTTON)->label, u"Play");
    EXPECT_EQ(menu->GetButton(CMainMenuScreen::EXIT_BUTTON)->label, u"Exit");
    EXPECT_EQ(menu->GetButton(CMainMenuScreen::PLAY_BUTTON)->y, 66);
    EXPECT_EQ(menu->GetButton(CMainMenuScreen::EXIT_BUTTON)->y, 302);
    // No profile yet: the menu asks for one.
    EXPECT_NE(app->GetDialog(DIALOG_CREATE_USER), nullptr);
    app->RequestShutdown();
}

TEST_F(GameFlowTest, ExitButtonEndsTheProgram)
{
    auto app = StartGameOnMenu();
    Click(*app, OnScreen<CMainMenuScreen>(*app)->GetButton(CMainMenuScreen::EXIT_BUTTON));
    EXPECT_TRUE(app->shutDown);
}

TEST_F(GameFlowTest, PlayOpensTheLevelSelectionAndEscapeComesBack)
{
    auto app = StartGameOnMenu();
    Click(*app, OnScreen<CMainMenuScreen>(*app)->GetButton(CMainMenuScreen::PLAY_BUTTON));
    app->ProcessDeferredDeletes();
    CSelectLevelScreen* levels = OnScreen<CSelectLevelScreen>(*app);
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(OnScreen<CMainMenuScreen>(*app), nullptr);
    ASSERT_EQ(levels->GetLevels().size(), 1u);
    EXPECT_EQ(levels->GetLevels()[0].config, "data/configs/level_0.xml");
    EXPECT_EQ(app->GetLoadScreen(), nullptr); // no load

    app->widgetManager->OnKeyDown(27);
    app->ProcessDeferredDeletes();
    EXPECT_EQ(OnScreen<CSelectLevelScreen>(*app), nullptr);
    EXPECT_NE(OnScreen<CMainMenuScreen>(*app), nullptr);
    EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_SHOWN);
    app->RequestShutdown();
}

// An image made from the level's pictures (a cell kind's mirrored picture) is
// found by its name while the level's group is loaded, and leaves the image
// cache with that group; a name with no image made gives none, no file read.
TEST_F(GameFlowTest, ImagesMadeFromTheLevelsPicturesLeaveWithItsGroup)
{
    auto app = StartGameOnMenu();
    OnScreen<CMainMenuScreen>(*app)->RemoveFromScreen();
    app->StartLevel("data/configs/level_0.xml", true);
    ASSERT_TRUE(StepUntil(*app, [&] { return OnScreen<CBaseBoard>(*app) && !app->GetLoadScreen(); }));
    auto made = std::make_unique<MemoryImage>(nullptr);
    made->SetSize(6, 6);
    Image* madeImage = made.get();
    ASSERT_TRUE(app->PutGroupImageInCache(madeImage, "a_mirrored"));
    made.release(); // the cache owns it now
    EXPECT_EQ(app->GetMadeImage("a_mirrored"), madeImage);
    folder.Write("b_mirrored", "not a picture");
    EXPECT_EQ(app->GetMadeImage("b_mirrored"), nullptr);
    EXPECT_FALSE(app->Images().Holds("b_mirrored"));

    app->GoToMainMenu();
    ASSERT_TRUE(StepUntil(*app, [&] { return OnScreen<CMainMenuScreen>(*app) && !app->GetLoadScreen(); }));
    EXPECT_FALSE(app->Images().Holds("a_mirrored"));
    EXPECT_EQ(app->GetMadeImage("a_mirrored"), nullptr);
}

TEST_F(GameFlowTest, ClosingTheWindowOnABoardAsksAndOkEndsTheProgram)
{
    auto app = StartGameOnMenu();
    OnScreen<CMainMenuScreen>(*app)->RemoveFromScreen();
    app->StartLevel("data/configs/level_0.xml", true);
    ASSERT_TRUE(StepUntil(*app, [&] { return OnScreen<CBaseBoard>(*app) && !app->GetLoadScreen(); }));
    EXPECT_EQ(app->GetCurrentMusic(), MUSIC_LEVEL);

    Windows().PushMessage(platform::MessageRecord { app->mainWindow, platform::WM_CLOSE, 0, 0 });
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetDialog(DIALOG_CLOSE_APP) != nullptr; }));
    EXPECT_FALSE(app->shutDown);
    auto* dialog = dynamic_cast<CCloseAppDialog*>(app->GetDialog(DIALOG_CLOSE_APP));
    ASSERT_NE(dialog, nullptr);
    dialog->Choose(CGameDialog::kOkId);
    for (int i = 0; i < 50; ++i)
        app->UpdateOneFrame();
    EXPECT_FALSE(app->shutDown); // the closing animation runs first
    app->UpdateOneFrame();
    EXPECT_TRUE(app->shutDown);
    EXPECT_EQ(app->GetDialog(DIALOG_CLOSE_APP), nullptr);
}

// The whole program: start-up on the data, the "Menu" group loaded on the
// loading thread, the main menu, the window closed (no board: at once), and the
// shutdown in its order.
TEST_F(GameFlowTest, WholeRunReachesTheMenuAndEndsWhenTheWindowCloses)
{
    struct ClosingGame : GameApp {
        using GameApp::GameApp;
        void UpdateOneFrame() override
        {
            GameApp::UpdateOneFrame();
            bool onMenu = false;
            for (Widget* widget : widgetManager->Children())
                onMenu = onMenu || dynamic_cast<CMainMenuScreen*>(widget);
            if (onMenu && !closeSent) {
                closeSent = true;
                menuReachedOnUpdate = updateCount;
                loadingThreadUsed = loadingStarted && loadingDone;
                platform::GetWindowSystem().PostMessage(mainWindow, platform::WM_CLOSE, 0, 0);
            }
        }
        bool closeSent = false;
        bool loadingThreadUsed = false;
        int menuReachedOnUpdate = -1;
    };
    auto app = MakeApp<ClosingGame>(std::make_unique<GameScreenSet>());
    std::vector<std::string> log;
    app->shutdownLog = &log;
    app->StartUp();
    ASSERT_NE(app->mainWindow, platform::kNoWindow);
    app->RunApplication();
    EXPECT_TRUE(app->closeSent);
    EXPECT_TRUE(app->loadingThreadUsed);
    // The start-up load hands over as soon as it ends (nothing is drawn before the
    // logos), at an update of its own.
    EXPECT_GT(app->menuReachedOnUpdate, 0);
    EXPECT_TRUE(app->shutDown);
    EXPECT_TRUE(Boxes().ShownBoxes().empty());
    app.reset();
    EXPECT_EQ(log,
        (std::vector<std::string> { "link file opened", "particle definitions freed", "kept menu resources freed",
            "screens and board deleted", "images deleted", "game texts deleted", "fade overlay destroyed",
            "profiles deleted", "sound player destroyed" }));
}

} // namespace
