// The player's mouse on the grid: selection, swaps by click and drag, shots,
// birth coins and bubbles; the grid's empty places and hint arrows.
#include "BoardTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace boardtest;

namespace {

// A grid without runs: a b c d / b c d a / c d a b / d a b c, and what the
// tests put in it.
const std::vector<std::string> kPlain = { "abcd", "bcda", "cdab", "dabc" };

std::pair<int, int> CentreOf(const CCell* cell)
{
    const auto [x, y] = cell->GetCentre();
    return { static_cast<int>(x), static_cast<int>(y) };
}

void Click(GridFixture& grid, int column, int row, int code = CLICK_LEFT)
{
    const auto [x, y] = CentreOf(grid.At(column, row));
    grid.manager->HandleMouseDown(x, y, code);
}

int Count(const std::vector<std::string>& sounds, const std::string& id)
{
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), id + "/0"));
}

TEST(GridInput, ClickSelectsAndAClickOnANeighbourSwaps)
{
    GridFixture grid(kPlain);
    CCellManager& cells = *grid.manager;
    CCell* first = grid.At(1, 1);
    CCell* second = grid.At(2, 1);
    Click(grid, 1, 1);
    EXPECT_EQ(cells.GetSelectedCell(), first);
    EXPECT_EQ(Count(grid.services.sounds, "SOUND_SELECTION"), 1);
    EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);

    Click(grid, 2, 1);
    EXPECT_EQ(cells.GetSelectedCell(), nullptr);
    EXPECT_EQ(cells.GetSwapPair(), std::make_pair(first, second));
    EXPECT_EQ(cells.GetPhase(), PHASE_RESOLVING_MATCHES);
    EXPECT_TRUE(cells.IsMoveStarted());
    EXPECT_TRUE(cells.IsPlayersMove());
    EXPECT_EQ(Count(grid.services.sounds, "SOUND_MOVE"), 1);
    // The grid exchanges at once; the cells slide there.
    EXPECT_EQ(grid.At(2, 1), first);
    EXPECT_EQ(grid.At(1, 1), second);
    EXPECT_FALSE(first->IsStill());
}

TEST(GridInput, ClicksThatDoNotSwap)
{
    GridFixture grid(kPlain);
    CCellManager& cells = *grid.manager;
    // Diagonal: the new cell is selected instead.
    Click(grid, 1, 1);
    Click(grid, 2, 2);
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(2, 2));
    // The selected cell again: selected once more, with its sound.
    grid.services.ClearSounds();
    Click(grid, 2, 2);
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(2, 2));
    EXPECT_EQ(Count(grid.services.sounds, "SOUND_SELECTION"), 1);
    // Right double click does nothing; right and middle clear.
    Click(grid, 0, 0, CLICK_RIGHT_DOUBLE);
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(2, 2));
    Click(grid, 0, 0, CLICK_RIGHT);
    EXPECT_EQ(cells.GetSelectedCell(), nullptr);
    Click(grid, 0, 0);
    Click(grid, 0, 0, CLICK_MIDDLE);
    EXPECT_EQ(cells.GetSelectedCell(), nullptr);
    // Outside the grid: the selection stays.
    Click(grid, 3, 3);
    cells.HandleMouseDown(5, 5, CLICK_LEFT);
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(3, 3));
    EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
}

TEST(GridInput, LockedCellsAndStonesCannotBeChosen)
{
    GridFixture grid({ "aAcd", "bSda", "cdab", "dabc" });
    CCellManager& cells = *grid.manager;
    Click(grid, 0, 0);
    Click(grid, 1, 0); // locked neighbour
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(0, 0));
    Click(grid, 0, 0, CLICK_RIGHT);
    Click(grid, 1, 2);
    Click(grid, 1, 1); // stone neighbour
    EXPECT_EQ(cells.GetSelectedCell(), grid.At(1, 2));
    EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
}

