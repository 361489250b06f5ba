// Which cells a move removes and what the removal sets off: the cells to
// remove, the measure of every run with its effects, shot charges and bonus
// births, the removal sounds, explosions of the 3 x 3 block and the cells a shot
// hits.
#include "framework/graphics/Image.h"
#include "game/app/BoardAppServices.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/MatchBoardRules.h"

#include <algorithm>
#include <map>

namespace {

// Finds the cells a move removes, measures the runs they form and carries out the removal.
// FindMatches lists the cells, while EvaluateRuns scans the grid separately and hands each run to
// OnRun, which starts effects, adds shot charge and queues bonus births that a later refill takes
// first. Both read the grid, and PlayRemovalSounds reads the cells, so they must run before those
// cells are deleted. RemoveCell and Explode ask the board first, then clear the slot, forget the
// cell and delete it, in that order.
void AddOnce(std::vector<CCell*>& cells, CCell* cell)
{
    if (std::find(cells.begin(), cells.end(), cell) == cells.end())
        cells.push_back(cell);
}

} // namespace

// Looks at every window of three cells, to the right and downwards from each place. A run of four
// in columns 2 to 5 is found as windows 2-4 and 3-5, and AddOnce keeps the shared cells from being
// listed twice.
bool CCellManager::FindMatches(std::vector<CCell*>& cells) const
{
    cells.clear();
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            for (int direction = 0; direction < 2; ++direction) {
                const int dx = direction == 0 ? 1 : 0;
                const int dy = direction == 0 ? 0 : 1;
                CCell* triple[3] = { GetCell(c, r), GetCell(c + dx, r + dy), GetCell(c + 2 * dx, r + 2 * dy) };
                // Spent cells are listed without being part of a run. Each cell starts a window of
                // its own, so none is missed.
                for (CCell* cell : triple)
                    if (cell && IsSpent(cell))
                        AddOnce(cells, cell);
                bool run = true;
                // A window that reaches over the edge contains a null and so can't be a run.
                for (CCell* cell : triple)
                    run = run && cell && cell->Kind().IsEligible();
                if (run && SameKind(triple[0], triple[1]) && SameKind(triple[1], triple[2]))
                    for (CCell* cell : triple)
                        AddOnce(cells, cell);
            }
    return !cells.empty();
}

// Returns the longest run, or 1 if there is none. Going down a column of A, A, A, B, n climbs to 3
// and the B reports length 3 at the row of the last A. Lengths of 1 are reported too, but OnRun
// ignores them.
int CCellManager::EvaluateRuns()
{
    int n = 1;
    std::string name;
    int result = 1;
    const auto report = [&](int length, const std::string& runName, int column, int row) {
        OnRun(length, runName, column, row);
        result = std::max(result, length);
    };
    const auto sameKind = [this](const CCell* a, const CCell* b) { return a && b && SameKind(a, b); };

    // Columns, top to bottom. Every kind counts here, stones included, and an
    // empty place breaks a run.
    for (int c = 0; c < columns; ++c) {
        // A run that reaches the bottom has no differing cell to close it, so it is reported when
        // the next column starts, and the last column's after the loop.
        report(n, name, c - 1, rows);
        n = 1;
        for (int r = 0; r < rows; ++r) {
            const CCell* cell = GetCell(c, r);
            const CCell* above = r > 0 ? GetCell(c, r - 1) : nullptr;
            if (sameKind(cell, above)) {
                ++n;
                name = cell->Kind().Name();
            } else {
                report(n, name, c, r - 1);
                n = 1;
            }
        }
    }
    report(n, name, columns, rows);
    n = 1;

    // Rows, left to right. A cell where a row run and a column run of three or
    // more cross reports the whole shape once and the scan skips the rest of
    // its row run; the column part was already reported above.
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            report(n, name, columns, r - 1);
        n = 1;
        const CCell* previous = nullptr;
        for (int c = 0; c < columns; ++c) {
            const CCell* cell = GetCell(c, r);
            if (cell) {
                int rightCount = 0;
                const auto [rowLength, columnLength] = MeasureRunCross(c, r, rightCount);
                if (rowLength >= 3 && columnLength >= 3) {
                    // The crossing cell is in both counts, hence the minus one: a row of 3 and a
                    // column of 3 make a shape of 5.
                    report(static_cast<int>(rowLength + columnLength) - 1, cell->Kind().Name(), c, r);
                    c += rightCount;
                    continue;
                }
                if (previous && SameKind(previous, cell)) {
                    ++n;
                    name = cell->Kind().Name();
                    previous = cell;
                    continue;
                }
            }
            report(n, name, c - 1, r);
            n = 1;
            previous = cell;
        }
    }
    report(n, name, columns, rows);
    return result;
}

// Pairs already add shot charge, but effects start at length 4. The column and row place the
// effect and may lie just outside the grid, so they must not be used as an index without a check.
void CCellManager::OnRun(int length, const std::string& kindName, int column, int row)
{
    if (length <= 1)
        return;
    CBaseBoard* board = Board();
    const char* effect = nullptr;
    const char* imageId = nullptr;
    if (length == 4) {
        effect = "particles/four.psi";
        imageId = "IMAGE_PARTICLE_FOUR";
    } else if (length == 5) {
        effect = "particles/five.psi";
        imageId = "IMAGE_PARTICLE_FIVE";
    } else if (length > 5) {
        effect = "particles/six.psi";
        imageId = "IMAGE_PARTICLE_SIX";
    }
    if (effect && board && board->GetParticleManager()) {
        const CachedParticleDefinition& definition = app->GetParticleDefinition(effect);
        CParticleManager* particles = board->GetParticleManager();
        const ParticleEffectHandle handle
            = particles->SpawnEffect(definition.definition, app->GetResourceImage(imageId),
                static_cast<float>(column * cellSize + areaX), static_cast<float>(row * cellSize + areaY));
        particles->SetBlend(handle, definition.blend);
        particles->Start(handle);
    }
    if (board) {
        // The charge goes to whoever made the move, which is why the input code clears
        // opponentsMove before a player's move resolves.
        if (opponentsMove)
            board->AddAiShotCharge(length);
        else
            board->AddPlayerShotCharge(length);
    }
    for (const BonusRule& rule : bonusRules)
        if (rule.count == length && (rule.collectName == kindName || rule.collectName == "any"))
            pendingBirths.push_back(rule.bonusConfig);
}

