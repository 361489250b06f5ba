// Grid access and the cell manager's small queries: places, points, names, the
// landing row of a falling cell, the per-tick update of every cell, the raise of
// birth weights after restarts, and the idle time.
#include "game/app/RandomPicker.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"

// Holds the grid's cells in one flat vector, row after row, and gives the rest of the manager
// bounds-checked access to it. A place off the grid reads as null and a write to it does nothing,
// so scans and neighbour lookups can step over the edge. The queries on top of this answer what
// lies at a point, whether things have come to rest and how far a cell can fall. UpdateCells runs
// the tick, deleting leaving cells that have stopped, while ForgetCell clears other references to
// a cell before it goes.
CCell* CCellManager::GetCell(int column, int row) const
{
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return nullptr;
    return grid[static_cast<size_t>(column + row * columns)];
}

// Only the slot changes: the cell that stood there is neither deleted nor told, so the caller must
// already have it in hand.
void CCellManager::SetCell(int column, int row, CCell* cell)
{
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return;
    // In a grid 8 columns wide, column 2 of row 3 is index 2 + 3 * 8 = 26.
    grid[static_cast<size_t>(column + row * columns)] = cell;
}

CCell* CCellManager::CellAtPoint(int x, int y) const
{
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (CCell* cell = GetCell(column, row); cell && cell->ContainsPoint(x, y))
                return cell;
    return nullptr;
}

bool CCellManager::AreAllCellsStill() const
{
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (const CCell* cell = GetCell(column, row); cell && !cell->IsStill())
                return false;
    return true;
}

// Stricter than AreAllCellsStill: the phase must be one that waits for a move, and no cell may
// still be on its way off the board.
bool CCellManager::IsAtRest() const
{
    if (phase != PHASE_WAITING_FOR_MOVE && phase != PHASE_AI_THINKING)
        return false;
    if (!leavingCells.empty())
        return false;
    for (const CCell* cell : grid)
        if (cell && cell->IsMoving())
            return false;
    return true;
}

// Neither empties the grid slot nor deletes the cell; callers do that themselves. A pair is
// dropped whole even if only one of its cells goes, since half a swap or hint means nothing.
void CCellManager::ForgetCell(CCell* cell)
{
    if (cell == selectedCell)
        selectedCell = nullptr;
    if (cell == swapFirst || cell == swapSecond) {
        swapFirst = nullptr;
        swapSecond = nullptr;
    }
    // Every pair and list that names the cell lets it go too, so that neither a
    // paint nor the next tick reaches a deleted cell.
    const auto dropPair = [cell](CCell*& first, CCell*& second) {
        if (cell == first || cell == second) {
            first = nullptr;
            second = nullptr;
        }
    };
    dropPair(hintFirst, hintSecond);
    dropPair(oxygenHintFirst, oxygenHintSecond);
    dropPair(opponentFirst, opponentSecond);
    std::erase(shotPreviewCells, cell);
    std::erase(opponentShotCells, cell);
    if (CBaseBoard* board = Board())
        dropPair(board->sampleMoveFirst, board->sampleMoveSecond);
}

bool CCellManager::IsFreeCellPlace(int column, int row) const
{
    for (const FreeCellEntry& entry : freePlaces)
        if (entry.x == column && entry.y == row)
            return true;
    return false;
}

// A cell in row 2 with the next obstacle in row 6 lands in row 5. If the place right below is
// taken, the result is the cell's own row.
int CCellManager::FindLandingRow(int column, int row) const
{
    for (int below = row + 1; below < rows; ++below)
        if (GetCell(column, below) || IsFreeCellPlace(column, below))
            return below - 1;
    return rows - 1;
}

CCell* CCellManager::FindCellByName(const std::string& query) const
{
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row) {
            CCell* cell = GetCell(column, row);
            if (!cell)
                continue;
            const CCellConfig& kind = cell->Kind();
            if (kind.Name() == query || query == "any")
                return cell;
            if (query == "locked" && kind.locked)
                return cell;
            if (query == "birth_coin" && kind.birthCoins != 0)
                return cell;
        }
    return nullptr;
}

void CCellManager::UpdateCells()
{
    if (selectedCell)
        selectedCell->RequestHighlight();
    if (opponentFirst)
        opponentFirst->RequestHighlight();
    // Erasing shifts the next cell into index i, so i advances only when nothing was erased.
    for (size_t i = 0; i < leavingCells.size();) {
        CCell* cell = leavingCells[i];
        cell->Update();
        if (cell->IsStill()) {
            delete cell;
            leavingCells.erase(leavingCells.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    bool bubbleRanOut = false;
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (CCell* cell = GetCell(column, row)) {
                cell->Update();
                if (cell->Kind().bubble && cell->BubbleTimeLeft() <= 0)
                    bubbleRanOut = true;
            }
    // The phase changes after the loop, so every cell gets its update in this tick even when a
    // bubble has run out.
    if (bubbleRanOut)
        phase = PHASE_RESOLVING_MATCHES;
}

void CCellManager::StartCellTimers()
{
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (CCell* cell = GetCell(column, row))
                cell->StartEffectTimer();
}

void CCellManager::ScaleDifficultyWeights(int restarts)
{
    for (const auto& [path, prob] : dynamicDifficulty)
        birthPicker->AddWeight(path.c_str(), prob * static_cast<float>(restarts));
}

void CCellManager::ResetIdleTime(bool force)
{
    // Without force, an idle time of 5 or more is kept, so a hint already on show is not taken
    // away.
    if (force || idleTime < 5)
        idleTime = 0;
}

void CCellManager::HandleMouseUp(int, int, int clickCount)
{
    // Only the drag ends here. The selection stays, so that a second click on a neighbour can
    // still swap.
    if (clickCount == 1)
        dragging = false;
}
