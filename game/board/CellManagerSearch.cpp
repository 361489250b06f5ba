// The grid's pattern questions: is anything to be removed now, do cells in
// motion already line up, which swap of two neighbours would make a run of
// three or four of a kind, and how long are the row and column runs through a
// cell. None of them changes the grid.
#include "game/board/Cell.h"
#include "game/board/CellManager.h"

namespace {

bool Eligible(const CCell* cell)
{
    return cell && cell->Kind().IsEligible();
}

} // namespace

bool CCellManager::SameKind(const CCell* a, const CCell* b) const
{
    return a->Kind().kindId == b->Kind().kindId;
}

bool CCellManager::IsSpent(const CCell* cell) const
{
    return cell->Kind().activated || cell->BubbleTimeLeft() <= 0;
}

bool CCellManager::HasRemovableCells() const
{
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            for (int direction = 0; direction < 2; ++direction) {
                const int dx = direction == 0 ? 1 : 0;
                const int dy = direction == 0 ? 0 : 1;
                const CCell* a = GetCell(i, j);
                const CCell* b = GetCell(i + dx, j + dy);
                const CCell* c = GetCell(i + 2 * dx, j + 2 * dy);
                for (const CCell* cell : { a, b, c })
                    if (cell && IsSpent(cell))
                        return true;
                if (Eligible(a) && Eligible(b) && Eligible(c) && SameKind(a, b) && SameKind(b, c))
                    return true;
            }
    return false;
}

bool CCellManager::HasMatches() const
{
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            for (int direction = 0; direction < 2; ++direction) {
                const int dx = direction == 0 ? 1 : 0;
                const int dy = direction == 0 ? 0 : 1;
                const CCell* a = GetCell(i, j);
                const CCell* b = GetCell(i + dx, j + dy);
                const CCell* c = GetCell(i + 2 * dx, j + 2 * dy);
                if (!Eligible(a) || !Eligible(b) || !Eligible(c))
                    continue;
                if (a->IsStill() || b->IsStill() || c->IsStill())
                    continue;
                if (SameKind(a, b) && SameKind(b, c))
                    return true;
            }
    return false;
}

bool CCellManager::FindMove(const std::vector<FinderCase>& cases, bool horizontal, int windowLength, CCell*& gap,
    CCell*& mover, const std::string& filter) const
{
    // Mover places are written as (along, across) offsets from the scan place:
    // for row windows along is x; for column windows along is y and across x.
    const auto placeOf = [horizontal](int i, int j, int along, int across) {
        return horizontal ? std::pair { i + along, j + across } : std::pair { i + across, j + along };
    };
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            CCell* window[4] = {};
            bool usable = true;
            for (int k = 0; k < windowLength && usable; ++k) {
                const auto [column, row] = placeOf(i, j, k, 0);
                window[k] = GetCell(column, row);
                usable = Eligible(window[k]);
            }
            if (!usable)
                continue;
            for (const FinderCase& finderCase : cases) {
                CCell* first = window[finderCase.run[0]];
                bool holds = true;
                for (int k = 1; k < finderCase.runCount; ++k)
                    holds = holds && SameKind(first, window[finderCase.run[k]]);
                CCell* odd = window[finderCase.gap];
                if (!holds || SameKind(first, odd))
                    continue;
                if (filter != "any" && first->Kind().Name() != filter)
                    break;
                for (int m = 0; m < finderCase.moverCount; ++m) {
                    const auto [column, row] = placeOf(i, j, finderCase.movers[m][0], finderCase.movers[m][1]);
                    CCell* candidate = GetCell(column, row);
                    if (!candidate || !SameKind(first, candidate))
                        continue;
                    if (candidate->Kind().locked || odd->Kind().locked)
                        continue;
                    gap = odd;
                    mover = candidate;
                    return true;
                }
                break;
            }
        }
    return false;
}

