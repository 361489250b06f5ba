// The grid settings of a level file are read by one reader for every level kind:
// the match-three cells and the pairs cards take the same values and refuse the
// same ones (match-three keeps its default for a refused value, pairs refuses
// the level), so that no kind of level can place a cell beyond an int.
#include "PairTestSupport.h"

#include "game/board/CellManager.h"
#include "game/board/LevelGrid.h"
#include "game/levels/PairManager.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pairtest;

namespace {

struct GridCase {
    // The case's name in the test's name: the same in every build (the
    // parameter as GoogleTest prints it would show the attributes' address).
    const char* name;
    const char* attributes;
    // What the file asks for, where every value lies in its range; else what a
    // match-three level keeps.
    int columns, rows, cellSize, originX, originY;
    bool allTaken;
};

class LevelGridBounds : public ::testing::TestWithParam<GridCase> { };

std::string Level(const GridCase& c)
{
    return std::string("<Root_Element><PairsConfig/><CellManagerSettings ") + c.attributes
        + R"(><CellsConfigs><Cell config="data/cells/a.xml"/><Cell config="data/cells/b.xml"/></CellsConfigs>)"
          R"(</CellManagerSettings></Root_Element>)";
}

TEST_P(LevelGridBounds, EveryLevelKindTakesTheSameValues)
{
    const GridCase& c = GetParam();
    CardFolder folder;
    FakeServices services;
    const std::string path = folder.Write("level.xml", Level(c));

    LevelGrid read;
    ASSERT_TRUE(ReadLevelGrid(path, read));
    EXPECT_EQ(read.refusals.empty(), c.allTaken);

    CCellManager cells(&services, path, CCellManager::Build::EmptyGrid);
    EXPECT_EQ(cells.GetColumns(), c.columns);
    EXPECT_EQ(cells.GetRows(), c.rows);
    EXPECT_EQ(cells.GetCellSize(), c.cellSize);
    EXPECT_EQ(cells.GetAreaX(), c.originX);
    EXPECT_EQ(cells.GetAreaY(), c.originY);

    CPairManager cards(&services, path, nullptr);
    EXPECT_EQ(cards.GetError().empty(), c.allTaken) << cards.GetError();
    if (c.allTaken) {
        EXPECT_EQ(cards.GetWidth(), c.columns);
        EXPECT_EQ(cards.GetHeight(), c.rows);
        EXPECT_EQ(cards.GetCellSize(), c.cellSize);
        EXPECT_EQ(cards.GetOriginX(), c.originX);
        EXPECT_EQ(cards.GetOriginY(), c.originY);
        // The far corner's card stands where the grid says.
        CPairCard* corner = cards.GetCell(c.columns - 1, c.rows - 1);
        ASSERT_NE(corner, nullptr);
        const auto [x, y] = corner->GetCenter();
        EXPECT_EQ(x, static_cast<float>(c.originX + c.cellSize * (c.columns - 1) + c.cellSize / 2));
        EXPECT_EQ(y, static_cast<float>(c.originY + c.cellSize * (c.rows - 1) + c.cellSize / 2));
    } else {
        EXPECT_EQ(cards.CountCards(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, LevelGridBounds,
    ::testing::Values(GridCase { "SmallGrid",
                          R"(x_cells_count="4" y_cells_count="3" cell_size="50" game_arey_x_start="7" )"
                          R"(game_arey_y_start="9")",
                          4, 3, 50, 7, 9, true },
        // The largest grid of the largest cells, as far out as the origin goes.
        GridCase { "LargestGridFarthestOut",
            R"(x_cells_count="64" y_cells_count="64" cell_size="1024" game_arey_x_start="1048576" )"
            R"(game_arey_y_start="-1048576")",
            64, 64, 1024, 1048576, -1048576, true },
        GridCase { "SmallestGridFarthestOut",
            R"(x_cells_count="1" y_cells_count="1" cell_size="1" game_arey_x_start="-1048576" )"
            R"(game_arey_y_start="1048576")",
            1, 1, 1, -1048576, 1048576, true },
        // A tester's pairs level: 64 columns of cards 10^8 units wide.
        GridCase { "CellsOf10To8", R"(x_cells_count="64" y_cells_count="2" cell_size="100000000")", 64, 2, 60, 100, 100,
            false },
        GridCase { "CellSizePastItsBound", R"(x_cells_count="2" y_cells_count="2" cell_size="1025")", 2, 2, 60, 100,
            100, false },
        GridCase { "OriginXPastItsBound", R"(x_cells_count="2" y_cells_count="2" game_arey_x_start="1048577")", 2, 2,
            60, 100, 100, false },
        GridCase { "OriginYBeyondAnInt", R"(x_cells_count="2" y_cells_count="2" game_arey_y_start="-99999999999")", 2,
            2, 60, 100, 100, false },
        GridCase { "TooManyColumnsNoRowsNoSize", R"(x_cells_count="65" y_cells_count="0" cell_size="0")", 10, 10, 60,
            100, 100, false }),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

} // namespace
