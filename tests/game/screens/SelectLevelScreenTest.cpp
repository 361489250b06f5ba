// The level map run headless: the tutorial start once per profile, which levels
// can be played and which icon each shows, the empty and broken level lists, a
// level whose file is missing, the idle dimming and the competition announcement.
#include "MenuScreenFixture.h"

#include "framework/core/Common.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"
#include "framework/widgets/Dialog.h"
#include "game/app/LoadTotals.h"
#include "game/screens/GameButton.h"
#include "game/screens/ScreenMenuFiles.h"
#include "game/screens/SelectLevelScreen.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using gametest::MenuScreenTest;

// Five levels; the third is played against the computer.
const char kLevelList[] = R"(<?xml version="1.0"?>
<Root_Element>
  <Level config="data\configs\level_0.xml" x="100" y="100"/>
  <Level config="data/configs/level_1.xml" x="200" y="100"/>
  <Level config="data/configs/level_2.xml" x="300" y="100"/>
  <Level config="data/configs/level_3.xml" x="400" y="100"/>
  <Level config="data/configs/level_4.xml" x="500" y="100"/>
</Root_Element>
)";

// Sets a file's modification time, as a file system's clock would have.
void SetModified(const std::string& path, std::filesystem::file_time_type time)
{
    std::filesystem::last_write_time(path, time);
}

// A time well before any reading of the test's, and one not yet come.
std::filesystem::file_time_type AnHourAgo()
{
    return std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
}

std::filesystem::file_time_type InAnHour()
{
    return std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
}

const char* const kPaths[] = { "data\\configs\\level_0.xml", "data/configs/level_1.xml", "data/configs/level_2.xml",
    "data/configs/level_3.xml", "data/configs/level_4.xml" };

class SelectLevelScreenTest : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        folder.Write("data/levels.xml", kLevelList);
        for (int i = 0; i < 5; ++i)
            folder.Write("data/configs/level_" + std::to_string(i) + ".xml",
                i == 2 ? "<Level><AiSettings/></Level>" : "<Level/>");
    }

    // The map shown from the main menu, for a player past the tutorial unless told.
    CSelectLevelScreen* ShowMap(GameApp& app, bool tutorialDone = true)
    {
        if (tutorialDone)
            app.GetUserProfiles()->SetFlag("tutorial", 1);
        if (auto* menu = OnScreen<CMainMenuScreen>(app))
            menu->RemoveFromScreen();
        app.ShowSelectLevelScreen();
        app.ProcessDeferredDeletes();
        return OnScreen<CSelectLevelScreen>(app);
    }

    // Whether the level of that index answers to the mouse.
    static bool Hoverable(CSelectLevelScreen& map, int index)
    {
        const LevelIconEntry& level = map.GetLevels()[static_cast<size_t>(index)];
        map.OnMouseMove(static_cast<int>(level.x) + 3, static_cast<int>(level.y) - 2);
        map.ScanLevels();
        return map.GetHoveredPath() == level.config;
    }
};

TEST_F(SelectLevelScreenTest, ReadsTheListInOrderWithPlacesAndCompetitionFlags)
{
    folder.Write("data/levels.xml", R"(<Root_Element>
  <Level config="data/configs/level_1.xml" x="12abc" y="-7"/>
  <Other><Level config="data/configs/nested.xml"/></Other>
  <Level config="data/configs/level_2.xml" x="z" />
  <Level/>
</Root_Element>)");
    std::vector<LevelIconEntry> levels = ReadLevelList("data/levels.xml");
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].config, "data/configs/level_1.xml");
    EXPECT_EQ(levels[0].x, 12);
    EXPECT_EQ(levels[0].y, -7);
    EXPECT_EQ(levels[1].config, "data/configs/level_2.xml");
    EXPECT_EQ(levels[1].x, 0);
    EXPECT_EQ(levels[1].y, 0);
    EXPECT_EQ(levels[2].config, "");

    EXPECT_TRUE(CSelectLevelScreen::IsCompetitionLevel("data/configs/level_2.xml"));
    EXPECT_FALSE(CSelectLevelScreen::IsCompetitionLevel("data/configs/level_1.xml"));
    EXPECT_FALSE(CSelectLevelScreen::IsCompetitionLevel("data/configs/none.xml"));
    folder.Write("data/configs/broken.xml", "<Level><AiSettings>");
    EXPECT_FALSE(CSelectLevelScreen::IsCompetitionLevel("data/configs/broken.xml"));
    EXPECT_TRUE(ReadLevelList("data/none.xml").empty());
}

