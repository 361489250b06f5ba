// The match-three levels of the built data set as their readers see them: every
// file the levels name exists (cell kinds on disk, pictures through the pak),
// every goal can appear on its grid, every goal has its icon, every help names a
// text, the tutorial starts its steps, the races name a rival's goals, and a
// level that places cells asks only for the placed cells, which its goal panel
// shows without counts.
#include "framework/core/PakInterface.h"
#include "framework/graphics/ImageLib.h"
#include "game/app/GameTexts.h"
#include "game/app/XmlTree.h"
#include "tests/support/CannotRunHere.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The list gives the goal test its levels, and its size, 26, is the floor for how many files the
// folder scan must see. A path containing "competition" is treated as a race, so the folder name
// carries meaning here. Paths are relative to the game folder that SetUp enters.
const char* const kLevels[] = { "data/configs/level_0.xml", "data/configs/level_1.xml", "data/configs/level_2.xml",
    "data/configs/level_3.xml", "data/configs/level_5.xml", "data/configs/level_6.xml", "data/configs/level_9.xml",
    "data/configs/level_11.xml", "data/configs/level_12.xml", "data/configs/level_15.xml", "data/configs/level_16.xml",
    "data/configs/level_18.xml", "data/configs/level_19.xml", "data/configs/level_21.xml", "data/configs/level_22.xml",
    "data/configs/level_24.xml", "data/configs/level_25.xml", "data/configs/level_27.xml",
    "data/configs/competition/1.xml", "data/configs/competition/2.xml", "data/configs/competition/3.xml",
    "data/configs/competition/4.xml", "data/configs/competition/5.xml", "data/configs/competition/6.xml",
    "data/configs/competition/7.xml", "data/configs/competition/shark.xml" };

// The tests share a loaded pak, the game texts and the manifest text, set up afresh for each test.
// The working directory belongs to the whole process, so it is changed in SetUp and put back in
// TearDown; otherwise later tests in the same program would start in the game folder.
class MatchThreeLevelDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This check comes before anything is changed, so on a machine without built data the
        // folder is left alone and previous stays empty.
        if (!fs::exists(fs::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        // The old folder has to be saved before the change, and the change has to come before the
        // loads below, since they use paths relative to the game folder.
        previous = fs::current_path();
        fs::current_path(REEFCAST_GAME_FOLDER);
        pak = std::make_unique<PakInterface>();
        ASSERT_TRUE(pak->LoadPakFile("main.pak"));
        texts.Load();
        // The manifest is kept as raw text and searched for id="..." rather than parsed. If the
        // file can't be opened the string stays empty, and each search for an id then fails in the
        // test that makes it.
        std::ifstream manifest("data/resourcemanifest/game.xml");
        std::stringstream text;
        text << manifest.rdbuf();
        gameManifest = text.str();
    }

    void TearDown() override
    {
        pak.reset();
        // googletest calls TearDown even when SetUp stopped early. An empty path means the folder
        // was never changed, and current_path would throw on it.
        if (!previous.empty())
            fs::current_path(previous);
    }

    // The name a cell-kind file gives its kind.
    static std::string KindName(const std::string& config)
    {
        // The tree is freed when this function ends, so the name is returned as a string of its
        // own. An unreadable file and a file without a name both give an empty string, which
        // addKind reports as a failure.
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(config));
        if (!root)
            return {};
        const CXmlTreeAttribute* name = root->FindAttribute("name");
        return name ? name->value : std::string();
    }

    static std::string Attribute(const CXmlTreeNode* node, const char* name)
    {
        // A null node, an absent attribute and an empty one all give an empty string, so callers
        // can pass the result of a failed lookup and test only for emptiness.
        const CXmlTreeAttribute* attribute = node ? node->FindAttribute(name) : nullptr;
        return attribute ? attribute->value : std::string();
    }

    // Collects only direct children with this name, in file order. The result points into the
    // tree, so the root must outlive it. A null node gives an empty list, which lets callers pass
    // FindChild results unchecked for optional elements.
    static std::vector<CXmlTreeNode*> Children(const CXmlTreeNode* node, const char* name)
    {
        std::vector<CXmlTreeNode*> found;
        for (unsigned i = 0; node && i < node->GetChildCount(); ++i)
            if (node->GetChild(static_cast<int>(i))->GetName() == name)
                found.push_back(node->GetChild(static_cast<int>(i)));
        return found;
    }

    static bool PictureLoads(const std::string& path)
    {
        // The unique_ptr takes over the image, so nothing decoded here outlives the check. A
        // picture of zero width counts as not loaded.
        std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
        return picture && picture->GetWidth() > 0;
    }

    void ExpectText(const std::string& number)
    {
        // std::stoi throws on an empty string, so the number is checked first. ASSERT leaves only
        // this helper; the calling test goes on with its next check.
        ASSERT_FALSE(number.empty());
        EXPECT_FALSE(texts.GetText(std::stoi(number)).empty()) << "game text " << number;
    }

    fs::path previous;
    std::unique_ptr<PakInterface> pak;
    CGameTexts texts;
    std::string gameManifest;
};

