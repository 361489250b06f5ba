// The pairs card grid: the deal from a seeded generator, the grid checks, the
// card kinds, the click rules and a card's turn and face cels.
#include "PairTestSupport.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/CelAnimation.h"
#include "game/levels/PairManager.h"
#include "support/PeakHeap.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace pairtest;

namespace {

struct Collected : PairCollector {
    std::vector<std::string> kinds;
    void OnCardCollected(CPairCard* card) override { kinds.push_back(card->GetConfig().name); }
};

struct GridFixture {
    CardFolder folder;
    FakeServices services;
    Collected collected;
    std::unique_ptr<CPairManager> grid;

    explicit GridFixture(const std::string& levelXml, uint32_t seed = 1)
    {
        SeedRandom(seed);
        grid = std::make_unique<CPairManager>(&services, folder.Write("level.xml", levelXml), &collected);
    }

    std::map<std::string, int> Counts() const
    {
        std::map<std::string, int> counts;
        for (int column = 0; column < grid->GetWidth(); ++column)
            for (int row = 0; row < grid->GetHeight(); ++row)
                if (CPairCard* card = grid->GetCell(column, row))
                    ++counts[card->GetConfig().name];
        return counts;
    }
};

TEST(PairDeal, FillsEveryPlaceButTheFreeOnesWithPairs)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        GridFixture f(PairsLevel(6, 5, { "a", "b", "c", "d" },
                          R"(<FreeCells><Cell x="0" y="0"/><Cell x="5" y="4"/><Cell x="9" y="9"/></FreeCells>)"),
            seed);
        EXPECT_EQ(f.grid->GetCell(0, 0), nullptr);
        EXPECT_EQ(f.grid->GetCell(5, 4), nullptr);
        EXPECT_EQ(f.grid->CountCards(), 28) << "seed " << seed;
        EXPECT_EQ(f.grid->CountEmptyCells(), 0);
        for (const auto& [kind, count] : f.Counts())
            EXPECT_EQ(count % 2, 0) << kind << " seed " << seed;
        EXPECT_FALSE(f.grid->NoPairsLeft());
        // Each card stands at its own place, its size and the grid's origin.
        CPairCard* card = f.grid->GetCell(2, 3);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->GetX(), 120);
        EXPECT_EQ(card->GetY(), 180);
    }
}

TEST(PairDeal, TheOddPlaceLeftKeepsOneCardWithoutAPartner)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        GridFixture f(PairsLevel(3, 3, { "a", "b", "c" }), seed);
        EXPECT_EQ(f.grid->CountCards(), 9);
        int oddKinds = 0;
        for (const auto& [kind, count] : f.Counts())
            oddKinds += count % 2;
        EXPECT_EQ(oddKinds, 1) << "seed " << seed;
    }
}

TEST(PairDeal, KeepsToMaxEqualsAndLeavesOutKindsOfWeightZero)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        // A limit of 2 is one pair; a limit of 3 can end with two pairs, as the
        // count is taken before a pair is placed.
        GridFixture f(PairsLevel(4, 4, { "a", "b", "c", "d:0" }, R"(<MaxEquals a="2" b="3"/>)"), seed);
        const auto counts = f.Counts();
        EXPECT_EQ(f.grid->CountCards(), 16);
        EXPECT_LE(counts.count("a") ? counts.at("a") : 0, 2);
        EXPECT_LE(counts.count("b") ? counts.at("b") : 0, 4);
        EXPECT_EQ(counts.count("d"), 0u);
    }
    GridFixture only(PairsLevel(4, 2, { "a:0", "b:0", "c" }));
    EXPECT_EQ(only.Counts(), (std::map<std::string, int> { { "c", 8 } }));
}

TEST(PairDeal, EndsWhenEveryKindIsUsedUp)
{
    // Two pairs at most, on a grid of sixteen places: the deal stops and leaves
    // the rest of the grid empty.
    GridFixture limited(PairsLevel(4, 4, { "a", "b" }, R"(<MaxEquals a="2" b="2"/>)"));
    EXPECT_EQ(limited.Counts(), (std::map<std::string, int> { { "a", 2 }, { "b", 2 } }));
    EXPECT_EQ(limited.grid->CountEmptyCells(), 12);

    GridFixture weightless(PairsLevel(4, 4, { "a:0", "b:0" }));
    EXPECT_EQ(weightless.grid->CountCards(), 0);
    EXPECT_TRUE(weightless.grid->NoPairsLeft());

    GridFixture noKinds(PairsLevel(2, 2, {}));
    EXPECT_EQ(noKinds.grid->CountCards(), 0);
}

