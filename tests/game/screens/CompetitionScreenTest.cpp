// The competition screen run headless: which competitions the passed levels
// unlock, the plaques and stars, the dimming that still lets clicks through, and
// the way back to the main menu.
#include "MenuScreenFixture.h"

#include "framework/core/Common.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/FadeOverlay.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/GameButton.h"

#include <set>

namespace {

using gametest::MenuScreenTest;

class CompetitionScreenTest : public MenuScreenTest {
protected:
    CCompetitionScreen* ShowCompetitions(GameApp& app)
    {
        if (auto* menu = OnScreen<CMainMenuScreen>(app))
            menu->RemoveFromScreen();
        app.ShowCompetitionScreen();
        app.ProcessDeferredDeletes();
        return OnScreen<CCompetitionScreen>(app);
    }
};

TEST_F(CompetitionScreenTest, PassedLevelsUnlockTheirCompetitions)
{
    struct Case {
        std::vector<int> levelsPassed;
        std::set<int> unlocked;
    };
    const Case cases[] = {
        { {}, {} },
        { { 1, 2, 3, 4, 5, 7, 8, 9, 10 }, {} },
        { { 6 }, { 1, 2 } },
        { { 6, 12 }, { 1, 2, 3 } },
        { { 12, 18 }, { 3, 4 } },
        { { 6, 12, 18, 20, 22, 24 }, { 1, 2, 3, 4, 5, 6, 7 } },
        { { 6, 12, 18, 20, 22, 24, 28 }, { 1, 2, 3, 4, 5, 6, 7, 8 } },
    };
    auto app = StartOnMenu();
    int player = 0;
    for (const Case& c : cases) {
        std::u16string name = u"P" + NarrowToWide(std::to_string(player++));
        SCOPED_TRACE(WideToNarrow(name));
        app->GetUserProfiles()->AddUser(name);
        for (int level : c.levelsPassed)
            app->GetUserProfiles()->RecordLevelResult("data/configs/level_" + std::to_string(level) + ".xml", u"gold");
        CCompetitionScreen* screen = ShowCompetitions(*app);
        ASSERT_NE(screen, nullptr);
        for (int id = 1; id <= 8; ++id) {
            CButton* button = screen->GetButton(id);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(!button->disabled, c.unlocked.count(id) == 1) << "competition " << id;
            EXPECT_TRUE(app->widgetManager->HasChild(button));
        }
        LeaveForMenu(*app, screen);
    }
    app->RequestShutdown();
}

// One fish, and one more for every five levels completed; a profile file that
// lists more levels than the game has (those of the level map and the eight
// competitions) gets no more fish than one that has finished the game.
TEST_F(CompetitionScreenTest, TheMenuFishGrowWithTheLevelsPassedUpToTheGamesLevels)
{
    std::string levelMap = "<Root_Element>";
    for (int level = 0; level < 17; ++level)
        levelMap += "<Level config=\"data/configs/level_" + std::to_string(level) + ".xml\" x=\"1\" y=\"1\"/>";
    folder.Write("data/levels.xml", levelMap + "</Root_Element>");
    auto app = StartOnMenu();
    CUserProfile* player = app->GetUserProfiles()->GetCurrentUser();
    ASSERT_NE(player, nullptr);
    const struct {
        size_t entries;
        int fish;
    } cases[] = { { 0, 1 }, { 4, 1 }, { 12, 3 }, { 25, 6 }, { 29, 6 }, { 100000, 6 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        player->completedLevels.assign(c.entries, LevelResult { "data/configs/level_1.xml", u"gold" });
        for (size_t i = 0; i < c.entries; ++i)
            player->completedLevels[i].levelPath = "data/configs/x_" + std::to_string(i) + ".xml";
        EXPECT_EQ(MenuFishCount(app.get()), c.fish);
    }
    app->GetUserProfiles()->DeleteUser(player->name);
    EXPECT_EQ(MenuFishCount(app.get()), 1);
    app->RequestShutdown();
}

TEST_F(CompetitionScreenTest, PlaquesSitOnAGridWithOneStarPerNumber)
{
    auto app = StartOnMenu();
    app->GetUserProfiles()->RecordLevelResult("data/configs/level_6.xml", u"gold");
    CCompetitionScreen* screen = ShowCompetitions(*app);
    ASSERT_NE(screen, nullptr);
    // Centres on the grid, placed by the first competition's 150 x 110 face.
    EXPECT_EQ(screen->GetButton(1)->x, 204 - 75);
    EXPECT_EQ(screen->GetButton(1)->y, 192 - 55);
    EXPECT_EQ(screen->GetButton(8)->x, 819 - 75);
    EXPECT_EQ(screen->GetButton(8)->y, 576 - 55);
    EXPECT_EQ(screen->GetButton(8)->width, 150);
    EXPECT_EQ(screen->GetButton(CCompetitionScreen::kBackId)->x, 1024 - 120);
    EXPECT_EQ(screen->GetButton(CCompetitionScreen::kBackId)->label, u"Menu");
    EXPECT_EQ(CCompetitionScreen::Competitions()[7].id, 8);
    EXPECT_STREQ(CCompetitionScreen::Competitions()[7].levelFile, "data\\configs\\competition\\shark.xml");

    // The plaques: open (grey 0x60) under competition 1, locked (0x30) under 3;
    // the stars are not loaded here, so the pictures show plaque beside face.
    for (int i = 0; i < 200; ++i)
        CFadeOverlay::Instance()->Update();
    MemoryImage target(nullptr);
    target.SetSize(1024, 768);
    Graphics g(&target);
    screen->Paint(&g);
    screen->PaintOverlay(&g);
    // Pictures pass through the display's format, which may round a channel by one.
    auto grey = [&](int px, int py) { return static_cast<int>(target.GetPixels()[py * 1024 + px] & 0xFF); };
    const CButton* first = screen->GetButton(1);
    const CButton* third = screen->GetButton(3);
    EXPECT_NEAR(grey(first->x + 155, first->y + 115), 0x60, 1);
    EXPECT_NEAR(grey(third->x + 155, third->y + 115), 0x30, 1);
    app->RequestShutdown();
}

TEST_F(CompetitionScreenTest, DimmedButtonsStillStartTheirCompetition)
{
    auto app = StartOnMenu();
    app->GetUserProfiles()->RecordLevelResult("data/configs/level_6.xml", u"gold");
    CCompetitionScreen* screen = ShowCompetitions(*app);
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 700; ++i)
        screen->Tick();
    EXPECT_EQ(screen->GetAlpha(), 0.0f);
    for (int id = 1; id <= 9; ++id)
        EXPECT_EQ(screen->GetButton(id)->alpha, 0.0f) << id;
    // A locked competition takes no click.
    Click(*app, screen->GetButton(3));
    app->ProcessDeferredDeletes();
    ASSERT_EQ(OnScreen<CCompetitionScreen>(*app), screen);
    Click(*app, screen->GetButton(2));
    EXPECT_EQ(app->GetScreenState(), STATE_LEVEL);
    ASSERT_TRUE(StepUntil(*app, [&] { return !opened.empty() && !app->GetLoadScreen(); }));
    EXPECT_EQ(opened, std::vector<std::string> { "data\\configs\\competition\\2.xml" });
    app->RequestShutdown();
}

TEST_F(CompetitionScreenTest, BackAndEscapeReturnToTheMainMenu)
{
    auto app = StartOnMenu();
    for (bool escape : { false, true }) {
        CCompetitionScreen* screen = ShowCompetitions(*app);
        ASSERT_NE(screen, nullptr);
        if (escape)
            app->widgetManager->OnKeyDown(27);
        else
            Click(*app, screen->GetButton(CCompetitionScreen::kBackId));
        app->ProcessDeferredDeletes();
        EXPECT_EQ(OnScreen<CCompetitionScreen>(*app), nullptr);
        EXPECT_NE(OnScreen<CMainMenuScreen>(*app), nullptr);
        EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_SHOWN);
    }
    app->RequestShutdown();
}

} // namespace
