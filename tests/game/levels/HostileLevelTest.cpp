// Hostile level files started as the level map starts a level, on the built data
// set: grids of a million cells or cards, a puzzle of more pieces than the XML
// tree takes, elements nested as deep as the size limit allows and a million
// deep, elements of more attributes than the tree takes (also where something
// before them hides them from a scan), a file larger than any data file and files
// without an element. Each is
// refused (an error that says what is wrong, in the box and the debug output, and
// back to the level selection) or bounded (the board plays on a grid it can hold);
// none hangs or crashes the game.
#include "DataSetGame.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Refusals.h"
#include "framework/widgets/WidgetManager.h"
#include "game/board/CellManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/MainMenuScreen.h"
#include "support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

std::string Repeated(const std::string& text, int count)
{
    std::string all;
    all.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// The settings of a match-three or pairs grid with kinds of the data set.
std::string Grid(int columns, int rows, const char* kinds)
{
    return "<CellManagerSettings x_cells_count=\"" + std::to_string(columns) + "\" y_cells_count=\""
        + std::to_string(rows)
        + "\" cell_size=\"40\" game_arey_x_start=\"100\" game_arey_y_start=\"100\"><CellsConfigs>" + kinds
        + "</CellsConfigs></CellManagerSettings>";
}

// A background object of `count` attributes, `separator` between two.
std::string Element(int count, const char* separator)
{
    std::string element = "<BackgroundObject";
    for (int i = 0; i < count; ++i)
        element += (i == 0 ? " " : separator) + ("a" + std::to_string(i)) + "=\"1\"";
    return element + "/>";
}

constexpr char kTooManyAttributes[] = "the file has an element of more than 64 attributes.";

constexpr char kFishKinds[] = R"(<Cell config="data/cells/amber.xml"/><Cell config="data/cells/amethyst.xml"/>)"
                              R"(<Cell config="data/cells/coral.xml"/><Cell config="data/cells/emerald.xml"/>)";
constexpr char kCardKinds[] = R"(<Cell config="data/cells/card_crab.xml"/><Cell config="data/cells/card_shell.xml"/>)";

using HostileLevelTest = DataSetGameTest;

TEST_F(HostileLevelTest, HostileLevelsAreRefusedOrBounded)
{
    const int kMillion = 1000000;
    const struct {
        const char* name;
        std::string level;
        int columns; // of the match-three grid the board plays; 0: the level is refused
        int rows;
        const char* says; // what the refusal says is wrong (empty: not checked here)
    } cases[] = {
        // Match-three sides past 64 keep the default grid of 10 by 10.
        { "a match-three grid of a million cells", "<Root_Element>" + Grid(1000, 1000, kFishKinds) + "</Root_Element>",
            10, 10, "" },
        { "a pairs grid of a million cards",
            "<Root_Element><PairsConfig/>" + Grid(1000, 1000, kCardKinds) + "</Root_Element>", 0, 0, "" },
        // Past the tree's 2000 element tags: refused before any reader is misled.
        { "a puzzle of twenty thousand pieces",
            "<Root_Element><PuzzleConfig>" + Repeated("<P image=\"images/puzzle/turtle/piece_0_0\"/>", 20000)
                + "</PuzzleConfig></Root_Element>",
            0, 0, "the file has more than 2000 elements." },
        // Nesting as deep as the levels may: the board plays.
        { "a match-three level nested 64 deep",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "<BackgroundObjects>" + Repeated("<e>", 62), 6, 5, "" },
        { "a match-three level nested 65 deep",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "<BackgroundObjects>" + Repeated("<e>", 63), 0, 0,
            "the file is nested too deep (more than 64 levels)." },
        { "a match-three level nested 300 000 deep",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "<BackgroundObjects>" + Repeated("<e>", 300000), 0, 0,
            "the file is nested too deep (more than 64 levels)." },
        // Files over a megabyte are refused by every reader: no grid to play.
        { "a match-three level nested a million deep",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "<BackgroundObjects>" + Repeated("<e>", kMillion), 0, 0,
            "the file is larger than 1 MB." },
        { "a level file of more than 1 MB",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "</Root_Element>" + std::string(1 << 20, ' '), 0, 0,
            "the file is larger than 1 MB." },
        // An element past the tree's 64 attributes, as either grammar reads it, is
        // refused by every reader, whatever hides it from the other.
        { "a match-three level with an element of 64 attributes",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "<BackgroundObjects>" + Element(64, " ")
                + "</BackgroundObjects></Root_Element>",
            6, 5, "" },
        { "a pairs level with an element of 65 attributes",
            "<Root_Element><PairsConfig/>" + Grid(4, 4, kCardKinds) + "<BackgroundObjects>" + Element(65, " ")
                + "</BackgroundObjects></Root_Element>",
            0, 0, kTooManyAttributes },
        { "40 000 attributes after a reference that holds a comment's start",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "&#x<!--x41;" + Element(40000, " ") + "--></Root_Element>", 0,
            0, kTooManyAttributes },
        { "40 000 attributes after a reference that holds a CDATA section's start",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + "&#x<![CDATA[x41;" + Element(40000, " ") + "]]></Root_Element>",
            0, 0, kTooManyAttributes },
        // The streaming reader takes attributes without blanks between as one.
        { "65 attributes without blanks between",
            "<Root_Element>" + Grid(6, 5, kFishKinds) + Element(65, "") + "</Root_Element>", 0, 0, kTooManyAttributes },
        // The tree takes no text before the root element.
        { "65 attributes in a file that opens with text",
            "text<Root_Element>" + Grid(6, 5, kFishKinds) + Element(65, " ") + "</Root_Element>", 0, 0,
            kTooManyAttributes },
        { "an empty level file", "", 0, 0, "the file is empty." },
        { "a level file of blanks and a comment", " \n\t<!-- nothing -->\n", 0, 0, "the file is empty." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = userFolders.Write("hostile.xml", c.level);
        StartGame();
        std::string debugOutput;
        platform::DebugOutputCapture capture([&](std::string_view text) { debugOutput += text; });
        const size_t boxesBefore = headless->HeadlessMessageBoxes().ShownBoxes().size();
        StartLevel(path);
        const auto board = [&] { return dynamic_cast<CSimpleBoard*>(app->GetBoard()); };
        ASSERT_TRUE(UpdateUntil(
            [&] {
                return app->GetScreenState() == STATE_SELECT_LEVEL_REQUESTED
                    || (board() && app->loadingHandled.load() && !app->GetLoadScreen());
            },
            1000000));
        if (c.columns == 0) {
            ASSERT_TRUE(UpdateUntil([&] { return MenuLoaded(); }, 1000000));
            EXPECT_EQ(app->GetBoard(), nullptr);
            const auto& boxes = headless->HeadlessMessageBoxes().ShownBoxes();
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            if (*c.says) {
                const std::string said = "The level " + path + " cannot be loaded: " + c.says;
                EXPECT_EQ(WideToNarrow(boxes.back().text), said);
                EXPECT_NE(debugOutput.find(said + "\r\n"), std::string::npos) << debugOutput;
            }
            continue;
        }
        ASSERT_NE(board(), nullptr);
        CCellManager* cells = board()->GetCellManager();
        EXPECT_EQ(cells->GetColumns(), c.columns);
        EXPECT_EQ(cells->GetRows(), c.rows);
        EXPECT_TRUE(cells->IsPlayable());
        // The board plays on: a few seconds of updates leave it in place.
        for (int i = 0; i < 300; ++i)
            app->RunFrameUpdate();
        EXPECT_EQ(app->GetBoard(), board());
        EXPECT_EQ(headless->HeadlessMessageBoxes().ShownBoxes().size(), boxesBefore);
    }
}

// The tutorial is marked seen in the profile once it has played, not when a
// level file that cannot be played is refused; a refused tutorial is not offered
// again in the same run (it would be refused again and again).
TEST_F(HostileLevelTest, OnlyATutorialThatPlayedIsMarkedSeen)
{
    const struct {
        const char* name;
        std::string level;
        bool plays;
    } cases[] = {
        { "a playable level", "<Root_Element>" + Grid(6, 5, kFishKinds) + "</Root_Element>", true },
        { "an empty level file", "", false },
        { "a level nested too deep", "<Root_Element>" + Repeated("<e>", 100), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = userFolders.Write("tutorial.xml", c.level);
        StartGame();
        CUserProfileManager* profiles = app->GetUserProfiles();
        ASSERT_NE(profiles->GetFlag("tutorial"), 1);
        for (Widget* widget : app->widgetManager->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
                menu->RemoveFromScreen();
                break;
            }
        app->StartTutorial(path);
        EXPECT_TRUE(app->WasTutorialOffered());
        EXPECT_NE(profiles->GetFlag("tutorial"), 1); // not before it plays
        const auto board = [&] { return dynamic_cast<CSimpleBoard*>(app->GetBoard()); };
        ASSERT_TRUE(UpdateUntil(
            [&] {
                return app->GetScreenState() == STATE_SELECT_LEVEL_REQUESTED
                    || (board() && app->loadingHandled.load() && !app->GetLoadScreen());
            },
            1000000));
        for (int i = 0; i < 10; ++i)
            Step();
        EXPECT_EQ(profiles->GetFlag("tutorial") == 1, c.plays);
        EXPECT_EQ(app->WasTutorialOffered(), !c.plays);
    }
}

// A level naming thousands of kind files (hard links to one kind file of nearly
// a megabyte, or files of their own) is refused by name in the error box and on
// standard error, the load reading at most the bound's number of them.
TEST_F(HostileLevelTest, LevelsNamingThousandsOfKindsAreRefusedByName)
{
    const std::string big
        = userFolders.Write("kinds/big.xml", "<Root_Element name=\"big\"/><!--" + std::string(1000000, 'x') + "-->");
    std::string links;
    for (int i = 0; i < 1950; ++i) {
        const std::string link = userFolders / ("kinds/link" + std::to_string(i) + ".xml");
        fs::create_hard_link(big, link);
        links += "<Cell config=\"" + link + "\"/>";
    }
    std::string cards;
    for (int i = 0; i < 65; ++i)
        cards += "<Cell config=\""
            + userFolders.Write(
                "kinds/card" + std::to_string(i) + ".xml", "<Root_Element name=\"card" + std::to_string(i) + "\"/>")
            + "\"/>";
    const struct {
        const char* name;
        std::string level;
        const char* says;
    } cases[] = {
        { "a match-three level naming 1950 links to one kind file",
            "<Root_Element>" + Grid(8, 8, links.c_str()) + "</Root_Element>",
            "The level %s cannot be loaded: it names more than 64 cell kinds." },
        { "a pairs level naming 65 card kinds",
            "<Root_Element><PairsConfig/>" + Grid(4, 4, cards.c_str()) + "</Root_Element>",
            "This level cannot be played: it names more than 64 card kinds." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = userFolders.Write("many_kinds.xml", c.level);
        StartGame();
        std::string told;
        platform::RefusalCapture capture([&](std::string_view line) { told += line; });
        // The level map names a long level file for what it reads of it; the
        // level's own refusal is named after that all the same.
        platform::TellRefused(path, "no end of its opponent's section (AiSettings); the map shows it as a plain level");
        const size_t boxesBefore = headless->HeadlessMessageBoxes().ShownBoxes().size();
        StartLevel(path);
        ASSERT_TRUE(UpdateUntil(
            [&] {
                return app->GetScreenState() == STATE_SELECT_LEVEL_REQUESTED
                    || (app->GetBoard() && app->loadingHandled.load() && !app->GetLoadScreen());
            },
            100000))
            << "state " << app->GetScreenState() << " board " << app->GetBoard() << " shut " << app->shutDown.load()
            << " boxes " << headless->HeadlessMessageBoxes().ShownBoxes().size() << " told " << told;
        ASSERT_TRUE(UpdateUntil([&] { return MenuLoaded(); }, 100000));
        EXPECT_EQ(app->GetBoard(), nullptr);
        std::string said = c.says;
        if (const size_t at = said.find("%s"); at != std::string::npos)
            said.replace(at, 2, path);
        const auto& boxes = headless->HeadlessMessageBoxes().ShownBoxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(WideToNarrow(boxes.back().text), said);
        // Standard error names the level with the box's words.
        const std::string reason = said.substr(said.find(": ") + 2);
        EXPECT_NE(told.find(path), std::string::npos) << told;
        EXPECT_NE(told.find(reason), std::string::npos) << told;
    }
}

} // namespace
