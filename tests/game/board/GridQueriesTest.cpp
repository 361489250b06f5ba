// Grid places, points, names, landing rows, the per-tick update of the cells,
// dynamic difficulty and the idle time.
#include "BoardTestSupport.h"

#include "game/app/RandomPicker.h"

#include <gtest/gtest.h>

using namespace boardtest;

namespace {

// Asks the cell manager questions about small grids written as strings, one string per row from
// the top, with a dot for an empty place. Places are given as column, then row. The first tests
// cover lookups by place, point and name and the state kept beside the grid: selection, swap pair,
// idle time and dragging. The last two cover the birth weights and the update that carries leaving
// cells off the board, which needs StepFall first to put cells on the leaving list.
TEST(GridAccess, PlacesOutsideTheGridAreEmptyAndIgnoreWrites)
{
    GridFixture grid({ "ab", "cd" });
    CCellManager& cells = *grid.manager;
    CCell* stray = grid.At(0, 0);
    // One place beyond each of the four edges. A write there has to be dropped, since the stray
    // cell already has a place in the grid.
    for (auto [c, r] : { std::pair { -1, 0 }, { 2, 0 }, { 0, -1 }, { 0, 2 } }) {
        EXPECT_EQ(cells.GetCell(c, r), nullptr);
        cells.SetCell(c, r, stray);
        EXPECT_EQ(cells.GetCell(c, r), nullptr);
    }
    EXPECT_EQ(SymbolOf(cells.GetCell(1, 1)), 'd');
}

TEST(GridAccess, PointsFindTheFirstCellInColumnOrderAndEdgesFindNone)
{
    GridFixture grid({ "ab", "cd" });
    CCellManager& cells = *grid.manager;
    // The grid starts at (100, 100) with 60-unit places.
    EXPECT_EQ(cells.CellAtPoint(130, 130), grid.At(0, 0));
    EXPECT_EQ(cells.CellAtPoint(190, 130), grid.At(1, 0));
    // The border between two columns belongs to neither, and the outer edge at 100 is outside as
    // well: a point must lie strictly inside a cell.
    EXPECT_EQ(cells.CellAtPoint(160, 130), nullptr);
    EXPECT_EQ(cells.CellAtPoint(100, 130), nullptr);
    // Two cells overlapping halfway through a swap: the one placed first in
    // column order wins.
    grid.At(1, 0)->SetGridPlace(0, 0);
    // No update follows, so the second cell still lies fully over the first and both contain the
    // point. The manager's grid keeps it in column 1, which is why the cell in column 0 is found
    // first.
    grid.At(1, 0)->SlideTo(1, 0, 500);
    EXPECT_EQ(cells.CellAtPoint(130, 130), grid.At(0, 0));
}

TEST(GridAccess, LandingRowsStopOnCellsAndFreePlaces)
{
    GridFixture grid({ "a.b", "...", "..c", "..." }, R"(<FreeCells><Cell x="1" y="2"/></FreeCells>)");
    CCellManager& cells = *grid.manager;
    // Column 0 is clear down to the bottom row. In column 1 the free place at row 2 stops the fall
    // at row 1, and in column 2 the cell at row 2 does the same; the empty row 3 beneath it does
    // not matter.
    EXPECT_EQ(cells.FindLandingRow(0, 0), 3);
    EXPECT_EQ(cells.FindLandingRow(1, 0), 1);
    EXPECT_EQ(cells.FindLandingRow(1, 1), 1);
    EXPECT_EQ(cells.FindLandingRow(2, 0), 1);
    EXPECT_TRUE(cells.IsFreeCellPlace(1, 2));
    EXPECT_FALSE(cells.IsFreeCellPlace(2, 1));
}

TEST(GridAccess, FindsCellsByNameWildcardLockAndCoins)
{
    GridFixture grid({ "bA", "cK" });
    CCellManager& cells = *grid.manager;
    EXPECT_EQ(cells.FindCellByName("any"), grid.At(0, 0));
    // Names, the wildcard included, are matched by case.
    EXPECT_EQ(cells.FindCellByName("Any"), nullptr);
    EXPECT_EQ(cells.FindCellByName("c"), grid.At(0, 1));
    EXPECT_EQ(cells.FindCellByName("locked"), grid.At(1, 0));
    EXPECT_EQ(cells.FindCellByName("birth_coin"), grid.At(1, 1));
    EXPECT_EQ(cells.FindCellByName("z"), nullptr);
    GridFixture empty({ "..", ".." });
    EXPECT_EQ(empty.manager->FindCellByName("any"), nullptr);
}

TEST(GridAccess, ForgettingACellClearsTheSelectionAndTheWholeSwapPair)
{
    GridFixture grid({ "abc" });
    CCellManager& cells = *grid.manager;
    cells.SetSelectedCell(grid.At(0, 0));
    cells.SetSwapPair(grid.At(0, 0), grid.At(1, 0));
    // This cell is neither selected nor in the pair, so nothing may change.
    cells.ForgetCell(grid.At(2, 0));
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(0, 0));
    EXPECT_EQ(cells.GetSwapPair().second, grid.At(1, 0));
    // Losing one half drops the whole pair, so no swap is left with a single partner. The
    // selection is on the other cell and stays.
    cells.ForgetCell(grid.At(1, 0));
    EXPECT_EQ(cells.GetSwapPair().first, nullptr);
    EXPECT_EQ(cells.GetSwapPair().second, nullptr);
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(0, 0));
    cells.ForgetCell(grid.At(0, 0));
    EXPECT_EQ(cells.GetSelectedCell(), nullptr);
}

