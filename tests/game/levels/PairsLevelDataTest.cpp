// The pairs levels of the built data set: each is a pairs level whose grid deals
// fully, whose cards all have faces and a back in the manifest and pictures in
// the pak, whose texts exist, and which a player who knows the cards wins: the
// treasure of level 4 grows and opens its note, the coral of level 8 lights up,
// and the card game after level 3 records its result under level 3.
#include "PairTestSupport.h"
#include "tests/support/CannotRunHere.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/core/RandomGenerator.h"
#include "framework/graphics/ImageLib.h"
#include "game/app/GameApp.h"
#include "game/app/GameTexts.h"
#include "game/app/XmlTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace pairtest;

namespace {

namespace fs = std::filesystem;

// Relative paths, which resolve only after SetUp has made the game folder the current one. The
// first two tests run over this whole list, so a pairs level added here gets both the picture
// check and the played win.
const char* const kPairsLevels[]
    = { "data/configs/level_4.xml", "data/configs/level_8.xml", "data/configs/level_3_pairs.xml",
          "data/configs/level_12_pairs.xml", "data/configs/level_14.xml", "data/configs/level_17.xml",
          "data/configs/level_20.xml", "data/configs/level_23.xml", "data/configs/level_26.xml" };

// Each test works inside the built game folder, with the real pak, texts and manifest behind a
// fake application and host. The board gets plain pointers to services and, through FakeHost, to
// host, so both have to outlive it.
class PairsLevelDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before anything is changed: previous is still empty here, which tells TearDown
        // to leave the current folder alone.
        if (!fs::exists(fs::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        previous = fs::current_path();
        fs::current_path(REEFCAST_GAME_FOLDER);
        pak = std::make_unique<PakInterface>();
        ASSERT_TRUE(pak->LoadPakFile("main.pak"));
        texts.Load();
        // The manifest is kept as one plain text, because ManifestPath searches it as a string and
        // does not parse it.
        std::ifstream manifest("data/resourcemanifest/game.xml");
        std::stringstream text;
        text << manifest.rdbuf();
        gameManifest = text.str();
        // Wins are recorded for a user, so the profile must exist before a board is opened.
        profiles.AddUser(u"diver");
        services.profiles = &profiles;
    }

    void TearDown() override
    {
        // The board goes before the pak it was loaded with, and the folder is restored last, once
        // nothing here needs the game's relative paths.
        board.reset();
        pak.reset();
        if (!previous.empty())
            fs::current_path(previous);
    }

    // The picture path a manifest image id names, "" when it names none.
    std::string ManifestPath(const std::string& id) const
    {
        // The closing quote is part of the search, so IMAGE_CELL_A does not match IMAGE_CELL_AIR.
        const size_t at = gameManifest.find("id=\"" + id + "\"");
        if (at == std::string::npos)
            return {};
        // Takes the first path attribute after the id, so the id has to stand before the path in
        // its element. The 6 steps over the characters of path=" and a value of cells/a comes back
        // as images/cells/a.
        const size_t path = gameManifest.find("path=\"", at) + 6;
        return "images/" + gameManifest.substr(path, gameManifest.find('"', path) - path);
    }

    // Loads the picture for real and frees it again; one that gives no image or has no width
    // counts as missing.
    static bool PictureLoads(const std::string& path)
    {
        std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
        return picture && picture->GetWidth() > 0;
    }

    void Open(const std::string& path)
    {
        // Without this reset the new board would be built while the old one still exists, as the
        // assignment below destroys the old one only afterwards. The host record is not cleared,
        // so its calls add up over several openings.
        board.reset();
        board = std::make_unique<CPairBoard>(&services, std::make_unique<FakeHost>(&host), path);
        services.board = board.get();
    }

    // The count is an upper limit: a lost board is ticked no further, and the caller's state check
    // then reports the loss.
    void Ticks(int count)
    {
        for (int i = 0; i < count && board->GetState() != PAIRS_LOST; ++i)
            board->Tick();
    }

    // Turns every pair there is, as a player who knows the cards would.
    void PlayToTheEnd()
    {
        Ticks(210); // the board slides in
        CPairManager* cards = board->GetCards();
        // Cards are grouped by the name in their configuration before the first one is turned.
        // Each pointer is then used for a single click, made before its own pair is complete.
        std::map<std::string, std::vector<CPairCard*>> byName;
        for (int column = 0; column < cards->GetWidth(); ++column)
            for (int row = 0; row < cards->GetHeight(); ++row)
                if (CPairCard* card = cards->GetCell(column, row))
                    byName[card->GetConfig().name].push_back(card);
        for (auto& [name, list] : byName) {
            // An odd card stays on the board: with five of a kind, 0 and 1 are turned, then 2 and
            // 3, and the fifth is left.
            for (size_t i = 0; i + 1 < list.size(); i += 2) {
                for (CPairCard* card : { list[i], list[i + 1] }) {
                    const auto [x, y] = card->GetCenter();
                    board->OnMouseDown(static_cast<int>(x), static_cast<int>(y), 1);
                }
                // Gives the turned pair time to be settled before the next press.
                Ticks(43);
            }
        }
        Ticks(1);
    }

    // Empty until SetUp has really changed the folder.
    fs::path previous;
    std::unique_ptr<PakInterface> pak;
    CGameTexts texts;
    std::string gameManifest;
    FakeServices services;
    HostRecord host;
    CUserProfileManager profiles { nullptr };
    // Declared last so that it is destroyed first, ahead of the services, host record and profiles
    // it uses.
    std::unique_ptr<CPairBoard> board;
};

TEST_F(PairsLevelDataTest, EveryLevelDealsCardsThatHaveTheirPictures)
{
    const std::string back = ManifestPath("IMAGE_CELL_BACK");
    EXPECT_TRUE(PictureLoads(back)) << back;
    for (const char* level : kPairsLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(GetLevelBoardKind(level), BOARD_PAIRS);
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(level));
        ASSERT_TRUE(root);
        for (unsigned i = 0; i < root->GetChildCount(); ++i) {
            const CXmlTreeNode* list = root->GetChild(static_cast<int>(i));
            for (unsigned k = 0; k < list->GetChildCount(); ++k) {
                const CXmlTreeNode* item = list->GetChild(static_cast<int>(k));
                if (list->GetName() == "BackgroundObjects") {
                    for (const char* attribute : { "name", "name_change" }) {
                        // Both attributes are optional; only a picture that is named has to load.
                        const CXmlTreeAttribute* path = item->FindAttribute(attribute);
                        EXPECT_TRUE(!path || PictureLoads(path->value)) << attribute;
                    }
                }
                if (list->GetName() == "HelpDialogs") {
                    EXPECT_FALSE(texts.GetText(std::stoi(item->FindAttribute("text")->value)).empty());
                }
            }
        }
        if (const CXmlTreeAttribute* find = root->FindAttribute("find_image")) {
            EXPECT_TRUE(PictureLoads(find->value)) << find->value;
            EXPECT_FALSE(texts.GetText(std::stoi(root->FindAttribute("find_image_text_id")->value)).empty());
        }

        // The deal is random, so several are tried; fixed seeds make a failing one repeatable.
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            SeedRandom(seed);
            CPairManager grid(&services, level, nullptr);
            // A failed load ends the test here, because the checks below read the grid.
            ASSERT_TRUE(grid.GetError().empty()) << grid.GetError();
            EXPECT_EQ(grid.CountEmptyCells(), 0) << "seed " << seed;
            EXPECT_GE(grid.CountCards(), 16);
            for (int column = 0; column < grid.GetWidth(); ++column) {
                for (int row = 0; row < grid.GetHeight(); ++row) {
                    const CPairCard* card = grid.GetCell(column, row);
                    if (!card)
                        continue;
                    // A card named air needs the manifest id IMAGE_CELL_AIR.
                    const std::string id = "IMAGE_CELL_" + ToUpperCase(card->GetConfig().name);
                    EXPECT_FALSE(card->GetConfig().name.empty());
                    const std::string path = ManifestPath(id);
                    EXPECT_TRUE(PictureLoads(path)) << id << " " << path;
                }
            }
            // The cards stay on the screen's 1024 x 768.
            EXPECT_LE(grid.GetOriginX() + grid.GetWidth() * grid.GetCellSize(), 1024);
            // The lower edge is the origin plus rows times cell size: from 100, 11 rows of 60 end
            // at 760 and fit, while 12 would end at 820.
            EXPECT_LE(grid.GetOriginY() + grid.GetHeight() * grid.GetCellSize(), 768);
        }
    }
}