TEST(PairDeal, IsTheSameForTheSameSeed)
{
    auto layout = [](uint32_t seed) {
        GridFixture f(PairsLevel(5, 4, { "a", "b", "c", "d", "e", "f" }), seed);
        std::string text;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column)
                text += f.grid->GetCell(column, row)->GetConfig().name;
        return text;
    };
    EXPECT_EQ(layout(7), layout(7));
    EXPECT_NE(layout(7), layout(8));
}

TEST(PairGrid, RefusesGridSizesOutsideTheRange)
{
    struct Case {
        std::string settings;
        bool playable;
    };
    const std::vector<Case> cases {
        { R"(x_cells_count="1" y_cells_count="1" cell_size="1")", true },
        { R"(x_cells_count="64" y_cells_count="64" cell_size="60")", true },
        { R"(x_cells_count="2" y_cells_count="64")", true },
        { R"(x_cells_count="0" y_cells_count="4")", false },
        { R"(x_cells_count="4" y_cells_count="-3")", false },
        { R"(x_cells_count="65" y_cells_count="4")", false },
        { R"(x_cells_count="4" y_cells_count="2000000000")", false },
        { R"(x_cells_count="4" y_cells_count="4" cell_size="0")", false },
        { R"(x_cells_count="4" y_cells_count="4" cell_size="-60")", false },
        // Cards and origin within the ranges every level kind keeps, and past them.
        { R"(x_cells_count="64" y_cells_count="64" cell_size="1024" game_arey_x_start="1048576" )"
          R"(game_arey_y_start="-1048576")",
            true },
        { R"(x_cells_count="64" y_cells_count="2" cell_size="100000000")", false },
        { R"(x_cells_count="4" y_cells_count="4" cell_size="1025")", false },
        { R"(x_cells_count="4" y_cells_count="4" game_arey_x_start="1048577")", false },
        { R"(x_cells_count="4" y_cells_count="4" game_arey_y_start="-1048577")", false },
        { R"(x_cells_count="4" y_cells_count="4" game_arey_x_start="99999999999")", false },
    };
    for (const Case& c : cases) {
        GridFixture f("<Root_Element><CellManagerSettings " + c.settings
            + R"(><CellsConfigs><Cell config="data/cells/a.xml"/></CellsConfigs></CellManagerSettings></Root_Element>)");
        EXPECT_EQ(f.grid->GetError().empty(), c.playable) << c.settings;
        if (!c.playable) {
            EXPECT_EQ(f.grid->CountCards(), 0);
            EXPECT_EQ(f.grid->GetCell(0, 0), nullptr);
            f.grid->HandleClick(30, 30, 1);
            f.grid->Update();
        }
    }
}

TEST(PairGrid, NamesTheValueItRefuses)
{
    GridFixture f(
        R"(<Root_Element><CellManagerSettings x_cells_count="64" y_cells_count="2" cell_size="100000000">)"
        R"(<CellsConfigs><Cell config="data/cells/a.xml"/></CellsConfigs></CellManagerSettings></Root_Element>)");
    EXPECT_NE(f.grid->GetError().find("cell_size 100000000 is not within 1 to 1024"), std::string::npos)
        << f.grid->GetError();
}

TEST(PairGrid, KeepsItsDefaultsWithoutALevelFile)
{
    CardFolder folder;
    FakeServices services;
    CPairManager grid(&services, "no/such/level.xml", nullptr);
    EXPECT_EQ(grid.GetWidth(), 10);
    EXPECT_EQ(grid.GetHeight(), 10);
    EXPECT_EQ(grid.GetCellSize(), 60);
    EXPECT_EQ(grid.GetOriginX(), 100);
    EXPECT_EQ(grid.GetOriginY(), 100);
    EXPECT_TRUE(grid.GetError().empty());
    EXPECT_EQ(grid.CountCards(), 0); // no kinds listed
}

