// The player's mouse on the grid (select, swap by click or drag, fire the armed
// shot, activate birth-coin cells, pop bubbles), the swap itself, and the grid's
// drawing with its empty places and the hint arrows.
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/Widget.h"
#include "game/app/BoardAppServices.h"
#include "game/app/ScreenScale.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/PaintedPieces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the player's mouse into moves and draws the grid. A press selects a cell, fires the armed
// shot, activates a birth-coin cell or pops a bubble; a second press on a neighbour, or a drag,
// leads to SwapSelectedWith. Moves end by setting phase to PHASE_RESOLVING_MATCHES. Mouse
// positions are divided by gScreenScale first, because cells are placed in unscaled units, and
// drawing multiplies by it again. ShownHintPair decides for stepping, painting and describing
// alike whether a hint is visible, so the three agree.
std::pair<float, float> UnitVector(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    if (length == 0)
        return { 0.0f, 0.0f };
    return { x / length, y / length };
}

// The cast cuts towards zero: at a scale of 1.5, pixel 100 becomes 66.
int ToDesign(int pixels)
{
    return static_cast<int>(static_cast<float>(pixels) / gScreenScale);
}

} // namespace

std::pair<int, int> CCellManager::PointerInDesignUnits() const
{
    int x = 0;
    int y = 0;
    app->GetMousePosition(x, y);
    return { ToDesign(x), ToDesign(y) };
}

// Needs a selected cell. The pair is stored before selectedCell is cleared, and StartSwap has to
// run while selectedCell still names the first cell.
void CCellManager::SwapSelectedWith(CCell* q)
{
    swapFirst = selectedCell;
    swapSecond = q;
    opponentsMove = false;
    StartSwap(selectedCell, q, 500);
    selectedCell = nullptr;
    phase = PHASE_RESOLVING_MATCHES;
    moveStarted = true;
}

// The tests run in order of priority: the opponent's turn blocks everything, an armed shot takes
// the whole click, and only then does the cell under the pointer matter.
void CCellManager::HandleMouseDown(int x, int y, int clickCode)
{
    if (opponentsTurn)
        return;
    if (clickCode == CLICK_RIGHT || clickCode == CLICK_MIDDLE) {
        selectedCell = nullptr;
        return;
    }
    if (clickCode != CLICK_LEFT && clickCode != CLICK_LEFT_DOUBLE)
        return;
    const int px = ToDesign(x);
    const int py = ToDesign(y);
    CBaseBoard* board = Board();
    const int armedShot = board ? board->GetShotKind() : SHOT_NONE;

    // Bubbles and birth coins answer a click even while cells still move.
    if (!AreAllCellsStill() && armedShot == SHOT_NONE) {
        if (CCell* cell = CellAtPoint(px, py)) {
            if (cell->Kind().bubble)
                cell->PopBubble();
            if (cell->Kind().birthCoins != 0)
                cell->Activate();
        }
    }
    // The press point is kept in design units because HandleMouseDrag measures its distance from
    // it.
    dragging = true;
    pressX = px;
    pressY = py;
    CCell* q = CellAtPoint(px, py);

    if (armedShot != SHOT_NONE) {
        opponentsMove = false;
        const auto [pointerX, pointerY] = PointerInDesignUnits();
        shotPreviewCells = GetShotCells(pointerX, pointerY, armedShot);
        // A shot that hits nothing stays armed and keeps its charge, so the player can aim again.
        if (shotPreviewCells.empty())
            return;
        // Removal forgets each cell everywhere it is held, the preview included:
        // work on a copy.
        const std::vector<CCell*> hit = shotPreviewCells;
        // RemoveCell may refuse a cell, which then stays on the grid; the shot counts as fired all
        // the same.
        for (CCell* cell : hit)
            RemoveCell(cell, true);
        shotPreviewCells.clear();
        selectedCell = nullptr;
        phase = PHASE_RESOLVING_MATCHES;
        board->SetShotKind(SHOT_NONE);
        app->PlaySound("SOUND_SHOOT", 0);
        board->ClearPlayerShotCharge();
        return;
    }
    if (!q)
        return;
    const CCellConfig& kind = q->Kind();
    // Stones and locked cells ignore the click, and an earlier selection survives it.
    if (kind.stone || kind.locked)
        return;
    // With the selection gone, a bubble can't become the second half of a swap and reaches the
    // popping branch below.
    if (kind.bubble)
        selectedCell = nullptr;
    // With a cell already chosen, a neighbour completes the swap, while a cell further away takes
    // over the selection.
    if (selectedCell) {
        if (q->IsNeighbour(selectedCell)) {
            SwapSelectedWith(q);
            return;
        }
        selectedCell = q;
        app->PlaySound("SOUND_SELECTION", 0);
        // A birth-coin cell that isn't a neighbour is activated at once and counts as a move, just
        // as it does when nothing was selected.
        if (kind.birthCoins != 0) {
            q->Activate();
            opponentsMove = false;
            phase = PHASE_RESOLVING_MATCHES;
            moveStarted = true;
        }
        return;
    }
    if (kind.birthCoins != 0) {
        q->Activate();
        opponentsMove = false;
        phase = PHASE_RESOLVING_MATCHES;
        moveStarted = true;
    } else if (kind.bubble) {
        q->PopBubble();
    } else {
        selectedCell = q;
        app->PlaySound("SOUND_SELECTION", 0);
    }
}