TEST_F(SelectLevelScreenTest, TutorialStartsOnTheFirstVisitOfEachProfile)
{
    auto app = StartOnMenu(u"First");
    ASSERT_NE(ShowMap(*app, false), nullptr);
    // Each visit in turn: the player, and whether the map sends them into the tutorial.
    struct Visit {
        std::u16string player;
        bool tutorialStarts;
    };
    size_t starts = 0;
    for (const Visit& visit : { Visit { u"First", true }, Visit { u"First", false }, Visit { u"Second", true },
             Visit { u"Second", false }, Visit { u"First", false } }) {
        SCOPED_TRACE(WideToNarrow(visit.player));
        CUserProfileManager* profiles = app->GetUserProfiles();
        if (!profiles->FindUser(visit.player))
            profiles->AddUser(visit.player);
        profiles->SelectUser(visit.player, true);
        if (!OnScreen<CSelectLevelScreen>(*app)) {
            app->GoToSelectLevel();
            ASSERT_TRUE(StepUntil(*app, [&] { return OnScreen<CSelectLevelScreen>(*app) != nullptr; }));
        }
        CSelectLevelScreen* map = OnScreen<CSelectLevelScreen>(*app);
        map->Tick();
        app->ProcessDeferredDeletes();
        EXPECT_EQ(OnScreen<CSelectLevelScreen>(*app) == nullptr, visit.tutorialStarts);
        // Marked seen once the tutorial has played, not when it is started.
        EXPECT_EQ(profiles->GetFlag("tutorial") == 1, !visit.tutorialStarts);
        if (!visit.tutorialStarts)
            continue;
        // The tutorial opens behind the load screen; its board leaves again.
        EXPECT_EQ(app->GetScreenState(), STATE_LEVEL);
        ASSERT_TRUE(StepUntil(*app, [&] { return opened.size() > starts && !app->GetLoadScreen(); }));
        starts = opened.size();
        EXPECT_EQ(opened.back(), "data\\configs\\level_0.xml");
        app->AddLevelPlayTime(0.01f); // the board's first update of play
        EXPECT_EQ(profiles->GetFlag("tutorial"), 1);
        Widget* board = app->GetBoard();
        app->widgetManager->RemoveChild(board);
        app->DeferWidgetDelete(board);
        app->ProcessDeferredDeletes();
    }
    EXPECT_EQ(opened.size(), 2u);
    app->RequestShutdown();
}

// Results of a profile, the icons the map shows for them, which levels can be
// played and which one the Next button starts.
TEST_F(SelectLevelScreenTest, PlayableLevelsAndIconsFollowTheResults)
{
    struct Case {
        const char* name;
        std::map<int, std::u16string> results; // level index -> rank
        std::vector<std::string> icons;
        std::vector<bool> playable;
        int next; // -10: none
    };
    const std::string plain = "IMAGE_LEVEL_ICON", gold = "IMAGE_LEVEL_ICON_GOLD", silver = "IMAGE_LEVEL_ICON_SILVER",
                      locked = "IMAGE_LEVEL_ICON_UNACTIVE", contest = "IMAGE_LEVELCOMPETITION_ICON",
                      contestGold = "IMAGE_LEVELCOMPETITION_ICON_GOLD";
    const Case cases[] = {
        { "nothing played", {}, { plain, locked, locked, locked, locked }, { true, false, false, false, false }, 0 },
        { "a level lost still counts", { { 0, u"gold" }, { 1, u"not_win" } }, { gold, plain, contest, locked, locked },
            { true, true, true, false, false }, 2 },
        { "a silver competition shows the plain competition icon",
            { { 0, u"silver" }, { 1, u"gold" }, { 2, u"silver" } }, { silver, gold, contest, plain, locked },
            { true, true, true, true, false }, 3 },
        { "a level passed beyond a gap stays out of reach", { { 0, u"gold" }, { 2, u"gold" }, { 3, u"silver" } },
            { gold, plain, contestGold, silver, locked }, { true, true, false, false, false }, 1 },
        { "everything passed", { { 0, u"gold" }, { 1, u"gold" }, { 2, u"gold" }, { 3, u"not_win" }, { 4, u"silver" } },
            { gold, gold, contestGold, plain, silver }, { true, true, true, true, true }, -10 },
    };
    auto app = StartOnMenu();
    int player = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh player for each case.
        std::u16string name = u"P" + NarrowToWide(std::to_string(player++));
        app->GetUserProfiles()->AddUser(name);
        for (const auto& [index, rank] : c.results)
            app->GetUserProfiles()->RecordLevelResult(kPaths[index], rank);
        CSelectLevelScreen* map = ShowMap(*app);
        ASSERT_NE(map, nullptr);
        map->ScanLevels();
        EXPECT_EQ(map->GetIconIds(), c.icons);
        EXPECT_EQ(map->GetNextIndex(), c.next);
        EXPECT_EQ(map->GetNextPath(), c.next < 0 ? std::string() : std::string(kPaths[c.next]));
        EXPECT_EQ(map->GetNextButton()->disabled, c.next < 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Hoverable(*map, i), c.playable[static_cast<size_t>(i)]) << "level " << i;
        EXPECT_FALSE(map->IsLevelMissing());
        LeaveForMenu(*app, map);
    }
    app->RequestShutdown();
}

