// The whole data set the build makes, walked as the game reads it: every group
// of the two resource manifests loads without an error; every level the level
// map and the competition screen reach, with the levels they include and the
// picture comics they show, names only files, pictures, resource ids, sounds,
// particle files, cell kinds and texts that exist; the other data files do the
// same; every text number, resource id, picture and data file the game's code
// names exists; no text number or resource id is given twice; only the last
// level of the story ends with the credits; every race opens once the campaign
// reaches the level that unlocks it; and the HUD's air bars fit the screen.
#include "game/app/GameAppFixture.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Image.h"
#include "framework/platform/FileOpener.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameTexts.h"
#include "game/app/TextNumbers.h"
#include "game/app/XmlTree.h"
#include "game/board/BaseBoard.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/LevelFile.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/GameButton.h"
#include "game/screens/LevelList.h"
#include "game/screens/MainMenuScreen.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The values of attribute `attribute` of every element named `element` in an
// XML text, in file order.
std::vector<std::string> AttributeValues(
    const std::string& text, const std::string& element, const std::string& attribute)
{
    std::vector<std::string> values;
    const std::string open = "<" + element;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const char after = text[at + open.size()];
        if (after != ' ' && after != '\t' && after != '\n' && after != '\r')
            continue;
        const size_t end = text.find('>', at);
        const size_t name = text.find(" " + attribute + "=\"", at);
        if (name == std::string::npos || name > end)
            continue;
        const size_t start = name + attribute.size() + 3;
        values.push_back(text.substr(start, text.find('"', start) - start));
    }
    return values;
}

// "IMAGE_...", "SOUND_..." or "FONT_..." of capitals, digits and "_", not ending in "_".
bool IsResourceId(const std::string& value)
{
    const bool prefixed = value.starts_with("IMAGE_") || value.starts_with("SOUND_") || value.starts_with("FONT_");
    return prefixed && value.back() != '_' && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The whole text as a decimal integer, allowing blanks around it.
bool ReadInteger(const std::string& text, int& number)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const std::string digits = text.substr(first, last - first + 1);
    const size_t start = digits[0] == '-' ? 1 : 0;
    if (start >= digits.size() || !std::all_of(digits.begin() + static_cast<long>(start), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    number = std::stoi(digits);
    return true;
}

// The string literals of a C++ source text, comments and character literals
// skipped, escapes of backslashes undone.
std::vector<std::string> StringLiterals(const std::string& text)
{
    std::vector<std::string> literals;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i);
            if (i == std::string::npos)
                break;
            ++i;
        } else if (text[i] == '\'' && !(i > 0 && IsIdentifierChar(text[i - 1]))) {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (text[i] == '"') {
            std::string literal;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                literal += text[i];
            }
            literals.push_back(literal);
        }
    }
    return literals;
}

// The screen of that kind among the widget manager's children, or null.
template <typename Screen> Screen* Shown(GameApp& app)
{
    for (Widget* widget : app.widgetManager->Children())
        if (auto* screen = dynamic_cast<Screen*>(widget))
            return screen;
    return nullptr;
}

const char* const kManifests[] = { "data/resourcemanifest/menu.xml", "data/resourcemanifest/game.xml" };

class CampaignDataTest : public gametest::BuiltDataTest {
protected:
    void SetUp() override
    {
        BuiltDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        app = MakeApp(std::make_unique<GameScreenSet>());
        app->programFolder = REEFCAST_GAME_FOLDER;
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        app->GetUserProfiles()->AddUser(u"Diver");
        // The game's own first load makes the display the pictures are loaded for.
        ASSERT_TRUE(gametest::StepUntilByProgress(
            *app, [&] { return app->GetScreenState() == STATE_MAIN_MENU_SHOWN && !app->GetLoadScreen(); }, 20000))
            << "screen state " << app->GetScreenState();
        // Each manifest as the game loads it: one manager per manifest, all of its
        // groups.
        for (const char* manifest : kManifests) {
            auto manager = std::make_unique<ResourceManager>(app->GetResourceServices());
            ASSERT_TRUE(manager->ParseManifestFile(manifest)) << manifest << ": " << manager->GetErrorText();
            const std::string text = ReadWholeFile(manifest);
            for (const std::string& group : AttributeValues(text, "Resources", "id"))
                groups.push_back({ manifest, group, manager.get() });
            for (const char* kind : { "Image", "Sound", "Font" })
                for (const std::string& id : AttributeValues(text, kind, "id"))
                    ids[id] = { kind, manager.get() };
            managers.push_back(std::move(manager));
        }
    }