// Counts the removed cells by kind name, not by run, so two separate runs of three of one kind
// sound like six. Above three the size picks the sound, and oxygen adds its own.
void CCellManager::PlayRemovalSounds(const std::vector<CCell*>& cells)
{
    std::map<std::string, int> counts;
    for (const CCell* cell : cells)
        ++counts[cell->Kind().Name()];
    MatchBoardRules* rules = Rules();
    for (const auto& [name, n] : counts) {
        if (n > 3) {
            if (name == "oxygen")
                app->PlaySound("SOUND_KILL_OXYGEN", 0);
            app->PlaySound(n == 4 ? "SOUND_KILL_FOUR" : n == 5 ? "SOUND_KILL_FIVE" : "SOUND_KILL_SIX", 0);
            continue;
        }
        if (name == "oxygen") {
            app->PlaySound("SOUND_KILL_OXYGEN", 0);
            continue;
        }
        // The goal asked about belongs to the side whose turn it is; without rules the plain sound
        // plays.
        const bool goalOpen = rules && (opponentsTurn ? rules->IsAiGoalOpen(name) : rules->IsPlayerGoalOpen(name));
        if (goalOpen)
            app->PlaySound("SOUND_KILL_NEED", 20); // a fifth of a second
        else
            app->PlaySound("SOUND_KILL_ANY", 0);
    }
}

// Appends without clearing, so the caller passes an empty list if the result is to speak for this
// block alone. Places off the grid are left out.
bool CCellManager::CollectBlock(int column, int row, std::vector<CCell*>& cells) const
{
    static constexpr int kOrder[9][2]
        = { { 1, 0 }, { -1, 0 }, { 1, -1 }, { -1, -1 }, { 1, 1 }, { -1, 1 }, { 0, 1 }, { 0, -1 }, { 0, 0 } };
    for (const auto& offset : kOrder)
        if (CCell* cell = GetCell(column + offset[0], row + offset[1]))
            cells.push_back(cell);
    return !cells.empty();
}

void CCellManager::Explode(int column, int row)
{
    std::vector<CCell*> block;
    CollectBlock(column, row, block);
    CBaseBoard* board = Board();
    if (!board)
        return;
    MatchBoardRules* rules = Rules();
    for (CCell* cell : block) {
        if (!cell->Kind().IsEligible())
            continue;
        // When the board refuses the kill, the cell stays in the grid untouched.
        if (!board->KillCell(cell, false))
            continue;
        const auto [centreX, centreY] = cell->GetCentre();
        // The picture, centre and frame are handed over while the cell still exists, as it is
        // deleted at the end of this step.
        board->AddDyingCell(cell->GetImage(), centreX, centreY, cell->GetFrameRect());
        if (rules)
            rules->SpawnExplosionEffect(cell);
        const auto [c, r] = cell->GetGridPlace();
        SetCell(c, r, nullptr);
        ForgetCell(cell);
        delete cell;
    }
}

// On true the cell has been deleted and the caller's pointer is dead; on false, which includes
// having no board, nothing has changed.
bool CCellManager::RemoveCell(CCell* cell, bool count)
{
    CBaseBoard* board = Board();
    if (!board || !board->KillCell(cell, count))
        return false;
    const auto [c, r] = cell->GetGridPlace();
    // The slot is cleared only if it still holds this cell, so another cell that has taken the
    // place isn't lost.
    if (GetCell(c, r) == cell)
        SetCell(c, r, nullptr);
    ForgetCell(cell);
    delete cell;
    return true;
}

// Changes nothing, so it can serve a preview as well as the shot itself. An empty result means
// that no cell lies at the point, or that none in reach can be hit.
std::vector<CCell*> CCellManager::GetShotCells(int x, int y, int shotKind) const
{
    std::vector<CCell*> cells;
    CCell* target = CellAtPoint(x, y);
    if (!target)
        return cells;
    const auto [column, row] = target->GetGridPlace();
    const auto add = [&](int c, int r) {
        if (CCell* cell = GetCell(c, r))
            cells.push_back(cell);
    };
    switch (shotKind) {
    case SHOT_SIMPLE:
        add(column, row);
        break;
    case SHOT_BIG:
        add(column, row);
        add(column - 1, row);
        add(column + 1, row);
        break;
    case SHOT_LINE:
        for (int c = 0; c < columns; ++c)
            add(c, row);
        break;
    case SHOT_BOMB:
        for (int c = column - 1; c <= column + 1; ++c)
            for (int r = row - 1; r <= row + 1; ++r)
                add(c, r);
        break;
    default:
        break;
    }
    // Filtering comes last, so a shot aimed at an ineligible cell still hits the eligible ones
    // around it.
    std::erase_if(cells, [](const CCell* cell) { return !cell->Kind().IsEligible(); });
    return cells;
}
