// The level file's cell settings, the grid geometry's limits, and the first
// grid the manager builds.
#include "BoardTestSupport.h"

#include "framework/platform/Refusals.h"
#include "game/app/RandomPicker.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace boardtest;

namespace {

// Writes the text as level.xml in the test's folder and builds a manager that reads the settings
// but places no cells, so a test can look at values that could not make a playable grid. The file
// name is the same at each call, so a later call in the same folder replaces the earlier level. A
// caller that has to match messages naming the file gets its path through levelPath.
std::unique_ptr<CCellManager> Settings(
    KindFolder& folder, FakeBoardServices& services, const std::string& xml, std::string* levelPath = nullptr)
{
    const std::string level = folder.Write("level.xml", xml);
    if (levelPath)
        *levelPath = level;
    return std::make_unique<CCellManager>(&services, level, CCellManager::Build::EmptyGrid);
}

TEST(CellManagerSettings, LevelWithoutSettingsKeepsTheDefaults)
{
    KindFolder folder;
    FakeBoardServices services;
    auto cells = Settings(folder, services, "<Root_Element/>");
    EXPECT_EQ(cells->GetColumns(), 10);
    EXPECT_EQ(cells->GetRows(), 10);
    EXPECT_EQ(cells->GetCellSize(), 60);
    EXPECT_EQ(cells->GetAreaX(), 100);
    EXPECT_EQ(cells->GetAreaY(), 100);
    EXPECT_FALSE(cells->IsCompetition());
    EXPECT_EQ(cells->GetBirthPicker().GetTotal(), 0);
    // A level file that cannot be found ends in the same defaults as one without settings, not in
    // a failure.
    auto missing = std::make_unique<CCellManager>(&services, "no/such/level.xml", CCellManager::Build::EmptyGrid);
    EXPECT_EQ(missing->GetColumns(), 10);
}

TEST(CellManagerSettings, ReadsEveryElementOfTheTable)
{
    KindFolder folder;
    FakeBoardServices services;
    auto cells = Settings(folder, services,
        R"(<Root_Element>
             <CellManagerSettings x_cells_count="7" y_cells_count="8" cell_size="50" game_arey_x_start="30"
                 game_arey_y_start="40">
               <CollectCells><Cell x="1" y="2" config="data/cells/part.xml"/></CollectCells>
               <FreeCells><Cell x="3" y="4"/><Cell y="5"/></FreeCells>
               <CellsConfigs><Cell config="data/cells/a.xml" prob="2"/><Cell config="data/cells/b.xml"/></CellsConfigs>
               <MaxEquals coin="3" a="1"/>
               <DynamicDifficulty><Cell config="data/cells/a.xml" prob="0.25"/>
                 <Cell config="data/cells/a.xml" prob="0.5"/></DynamicDifficulty>
             </CellManagerSettings>
             <Bonuses><Bonus count="4" collect_name="any" bonus_config="data/cells/coin.xml"/>
               <Bonus count="0" collect_name="a" bonus_config="x"/><Bonus count="-2" collect_name="a" bonus_config="y"/>
             </Bonuses>
             <AiSettings/>
             <Elsewhere><CellManagerSettings x_cells_count="3"/></Elsewhere>
           </Root_Element>)");
    // The second CellManagerSettings, with 3 columns, sits inside Elsewhere and not directly under
    // the root, so it does not replace the 7.
    EXPECT_EQ(cells->GetColumns(), 7);
    EXPECT_EQ(cells->GetRows(), 8);
    EXPECT_EQ(cells->GetCellSize(), 50);
    EXPECT_EQ(cells->GetAreaX(), 30);
    EXPECT_EQ(cells->GetAreaY(), 40);
    ASSERT_EQ(cells->GetCollectPlaces().size(), 1u);
    EXPECT_EQ(cells->GetCollectPlaces()[0].config, "data/cells/part.xml");
    ASSERT_EQ(cells->GetFreePlaces().size(), 2u);
    // The second free place gives no x, which then counts as 0.
    EXPECT_EQ(cells->GetFreePlaces()[1].x, 0);
    EXPECT_EQ(cells->GetFreePlaces()[1].y, 5);
    // A kind without prob weighs 1, so the total is 2 + 1.
    EXPECT_EQ(cells->GetBirthPicker().GetTotal(), 3);
    // MaxEquals names its kinds by attribute, and each name is turned into the path of a kind
    // file: coin="3" becomes data/cells/coin.xml with limit 3.
    const std::map<std::string, int> limits { { "data/cells/a.xml", 1 }, { "data/cells/coin.xml", 3 } };
    EXPECT_EQ(cells->GetBirthLimits(), limits);
    // The same file is listed twice, with 0.25 and then 0.5; the later chance wins.
    EXPECT_EQ(cells->GetDynamicDifficulty().at("data/cells/a.xml"), 0.5f);
    // Of the three bonuses only the one with count 4 is kept; counts of 0 and -2 are dropped.
    ASSERT_EQ(cells->GetBonusRules().size(), 1u);
    EXPECT_EQ(cells->GetBonusRules()[0].count, 4);
    // An empty AiSettings element makes a competition with the default chances.
    EXPECT_TRUE(cells->IsCompetition());
    EXPECT_EQ(cells->GetSeeChance(), 0);
    EXPECT_EQ(cells->GetFourChance(), 0);
    EXPECT_EQ(cells->GetThinkTime(), 1.5f);
    EXPECT_TRUE(cells->HasCollectCells());
}

// The attributes put into a level and the geometry expected from them. The refused texts are
// compared in order, so they must stand in the order in which they are reported.
struct GeometryCase {
    const char* attributes;
    int columns, rows, size;
    int areaX = 100, areaY = 100;
    // The values refused, as named on standard error after the level's name.
    std::vector<std::string> refused = {};
};

class GridGeometry : public testing::TestWithParam<GeometryCase> { };

// Counts outside 1..64 and sizes below 1 would allocate nothing or gigabytes, or
// divide by zero; huge sizes and origins would overflow cell positions: they keep
// the defaults.
TEST_P(GridGeometry, OutOfRangeValuesKeepTheDefaults)
{
    KindFolder folder;
    FakeBoardServices services;
    std::vector<std::string> told;
    std::string level;
    std::unique_ptr<CCellManager> cells;
    {
        // The capture lives only as long as this block, around the one build whose messages count.
        // Each line arrives as a view, so it is copied into a string of its own before it is kept.
        platform::RefusalCapture capture([&](std::string_view line) { told.emplace_back(line); });
        // The second, empty settings element checks that a missing attribute leaves the value
        // alone: 64 rows taken from the first element stay 64, and nothing more is reported.
        cells = Settings(folder, services,
            std::string("<Root_Element><CellManagerSettings ") + GetParam().attributes
                + "/><CellManagerSettings/></Root_Element>",
            &level);
    }
    // Each value refused is named on standard error, with the level's file.
    std::vector<std::string> expected;
    for (const std::string& refused : GetParam().refused)
        expected.push_back("reefcast: " + level + ": " + refused + "; the default is kept\n");
    EXPECT_EQ(told, expected);
    EXPECT_EQ(cells->GetColumns(), GetParam().columns);
    EXPECT_EQ(cells->GetRows(), GetParam().rows);
    EXPECT_EQ(cells->GetCellSize(), GetParam().size);
    EXPECT_EQ(cells->GetAreaX(), GetParam().areaX);
    EXPECT_EQ(cells->GetAreaY(), GetParam().areaY);
    // No cells were placed, so the far corner is empty. With 1 column and 64 rows this asks for
    // column 0, row 63, which shows that the storage follows the accepted size.
    EXPECT_EQ(cells->GetCell(cells->GetColumns() - 1, cells->GetRows() - 1), nullptr);
}

// Both ends of each range are accepted, such as 1 and 64 for the counts, and the next value
// outside is refused. Numbers are read before they are checked: 99999999999 is cut to 2147483647
// and "abc" becomes 0, and the message names the number so read. Each value is judged alone, so a
// bad one does not cost its neighbours theirs.
INSTANTIATE_TEST_SUITE_P(Values, GridGeometry,
    testing::Values(GeometryCase { R"(x_cells_count="0" y_cells_count="-4" cell_size="0")", 10, 10, 60, 100, 100,
                        { "x_cells_count 0 is not within 1 to 64", "y_cells_count -4 is not within 1 to 64",
                            "cell_size 0 is not within 1 to 1024" } },
        GeometryCase { R"(x_cells_count="65" y_cells_count="100000" cell_size="-60")", 10, 10, 60, 100, 100,
            { "x_cells_count 65 is not within 1 to 64", "y_cells_count 100000 is not within 1 to 64",
                "cell_size -60 is not within 1 to 1024" } },
        GeometryCase { R"(x_cells_count="99999999999" y_cells_count="abc")", 10, 10, 60, 100, 100,
            { "x_cells_count 2147483647 is not within 1 to 64", "y_cells_count 0 is not within 1 to 64" } },
        GeometryCase { R"(x_cells_count="1" y_cells_count="64" cell_size="1")", 1, 64, 1 },
        GeometryCase { R"(x_cells_count="64" y_cells_count="1" cell_size="200")", 64, 1, 200 },
        GeometryCase { R"(cell_size="1025" game_arey_x_start="99999999999" game_arey_y_start="-2000000")", 10, 10, 60,
            100, 100,
            { "cell_size 1025 is not within 1 to 1024",
                "game_arey_x_start 2147483647 is not within -1048576 to 1048576",
                "game_arey_y_start -2000000 is not within -1048576 to 1048576" } },
        GeometryCase { R"(cell_size="1024" game_arey_x_start="-1048576" game_arey_y_start="1048576")", 10, 10, 1024,
            -1048576, 1048576 }));

// A level that repeats its grid's settings with other values refused, played
// again and again, names each of the five values once: the first refused.
TEST(CellManagerSettings, RefusedValuesAreNamedOnceAValue)
{
    KindFolder folder;
    FakeBoardServices services;
    std::string level = "<Root_Element>";
    // The columns run from 65 to 564 and the rows from -65 to -564, so each play meets 1500
    // refused values.
    for (int i = 0; i < 500; ++i) {
        const std::string n = std::to_string(65 + i);
        level += "<CellManagerSettings x_cells_count=\"" + n + "\" y_cells_count=\"-" + n + "\" cell_size=\"0\"/>";
    }
    level += "</Root_Element>";
    std::vector<std::string> told;
    std::string path;
    {
        platform::RefusalCapture capture([&](std::string_view line) { told.emplace_back(line); });
        // Each play builds and destroys a manager of its own from the same path, so the memory of
        // what was already named has to outlast a single manager.
        for (int play = 0; play < 3; ++play)
            EXPECT_EQ(Settings(folder, services, level, &path)->GetColumns(), 10);
    }
    const std::string file = "reefcast: " + path + ": ";
    EXPECT_EQ(told,
        (std::vector<std::string> { file + "x_cells_count 65 is not within 1 to 64; the default is kept\n",
            file + "y_cells_count -65 is not within 1 to 64; the default is kept\n",
            file + "cell_size 0 is not within 1 to 1024; the default is kept\n" }));
}

// Puts the whole grid into one string, row by row with '/' after each, so that two grids compare
// in one check: a row of a, an empty place and b reads "a.b/".
std::string ShortMap(const CCellManager& cells)
{
    std::string text;
    for (int row = 0; row < cells.GetRows(); ++row) {
        for (int column = 0; column < cells.GetColumns(); ++column) {
            const CCell* cell = cells.GetCell(column, row);
            text += cell ? SymbolOf(cell) : '.';
        }
        text += '/';
    }
    return text;
}

// A level built as the game starts it, with its first grid filled. The order of the members
// matters: the folder comes first because it makes itself the working folder, against which the
// kinds' relative paths resolve, and the manager comes last, so it is destroyed before the
// services, whose counter its sound still writes to when released.
struct FirstGrid {
    KindFolder folder;
    FakeBoardServices services;
    std::unique_ptr<TestBoard> board;
    std::unique_ptr<CCellManager> cells;