void CCellManager::DropSelection()
{
    // Every ring of the player's goes at once, a fading one too: the board may
    // pause behind a dialog, and a fading ring would then stay. The rival's
    // chosen cell keeps its own.
    for (CCell* cell : grid)
        if (cell && cell != opponentFirst)
            cell->DropHighlight();
    selectedCell = nullptr;
    dragging = false;
}

// Runs for each mouse movement while the button is down. Once a swap starts, selectedCell is null,
// so the rest of the same drag does nothing.
void CCellManager::HandleMouseDrag(int x, int y)
{
    if (!dragging || !selectedCell)
        return;
    const int dx = ToDesign(x) - pressX;
    const int dy = ToDesign(y) - pressY;
    // The two distances are added, so 6 across and 4 down is just enough to count as a drag.
    if (std::abs(dx) + std::abs(dy) < 10)
        return;
    const auto [centreX, centreY] = selectedCell->GetCentre();
    const float step = static_cast<float>(cellSize);
    float targetX = centreX;
    float targetY = centreY;
    // One direction must be more than three times the other. A drag of 12 across and 3 down goes
    // sideways, as 9 < 12; 12 across and 5 down is diagonal, as 15 is not below 12.
    if (3 * std::abs(dy) < std::abs(dx))
        targetX += dx > 0 ? step : -step;
    else if (3 * std::abs(dx) < std::abs(dy))
        targetY += dy > 0 ? step : -step;
    else
        return; // diagonal: no target
    // The target is one cell size from the selected cell's centre, so it falls inside the
    // neighbour, or on nothing at the grid's edge.
    CCell* q = CellAtPoint(static_cast<int>(targetX), static_cast<int>(targetY));
    if (!q || q->Kind().locked || q->Kind().stone)
        return;
    SwapSelectedWith(q);
}

// The grid takes the new order at once while the cells are still sliding, so code that reads the
// grid sees the finished swap. Both places are read before either cell is sent off, as each needs
// the other's old place.
void CCellManager::StartSwap(CCell* first, CCell* second, float speed)
{
    if (!first || !second)
        return;
    const auto [c1, r1] = first->GetGridPlace();
    const auto [c2, r2] = second->GetGridPlace();
    first->SlideTo(c2, r2, speed);
    second->SlideTo(c1, r1, speed);
    SetCell(c2, r2, first);
    SetCell(c1, r1, second);
    app->PlaySound("SOUND_MOVE", 0);
}

// Selections get a pass of their own after all the cells, so that a neighbour drawn later can't
// cover a ring. Leaving cells come after that, then the empty places and the hint.
void CCellManager::Draw(Graphics& g)
{
    CBaseBoard* board = Board();
    const std::pair<float, float> offset = board
        ? board->GetSlideOffset(static_cast<float>(areaX), static_cast<float>(areaY))
        : std::pair<float, float> { 0.0f, 0.0f };
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (CCell* cell = GetCell(column, row))
                cell->Draw(g, offset);
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (CCell* cell = GetCell(column, row))
                cell->DrawSelection(g, offset.first, offset.second);
    for (CCell* cell : leavingCells)
        cell->Draw(g, offset);
    DrawFreeCells(g, offset);
    // The hint pair is meaningful only while the manager waits for a move: in
    // other phases its cells may be moving or about to be removed.
    if (idleTime > 5 && phase == PHASE_WAITING_FOR_MOVE)
        DrawHint(g, offset);
}