TEST_F(MatchThreeLevelDataTest, EveryLevelNamesFilesThatExistAndGoalsThatCanAppear)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(level));
        // ASSERT ends the whole test, so levels after an unreadable one are not looked at, while
        // the EXPECT checks below let the loop continue.
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetName(), "Root_Element");
        EXPECT_EQ(root->FindChild("PairsConfig"), nullptr);
        EXPECT_EQ(root->FindChild("PuzzleConfig"), nullptr);

        // The kinds that can be on the grid: born, placed or given as bonuses.
        std::set<std::string> kinds;
        const CXmlTreeNode* grid = root->FindChild("CellManagerSettings");
        ASSERT_TRUE(grid);
        // Kinds are collected by the name inside the cell file, not by its path, because goals
        // refer to that name. The set absorbs kinds that appear in several lists.
        const auto addKind = [&](const std::string& config) {
            EXPECT_TRUE(fs::exists(config)) << config;
            const std::string name = KindName(config);
            EXPECT_FALSE(name.empty()) << config;
            kinds.insert(name);
        };
        // A level may leave out some of these lists: Children turns a null list into no cells.
        for (const char* list : { "CellsConfigs", "CollectCells", "DynamicDifficulty" })
            for (const CXmlTreeNode* cell : Children(grid->FindChild(list), "Cell"))
                addKind(Attribute(cell, "config"));
        EXPECT_GE(Children(grid->FindChild("CellsConfigs"), "Cell").size(), 4u) << "too few kinds to make moves";
        for (const CXmlTreeNode* bonus : Children(root->FindChild("Bonuses"), "Bonus"))
            addKind(Attribute(bonus, "bonus_config"));

        // Without LevelGoals or Collect the list comes out empty, and the next check fails instead
        // of a null pointer being followed.
        const std::vector<CXmlTreeNode*> goals = Children(
            root->FindChild("LevelGoals") ? root->FindChild("LevelGoals")->FindChild("Collect") : nullptr, "Cell");
        EXPECT_FALSE(goals.empty());
        EXPECT_LE(goals.size(), 6u) << "more goals than the panel has slots";
        for (const CXmlTreeNode* goal : goals) {
            const std::string name = Attribute(goal, "name");
            SCOPED_TRACE(name);
            EXPECT_TRUE(kinds.count(name)) << "a goal that never appears";
            EXPECT_GT(std::stoi(Attribute(goal, "count")), 0);
            std::string icon = "IMAGE_CELL_" + name + "_ICON";
            // Goal names are written in lower case and manifest ids in upper case: "pearl" becomes
            // IMAGE_CELL_pearl_ICON and then IMAGE_CELL_PEARL_ICON. The cast to unsigned char is
            // needed because toupper is undefined for negative char values.
            for (char& c : icon)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The quotes are part of the search, so a longer id that merely begins or ends with
            // this one does not match.
            EXPECT_NE(gameManifest.find("id=\"" + icon + "\""), std::string::npos);
        }

        for (const CXmlTreeNode* object : Children(root->FindChild("BackgroundObjects"), "BackgroundObject"))
            EXPECT_TRUE(PictureLoads(Attribute(object, "name"))) << Attribute(object, "name");
        for (const char* list : { "HelpDialogs", "DynamicHelpDialogs" })
            for (const CXmlTreeNode* help : Children(root->FindChild(list), "Dialog")) {
                ExpectText(Attribute(help, "text"));
                // The path images/help/help is accepted by name alone; other help images have to
                // load.
                EXPECT_TRUE(PictureLoads(Attribute(help, "image")) || Attribute(help, "image") == "images/help/help")
                    << Attribute(help, "image");
            }
        // The find picture is optional, but a level that names one must also give the number of an
        // existing text.
        if (!Attribute(root.get(), "find_image").empty()) {
            EXPECT_TRUE(PictureLoads(Attribute(root.get(), "find_image")));
            ExpectText(Attribute(root.get(), "find_image_text_id"));
        }

        // A race names the rival's goals; the plain levels have no rival.
        const bool race = std::string(level).find("competition") != std::string::npos;
        const CXmlTreeNode* ai = root->FindChild("AiSettings");
        // Works both ways: a race without AiSettings fails, and so does a plain level that has
        // them.
        EXPECT_EQ(ai != nullptr, race);
        if (ai) {
            const std::vector<CXmlTreeNode*> aiGoals = Children(ai->FindChild("CollectGoals"), "Cell");
            EXPECT_FALSE(aiGoals.empty());
            // The rival plays for kinds from the same set as the player, so its goals are checked
            // against the kinds gathered from this level.
            for (const CXmlTreeNode* goal : aiGoals)
                EXPECT_TRUE(kinds.count(Attribute(goal, "name"))) << Attribute(goal, "name");
        }
    }
}

