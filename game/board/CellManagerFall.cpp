// Gravity, births and new kinds: cells fall into empty places, stones and
// collectable parts sink out through the bottom, newborn cells drop in from
// above with kinds drawn by weight within their limits, and re-rolls and
// reshuffles give cells new kinds when runs must be broken or no move is left.
#include "framework/core/RandomGenerator.h"
#include "game/app/BoardAppServices.h"
#include "game/app/GameLog.h"
#include "game/app/RandomPicker.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/MatchBoardRules.h"

#include <set>

bool CCellManager::StepFall()
{
    bool anything = false;
    const auto sink = [&](CCell* cell, int column, int row) {
        ForgetCell(cell);
        cell->FlyOffBoard();
        leavingCells.push_back(cell);
        SetCell(column, row, nullptr);
        anything = true;
    };
    for (int c = 0; c < columns; ++c) {
        CCell* bottom = GetCell(c, rows - 1);
        if (bottom && !bottom->Kind().IsEligible())
            sink(bottom, c, rows - 1);
    }
    for (int c = 0; c < columns; ++c)
        for (int r = rows - 2; r >= 0; --r) {
            CCell* cell = GetCell(c, r);
            if (!cell || GetCell(c, r + 1) || IsFreeCellPlace(c, r + 1))
                continue;
            if (!cell->Kind().IsEligible() && r + 1 == rows - 1) {
                sink(cell, c, r);
                continue;
            }
            const int landing = FindLandingRow(c, r);
            cell->MoveTo(c, landing, 500, false, true);
            SetCell(c, r, nullptr);
            SetCell(c, landing, cell);
            anything = true;
        }
    return anything;
}

void CCellManager::Refill(bool initial)
{
    for (int c = 0; c < columns; ++c) {
        float delay = 0;
        for (int r = rows - 1; r >= 0; --r) {
            if (GetCell(c, r) || IsFreeCellPlace(c, r))
                continue;
            auto* cell = new CCell(app, GetCellConfig(ChooseBirthConfig(true)));
            cell->SetGridPlace(c, r);
            cell->SetSize(cellSize);
            cell->SetAreaOrigin(areaX, areaY);
            cell->MoveTo(c, r, 500, true, true);
            cell->SetBirthDelay(delay);
            delay += 0.1f;
            SetCell(c, r, cell);
            if (initial || competition)
                continue;
            // A nearly stuck grid gets a coin carrier, one at a time.
            const CCellConfig& kind = cell->Kind();
            if (kind.oxygenValue != 0 || kind.bonus || kind.locked)
                continue;
            bool carrierOnGrid = false;
            for (const CCell* other : grid)
                if (other && (other->Kind().bubble || other->Kind().birthCoins != 0))
                    carrierOnGrid = true;
            if (carrierOnGrid || CountCellsOfFile(kind.FilePath()) <= 4 || CountMoves() > 2)
                continue;
            cell->GiveBirthCoins();
        }
    }
}

std::string CCellManager::ChooseBirthConfig(bool usePending)
{
    if (usePending && !pendingBirths.empty()) {
        std::string path = pendingBirths.front();
        pendingBirths.erase(pendingBirths.begin());
        return path;
    }
    // When every kind the picker can give is at its limit, the limits give way
    // after a fixed number of picks rather than stalling the game.
    std::string path;
    for (int pick = 0; pick < kMaxBirthPicks; ++pick) {
        path = birthPicker->Pick();
        auto limit = birthLimits.find(path);
        if (limit == birthLimits.end() || CountCellsOfFile(path) < limit->second)
            return path;
    }
    return path;
}

void CCellManager::RerollMatchedCells(const std::vector<CCell*>& cells)
{
    for (CCell* cell : cells)
        cell->SetConfig(GetCellConfig(ChooseBirthConfig(false)));
}

void CCellManager::RerollFallingNewborns()
{
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            CCell* cell = GetCell(c, r);
            if (cell && !cell->IsStill() && !cell->Kind().bonus && cell->IsEnteringFromAbove())
                cell->SetConfig(GetCellConfig(ChooseBirthConfig(false)));
        }
}

bool CCellManager::Reshuffle()
{
    for (int pass = 0; pass < kMaxReshuffles; ++pass) {
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) {
                CCell* cell = GetCell(c, r);
                if (!cell || cell->Kind().bonus || !cell->Kind().IsEligible())
                    continue;
                cell->SetConfig(GetCellConfig(ChooseBirthConfig(false)));
                cell->StartFadeIn();
            }
        CCell* found = nullptr;
        if (FindAnyMove("any", found, found))
            return true;
    }
    // No mix of the level's kinds gives a move (stones, coins and free places
    // everywhere, or a single kind): the level ends instead of spinning for ever.
    GameLog(levelPath + ": no move after reshuffling");
    if (MatchBoardRules* rules = Rules())
        rules->EndLevelWithoutMoves();
    return false;
}

void CCellManager::TurnCellsIntoCoins(const std::string& kindName, int count)
{
    if (count < 1)
        return;
    int converted = 0;
    for (int draw = 0; draw < 501 && converted < count; ++draw) {
        const int column = static_cast<int>(RandomBelow(static_cast<uint32_t>(columns)));
        const int row = static_cast<int>(RandomBelow(static_cast<uint32_t>(rows)));
        CCell* cell = GetCell(column, row);
        if (!cell || cell->Kind().Name() != kindName || cell->Kind().birthCoins != 0 || cell->Kind().locked)
            continue;
        CCellConfig coin = GetCellConfig("data/cells/coin.xml");
        coin.bonus = true;
        cell->SetConfig(coin);
        ++converted;
    }
}

int CCellManager::CountMoves() const
{
    std::vector<std::string> names;
    CollectKindNames(names);
    int moves = 0;
    for (const std::string& name : names) {
        CCell* found = nullptr;
        if (FindHorizontalThreeMove(found, found, name))
            ++moves;
        if (FindVerticalThreeMove(found, found, name))
            ++moves;
    }
    return moves;
}

void CCellManager::CollectKindNames(std::vector<std::string>& names) const
{
    std::set<std::string> seen;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            if (const CCell* cell = GetCell(c, r); cell && seen.insert(cell->Kind().Name()).second)
                names.push_back(cell->Kind().Name());
}