    FirstGrid(const std::string& xml, uint32_t seed)
    {
        const std::string level = folder.Write("level.xml", xml);
        // The manager draws its grid while it is constructed, so the generator has to be seeded
        // before that.
        SeedRandom(seed);
        board = std::make_unique<TestBoard>(&services, level);
        cells = std::make_unique<CCellManager>(&services, level);
        board->cells = cells.get();
    }
};

TEST(FirstGrid, IsFullPlayableAndFreeOfRunsExceptFreePlaces)
{
    // The grid is random, so the rules are checked on several seeds and not on one lucky draw.
    for (uint32_t seed : { 1u, 2u, 3u, 99u }) {
        FirstGrid first(LevelXml(8, 8, BirthKinds("abcde") + R"(<FreeCells><Cell x="2" y="3"/></FreeCells>)"), seed);
        CCellManager& cells = *first.cells;
        EXPECT_TRUE(cells.IsPlayable());
        // A level that cannot be played is refused at the first tick, so the board has to tick
        // once before IsRefused says anything.
        first.board->Tick();
        EXPECT_FALSE(first.board->IsRefused());
        std::vector<CCell*> runs;
        EXPECT_FALSE(cells.FindMatches(runs)) << "seed " << seed;
        EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
        // A hint pair means the grid has at least one move, besides having no run ready at the
        // start.
        EXPECT_NE(cells.GetHintPair().first, nullptr);
        EXPECT_EQ(cells.GetCell(2, 3), nullptr);
        int filled = 0;
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r)
                filled += cells.GetCell(c, r) != nullptr;
        // 8 x 8 places less the one free place.
        EXPECT_EQ(filled, 63);
    }
}