void CCellManager::DrawFreeCells(Graphics& g, std::pair<float, float> offset)
{
    Image* image = app->GetResourceImage("IMAGE_CELL_EMPTY");
    if (!image)
        return;
    const float s = gScreenScale;
    for (const FreeCellEntry& place : freePlaces) {
        int left = static_cast<int>(static_cast<float>(place.x * cellSize + areaX) + offset.first);
        const int top = static_cast<int>(static_cast<float>(place.y * cellSize + areaY) + offset.second);
        // One unit is left open on the right and below, and columns after the first give up one
        // more on the left. With a cell size of 40, the first column is 39 wide and the others 38.
        int width = cellSize - 1;
        const int height = cellSize - 1;
        if (place.x > 0) {
            ++left;
            --width;
        }
        g.DrawImageScaled(image, static_cast<int>(static_cast<float>(left) * s),
            static_cast<int>(static_cast<float>(top) * s), static_cast<int>(static_cast<float>(width) * s),
            static_cast<int>(static_cast<float>(height) * s));
    }
}

// The oxygen hint goes before the ordinary one, but only when both its cells are set. The result
// is either a full pair or two nulls, so testing the first is enough.
std::pair<CCell*, CCell*> CCellManager::ShownHintPair() const
{
    if (idleTime <= 5 || phase != PHASE_WAITING_FOR_MOVE)
        return { nullptr, nullptr };
    if (oxygenHintFirst && oxygenHintSecond)
        return { oxygenHintFirst, oxygenHintSecond };
    if (!hintFirst || !hintSecond)
        return { nullptr, nullptr };
    return { hintFirst, hintSecond };
}

void CCellManager::StepHint()
{
    if (!ShownHintPair().first)
        return;
    // The direction turns only after the offset has passed 5 or -5, so the swing goes slightly
    // beyond these bounds.
    hintOffset += hintDirection * 20 / 100;
    if (hintOffset > 5)
        hintDirection = -1;
    else if (hintOffset < -5)
        hintDirection = 1;
}

// The arrows lie on both sides of the midpoint between the two cells. For centres (20, 20) and
// (60, 20) the half vector is (20, 0), the midpoint (40, 20), and the quarter turn puts the arrows
// 12 units above and below it. They are placed in screen pixels, with the slide offset added
// before scaling.
CCellManager::HintArrows CCellManager::PlaceHintArrows(std::pair<float, float> offset) const
{
    HintArrows arrows;
    const auto [first, second] = ShownHintPair();
    if (!first || !second)
        return arrows;
    const auto [ax, ay] = first->GetCentre();
    const auto [bx, by] = second->GetCentre();
    const float halfX = (bx - ax) * 0.5f;
    const float halfY = (by - ay) * 0.5f;

    AffineTransform quarter;
    quarter.RotateDegrees(90);
    float turnedX = 0;
    float turnedY = 0;
    quarter.GetMatrix().TransformPoint(halfX, halfY, &turnedX, &turnedY);
    const auto [sideX, sideY] = UnitVector(turnedX, turnedY);
    const float px = 12 * sideX;
    const float py = 12 * sideY;

    const float s = gScreenScale;
    // Cells side by side have a halfY near 0; a clear difference in height means the pair is
    // stacked and the arrow picture must be turned.
    arrows.upright = std::fabs(halfY) > 5;
    const auto [alongX, alongY] = UnitVector(halfX, halfY);
    // Whole pixels, the two arrows in step: they swing a fifth of a pixel per
    // update, and a frame is due only once they have moved by a pixel.
    const float swing = std::round(hintOffset * s);
    const float dx = alongX * swing;
    const float dy = alongY * swing;
    // The swing is subtracted here and added for the other arrow, so the two move in opposite
    // directions along the pair.
    arrows.forwardX = std::round((ax + halfX + px + offset.first) * s) - std::round(dx);
    arrows.forwardY = std::round((ay + halfY + py + offset.second) * s) - std::round(dy);
    arrows.backwardX = std::round((ax + halfX - px + offset.first) * s) + std::round(dx);
    arrows.backwardY = std::round((ay + halfY - py + offset.second) * s) + std::round(dy);
    arrows.shown = true;
    return arrows;
}