// Where cells are placed on the grid at the start the goal panel shows its icons
// without counts, so such a level may only ask for the placed cells themselves:
// every goal names a placed kind that is never born, dealt or given as a bonus,
// and asks for exactly as many as are placed.
std::vector<std::string> UncountableGoals(const CXmlTreeNode* root)
{
    // Returns one message per faulty goal, so an empty result means the level is sound. It first
    // sorts the kinds into placed ones with their counts and those with another source, then
    // judges each goal against both.
    std::vector<std::string> faults;
    const CXmlTreeNode* grid = root ? root->FindChild("CellManagerSettings") : nullptr;
    const CXmlTreeNode* placedList = grid ? grid->FindChild("CollectCells") : nullptr;
    // With no cells placed the rule does not apply, so an empty CollectCells is treated like an
    // absent one.
    if (!placedList || placedList->GetChildCount() == 0)
        return faults;
    const auto kindOf = [](const std::string& config) {
        std::unique_ptr<CXmlTreeNode> kind(LoadXmlTree(config));
        const CXmlTreeAttribute* name = kind ? kind->FindAttribute("name") : nullptr;
        // A cell file that gives no name is represented by its path, so it still gets an entry of
        // its own instead of sharing an empty name with others.
        return name ? name->value : config;
    };
    const auto attribute = [](const CXmlTreeNode* node, const char* name) {
        const CXmlTreeAttribute* found = node->FindAttribute(name);
        return found ? found->value : std::string();
    };
    std::map<std::string, int> placed;
    std::set<std::string> otherSources;
    // Walks all lists under the grid settings instead of naming them, so a list added to the
    // format later counts as another source without a change here.
    for (unsigned i = 0; i < grid->GetChildCount(); ++i) {
        const CXmlTreeNode* list = grid->GetChild(static_cast<int>(i));
        for (unsigned j = 0; j < list->GetChildCount(); ++j) {
            const std::string kind = kindOf(attribute(list->GetChild(static_cast<int>(j)), "config"));
            if (list == placedList)
                ++placed[kind];
            else
                otherSources.insert(kind);
        }
    }
    if (const CXmlTreeNode* bonuses = root->FindChild("Bonuses"))
        for (unsigned i = 0; i < bonuses->GetChildCount(); ++i)
            otherSources.insert(kindOf(attribute(bonuses->GetChild(static_cast<int>(i)), "bonus_config")));
    const CXmlTreeNode* goals
        = root->FindChild("LevelGoals") ? root->FindChild("LevelGoals")->FindChild("Collect") : nullptr;
    for (unsigned i = 0; goals && i < goals->GetChildCount(); ++i) {
        const CXmlTreeNode* goal = goals->GetChild(static_cast<int>(i));
        const std::string name = attribute(goal, "name");
        const int count = std::atoi(attribute(goal, "count").c_str());
        // Another source is a fault whatever the count, so it is tested first and a goal gets at
        // most one message. Indexing the map yields 0 for a kind that was not placed. With one
        // anchor placed and three asked, 3 differs from 1 and the message reads "anchor: 3 asked,
        // 1 placed".
        if (otherSources.count(name))
            faults.push_back(name + " also comes from outside the placed cells");
        else if (placed[name] != count)
            faults.push_back(
                name + ": " + std::to_string(count) + " asked, " + std::to_string(placed[name]) + " placed");
    }
    return faults;
}