TEST(FirstGrid, SameSeedGivesTheSameGrid)
{
    const std::string xml = LevelXml(9, 9, BirthKinds("abcdeo"));
    FirstGrid one(xml, 4242);
    // The generator is shared, but each FirstGrid seeds it anew, so this grid does not depend on
    // the draws made for the one before. The three folders nest as working folders; being
    // destroyed in reverse order, each puts back the one it found.
    FirstGrid two(xml, 4242);
    FirstGrid other(xml, 4243);
    EXPECT_EQ(ShortMap(*one.cells), ShortMap(*two.cells));
    EXPECT_NE(ShortMap(*one.cells), ShortMap(*other.cells));
}

TEST(FirstGrid, StonesLeaveTheBottomRowAndCollectPlacesGetTheirKinds)
{
    // Stones weigh 3 against 4 for a to d together, enough for some to turn up above the bottom
    // row. The second collect place, at column 40, lies outside the 6 columns and must be passed
    // over.
    FirstGrid first(LevelXml(6, 6,
                        R"(<CellsConfigs><Cell config="data/cells/stone.xml" prob="3"/></CellsConfigs>)"
                            + BirthKinds("abcd") + R"(<CollectCells><Cell x="4" y="0" config="data/cells/part.xml"/>
                                   <Cell x="40" y="0" config="data/cells/part.xml"/></CollectCells>)"),
        7);
    CCellManager& cells = *first.cells;
    // The loops below follow cell pointers without a null check, so the test stops here if the
    // grid was not built.
    ASSERT_TRUE(cells.IsPlayable());
    // Rows count downwards from 0, so row 5 is the bottom one.
    for (int c = 0; c < 6; ++c)
        EXPECT_FALSE(cells.GetCell(c, 5)->Kind().stone) << c;
    EXPECT_EQ(SymbolOf(cells.GetCell(4, 0)), 'P');
    bool stoneAbove = false;
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 5; ++r)
            stoneAbove = stoneAbove || cells.GetCell(c, r)->Kind().stone;
    EXPECT_TRUE(stoneAbove);
}