TEST(GridInput, NothingOnTheOpponentsTurn)
{
    GridFixture grid(kPlain);
    grid.manager->SetOpponentsTurn(true);
    Click(grid, 1, 1);
    EXPECT_EQ(grid.manager->GetSelectedCell(), nullptr);
    EXPECT_TRUE(grid.services.sounds.empty());
}

struct DragCase {
    const char* what;
    int dx, dy;
    int targetColumn, targetRow; // -1: no swap
};

class GridDrag : public testing::TestWithParam<DragCase> { };

TEST_P(GridDrag, SwapsWithTheNeighbourInTheDragsMainDirection)
{
    const DragCase& c = GetParam();
    GridFixture grid({ "aScd", "bcda", "cAab", "dabc" });
    CCellManager& cells = *grid.manager;
    CCell* selected = grid.At(1, 1);
    CCell* target = c.targetColumn >= 0 ? grid.At(c.targetColumn, c.targetRow) : nullptr;
    const auto [x, y] = CentreOf(selected);
    cells.HandleMouseDown(x, y, CLICK_LEFT);
    ASSERT_EQ(cells.GetSelectedCell(), selected);
    cells.HandleMouseDrag(x + c.dx, y + c.dy);
    if (!target) {
        EXPECT_EQ(cells.GetSelectedCell(), selected) << c.what;
        EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE) << c.what;
        return;
    }
    EXPECT_EQ(cells.GetSwapPair(), std::make_pair(selected, target)) << c.what;
    EXPECT_EQ(cells.GetPhase(), PHASE_RESOLVING_MATCHES) << c.what;
    EXPECT_TRUE(cells.IsMoveStarted());
    // One swap per press: the selection is gone.
    cells.HandleMouseDrag(x - c.dx, y - c.dy);
    EXPECT_EQ(grid.At(1, 1), target);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridDrag,
    testing::Values(DragCase { "9 units", 9, 0, -1, -1 }, DragCase { "12 right 3 down", 12, 3, 2, 1 },
        DragCase { "12 right 5 down: diagonal", 12, 5, -1, -1 }, DragCase { "left", -12, 0, 0, 1 },
        DragCase { "up onto a stone", 1, -20, -1, -1 }, DragCase { "down onto a locked cell", 0, 15, -1, -1 }));

TEST(GridDrag, NothingWithoutAPressOrASelection)
{
    GridFixture grid(kPlain);
    CCellManager& cells = *grid.manager;
    const auto [x, y] = CentreOf(grid.At(1, 1));
    cells.HandleMouseDrag(x + 30, y);
    EXPECT_EQ(grid.At(1, 1)->Kind().Name(), "c");
    cells.HandleMouseDown(x, y, CLICK_LEFT);
    cells.HandleMouseUp(x, y, 1);
    cells.HandleMouseDrag(x + 30, y);
    EXPECT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
}

TEST(GridShot, AnArmedShotRemovesItsCellsAndIsSpent)
{
    GridFixture grid(kPlain);
    CCellManager& cells = *grid.manager;
    TestBoard& board = *grid.board;
    board.playerCharge = 7;
    cells.SetOpponentsMove(true);
    Click(grid, 0, 0);
    Click(grid, 1, 1); // selected, then shot below: selection cleared
    // The shot aims where the pointer is.
    std::tie(grid.services.mouseX, grid.services.mouseY) = CentreOf(grid.At(1, 2));
    board.SetShotKind(SHOT_BIG);
    cells.HandleMouseDown(grid.services.mouseX, grid.services.mouseY, CLICK_LEFT);
    EXPECT_EQ(grid.Map(), (std::vector<std::string> { "abcd", "bcda", "...b", "dabc" }));
    EXPECT_EQ(board.killed, (std::vector<std::string> { "d", "c", "a" }));
    EXPECT_EQ(board.GetShotKind(), SHOT_NONE);
    EXPECT_EQ(board.playerCharge, 0);
    EXPECT_EQ(cells.GetSelectedCell(), nullptr);
    EXPECT_EQ(cells.GetPhase(), PHASE_RESOLVING_MATCHES);
    EXPECT_FALSE(cells.IsMoveStarted());
    EXPECT_TRUE(cells.IsPlayersMove());
    EXPECT_EQ(Count(grid.services.sounds, "SOUND_SHOOT"), 1);
}