    void TearDown() override
    {
        managers.clear();
        app.reset();
        BuiltDataTest::TearDown();
    }

    void LoadAllGroups()
    {
        for (const Group& group : groups) {
            ASSERT_TRUE(group.manager->LoadGroup(group.name))
                << group.manifest << " " << group.name << ": " << group.manager->GetErrorText();
        }
    }

    // A resource id that a manifest declares and whose record loaded.
    bool ResourceExists(const std::string& id)
    {
        const auto found = ids.find(id);
        if (found == ids.end())
            return false;
        ResourceManager* manager = found->second.manager;
        if (found->second.kind == "Image")
            return static_cast<bool>(manager->GetImage(id));
        if (found->second.kind == "Sound")
            return manager->GetSound(id) >= 0;
        return manager->GetFont(id) != nullptr;
    }

    // A data file the game opens through the pak archive or from disk.
    bool DataFileExists(const std::string& path)
    {
        if (IsFileOnDisk(path))
            return true;
        PakFileHandle* file = pak->Open(path, "rb", platform::files::kPakArchive);
        if (!file)
            return false;
        pak->Close(file);
        return true;
    }

    void ExpectText(int number, const std::string& where)
    {
        if (number == -1)
            return; // the comics' single blank
        EXPECT_FALSE(app->GetGameText(number).empty()) << where << ": game text " << number;
    }

    // The test's own read, as a load reads it (the game's cache gives only
    // what a load read ahead), let go at once: the campaign's pictures together
    // are more than the picture budget takes.
    void ExpectPicture(const std::string& path, const std::string& where)
    {
        const std::unique_ptr<Image> read(app->LoadDisplayImage(path, false));
        EXPECT_NE(read, nullptr) << where << ": picture " << path;
    }

    // The rules that hold for every attribute of every data file: pictures,
    // particle files, data files, resource ids and text numbers it names.
    void CheckAttributes(const CXmlTreeNode* node, const std::string& where)
    {
        for (const CXmlTreeAttribute* attribute : node->GetAttributes()) {
            const std::string& name = attribute->name;
            const std::string& value = attribute->value;
            const std::string at = where + " <" + node->GetName() + " " + name + ">";
            if (value.rfind("images/", 0) == 0) {
                ExpectPicture(value, at);
            } else if (value.rfind("particles/", 0) == 0) {
                EXPECT_TRUE(IsFileOnDisk(value)) << at << ": particle file " << value;
            } else if (value.rfind("data/", 0) == 0 || value.rfind("data\\", 0) == 0) {
                EXPECT_TRUE(DataFileExists(value)) << at << ": file " << value;
            } else if (IsResourceId(value)) {
                EXPECT_TRUE(ResourceExists(value)) << at << ": resource " << value;
            }
            if (name == "text" || name == "help_text" || name == "find_image_text_id") {
                int number = 0;
                EXPECT_TRUE(ReadInteger(value, number)) << at << ": " << value;
                ExpectText(number, at);
            }
        }
    }