void CCellManager::DrawHint(Graphics& g, std::pair<float, float> offset)
{
    const HintArrows arrows = PlaceHintArrows(offset);
    if (!arrows.shown)
        return;
    Image* arrow = app->GetResourceImage("IMAGE_HELPER");
    const float s = gScreenScale;
    AffineTransform forward;
    if (arrows.upright)
        forward.RotateDegrees(90);
    // Copied after the optional quarter turn, so the second arrow points opposite to the first for
    // upright pairs too.
    AffineTransform backward = forward;
    backward.RotateDegrees(180);
    // A scale of 1 would only move the drawing to the slower matrix path.
    if (s != 1) {
        forward.Scale(s, s);
        backward.Scale(s, s);
    }
    if (!arrow)
        return;
    g.DrawImageTransformedAtFloat(arrow, forward, arrows.forwardX, arrows.forwardY);
    g.DrawImageTransformedAtFloat(arrow, backward, arrows.backwardX, arrows.backwardY);
}

// Mirrors Draw: it goes through the same cells, places and hint with the same offset. Whatever is
// added to the drawing needs its counterpart here, or a change in it goes unreported.
void CCellManager::DescribeDrawing(PaintedPieces& pieces) const
{
    const CBaseBoard* board = app->GetCurrentBoard();
    const std::pair<float, float> offset = board
        ? board->GetSlideOffset(static_cast<float>(areaX), static_cast<float>(areaY))
        : std::pair<float, float> { 0.0f, 0.0f };
    const float s = gScreenScale;
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (CCell* cell = GetCell(column, row)) {
                pieces.Begin(PieceId(PIECE_CELL, cell));
                cell->DescribeLook(pieces, offset);
            }
    for (CCell* cell : leavingCells) {
        pieces.Begin(PieceId(PIECE_LEAVING_CELL, cell));
        cell->DescribeLook(pieces, offset);
    }
    pieces.Begin(PieceId(PIECE_FREE_CELLS, 0));
    for (const FreeCellEntry& place : freePlaces) {
        pieces.Value(place.x);
        pieces.Value(place.y);
        // The area uses the full cell size plus a margin, though the picture is drawn a unit or
        // two smaller, so it encloses what is painted.
        pieces.Cover(GrownArea(
            WidgetRect { static_cast<int>((static_cast<float>(place.x * cellSize + areaX) + offset.first) * s),
                static_cast<int>((static_cast<float>(place.y * cellSize + areaY) + offset.second) * s),
                static_cast<int>(static_cast<float>(cellSize) * s),
                static_cast<int>(static_cast<float>(cellSize) * s) },
            2));
    }
    pieces.Begin(PieceId(PIECE_HINT, 0));
    const auto [first, second] = ShownHintPair();
    Image* arrow = first ? app->GetResourceImage("IMAGE_HELPER") : nullptr;
    // Recorded even when null, so that a hint appearing or vanishing changes this piece.
    pieces.Value(arrow);
    if (!arrow)
        return;
    const HintArrows arrows = PlaceHintArrows(offset);
    for (float value : { arrows.forwardX, arrows.forwardY, arrows.backwardX, arrows.backwardY })
        pieces.Value(value);
    pieces.Value(arrows.upright ? 1 : 0);
    const auto [ax, ay] = first->GetCentre();
    const auto [bx, by] = second->GetCentre();
    // The arrows lie 12 units to either side of the pair's middle and swing 5
    // units along it.
    const float middleX = (ax + bx) / 2 + offset.first;
    const float middleY = (ay + by) / 2 + offset.second;
    // The 40 extra units give 20 on each side of the picture, enough for the 12 sideways and the
    // swing of a little over 5.
    pieces.Cover(TurnedPictureArea(
        double(middleX * s), double(middleY * s), arrow->GetWidth() + 40, arrow->GetHeight() + 40, s));
}