TEST_F(SelectLevelScreenTest, ClicksStartOnlyPlayableLevelsWithALeftPress)
{
    auto app = StartOnMenu();
    app->GetUserProfiles()->RecordLevelResult(kPaths[0], u"gold");
    CSelectLevelScreen* map = ShowMap(*app);
    ASSERT_NE(map, nullptr);
    // The level after the next one cannot be started, nor the next one with a right press.
    map->OnMouseMove(300, 100);
    map->ScanLevels();
    map->OnMouseDown(300, 100, CLICK_LEFT);
    map->OnMouseMove(200, 100);
    map->ScanLevels();
    map->OnMouseDown(200, 100, CLICK_RIGHT);
    app->ProcessDeferredDeletes();
    ASSERT_EQ(OnScreen<CSelectLevelScreen>(*app), map);
    map->OnMouseDown(200, 100, CLICK_LEFT);
    EXPECT_EQ(app->GetScreenState(), STATE_LEVEL);
    ASSERT_TRUE(StepUntil(*app, [&] { return !opened.empty() && !app->GetLoadScreen(); }));
    EXPECT_EQ(opened, std::vector<std::string> { kPaths[1] });
    app->RequestShutdown();
}

TEST_F(SelectLevelScreenTest, APressRightAfterAMoveStartsTheLevelUnderIt)
{
    auto app = StartOnMenu();
    app->GetUserProfiles()->RecordLevelResult(kPaths[0], u"gold");
    CSelectLevelScreen* map = ShowMap(*app);
    ASSERT_NE(map, nullptr);
    map->OnMouseMove(900, 700); // over no level, and painted there
    map->ScanLevels();
    // The pointer jumps onto the icon and presses before the map paints again.
    map->OnMouseMove(200, 100);
    map->OnMouseDown(200, 100, CLICK_LEFT);
    EXPECT_EQ(app->GetScreenState(), STATE_LEVEL);
    ASSERT_TRUE(StepUntil(*app, [&] { return !opened.empty() && !app->GetLoadScreen(); }));
    EXPECT_EQ(opened, std::vector<std::string> { kPaths[1] });
    app->RequestShutdown();
}

TEST_F(SelectLevelScreenTest, NextStartsTheFirstLevelNotYetPassed)
{
    auto app = StartOnMenu();
    app->GetUserProfiles()->RecordLevelResult(kPaths[0], u"silver");
    app->GetUserProfiles()->RecordLevelResult(kPaths[1], u"not_win");
    CSelectLevelScreen* map = ShowMap(*app);
    ASSERT_NE(map, nullptr);
    Click(*app, map->GetNextButton());
    ASSERT_TRUE(StepUntil(*app, [&] { return !opened.empty() && !app->GetLoadScreen(); }));
    EXPECT_EQ(opened, std::vector<std::string> { kPaths[2] });
    app->RequestShutdown();
}