    // The name a cell-kind file gives its kind.
    static std::string KindName(const std::string& config)
    {
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(config));
        const CXmlTreeAttribute* name = root ? root->FindAttribute("name") : nullptr;
        return name ? name->value : std::string();
    }

    // One level file with everything below its root; the levels it includes and
    // the comics pages it shows are queued.
    void CheckLevel(const std::string& path, std::deque<std::string>& levels, std::deque<std::string>& pages)
    {
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path));
        ASSERT_TRUE(root) << path;
        EXPECT_EQ(root->GetName(), "Root_Element") << path;
        if (const CXmlTreeAttribute* next = root->FindAttribute("include_level"))
            levels.push_back(next->value);
        for (const char* comics : { "game_comics", "game_comics_end" })
            if (const CXmlTreeAttribute* attribute = root->FindAttribute(comics))
                pages.push_back(attribute->value);
        Walk(root.get(), "", path);
    }

    void Walk(const CXmlTreeNode* node, const std::string& section, const std::string& path)
    {
        CheckAttributes(node, path);
        const std::string& name = node->GetName();
        // A goal of either side: its kind exists and has its panel icon.
        const bool goal = name == "Cell"
            && (section == "Root_Element/LevelGoals/Collect" || section == "Root_Element/AiSettings/CollectGoals");
        if (goal) {
            const std::string kind = node->FindAttribute("name") ? node->FindAttribute("name")->value : "";
            if (kind != "oxygen" || section.find("AiSettings") == std::string::npos) {
                EXPECT_TRUE(DataFileExists("data/cells/" + kind + ".xml")) << path << ": goal kind " << kind;
                EXPECT_TRUE(ResourceExists("IMAGE_CELL_" + Upper(kind) + "_ICON")) << path << ": icon of " << kind;
            }
        }
        // A kind that can be on a grid or a card table has its picture.
        for (const char* config : { "config", "bonus_config" })
            if (const CXmlTreeAttribute* file = node->FindAttribute(config)) {
                const std::string kind = KindName(file->value);
                EXPECT_FALSE(kind.empty()) << path << ": kind file " << file->value;
                EXPECT_TRUE(ResourceExists("IMAGE_CELL_" + Upper(kind))) << path << ": picture of " << kind;
            }
        if (name == "MaxEquals")
            for (const CXmlTreeAttribute* attribute : node->GetAttributes()) {
                const std::string& kind = attribute->name;
                EXPECT_TRUE(DataFileExists("data/cells/" + kind + ".xml")) << path << ": MaxEquals " << kind;
            }
        const std::string inner = section.empty() ? name : section + "/" + name;
        for (unsigned i = 0; i < node->GetChildCount(); ++i)
            Walk(node->GetChild(static_cast<int>(i)), inner, path);
    }

    struct Group {
        std::string manifest;
        std::string name;
        ResourceManager* manager;
    };
    struct Record {
        std::string kind;
        ResourceManager* manager = nullptr;
    };
    std::unique_ptr<GameApp> app;
    std::vector<std::unique_ptr<ResourceManager>> managers;
    std::vector<Group> groups;
    std::map<std::string, Record> ids;
};

TEST_F(CampaignDataTest, EveryManifestGroupLoadsWithEveryRecord)
{
    ASSERT_GE(groups.size(), 2u);
    LoadAllGroups();
    for (const auto& [id, record] : ids)
        EXPECT_TRUE(ResourceExists(id)) << record.kind << " " << id;
}

TEST_F(CampaignDataTest, EveryLevelAndComicsOfTheCampaignNamesOnlyWhatExists)
{
    LoadAllGroups();
    std::deque<std::string> levels;
    std::set<std::string> mapLevels;
    for (const LevelIconEntry& entry : ReadLevelList("data/levels.xml")) {
        levels.push_back(entry.config);
        mapLevels.insert(entry.config);
    }
    ASSERT_GE(levels.size(), 16u);
    // A competition whose unlocking level is on the map must be there to play.
    int competitions = 0;
    for (const CompetitionEntry& entry : CCompetitionScreen::Competitions()) {
        if (mapLevels.count(entry.openedBy)) {
            EXPECT_TRUE(IsFileOnDisk(entry.levelFile)) << entry.levelFile;
            levels.push_back(entry.levelFile);
            ++competitions;
        }
    }
    EXPECT_GE(competitions, 3);

    std::set<std::string> seen;
    std::deque<std::string> pages;
    while (!levels.empty()) {
        const std::string path = levels.front();
        levels.pop_front();
        if (!seen.insert(path).second)
            continue;
        SCOPED_TRACE(path);
        EXPECT_TRUE(IsFileOnDisk(path));
        CheckLevel(path, levels, pages);
    }
    // The paged comics: every page, with the pages that follow it.
    std::set<std::string> seenPages;
    while (!pages.empty()) {
        const std::string page = pages.front();
        pages.pop_front();
        if (!seenPages.insert(page).second)
            continue;
        SCOPED_TRACE(page);
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(page));
        ASSERT_TRUE(root) << page;
        if (const CXmlTreeAttribute* next = root->FindAttribute("next"))
            pages.push_back(next->value);
        Walk(root.get(), "", page);
    }
    EXPECT_FALSE(seenPages.empty());
}