// The cases of each finder in the order they are tried. Offsets are (along the
// window, across it); across is the row for row windows (above before below) and
// the column for column windows (right before left).
bool CCellManager::FindHorizontalThreeMove(CCell*& gap, CCell*& mover, const std::string& filter) const
{
    static const std::vector<FinderCase> cases {
        { { 0, 1 }, 2, 2, { { 2, -1 }, { 2, 1 }, { 3, 0 } }, 3 },
        { { 1, 2 }, 2, 0, { { 0, -1 }, { 0, 1 }, { -1, 0 } }, 3 },
        { { 0, 2 }, 2, 1, { { 1, -1 }, { 1, 1 } }, 2 },
    };
    return FindMove(cases, true, 3, gap, mover, filter);
}

bool CCellManager::FindVerticalThreeMove(CCell*& gap, CCell*& mover, const std::string& filter) const
{
    static const std::vector<FinderCase> cases {
        { { 0, 1 }, 2, 2, { { 2, 1 }, { 2, -1 }, { 3, 0 } }, 3 },
        { { 1, 2 }, 2, 0, { { 0, 1 }, { 0, -1 }, { -1, 0 } }, 3 },
        { { 0, 2 }, 2, 1, { { 1, 1 }, { 1, -1 } }, 2 },
    };
    return FindMove(cases, false, 3, gap, mover, filter);
}

bool CCellManager::FindHorizontalFourMove(CCell*& gap, CCell*& mover, const std::string& filter) const
{
    // No case for a gap in the third place of a row window; the column finder has one.
    static const std::vector<FinderCase> cases {
        { { 0, 1, 2 }, 3, 3, { { 3, -1 }, { 3, 1 }, { 4, 0 } }, 3 },
        { { 1, 2, 3 }, 3, 0, { { 0, -1 }, { 0, 1 }, { -1, 0 } }, 3 },
        { { 0, 2, 3 }, 3, 1, { { 1, -1 }, { 1, 1 } }, 2 },
    };
    return FindMove(cases, true, 4, gap, mover, filter);
}

bool CCellManager::FindVerticalFourMove(CCell*& gap, CCell*& mover, const std::string& filter) const
{
    static const std::vector<FinderCase> cases {
        { { 0, 1, 2 }, 3, 3, { { 3, 1 }, { 3, -1 }, { 4, 0 } }, 3 },
        { { 1, 2, 3 }, 3, 0, { { 0, 1 }, { 0, -1 }, { -1, 0 } }, 3 },
        { { 0, 2, 3 }, 3, 1, { { 1, 1 }, { 1, -1 } }, 2 },
        { { 0, 1, 3 }, 3, 2, { { 2, 1 }, { 2, -1 } }, 2 },
    };
    return FindMove(cases, false, 4, gap, mover, filter);
}

bool CCellManager::FindAnyMove(const std::string& filter, CCell*& gap, CCell*& mover) const
{
    return FindHorizontalThreeMove(gap, mover, filter) || FindVerticalThreeMove(gap, mover, filter);
}

std::pair<float, float> CCellManager::MeasureRunCross(int column, int row, int& rightCount) const
{
    const CCell* centre = GetCell(column, row);
    if (!centre)
        return { 0.0f, 0.0f };
    const int kind = centre->Kind().kindId;
    const auto sameAt = [&](int c, int r) {
        const CCell* cell = GetCell(c, r);
        return cell && cell->Kind().kindId == kind;
    };
    rightCount = 0;
    int rowLength = 1;
    for (int x = column + 1; x < columns && sameAt(x, row); ++x) {
        ++rowLength;
        ++rightCount;
    }
    for (int x = column - 1; x >= 0 && sameAt(x, row); --x)
        ++rowLength;
    if (rowLength < 3)
        return { 0.0f, 0.0f };
    int columnLength = 1;
    for (int y = row + 1; y < rows && sameAt(column, y); ++y)
        ++columnLength;
    for (int y = row - 1; y >= 0 && sameAt(column, y); --y)
        ++columnLength;
    if (columnLength < 3)
        return { 0.0f, 0.0f };
    return { static_cast<float>(rowLength), static_cast<float>(columnLength) };
}