TEST_F(PairsLevelDataTest, EveryLevelIsWonByAPlayerWhoKnowsTheCardsBeforeTheAirRunsOut)
{
    for (const char* level : kPairsLevels) {
        for (uint32_t seed : { 2u, 9u }) {
            SCOPED_TRACE(std::string(level) + " seed " + std::to_string(seed));
            // A fresh user for each run, or the rank won with the first seed would satisfy the
            // check for the second.
            profiles.DeleteUser(u"diver");
            profiles.AddUser(u"diver");
            // Seeded before Open, since the cards are dealt while the board is being made.
            SeedRandom(seed);
            Open(level);
            PlayToTheEnd();
            ASSERT_EQ(board->GetState(), PAIRS_WON);
            // PlayToTheEnd leaves one card of each kind with an odd count, so at most one kind may
            // be odd.
            EXPECT_LE(board->GetCards()->CountCards(), 1);
            EXPECT_GT(board->oxygen, 0.0f);
            // Opened on its own, a card game records its result under its own path.
            EXPECT_FALSE(profiles.GetLevelRank(level).empty());
        }
    }
}

TEST_F(PairsLevelDataTest, LevelFourIsWonAndShowsItsTreasureAndNote)
{
    MemoryImage treasure;
    treasure.SetSize(360, 280);
    // The fake finds pictures only in this map, so the entry has to be there before the board
    // asks, under the path the level gives.
    services.images["images/levels/find_treasure"] = &treasure;
    SeedRandom(4);
    Open("data/configs/level_4.xml");
    ASSERT_EQ(board->GetFindImage(), &treasure);
    PlayToTheEnd();
    ASSERT_EQ(board->GetState(), PAIRS_WON);
    EXPECT_GT(board->score, 0);
    EXPECT_FALSE(profiles.GetLevelRank("data/configs/level_4.xml").empty());
    board->OnMouseDown(500, 300, 1); // skips the banner
    EXPECT_EQ(board->GetState(), PAIRS_FIND_IMAGE);
    // Enough ticks for the treasure to grow and the note to open; ShowFindHelp in the fake host
    // then marks dialog 0 as open.
    Ticks(305);
    EXPECT_EQ(host.calls.back(), "find help");
    // The fake dialog never closes by itself. Clearing the mark stands for the player closing the
    // note, and the next tick lets the board leave.
    host.openDialogs[0] = false;
    Ticks(1);
    EXPECT_EQ(services.boardsRemoved, 1);
    EXPECT_EQ(services.levelSelections, 1);
}