TEST_F(CampaignDataTest, TheOtherDataFilesNameOnlyWhatExists)
{
    LoadAllGroups();
    for (const char* file : { "data/cellHelp.xml", "data/mainMenu.xml", "data/win_images.xml" }) {
        SCOPED_TRACE(file);
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(file));
        ASSERT_TRUE(root);
        Walk(root.get(), "", file);
    }
    // Every cell kind the board can meet has its picture.
    for (const auto& entry : fs::directory_iterator("data/cells")) {
        const std::string kind = KindName("data/cells/" + entry.path().filename().string());
        EXPECT_FALSE(kind.empty()) << entry.path();
        EXPECT_TRUE(ResourceExists("IMAGE_CELL_" + Upper(kind))) << kind;
    }
}

// The numbers at the given argument of every call of a function in a source
// text; a choice between two numbers gives both.
std::vector<int> NumbersAtArgument(const std::string& text, const std::string& function, size_t argument)
{
    std::vector<int> numbers;
    for (size_t at = text.find(function); at != std::string::npos; at = text.find(function, at + 1)) {
        if (at > 0 && IsIdentifierChar(text[at - 1]))
            continue;
        size_t i = at + function.size();
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size() || text[i] != '(')
            continue;
        int depth = 0;
        std::vector<std::string> arguments(1);
        for (++i; i < text.size(); ++i) {
            const char c = text[i];
            if ((c == ')' || c == '}') && depth == 0)
                break;
            if (c == '(' || c == '{')
                ++depth;
            if (c == ')' || c == '}')
                --depth;
            if (c == ',' && depth == 0)
                arguments.emplace_back();
            else
                arguments.back() += c;
        }
        if (argument >= arguments.size())
            continue;
        const std::string& value = arguments[argument];
        int number = 0;
        const size_t question = value.find('?');
        const size_t colon = value.find(':', question == std::string::npos ? 0 : question);
        if (ReadInteger(value, number)) {
            numbers.push_back(number);
        } else if (question != std::string::npos && colon != std::string::npos) {
            int other = 0;
            if (ReadInteger(value.substr(question + 1, colon - question - 1), number)
                && ReadInteger(value.substr(colon + 1), other)) {
                numbers.push_back(number);
                numbers.push_back(other);
            }
        }
    }
    return numbers;
}

TEST_F(CampaignDataTest, EveryTextResourcePictureAndFileTheCodeNamesExists)
{
    LoadAllGroups();
    // The calls that take a game-text number, and at which argument.
    const std::pair<const char*, size_t> textCalls[] = { { "GetGameText", 0 }, { "AddTooltip", 1 },
        { "MakeLabelledButton", 1 }, { "MakeButton", 1 }, { "DrawTip", 2 }, { "tip", 0 }, { "append", 0 } };
    int texts = 0, resources = 0, pictures = 0;
    const fs::path sources = fs::path(REEFCAST_SOURCE_FOLDER) / "game";
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        const std::string text = ReadWholeFile(entry.path());
        const std::string where = entry.path().filename().string();
        for (const auto& [function, argument] : textCalls)
            for (int number : NumbersAtArgument(text, function, argument)) {
                ExpectText(number, where);
                ++texts;
            }
        for (const std::string& value : StringLiterals(text)) {
            if (value.empty())
                continue;
            if (IsResourceId(value)) {
                EXPECT_TRUE(ResourceExists(value)) << where << ": resource " << value;
                ++resources;
            } else if (value.rfind("images/", 0) == 0 && value.back() != '/' && value.back() != '_') {
                ExpectPicture(value, where);
                ++pictures;
            } else if (value.rfind("particles/", 0) == 0 && value.find(".psi") != std::string::npos) {
                EXPECT_TRUE(IsFileOnDisk(value)) << where << ": particle file " << value;
            } else if ((value.rfind("data/", 0) == 0 || value.rfind("data\\", 0) == 0)
                && value.find("configs") == std::string::npos && value.find('%') == std::string::npos
                && (value.ends_with(".xml") || value.ends_with(".txt"))) {
                // Level files are walked from the map; these are the game's own files.
                EXPECT_TRUE(DataFileExists(value)) << where << ": file " << value;
            }
        }
    }
    // The scan found the code's names at all.
    EXPECT_GT(texts, 30);
    EXPECT_GT(resources, 30);
    EXPECT_GT(pictures, 5);
}