TEST(PairGrid, ReadsEachCardKindOnce)
{
    GridFixture f(PairsLevel(2, 1, { "air" }));
    const PairCardConfig& air = f.grid->GetCardConfig(CardPath("air"));
    EXPECT_EQ(air.name, "air");
    EXPECT_EQ(air.score, 5);
    EXPECT_EQ(air.oxygen, 50);
    // Changing the file now changes nothing: the grid keeps what it read.
    f.folder.Write("data/cells/air.xml", R"(<Root_Element name="other"/>)");
    EXPECT_EQ(f.grid->GetCardConfig(CardPath("air")).name, "air");
    const PairCardConfig missing = CPairManager::ReadCardConfig("data/cells/none.xml");
    EXPECT_EQ(missing.path, "data/cells/none.xml");
    EXPECT_EQ(missing.name, "");
    EXPECT_EQ(missing.score, 0);
    EXPECT_EQ(missing.oxygen, 0);
}

// Each oxigen element of a card kind gives the kind's oxygen anew, the value it
// holds or none: the last one stands, one without a value as well.
TEST(PairGrid, ACardsOxygenIsItsKindsLastOxigenElement)
{
    CardFolder folder;
    const struct {
        const char* elements;
        float oxygen;
    } cases[] = {
        { "", 0 },
        { R"(<oxigen value="5"/>)", 5 },
        { R"(<oxigen/>)", 0 },
        { R"(<oxigen value="5"/><oxigen/>)", 0 },
        { R"(<oxigen/><oxigen value="7"/>)", 7 },
        { R"(<oxigen value="5"/><oxigen value="30"/>)", 30 },
        { R"(<oxigen value="5"/><oxigen value=""/>)", 0 },
    };
    for (const auto& c : cases) {
        const std::string path = folder.Write("data/cells/kind.xml",
            std::string(R"(<Root_Element name="kind" scores="3">)") + c.elements + "</Root_Element>");
        const PairCardConfig config = CPairManager::ReadCardConfig(path);
        EXPECT_EQ(config.oxygen, c.oxygen) << c.elements;
        EXPECT_EQ(config.name, "kind") << c.elements;
        EXPECT_EQ(config.score, 3) << c.elements;
    }
}

// Every card of a kind refers to the kind read once: a 64 x 64 grid of a kind
// named by a long path holds the path a few times (the level's reading, the deal's
// tables), not once a card. A name is a word, as
// a cell kind's is: a longer one refuses the level, naming the file, before it is
// kept.
TEST(PairGrid, CardsShareTheirKindAndAKindsNameIsAWord)
{
    CardFolder folder;
    std::string longPath = "data/cells/";
    while (longPath.size() < 4000)
        longPath += "./";
    longPath += "a.xml";
    const auto levelOf = [&](const std::string& path) {
        return "<Root_Element><PairsConfig/><CellManagerSettings x_cells_count=\"64\" y_cells_count=\"64\" "
               "cell_size=\"10\" game_arey_x_start=\"0\" game_arey_y_start=\"0\"><CellsConfigs><Cell config=\""
            + path + "\"/></CellsConfigs></CellManagerSettings></Root_Element>";
    };
    FakeServices services;
    Collected collected;
    const std::string shortLevel = folder.Write("short.xml", levelOf(CardPath("a")));
    const std::string longLevel = folder.Write("long.xml", levelOf(longPath));
    size_t shortPeak = 0;
    size_t longPeak = 0;
    for (const auto& [level, peak] : { std::pair { &shortLevel, &shortPeak }, std::pair { &longLevel, &longPeak } }) {
        std::unique_ptr<CPairManager> grid;
        *peak = testsupport::PeakHeapBytesOf(
            [&] { grid = std::make_unique<CPairManager>(&services, *level, &collected); });
        ASSERT_EQ(grid->CountCards(), 64 * 64);
        EXPECT_TRUE(grid->GetError().empty()) << grid->GetError();
        EXPECT_EQ(&grid->GetCell(0, 0)->GetConfig(), &grid->GetCell(63, 63)->GetConfig());
        EXPECT_EQ(grid->GetCell(5, 5)->GetConfig().name, "a");
    }
    if (testsupport::PeakHeapMeasured()) {
        EXPECT_LE(longPeak, shortPeak + 16 * longPath.size()) << "a card copies its kind's path";
    }

    folder.Write("data/cells/long.xml", "<Root_Element name=\"" + std::string(65, 'x') + "\"/>");
    folder.Write("data/cells/word.xml", "<Root_Element name=\"" + std::string(64, 'w') + "\"/>");
    CPairManager refused(&services, folder.Write("refused.xml", PairsLevel(4, 4, { "a", "long" })), &collected);
    EXPECT_EQ(refused.GetError(),
        "This level cannot be played: the card kind data/cells/long.xml has a name longer than 64 characters.");
    EXPECT_EQ(CPairManager::ReadCardConfig(CardPath("long")).name, "");
    CPairManager word(&services, folder.Write("word.xml", PairsLevel(4, 4, { "word" })), &collected);
    EXPECT_TRUE(word.GetError().empty()) << word.GetError();
    EXPECT_EQ(word.GetCardConfig(CardPath("word")).name, std::string(64, 'w'));
}