TEST(GridAccess, StillnessIdleTimeAndMouseRelease)
{
    GridFixture grid({ "ab" });
    CCellManager& cells = *grid.manager;
    EXPECT_TRUE(cells.AreAllCellsStill());
    // Sent to its own place, but as a newborn, so it starts above the grid and has to fall back
    // in.
    grid.At(1, 0)->MoveTo(1, 0, 500, true, true);
    EXPECT_FALSE(cells.AreAllCellsStill());

    // An unforced reset works only below 5: 4.99 goes to 0 while 5.0 stays. Forcing clears any
    // value, here 7.
    for (auto [idle, force, after] :
        { std::tuple { 4.99f, false, 0.0f }, { 5.0f, false, 5.0f }, { 7.0f, true, 0.0f } }) {
        cells.SetIdleTime(idle);
        cells.ResetIdleTime(force);
        EXPECT_EQ(cells.GetIdleTime(), after) << idle;
    }
    cells.SetDragging(true);
    // A last argument of -1 leaves the drag going; 1 ends it.
    cells.HandleMouseUp(0, 0, -1);
    EXPECT_TRUE(cells.IsDragging());
    cells.HandleMouseUp(0, 0, 1);
    EXPECT_FALSE(cells.IsDragging());
}

TEST(DynamicDifficulty, RaisesListedBirthKindsByRestarts)
{
    GridFixture grid({ "a" },
        R"(<CellsConfigs><Cell config="data/cells/a.xml" prob="2"/><Cell config="data/cells/b.xml" prob="1"/></CellsConfigs>
           <DynamicDifficulty><Cell config="data/cells/a.xml" prob="0.5"/><Cell config="data/cells/z.xml" prob="9"/>
           </DynamicDifficulty>)");
    // The reference is taken once, before scaling, so the weights must change in the manager's own
    // picker.
    CRandomPicker& picker = grid.manager->GetBirthPicker();
    grid.manager->ScaleDifficultyWeights(0);
    EXPECT_EQ(picker.GetTotal(), 3);
    // The third restart: 2 + 0.5 x 3 for a; z is not a birth kind and stays out.
    grid.manager->ScaleDifficultyWeights(3);
    // a has 2 + 1.5 = 3.5 and b keeps its 1. Had z been let in, its 9 x 3 would have added 27.
    EXPECT_EQ(picker.GetTotal(), 4.5f);
}

TEST(CellUpdates, LeavingCellsAreDeletedOnArrivalAndTheNextOneStillUpdates)
{
    GridFixture grid({ "...", "SPa" });
    CCellManager& cells = *grid.manager;
    cells.SetSelectedCell(grid.At(2, 1));
    ASSERT_TRUE(cells.StepFall());
    ASSERT_EQ(cells.GetLeavingCells().size(), 2u);
    // Held to show that the second leaving cell moves in the same update as the first. It is
    // deleted in the loop below and must not be used after that.
    CCell* second = cells.GetLeavingCells()[1];
    const float startY = second->GetPosition().second;
    cells.UpdateCells();
    EXPECT_GT(second->GetPosition().second, startY);
    // The manager's update also lights the selected cell, which stays in the grid while the other
    // two sink.
    EXPECT_GT(grid.At(2, 1)->GetHighlightLevel(), 0);
    for (int tick = 0; tick < 1000 && !cells.GetLeavingCells().empty(); ++tick)
        cells.UpdateCells();
    EXPECT_TRUE(cells.GetLeavingCells().empty());
    // The part was credited once on its way down; the stone was not credited.
    EXPECT_EQ(grid.board->killed, std::vector<std::string> { "part" });
}

} // namespace