TEST(GridShot, AShotAtOnlyStonesAndPartsKeepsItsCharge)
{
    GridFixture grid({ "abcd", "SPSa", "cdab", "dabc" });
    TestBoard& board = *grid.board;
    board.SetShotKind(SHOT_BIG);
    board.playerCharge = 7;
    std::tie(grid.services.mouseX, grid.services.mouseY) = CentreOf(grid.At(1, 1));
    grid.manager->HandleMouseDown(grid.services.mouseX, grid.services.mouseY, CLICK_LEFT);
    EXPECT_TRUE(board.killed.empty());
    EXPECT_EQ(board.GetShotKind(), SHOT_BIG);
    EXPECT_EQ(board.playerCharge, 7);
    EXPECT_EQ(grid.manager->GetPhase(), PHASE_WAITING_FOR_MOVE);
}

// A shot removes a cell of the hint pair: the pair is forgotten at once, so a
// paint before the next tick cannot reach the deleted cell.
TEST(GridShot, CellsItRemovesAreForgottenByTheHint)
{
    GridFixture grid({ "aaba", "bcda", "cdab", "dabc" }, BirthKinds("abcd"));
    CCellManager& cells = *grid.manager;
    cells.SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
    cells.Update();
    ASSERT_EQ(cells.GetPhase(), PHASE_WAITING_FOR_MOVE);
    const auto [gap, mover] = cells.GetHintPair();
    ASSERT_TRUE(gap && mover);
    grid.board->SetShotKind(SHOT_SIMPLE);
    std::tie(grid.services.mouseX, grid.services.mouseY) = CentreOf(gap);
    cells.HandleMouseDown(grid.services.mouseX, grid.services.mouseY, CLICK_LEFT);
    EXPECT_EQ(cells.GetHintPair().first, nullptr);
    EXPECT_EQ(cells.GetHintPair().second, nullptr);
    // And the hint is drawn only while waiting for a move.
    cells.SetIdleTime(6);
    MemoryImage target(nullptr);
    target.SetSize(400, 400);
    Graphics g(&target);
    cells.Draw(g);
}

TEST(GridInput, BirthCoinsAndBubbles)
{
    GridFixture grid({ "aKcd", "bcda", "cdab", "dabc" });
    CCellManager& cells = *grid.manager;
    Click(grid, 0, 0);
    Click(grid, 1, 1); // not a neighbour of (0, 0): selects
    Click(grid, 1, 0); // a birth-coin cell that is a neighbour swaps like any other
    EXPECT_EQ(cells.GetPhase(), PHASE_RESOLVING_MATCHES);

    GridFixture coins({ "aKcd", "bcda", "cdab", "dabc" });
    Click(coins, 0, 2);
    Click(coins, 1, 0); // not a neighbour: selected and activated
    EXPECT_EQ(coins.manager->GetSelectedCell(), coins.At(1, 0));
    EXPECT_TRUE(coins.At(1, 0)->Kind().activated);
    EXPECT_EQ(coins.manager->GetPhase(), PHASE_RESOLVING_MATCHES);
    EXPECT_TRUE(coins.manager->IsMoveStarted());
    // The next resolution removes it.
    for (int tick = 0; tick < 5 && coins.board->killed.empty(); ++tick)
        coins.manager->Update();
    EXPECT_EQ(coins.board->killed, (std::vector<std::string> { "rich" }));

    GridFixture bubbles(kPlain);
    CCellConfig bubbleKind = bubbles.At(2, 2)->GetConfig();
    bubbleKind.bubble = true;
    bubbles.At(2, 2)->SetConfig(bubbleKind);
    Click(bubbles, 1, 1);
    Click(bubbles, 2, 2); // a bubble clears the selection and pops
    EXPECT_EQ(bubbles.manager->GetSelectedCell(), nullptr);
    EXPECT_TRUE(bubbles.At(2, 2)->Kind().bubblePopped);
}