// An empty list, one without a single level and a missing file all give an
// empty map with nothing to start. The list is read with the menus' load: each
// case is a game of its own.
TEST_F(SelectLevelScreenTest, EmptyOrMissingListGivesAnEmptyMapWithNextDisabled)
{
    const char* const lists[]
        = { "", "<Root_Element/>", "<Root_Element><Other/></Root_Element>", "<Root_Element><Lev", nullptr };
    for (const char* list : lists) {
        SCOPED_TRACE(list ? list : "(no file)");
        if (list)
            folder.Write("data/levels.xml", list);
        else
            ASSERT_TRUE(platform::DeleteFile("data/levels.xml"));
        auto app = StartOnMenu();
        CSelectLevelScreen* map = ShowMap(*app);
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(map->GetLevels().empty());
        EXPECT_TRUE(map->GetNextButton()->disabled);
        map->OnButtonClick(CSelectLevelScreen::NEXT_BUTTON);
        map->OnMouseMove(100, 100);
        map->OnMouseDown(100, 100, CLICK_LEFT);
        for (int i = 0; i < 10; ++i)
            map->Tick();
        MemoryImage target(nullptr);
        target.SetSize(1024, 768);
        Graphics g(&target);
        map->Paint(&g);
        map->PaintOverlay(&g);
        app->ProcessDeferredDeletes();
        EXPECT_EQ(OnScreen<CSelectLevelScreen>(*app), map);
        EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_SHOWN);
        LeaveForMenu(*app, map);
        app->RequestShutdown();
    }
}

TEST_F(SelectLevelScreenTest, NextLevelWithoutItsFileCannotBeStarted)
{
    ASSERT_TRUE(platform::DeleteFile("data/configs/level_1.xml"));
    auto app = StartOnMenu();
    app->GetUserProfiles()->RecordLevelResult(kPaths[0], u"gold");
    CSelectLevelScreen* map = ShowMap(*app);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsLevelMissing());
    EXPECT_FALSE(Hoverable(*map, 1));
    EXPECT_TRUE(Hoverable(*map, 0)); // the passed level can still be played
    map->OnButtonClick(CSelectLevelScreen::NEXT_BUTTON);
    map->OnMouseMove(200, 100);
    map->ScanLevels();
    map->OnMouseDown(200, 100, CLICK_LEFT);
    app->ProcessDeferredDeletes();
    EXPECT_EQ(OnScreen<CSelectLevelScreen>(*app), map);
    app->RequestShutdown();
}