// Every element of a tree named like one of `names` with an "id", counted by id.
void CountIds(const CXmlTreeNode* node, const std::set<std::string>& names, std::map<std::string, int>& ids)
{
    if (names.count(node->GetName()))
        if (const CXmlTreeAttribute* id = node->FindAttribute("id"))
            ++ids[id->value];
    for (unsigned i = 0; i < node->GetChildCount(); ++i)
        CountIds(node->GetChild(static_cast<int>(i)), names, ids);
}

TEST_F(CampaignDataTest, NoTextNumberAndNoResourceIdIsGivenTwice)
{
    // The texts file as the game reads it: a line whose leading number is not 0
    // gives that text; a second line with the number would silently replace it.
    const std::u16string text = DecodeUnicodeText(ReadWholeFile("data/gametexts.txt"));
    std::map<int32_t, int> numbers;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string line = text.substr(start, end - start);
        start = end + 1;
        const int32_t number = ReadLeadingInt(line.substr(0, line.find(u' ')));
        if (number != 0)
            ++numbers[number];
    }
    EXPECT_GT(numbers.size(), 100u);
    for (const auto& [number, count] : numbers)
        EXPECT_EQ(count, 1) << "game text " << number << " is given " << count << " times";

    // Each manifest names every picture, sound and font once.
    for (const char* manifest : kManifests) {
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(manifest));
        ASSERT_TRUE(root) << manifest;
        std::map<std::string, int> ids;
        CountIds(root.get(), { "Image", "Sound", "Font" }, ids);
        EXPECT_GT(ids.size(), 30u) << manifest;
        for (const auto& [id, count] : ids)
            EXPECT_EQ(count, 1) << manifest << ": " << id << " is given " << count << " times";
    }
}

// The credits close the story: every puzzle the level map reaches (with the
// levels they lead into) returns to the map instead, except the last level of
// the map, which is a puzzle and ends with them.
TEST_F(CampaignDataTest, OnlyTheLastLevelOfTheStoryEndsWithTheCredits)
{
    const std::vector<LevelIconEntry> map = ReadLevelList("data/levels.xml");
    ASSERT_FALSE(map.empty());
    const std::string last = map.back().config;
    std::deque<std::string> levels;
    for (const LevelIconEntry& entry : map)
        levels.push_back(entry.config);
    std::set<std::string> seen;
    int puzzles = 0;
    bool lastIsPuzzle = false;
    while (!levels.empty()) {
        const std::string path = levels.front();
        levels.pop_front();
        if (!seen.insert(path).second)
            continue;
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path));
        ASSERT_TRUE(root) << path;
        if (const CXmlTreeAttribute* next = root->FindAttribute("include_level"))
            levels.push_back(next->value);
        if (!root->FindChild("PuzzleConfig"))
            continue;
        ++puzzles;
        const CXmlTreeAttribute* credits = root->FindAttribute("credits");
        const bool endsWithCredits = !credits || ParseLevelInt(NarrowToWide(credits->value)) != 0;
        EXPECT_EQ(endsWithCredits, path == last) << path;
        lastIsPuzzle = lastIsPuzzle || path == last;
    }
    EXPECT_GE(puzzles, 4);
    EXPECT_TRUE(lastIsPuzzle) << last;
}