TEST_F(PairsLevelDataTest, LevelEightIsWonAndItsCoralLightsUp)
{
    SeedRandom(8);
    Open("data/configs/level_8.xml");
    EXPECT_TRUE(board->pictureChange);
    PlayToTheEnd();
    ASSERT_EQ(board->GetState(), PAIRS_WON);
    // No click skips the banner here, so the ticks have to run it out before the picture change
    // starts.
    Ticks(860);
    EXPECT_EQ(board->GetState(), PAIRS_NAME_CHANGE);
    EXPECT_TRUE(board->pictureChangeRunning);
    // Moves the timer forward by hand, so that a single tick ends the change.
    board->pictureChangeTimer = 5.5f; // the change has shown its time
    Ticks(1);
    EXPECT_EQ(services.boardsRemoved, 1);
    EXPECT_EQ(services.levelSelections, 1);
}

TEST_F(PairsLevelDataTest, TheCardGameAfterLevelThreeRecordsLevelThree)
{
    std::unique_ptr<CXmlTreeNode> first(LoadXmlTree("data/configs/level_3.xml"));
    ASSERT_TRUE(first);
    ASSERT_NE(first->FindAttribute("include_level"), nullptr);
    EXPECT_EQ(first->FindAttribute("include_level")->value, "data/configs/level_3_pairs.xml");
    SeedRandom(3);
    Open("data/configs/level_3_pairs.xml");
    // Both calls come before play, because the result is recorded when the board is won.
    board->EnableParentLevelResult();
    board->SetParentLevelName("data/configs/level_3.xml");
    PlayToTheEnd();
    ASSERT_EQ(board->GetState(), PAIRS_WON);
    EXPECT_FALSE(profiles.GetLevelRank("data/configs/level_3.xml").empty());
    // The result must go to the parent level alone; the test above shows that the same card game,
    // opened on its own, records under its own path.
    EXPECT_TRUE(profiles.GetLevelRank("data/configs/level_3_pairs.xml").empty());
    // With no treasure or picture change to show, the click on the banner leads straight to the
    // level selection.
    board->OnMouseDown(500, 300, 1);
    EXPECT_EQ(services.boardsRemoved, 1);
    EXPECT_EQ(services.levelSelections, 1);
}

} // namespace