TEST_F(SelectLevelScreenTest, IdleMapDimsToTheNextLevelAndItsNeighbours)
{
    auto app = StartOnMenu();
    app->GetUserProfiles()->RecordLevelResult(kPaths[0], u"gold");
    app->GetUserProfiles()->RecordLevelResult(kPaths[1], u"gold");
    CSelectLevelScreen* map = ShowMap(*app);
    ASSERT_NE(map, nullptr);
    map->OnMouseMove(900, 700); // over no level
    float lowest = 2;
    float highest = 0;
    for (int i = 0; i < 700; ++i) {
        map->ScanLevels(); // as each paint does
        map->Tick();
        lowest = std::min(lowest, map->GetLevels()[2].scale);
        highest = std::max(highest, map->GetLevels()[2].scale);
        if (i == 490) {
            EXPECT_EQ(map->GetScreenAlpha(), 255.0f); // five seconds are not yet over
            EXPECT_EQ(map->GetLevels()[0].alpha, 255.0f);
        }
    }
    // The next level pulses between 1.0 and 1.15, one step past a bound at most.
    EXPECT_LT(lowest, 1.0f + 0.01f);
    EXPECT_GE(lowest, 1.0f - 0.0031f);
    EXPECT_GT(highest, 1.15f - 0.01f);
    EXPECT_LE(highest, 1.15f + 0.0031f);
    EXPECT_EQ(map->GetScreenAlpha(), 0.0f);
    const float expected[] = { 127.5f, 255.0f, 255.0f, 255.0f, 127.5f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(map->GetLevels()[static_cast<size_t>(i)].alpha, expected[i], 0.01f) << i;

    // A click on the dimmed map only wakes it; once it is bright again a click starts the level.
    map->OnMouseMove(300, 100);
    map->ScanLevels();
    for (int i = 0; i < 700; ++i)
        map->Tick(); // idle again
    map->ScanLevels();
    map->OnMouseDown(300, 100, CLICK_LEFT);
    app->ProcessDeferredDeletes();
    ASSERT_EQ(OnScreen<CSelectLevelScreen>(*app), map);
    EXPECT_EQ(map->GetIdleTime(), 0.0f);
    for (int i = 0; i < 100 && map->GetScreenAlpha() < 200; ++i)
        map->Tick();
    map->OnMouseDown(300, 100, CLICK_LEFT);
    EXPECT_EQ(app->GetScreenState(), STATE_LEVEL);
    ASSERT_TRUE(StepUntil(*app, [&] { return !opened.empty() && !app->GetLoadScreen(); }));
    EXPECT_EQ(opened, std::vector<std::string> { kPaths[2] });
    app->RequestShutdown();
}

TEST_F(SelectLevelScreenTest, FarNeighboursFadeOutAndAFinishedMapKeepsNoIcon)
{
    folder.Write("data/levels.xml",
        "<Root_Element><Level config=\"data/configs/a.xml\" x=\"100\" y=\"100\"/>"
        "<Level config=\"data/configs/b.xml\" x=\"200\" y=\"100\"/><Level config=\"data/configs/c.xml\" x=\"300\" "
        "y=\"100\"/><Level config=\"data/configs/d.xml\" x=\"400\" y=\"100\"/><Level config=\"data/configs/e.xml\" "
        "x=\"500\" y=\"100\"/></Root_Element>");
    auto app = StartOnMenu();
    CSelectLevelScreen* map = ShowMap(*app);
    ASSERT_NE(map, nullptr);
    auto idle = [&] {
        for (int i = 0; i < 700; ++i) {
            map->ScanLevels();
            map->Tick();
        }
    };
    idle();
    const float expected[] = { 255.0f, 255.0f, 127.5f, 85.0f, 0.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(map->GetLevels()[static_cast<size_t>(i)].alpha, expected[i], 0.01f) << i;
    LeaveForMenu(*app, map);

    for (const char* name : { "a", "b", "c", "d", "e" })
        app->GetUserProfiles()->RecordLevelResult(std::string("data/configs/") + name + ".xml", u"gold");
    map = ShowMap(*app);
    idle();
    EXPECT_EQ(map->GetNextIndex(), -10);
    for (const LevelIconEntry& level : map->GetLevels())
        EXPECT_EQ(level.alpha, 0.0f);
    app->RequestShutdown();
}

TEST_F(SelectLevelScreenTest, CompetitionsAreAnnouncedOnceAfterLevelSix)
{
    struct Case {
        int disableTips;
        bool dialogShown;
    };
    auto app = StartOnMenu();
    int player = 0;
    for (const Case& c : { Case { 0, true }, Case { 1, false }, Case { -1, true } }) {
        SCOPED_TRACE(c.disableTips);
        app->GetUserProfiles()->AddUser(u"P" + NarrowToWide(std::to_string(player++)));
        CUserProfileManager* profiles = app->GetUserProfiles();
        if (c.disableTips >= 0)
            profiles->SetFlag("disable_tips", c.disableTips);
        CSelectLevelScreen* map = ShowMap(*app);
        ASSERT_NE(map, nullptr);
        map->Tick();
        EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr); // level 6 not passed yet
        EXPECT_NE(profiles->GetFlag("competition_open_help"), 1);

        profiles->RecordLevelResult("data/configs/level_6.xml", u"not_win");
        map->Tick();
        EXPECT_EQ(app->GetDialog(DIALOG_HELP) != nullptr, c.dialogShown);
        EXPECT_EQ(profiles->GetFlag("competition_open_help"), 1);
        if (Dialog* dialog = app->GetDialog(DIALOG_HELP)) {
            // Centred, and the map stays awake while it is open.
            EXPECT_EQ(dialog->x + dialog->width / 2, 512);
            for (int i = 0; i < 700; ++i)
                map->Tick();
            EXPECT_EQ(map->GetIdleTime(), 0.0f);
            app->KillDialog(DIALOG_HELP);
            app->ProcessDeferredDeletes();
        }
        // Never again, also with tips switched on.
        profiles->SetFlag("disable_tips", 0);
        map->Tick();
        EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr);
        LeaveForMenu(*app, map);
    }
    app->RequestShutdown();
}