// A grid laid out by hand: every place is free so that nothing is dealt, then
// cards go where the map says (one row per string, '.' empty).
struct ClickFixture : GridFixture {
    explicit ClickFixture(const std::vector<std::string>& map)
        : GridFixture(FreeLevel(map))
    {
        for (int row = 0; row < static_cast<int>(map.size()); ++row)
            for (int column = 0; column < static_cast<int>(map[0].size()); ++column)
                if (map[row][column] != '.') {
                    auto* card
                        = new CPairCard(&services, grid->GetCardConfig(CardPath(std::string(1, map[row][column]))));
                    card->SetCell(column, row);
                    card->SetSize(60);
                    grid->SetCell(column, row, card);
                }
    }

    static std::string FreeLevel(const std::vector<std::string>& map)
    {
        std::string free = "<FreeCells>";
        for (size_t row = 0; row < map.size(); ++row)
            for (size_t column = 0; column < map[0].size(); ++column)
                free += "<Cell x=\"" + std::to_string(column) + "\" y=\"" + std::to_string(row) + "\"/>";
        return PairsLevel(
            static_cast<int>(map[0].size()), static_cast<int>(map.size()), { "a" }, free + "</FreeCells>");
    }

    // Runs a script of steps: "L12" a left click in the middle of column 1, row
    // 2; "R" a right click and "D" a double click there; "U43" 43 updates; "E" a
    // left click on empty water outside the grid.
    void Run(const std::string& script)
    {
        std::istringstream steps(script);
        std::string step;
        while (steps >> step) {
            const char kind = step[0];
            if (kind == 'U') {
                for (int i = std::stoi(step.substr(1)); i > 0; --i)
                    grid->Update();
            } else if (kind == 'E') {
                grid->HandleClick(-30, -30, 1);
            } else {
                const float x = static_cast<float>((step[1] - '0') * 60 + 30);
                const float y = static_cast<float>((step[2] - '0') * 60 + 30);
                grid->HandleClick(x, y, kind == 'L' ? 1 : kind == 'R' ? -1 : 2);
            }
        }
    }

    // The open cards as "kind@column,row", in the order they were turned.
    std::string Open() const
    {
        std::string text;
        for (const CPairCard* card : grid->GetOpenCards()) {
            int column = 0;
            int row = 0;
            card->GetCell(column, row);
            text += (text.empty() ? "" : " ") + card->GetConfig().name + "@" + std::to_string(column) + ","
                + std::to_string(row);
        }
        return text;
    }
};

TEST(PairClicks, FollowTheRulesOfTheTurn)
{
    struct Case {
        const char* script;
        const char* open;
        int cardsLeft;
        int selectionSounds;
    };
    // Row 0: a a b, row 1: b c c.
    const std::vector<Case> cases {
        { "R00 D00 R10", "", 6, 0 }, // right and double clicks are ignored
        { "E", "", 6, 0 }, // a click beside the cards
        { "L00", "a@0,0", 6, 1 },
        { "L00 L00", "", 6, 2 }, // the only turned card turns back
        { "L00 L10 U42", "a@0,0 a@1,0", 6, 2 }, // still turning
        { "L00 L10 U43", "", 4, 2 }, // collected once fully turned
        { "L00 L10 L01", "b@0,1", 4, 3 }, // a third card collects them at once
        { "L00 L20 U200", "a@0,0 b@2,0", 6, 2 }, // unequal cards stay turned
        { "L00 L20 L11", "c@1,1", 6, 3 }, // ...until the next click turns them back
        { "L00 L20 L00", "a@0,0", 6, 3 }, // the clicked one of them stays turned
        { "L00 L20 E", "a@0,0 b@2,0", 6, 2 },
        { "L00 L10 L10", "", 4, 2 }, // the click collects the card it was on: it ends there
        { "L00 L10 L00 U50 L11 L21 U43", "", 2, 4 },
    };
    for (const Case& c : cases) {
        ClickFixture f({ "aab", "bcc" });
        f.Run(c.script);
        EXPECT_EQ(f.Open(), c.open) << c.script;
        EXPECT_EQ(f.grid->CountCards(), c.cardsLeft) << c.script;
        EXPECT_EQ(f.services.CountSounds("SOUND_SELECTION"), c.selectionSounds) << c.script;
        EXPECT_EQ(f.collected.kinds.size(), static_cast<size_t>(6 - c.cardsLeft)) << c.script;
    }
}