struct UnplayableCase {
    const char* what;
    std::string xml;
};

class UnplayableLevel : public testing::TestWithParam<UnplayableCase> { };

// Kinds that can never make a move once froze the game here; the search gives up
// after a fixed number of passes and the level is refused.
TEST_P(UnplayableLevel, IsRefusedWithinTheBound)
{
    FirstGrid first(GetParam().xml, 5);
    EXPECT_FALSE(first.cells->IsPlayable()) << GetParam().what;
    // The board's first tick refuses the level, once.
    first.board->Tick();
    // The second tick must add nothing: the error, the return to level selection and the board's
    // removal still count one each, and tickCount stays 0 because a refused board does not count
    // its ticks.
    first.board->Tick();
    EXPECT_TRUE(first.board->IsRefused());
    EXPECT_EQ(first.board->tickCount, 0);
    EXPECT_EQ(first.services.errors.size(), 1u);
    EXPECT_EQ(first.services.levelSelections, 1);
    EXPECT_EQ(first.services.boardsRemoved, 1);
}

// Each level fails for a reason of its own. With one kind, a full grid is nothing but runs, so no
// grid free of them exists; in a 2 x 2 grid no line has the three places a run needs.
INSTANTIATE_TEST_SUITE_P(Levels, UnplayableLevel,
    testing::Values(UnplayableCase { "no kinds", LevelXml(8, 8) },
        UnplayableCase { "one kind", LevelXml(8, 8, BirthKinds("a")) },
        UnplayableCase { "stones only", LevelXml(8, 8, BirthKinds("S")) },
        UnplayableCase { "a kind and its locked twin", LevelXml(5, 5, BirthKinds("AA")) },
        UnplayableCase { "a grid too small for a run", LevelXml(2, 2, BirthKinds("abc")) }));

TEST(FirstGrid, MissingLevelFileIsRefusedToo)
{
    KindFolder folder;
    FakeBoardServices services;
    // The defaults give a 10 x 10 grid but no kinds to fill it with, which leaves this level where
    // "no kinds" is above. It is built without a board, so the manager has to cope with having
    // none.
    CCellManager cells(&services, "data/configs/missing.xml");
    EXPECT_FALSE(cells.IsPlayable());
}

TEST(CellManagerLifecycle, ReleasesItsSoundAndWorksWithoutOne)
{
    KindFolder folder;
    FakeBoardServices services;
    const std::string level = folder.Write("level.xml", LevelXml(4, 4, BirthKinds("abcd")));
    {
        // The inner block ends the manager's life before the count is read, since the sound is
        // released by its destructor.
        CCellManager cells(&services, level);
        EXPECT_NE(cells.GetSelectedExplosionSound(), nullptr);
    }
    EXPECT_EQ(services.soundInstancesReleased, 1);
    services.soundLoaded = false;
    // This manager lives to the end of the test, so its destructor also runs with no sound to
    // release.
    CCellManager silent(&services, level);
    EXPECT_EQ(silent.GetSelectedExplosionSound(), nullptr);
}

} // namespace