std::unique_ptr<MemoryImage> White(int size)
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetSize(size, size);
    for (int i = 0; i < size * size; ++i)
        image->GetPixels()[i] = 0xFFFFFFFF;
    image->NoteBitsChanged();
    return image;
}

// A free place in column 0 is one unit wider than elsewhere: the others leave a
// one-unit seam on their left.
TEST(GridDrawing, FreePlacesLeaveASeamExceptInTheFirstColumn)
{
    GridFixture grid({ "abcd", "bcda" }, R"(<FreeCells><Cell x="0" y="1"/><Cell x="2" y="1"/></FreeCells>)");
    auto empty = White(4);
    grid.services.images["IMAGE_CELL_EMPTY"] = empty.get();
    MemoryImage target(nullptr);
    target.SetSize(400, 400);
    Graphics g(&target);
    g.SetQuickStretch(true);
    grid.board->slideOffset = 0;
    grid.manager->DrawFreeCells(g, { 0.0f, 0.0f });
    const auto lit = [&](int x, int y) { return target.GetPixels()[y * 400 + x] != 0; };
    ASSERT_EQ(grid.manager->GetFreePlaces().size(), 2u);
    EXPECT_TRUE(lit(100, 170));
    EXPECT_TRUE(lit(158, 170));
    EXPECT_FALSE(lit(159, 170));
    EXPECT_FALSE(lit(220, 170));
    EXPECT_TRUE(lit(221, 170));
    EXPECT_TRUE(lit(278, 170));
    EXPECT_FALSE(lit(279, 170));
}

// The arrows of a horizontal move stand above and below its midpoint; those of
// a vertical move left and right of it.
TEST(GridDrawing, HintArrowsStandBesideTheMove)
{
    for (const bool vertical : { false, true }) {
        // Two rows allow only a swap across them; two columns only one along a row.
        GridFixture grid(vertical ? std::vector<std::string> { "aabc", "bcad" }
                                  : std::vector<std::string> { "ab", "ba", "ab", "aa" },
            BirthKinds("abcd"));
        CCellManager& cells = *grid.manager;
        cells.SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
        cells.Update();
        const auto [first, second] = cells.GetHintPair();
        ASSERT_TRUE(first && second);
        auto arrow = White(8);
        grid.services.images["IMAGE_HELPER"] = arrow.get();
        MemoryImage target(nullptr);
        target.SetSize(600, 600);
        Graphics g(&target);
        grid.board->slideOffset = 0;
        cells.SetIdleTime(6);
        cells.Draw(g);
        const auto [ax, ay] = first->GetCentre();
        const auto [bx, by] = second->GetCentre();
        const int mx = static_cast<int>((ax + bx) / 2);
        const int my = static_cast<int>((ay + by) / 2);
        const auto lit = [&](int x, int y) { return target.GetPixels()[y * 600 + x] != 0; };
        const bool horizontalMove = ay == by;
        ASSERT_EQ(horizontalMove, !vertical) << "the map gives a move across the other way";
        int litBeside = 0;
        for (int d = -1; d <= 1; ++d) {
            if (horizontalMove)
                litBeside += lit(mx + d, my - 12) + lit(mx + d, my + 12);
            else
                litBeside += lit(mx - 12, my + d) + lit(mx + 12, my + d);
        }
        EXPECT_GE(litBeside, 4) << (vertical ? "vertical" : "horizontal");
        EXPECT_FALSE(lit(mx, my));
    }
}

} // namespace