TEST(PairClicks, PairsMatchByNameAndTheGridEndsWithSingles)
{
    // "a" and a second file of the same name are a pair when turned together,
    // though the level end counts them as two kinds.
    ClickFixture f({ "ab" });
    f.folder.Write("data/cells/twin.xml", R"(<Root_Element name="a"/>)");
    auto* twin = new CPairCard(&f.services, f.grid->GetCardConfig("data/cells/twin.xml"));
    twin->SetCell(1, 0);
    twin->SetSize(60);
    delete f.grid->GetCell(1, 0);
    f.grid->SetCell(1, 0, twin);
    EXPECT_TRUE(f.grid->NoPairsLeft());
    f.Run("L00 L10 U43");
    EXPECT_EQ(f.grid->CountCards(), 0);
    EXPECT_EQ(f.collected.kinds, (std::vector<std::string> { "a", "a" }));
}

TEST(PairCard, TurnsOpenSlowlyAndBackQuickly)
{
    CardFolder folder;
    FakeServices services;
    CPairCard card(&services, PairCardConfig { "data/cells/a.xml", "a", "IMAGE_CELL_A", 10, 0 });
    int updates = 0;
    while (!card.IsTurned()) {
        card.Fade(true);
        ++updates;
    }
    EXPECT_EQ(updates, 43);
    updates = 0;
    while (card.GetCover() < 255) {
        card.Fade(false);
        ++updates;
    }
    EXPECT_EQ(updates, 17);

    card.SetSize(50);
    card.SetOrigin(100, 20);
    card.SetCell(2, 1);
    EXPECT_EQ(card.GetX(), 200);
    EXPECT_EQ(card.GetY(), 70);
    EXPECT_EQ(card.GetCenter(), (std::pair<float, float> { 225, 95 }));
    EXPECT_FALSE(card.ContainsPoint(200, 80));
    EXPECT_TRUE(card.ContainsPoint(200.5f, 80));
    EXPECT_FALSE(card.ContainsPoint(250, 80));
    EXPECT_TRUE(card.ContainsPoint(249, 119));
    EXPECT_FALSE(card.ContainsPoint(249, 120));
}

TEST(PairCard, ShowsTheFaceCelOfTheTick)
{
    CardFolder folder;
    FakeServices services;
    MemoryImage strip;
    strip.SetSize(40, 20);
    strip.celColumns = 4;
    strip.celRows = 2;
    strip.animation = std::make_unique<CelAnimation>();
    strip.animation->defaultDelay = 3;
    MemoryImage single;
    single.SetSize(30, 30);
    services.images["IMAGE_CELL_A"] = &strip;
    services.images["IMAGE_CELL_B"] = &single;
    CPairCard animated(&services, PairCardConfig { "data/cells/a.xml", "a", "", 0, 0 });
    EXPECT_EQ(animated.GetFaceSourceRect(0), Rect(0, 0, 10, 10));
    EXPECT_EQ(animated.GetFaceSourceRect(5), Rect(10, 0, 10, 10));
    EXPECT_EQ(animated.GetFaceSourceRect(15), Rect(10, 10, 10, 10));
    EXPECT_EQ(animated.GetFaceSourceRect(24), Rect(0, 0, 10, 10));
    // A delay of 0 from a data file shows one cel per tick.
    strip.animation->defaultDelay = 0;
    EXPECT_EQ(animated.GetFaceSourceRect(6), Rect(20, 10, 10, 10));
    CPairCard still(&services, PairCardConfig { "data/cells/b.xml", "b", "", 0, 0 });
    EXPECT_EQ(still.GetFaceSourceRect(7), Rect(0, 0, 30, 30));
    CPairCard faceless(&services, PairCardConfig { "data/cells/c.xml", "c", "", 0, 0 });
    EXPECT_EQ(faceless.GetFaceImage(), nullptr);
}

} // namespace