TEST_F(MatchThreeLevelDataTest, LevelsWithPlacedCellsAskOnlyForThem)
{
    int checked = 0;
    // directory_iterator does not descend into subfolders, so the competition folder is listed
    // separately. The scan also takes in levels that kLevels does not name, such as the pairs and
    // puzzle ones; those without placed cells pass at once.
    for (const char* folder : { "data/configs", "data/configs/competition" })
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".xml")
                continue;
            SCOPED_TRACE(entry.path().string());
            std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(entry.path().string()));
            ASSERT_TRUE(root);
            // Comparing with an empty vector, rather than testing empty(), makes a failure print
            // the messages themselves.
            EXPECT_EQ(UncountableGoals(root.get()), std::vector<std::string>());
            ++checked;
        }
    // Guards against a scan that passes because it found few or no files.
    EXPECT_GE(checked, static_cast<int>(std::size(kLevels)));
}

TEST_F(MatchThreeLevelDataTest, PlacedCellsWithGoalsTheirPlayerCannotCountAreFound)
{
    const fs::path folder = fs::path(::testing::TempDir()) / "reefcast_placed_goals";
    fs::create_directories(folder);
    struct Case {
        const char* what;
        const char* goals;
        const char* placed;
        // How many goals of the case must be reported, not how many cells are wrong.
        size_t faults;
    };
    // In each case pearl and coral are dealt and coin is a bonus, as the level text below fixes.
    // In the first case two anchors are asked and two placed, and the stone is no goal, so nothing
    // is reported. In the last, anchor matches 1 to 1 but coin comes from the bonuses, which gives
    // one fault.
    const Case cases[] = {
        { "only the placed parts", R"(<Cell name="anchor" count="2"/>)",
            R"(<Cell x="1" y="0" config="data/cells/anchor.xml"/><Cell x="5" y="0" config="data/cells/anchor.xml"/>
               <Cell x="3" y="4" config="data/cells/stone.xml"/>)",
            0 },
        { "nothing placed: counts show", R"(<Cell name="pearl" count="14"/>)", "", 0 },
        { "a dealt kind besides the parts", R"(<Cell name="anchor" count="1"/><Cell name="pearl" count="14"/>)",
            R"(<Cell x="1" y="0" config="data/cells/anchor.xml"/>)", 1 },
        { "a netted kind that is also dealt", R"(<Cell name="pearl" count="2"/>)",
            R"(<Cell x="1" y="3" config="data/cells/pearl_locked.xml"/><Cell x="3" y="3" config="data/cells/pearl_locked.xml"/>)",
            1 },
        { "more parts asked than placed", R"(<Cell name="anchor" count="3"/>)",
            R"(<Cell x="1" y="0" config="data/cells/anchor.xml"/>)", 1 },
        { "a bonus kind", R"(<Cell name="anchor" count="1"/><Cell name="coin" count="2"/>)",
            R"(<Cell x="1" y="0" config="data/cells/anchor.xml"/>)", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / "level.xml";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // LoadXmlTree reads it. Opening it also truncates the file, so the cases can share one
        // path.
        std::ofstream(path) << "<Root_Element><LevelGoals><Collect>" << c.goals
                            << "</Collect></LevelGoals><CellManagerSettings><CollectCells>" << c.placed
                            << "</CollectCells><CellsConfigs><Cell config=\"data/cells/pearl.xml\"/>"
                               "<Cell config=\"data/cells/coral.xml\"/></CellsConfigs></CellManagerSettings>"
                               "<Bonuses><Bonus count=\"4\" collect_name=\"any\" bonus_config=\"data/cells/coin.xml\"/>"
                               "</Bonuses></Root_Element>";
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path.string()));
        ASSERT_TRUE(root);
        EXPECT_EQ(UncountableGoals(root.get()).size(), c.faults);
    }
    fs::remove_all(folder);
}