// Every race can be reached by play: the level that unlocks it is on the level
// map, and a player who has won the map up to that level finds the race's
// button enabled, while one who has won every level before it finds it locked.
TEST_F(CampaignDataTest, EveryRaceOpensOnceTheCampaignReachesItsLevel)
{
    const std::vector<LevelIconEntry> map = ReadLevelList("data/levels.xml");
    CUserProfileManager* profiles = app->GetUserProfiles();
    int player = 0;
    for (const CompetitionEntry& race : CCompetitionScreen::Competitions()) {
        SCOPED_TRACE(race.levelFile);
        const auto lock = std::find_if(
            map.begin(), map.end(), [&](const LevelIconEntry& level) { return level.config == race.openedBy; });
        ASSERT_NE(lock, map.end()) << race.openedBy << " is not on the level map";
        for (const bool reached : { false, true }) {
            SCOPED_TRACE(reached ? "lock level won" : "levels before the lock won");
            profiles->AddUser(u"Diver " + NarrowToWide(std::to_string(++player)));
            for (auto level = map.begin(); level != (reached ? lock + 1 : lock); ++level)
                profiles->RecordLevelResult(level->config, u"gold");
            CMainMenuScreen* menu = Shown<CMainMenuScreen>(*app);
            ASSERT_NE(menu, nullptr);
            menu->RemoveFromScreen();
            app->ShowCompetitionScreen();
            app->ProcessDeferredDeletes();
            CCompetitionScreen* screen = Shown<CCompetitionScreen>(*app);
            ASSERT_NE(screen, nullptr);
            ASSERT_NE(screen->GetButton(race.id), nullptr);
            EXPECT_EQ(screen->GetButton(race.id)->disabled, !reached);
            screen->RemoveFromScreen();
            app->ShowMainMenuScreen();
            app->ProcessDeferredDeletes();
        }
    }
}

// The air bar is one picture drawn from 36 on the player's side and from 848
// on the rival's: full, it stays left of every grid and inside the screen.
TEST_F(CampaignDataTest, BothAirBarsFitTheirSidesOfTheScreen)
{
    // The test's own read: the first menu load may not have handed it over yet.
    const std::unique_ptr<Image> bar(app->LoadDisplayImage("images/hud/oxygen", false));
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(848 + bar->GetWidth(), 1024);
    EXPECT_LE(36 + bar->GetWidth(), 290); // the leftmost grid of the campaign starts at 290
}

// The tutorial's first help points at the grid: it opens once every piece has
// come to rest, not while the first pieces still fall into place.
TEST_F(CampaignDataTest, TheTutorialsFirstHelpOpensOnASettledGrid)
{
    for (Widget* widget : app->widgetManager->Children())
        if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
            menu->RemoveFromScreen();
            break;
        }
    const std::string tutorial = ReadLevelList("data/levels.xml").front().config;
    app->StartLevel(tutorial, true);
    ASSERT_TRUE(gametest::StepUntilByProgress(
        *app, [&] { return app->GetBoard() && app->loadingHandled.load() && !app->GetLoadScreen(); }, 200000));
    auto* board = dynamic_cast<CBaseBoard*>(app->GetBoard());
    ASSERT_NE(board, nullptr);
    // Updates without drawing from here: the board slides in, its pieces fall.
    float settledAt = -1;
    for (int i = 0; i < 3000 && !app->GetDialog(DIALOG_HELP); ++i) {
        app->RunFrameUpdate();
        if (settledAt < 0 && board->GetLevelTime() > 0 && board->IsBoardSettled())
            settledAt = board->GetLevelTime();
    }
    ASSERT_NE(app->GetDialog(DIALOG_HELP), nullptr);
    EXPECT_TRUE(board->IsBoardSettled()) << "at level time " << board->GetLevelTime() << ", settled at " << settledAt;
}

} // namespace