TEST_F(SelectLevelScreenTest, BackAndEscapeReturnToTheMainMenu)
{
    auto app = StartOnMenu();
    for (bool escape : { false, true }) {
        CSelectLevelScreen* map = ShowMap(*app);
        ASSERT_NE(map, nullptr);
        if (escape)
            app->widgetManager->OnKeyDown(27);
        else
            Click(*app, map->GetBackButton());
        app->ProcessDeferredDeletes();
        EXPECT_EQ(OnScreen<CSelectLevelScreen>(*app), nullptr);
        EXPECT_NE(OnScreen<CMainMenuScreen>(*app), nullptr);
        EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_SHOWN);
    }
    app->RequestShutdown();
}

// A list of thousands of levels, each file of about 40 KB (root children
// without an opponent, then one past the part the map reads), every tenth with
// its opponent's section first: the map lists its bound of levels, reads each
// listed file once and no further than its opponent's section or the bound, and
// names the list and each file it could not judge; a stop asked between files
// leaves the rest unread.
TEST_F(SelectLevelScreenTest, ALongListOfLargeLevelsIsReadOnlyAsFarAsTheMapNeeds)
{
    std::vector<std::string> said;
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    constexpr int kListed = 3000;
    // The documented bounds: the map shows the first 256 levels and reads at
    // most the first 32 KB of each file.
    constexpr size_t kMapShows = 256;
    constexpr size_t kReadOfAFile = 32 * 1024;
    std::string list = "<Root_Element>\n";
    for (int i = 0; i < kListed; ++i)
        list += "<Level config=\"data/configs/big_" + std::to_string(i) + ".xml\" x=\"100\" y=\"100\"/>\n";
    folder.Write("data/levels.xml", list + "</Root_Element>\n");
    std::string plainChildren;
    while (plainChildren.size() < 40 * 1024)
        plainChildren += "<Other a=\"1\" b=\"2\"/>\n";
    // Files that have stood a while: once read, the map keeps their answers.
    const auto written = AnHourAgo();
    for (size_t i = 0; i <= kMapShows; ++i) {
        const bool race = i % 10 == 3;
        SetModified(folder.Write("data/configs/big_" + std::to_string(i) + ".xml",
                        "<Root_Element>" + std::string(race ? "<AiSettings see_coeff=\"4\"/>" : "") + plainChildren
                            + "<AiSettings/></Root_Element>"),
            written);
    }

    std::vector<LevelIconEntry> levels = ReadLevelList("data/levels.xml");
    ASSERT_EQ(levels.size(), kMapShows);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0],
        "reefcast: data/levels.xml: the level list names more than 256 levels; the level map shows "
        "the first 256\n");

    // Asked to stop before the sixth file: five read, the rest plain and unread.
    int asked = 0;
    OpponentScanWork work = MarkCompetitionLevels(levels, [&] { return ++asked > 5; });
    EXPECT_TRUE(work.stopped);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(work.filesRead, 5u);
    for (size_t i = 5; i < levels.size(); ++i)
        ASSERT_FALSE(levels[i].competition) << i;

    said.clear();
    work = MarkCompetitionLevels(levels, [] { return false; });
    EXPECT_FALSE(work.stopped);
    EXPECT_EQ(work.filesRead, kMapShows - 5) << "the five read before are known";
    EXPECT_LE(work.bytesRead, (kMapShows - 5) * kReadOfAFile);
    size_t plainRead = 0, racesRead = 0; // by this second look
    for (size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(i);
        const bool race = i % 10 == 3;
        EXPECT_EQ(levels[i].competition, race);
        if (i >= 5)
            (race ? racesRead : plainRead) += 1;
        const std::string path = "data/configs/big_" + std::to_string(i) + ".xml";
        const std::string line = "reefcast: " + path
            + ": no end of its opponent's section (AiSettings) or of its root within the first 32 KB, which is all "
              "the level map reads of a level file; the map shows it as a plain level\n";
        EXPECT_EQ(std::count(said.begin(), said.end(), line), !race && i >= 5 ? 1 : 0);
    }
    // A plain level is read to the bound, a race only to its opponent's section,
    // a few dozen bytes in.
    EXPECT_GE(work.bytesRead, plainRead * kReadOfAFile);
    EXPECT_LE(work.bytesRead, plainRead * kReadOfAFile + racesRead * 100);

    // Known for the run: the map shown again reads no level file.
    work = MarkCompetitionLevels(levels, [] { return false; });
    EXPECT_EQ(work.filesRead, 0u);
    EXPECT_EQ(work.bytesRead, 0u);
    // A file changed on disk is read again.
    folder.Write("data/configs/big_0.xml", "<Root_Element><AiSettings></AiSettings></Root_Element>");
    EXPECT_TRUE(LevelHasOpponent("data/configs/big_0.xml", &work));
    EXPECT_EQ(work.filesRead, 1u);
}