TEST_F(MatchThreeLevelDataTest, TheTutorialLocksTheGridAndStartsItsSteps)
{
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree("data/configs/level_0.xml"));
    ASSERT_TRUE(root);
    EXPECT_EQ(Attribute(root.get(), "loc_mouse_input"), "1");
    const std::vector<CXmlTreeNode*> helps = Children(root->FindChild("HelpDialogs"), "Dialog");
    // Must be an ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(helps.empty());
    // The marker has to be on the first dialog; finding it on a later one is not enough.
    EXPECT_EQ(Attribute(helps.front(), "special_marker"), "start_oxygen_help");
    // The tutorial's sample move looks for air bubbles first.
    bool bubbles = false;
    for (const CXmlTreeNode* cell : Children(root->FindChild("CellManagerSettings")->FindChild("CellsConfigs"), "Cell"))
        bubbles = bubbles || Attribute(cell, "config") == "data/cells/oxygen.xml";
    EXPECT_TRUE(bubbles);
}

TEST_F(MatchThreeLevelDataTest, LevelsThreeAndSixLeadIntoTheirCardAndPuzzleLevels)
{
    std::unique_ptr<CXmlTreeNode> three(LoadXmlTree("data/configs/level_3.xml"));
    std::unique_ptr<CXmlTreeNode> six(LoadXmlTree("data/configs/level_6.xml"));
    ASSERT_TRUE(three && six);
    // Only the link is compared here; the level it names is not opened.
    EXPECT_EQ(Attribute(three.get(), "include_level"), "data/configs/level_3_pairs.xml");
    EXPECT_EQ(Attribute(six.get(), "include_level"), "data/configs/level_6_puzzle.xml");
}

TEST_F(MatchThreeLevelDataTest, TheHudFindsItsPicturesAndTexts)
{
    for (const char* id : { "IMAGE_CELL_COMPLETE", "IMAGE_AYE", "IMAGE_AYE_OVER", "IMAGE_SKIP_DIALOG_BUTTON",
             "IMAGE_SKIP_DIALOG_BUTTON_OVER", "IMAGE_SKIP_DIALOG_BUTTON_CLICKED", "IMAGE_BACK_TO_MENU_BUTTON" })
        EXPECT_NE(gameManifest.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    // Four shots by four looks make sixteen ids, such as IMAGE_SHOOT_BUTTON_HALF_ACTIVE. They are
    // only looked up in the manifest, while the pictures below are really loaded by path.
    for (const char* shot : { "SHOOT", "BIGSHOOT", "LINESHOOT", "BOMBSHOOT" })
        for (const char* look : { "ACTIVE", "HALF_ACTIVE", "UNACTIVE", "OVER" }) {
            const std::string id = std::string("IMAGE_") + shot + "_BUTTON_" + look;
            EXPECT_NE(gameManifest.find("id=\"" + id + "\""), std::string::npos) << id;
        }
    for (const char* path : { "images/menu/blink", "images/cursors/simple_shoot", "images/cursors/big_shoot",
             "images/cursors/line_shoot", "images/cursors/bomb_shoot", "images/hud/oxygen" })
        EXPECT_TRUE(PictureLoads(path)) << path;
    for (int text : { 1041, 1070, 1071 })
        EXPECT_FALSE(texts.GetText(text).empty()) << text;
}

} // namespace