// A level file written again at the same size is read again: when its time
// differs by as little as a microsecond, and when it does not differ at all
// because both writings fell within one tick of the file system's clock, close
// to the reading (here: dated ahead of it). A file that stood unchanged is read
// once.
TEST_F(SelectLevelScreenTest, ALevelFileWrittenAgainAtTheSameSizeIsReadAgain)
{
    const std::string race = "<Root_Element><AiSettings/></Root_Element>";
    const std::string plain = "<Root_Element><AiSetting_/></Root_Element>";
    ASSERT_EQ(race.size(), plain.size());
    const auto old = AnHourAgo();
    const auto recent = InAnHour();
    const struct {
        const char* what;
        std::filesystem::file_time_type first, second;
        size_t filesReadOnTheSecondLook; // before the file is written again
    } cases[] = {
        { "a microsecond later", old, old + std::chrono::microseconds(1), 0 },
        { "an hour later", old, old + std::chrono::hours(1), 0 },
        { "within one tick of the reading", recent, recent, 1 },
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "data/configs/same_size_" + std::to_string(file++) + ".xml";
        SetModified(folder.Write(name, race), c.first);
        OpponentScanWork work;
        EXPECT_TRUE(LevelHasOpponent(name, &work));
        EXPECT_EQ(work.filesRead, 1u);
        work = {};
        EXPECT_TRUE(LevelHasOpponent(name, &work));
        EXPECT_EQ(work.filesRead, c.filesReadOnTheSecondLook);
        SetModified(folder.Write(name, plain), c.second);
        work = {};
        EXPECT_FALSE(LevelHasOpponent(name, &work)) << "the answer for the file as it was";
        EXPECT_EQ(work.filesRead, 1u);
    }
}

// The menus' load asks the run whether it is ending between level files: a stop
// that comes before the race's file leaves it unread, a plain level, and the
// credits after it unread; read again without the stop, the race is one.
TEST_F(SelectLevelScreenTest, TheMenusLoadStopsReadingLevelFilesWhenTheRunIsEnding)
{
    ScreenMenuFiles stopped;
    LoadTotals totals;
    int asked = 0;
    // Asked before the layout, before the list, then before each level file:
    // the fifth question comes before the third level's file, the race's.
    stopped.Read([&] { return ++asked >= 5; }, totals);
    ASSERT_EQ(stopped.levels.size(), 5u);
    for (const LevelIconEntry& level : stopped.levels)
        EXPECT_FALSE(level.competition) << level.config;
    EXPECT_FALSE(stopped.creditsRead);
    ScreenMenuFiles whole;
    whole.Read({}, totals);
    ASSERT_EQ(whole.levels.size(), 5u);
    EXPECT_TRUE(whole.levels[2].competition);
}

// Past its 1 MB the list is not read, and is named.
TEST_F(SelectLevelScreenTest, AListOverTheReadersBoundIsNamed)
{
    std::vector<std::string> said;
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    std::string list = "<Root_Element>";
    while (list.size() <= 1024 * 1024)
        list += "<Level config=\"data/configs/level_1.xml\"/>";
    folder.Write("data/levels.xml", list + "</Root_Element>");
    EXPECT_TRUE(ReadLevelList("data/levels.xml").empty());
    EXPECT_EQ(said,
        std::vector<std::string> { "reefcast: data/levels.xml: the level list is larger than 1 MB and is "
                                   "not read; the level map shows no level\n" });
}

} // namespace
