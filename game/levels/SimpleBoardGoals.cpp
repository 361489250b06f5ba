// The match-three board's goals, oxygen and cell removal: what one removed cell
// gives each side, the goal maps and their tests, the oxygen flow of both sides
// and the medal of a won level.
#include "game/levels/SimpleBoard.h"

#include "game/app/GameApp.h"
#include "game/app/ParticleDefinitionCache.h"
#include "game/app/ParticleEffect.h"
#include "game/app/ParticleManager.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"

#include <algorithm>

namespace {

// Every goal has at least its count in the progress map; an absent entry is 0
// and an empty goal map is reached.
bool GoalsMet(const GoalMap& goals, const GoalMap& progress)
{
    // Extra progress does no harm: goals of 3 against progress of 4 pass, and names in the
    // progress map that are no goal are never looked at.
    for (const auto& [name, count] : goals) {
        const auto found = progress.find(name);
        if (found == progress.end() || found->second < count)
            return false;
    }
    return true;
}

// A name that is no goal is never open. With a goal of 3, a count of 2 or no entry at all leaves
// it open, and a count of 3 closes it.
bool GoalOpen(const GoalMap& goals, const GoalMap& collected, const std::string& name)
{
    const auto goal = goals.find(name);
    if (goal == goals.end())
        return false;
    const auto found = collected.find(name);
    return (found == collected.end() ? 0 : found->second) < goal->second;
}

} // namespace

// Tests the arrivals, which CountArrivedCollect raises, and not the removals KillCell counts, so
// CheckLevelEnd declares the win only after enough parts have landed.
bool CSimpleBoard::ArePlayerGoalsReached() const
{
    return GoalsMet(playerGoals, playerArrivals);
}

// An empty aiGoals would pass at once; CheckLevelEnd asks this only after HasRealOpponent.
bool CSimpleBoard::AreAiGoalsReached() const
{
    return GoalsMet(aiGoals, aiArrivals);
}

bool CSimpleBoard::AreLastPlayerPartsLeaving() const
{
    if (!cellManager)
        return false;
    // Counts on a copy, so the leaving cells are credited to nobody yet. With a goal of 2, one
    // part collected and one leaving, the copy reaches 2 and the level waits instead of being
    // lost.
    GoalMap counted = playerCollected;
    for (const CCell* cell : cellManager->GetLeavingCells())
        if (cell->Kind().collectPart && playerGoals.count(cell->Kind().Name()))
            ++counted[cell->Kind().Name()];
    return GoalsMet(playerGoals, counted);
}

// Runs ahead of ArePlayerGoalsReached: KillCell raises playerCollected at the removal, while the
// flight to the panel is still to come.
bool CSimpleBoard::ArePlayerGoalsComplete()
{
    return GoalsMet(playerGoals, playerCollected);
}

bool CSimpleBoard::AreAiGoalsComplete()
{
    // An oxygen-only rival's goal decides nothing: held as complete, it would
    // stop the turn machine on the rival's turn for good.
    if (IsAiOxygenOnly())
        return false;
    return GoalsMet(aiGoals, aiCollected);
}

bool CSimpleBoard::IsPlayerGoalOpen(const std::string& name)
{
    return GoalOpen(playerGoals, playerCollected, name);
}

bool CSimpleBoard::IsAiGoalOpen(const std::string& name)
{
    return GoalOpen(aiGoals, aiCollected, name);
}

// Appends to the names already in the list and does not clear it first.
void CSimpleBoard::GetOpenAiGoals(std::vector<std::string>& names)
{
    for (const auto& [name, count] : aiGoals) {
        const auto found = aiCollected.find(name);
        if ((found == aiCollected.end() ? 0 : found->second) < count)
            names.push_back(name);
    }
}

// The size test comes first, so begin() is not dereferenced on an empty map. A second goal beside
// oxygen makes the rival a real one.
bool CSimpleBoard::IsAiOxygenOnly() const
{
    return aiGoals.size() == 1 && aiGoals.begin()->first == "oxygen";
}

// Any name is counted, goal or not; its first arrival creates the entry at 0 before raising it.
void CSimpleBoard::CountArrivedCollect(const std::string& name, bool computerSide)
{
    ++(computerSide ? aiArrivals : playerArrivals)[name];
}

bool CSimpleBoard::IsPlayerMoving() const
{
    return !cellManager || cellManager->IsPlayersMove();
}

// Returns false only when the removal was spent on breaking a lock: that cell credits nothing this
// time. The side whose move it is gets the oxygen and the goal count, but only the player gets
// score.
bool CSimpleBoard::KillCell(CCell* cell, bool counts)
{
    // The config is copied, so the code below reads the kind as it was on entry, whatever the
    // calls in between do to the cell.
    const CCellConfig kind = cell->GetConfig();
    if (kind.locked) {
        cell->BreakLock();
        return false;
    }
    const std::pair<float, float> centre = cell->GetCentre();
    const float centreX = centre.first;
    const float centreY = centre.second;
    const bool playersMove = IsPlayerMoving();
    if (playersMove && cellManager)
        cellManager->effectPoint = { centreX, centreY };
    // This return comes before any crediting, so an activated cell that gives birth to coins
    // brings no oxygen, goal count or score itself.
    if (kind.activated && kind.birthCoins > 0) {
        if (cellManager)
            cellManager->TurnCellsIntoCoins(kind.Name(), kind.birthCoins);
        return true;
    }
    if (!counts)
        return true;

    const float limit = static_cast<float>(oxygenLimit);
    const auto addDyingImage = [&]() {
        Image* picture = cell->IsMirrored() ? cell->GetMirroredImage() : cell->GetImage();
        AddDyingCell(picture, centreX, centreY, cell->GetFrameRect());
    };
    if (playersMove) {
        // The value is a percentage of the limit: 5 with a limit of 200 adds 10 units. The pending
        // sum is then cut to the room left, so at 195 of 200 only 5 stay pending.
        if (kind.oxygenValue > 0) {
            pendingOxygen += kind.oxygenValue * limit / 100;
            if (pendingOxygen + oxygen > limit)
                pendingOxygen = limit - oxygen;
            LaunchCollectTrail(centreX, centreY, 50, 500, kind.Name())->report = false;
        }
        const int collected = ++playerCollected[kind.Name()];
        const auto goal = playerGoals.find(kind.Name());
        // The count is raised before the test, so with a goal of 3 the first three removals fly to
        // the slot and the fourth only leaves a dying picture.
        if (goal != playerGoals.end() && goal->second >= collected) {
            const auto [slotX, slotY] = GetGoalSlot(kind.Name());
            CollectFlight* trail = LaunchCollectTrail(
                centreX, centreY, static_cast<float>(slotX + 25), static_cast<float>(slotY + 25), kind.Name());
            if (kind.collectPart) {
                trail->speed /= 3;
                trail->slow = true;
            }
            // Equality, so just the flight that fills the goal carries the completion point.
            if (collected == goal->second) {
                trail->complete = true;
                trail->completeX = static_cast<float>(slotX + 24);
                trail->completeY = static_cast<float>(slotY + 24);
            }
        } else {
            addDyingImage();
        }
        if (kind.scores > 0)
            score += kind.scores;
        return true;
    }

    // A rival with only the oxygen goal has no panel drawn, so its cells launch no trails and show
    // the dying picture instead.
    const bool oxygenOnly = IsAiOxygenOnly();
    if (kind.oxygenValue > 0) {
        aiPendingOxygen += kind.oxygenValue * limit / 100;
        if (aiPendingOxygen + aiOxygen > limit)
            aiPendingOxygen = limit - aiOxygen;
        if (!oxygenOnly)
            LaunchCollectTrail(centreX, centreY, 1050, 500, kind.Name())->report = false;
    }
    const int collected = ++aiCollected[kind.Name()];
    const auto goal = aiGoals.find(kind.Name());
    if (!oxygenOnly && goal != aiGoals.end() && goal->second >= collected) {
        // The computer's panel places its goals by the computer's own map, so
        // its trails fly to the slot of the name there.
        int index = 0;
        for (auto it = aiGoals.begin(); it != goal; ++it)
            ++index;
        // For the second goal the slot is (83, 285), and the trail flies to (908, 310).
        const auto [slotX, slotY] = GetGoalSlotPosition(index);
        CollectFlight* trail = LaunchCollectTrail(
            centreX, centreY, static_cast<float>(slotX + 825), static_cast<float>(slotY + 25), kind.Name());
        if (collected == goal->second) {
            trail->complete = true;
            trail->completeX = static_cast<float>(slotX + 834);
            trail->completeY = static_cast<float>(slotY + 24);
        }
    } else {
        addDyingImage();
    }
    return true;
}

void CSimpleBoard::SpawnExplosionEffect(CCell* cell)
{
    const CachedParticleDefinition& entry = game->GetParticleDefinition("particles/scat.psi");
    CParticleManager* particles = GetParticleManager();
    if (!particles)
        return;
    const auto [x, y] = cell->GetCentre();
    const ParticleEffectHandle effect
        = particles->SpawnEffect(entry.definition, game->GetCachedImage("images/particles/scat"), x, y);
    particles->SetBlend(effect, entry.blend);
}

// Moves at most 0.1 per call and loses nothing: a pending 0.25 goes over as 0.1, 0.1 and a last
// 0.05.
void CSimpleBoard::StepPendingFlow(float& pending, float& value)
{
    if (pending <= 0)
        return;
    if (pending <= 0.1f) {
        value += pending;
        pending = 0;
    } else {
        value += 0.1f;
        pending -= 0.1f;
    }
}

void CSimpleBoard::UpdateOxygen()
{
    const float limit = static_cast<float>(oxygenLimit);
    const bool competition = IsCompetitionLevel();
    // Air that has run out stays out: while the level waits for its last parts
    // the counter reads 0, and the air the removed cells would bring no longer
    // flows in. Air still left takes what flows in as before.
    const bool airLeft = !IsOutOfAir();
    if (!cellManager || cellManager->IsPlayersTurn()) {
        oxygen -= oxygenSpeed / 100;
        oxygen = std::min(oxygen, limit);
        // Below 30 percent of the limit the bar blinks, changing over every 30 ticks. Above that
        // it is forced on, so a refill cannot leave it hidden in mid-blink.
        if (oxygen < limit * 0.3f) {
            if (tickCount % 30 == 0)
                oxygenBarShown = !oxygenBarShown;
        } else {
            oxygenBarShown = true;
        }
    } else if (competition) {
        if (IsAiOxygenOnly())
            aiOxygen = limit;
        aiOxygen -= 0.01f;
        StepPendingFlow(aiPendingOxygen, aiOxygen);
        aiOxygen = std::min(aiOxygen, limit);
    }
    // The flow comes before the clamp at 0, so it can still save the player in the update that
    // drains the last air: 0.02 drained to -0.03 and then given 0.1 ends at 0.07.
    if (airLeft)
        StepPendingFlow(pendingOxygen, oxygen);
    oxygen = std::max(oxygen, 0.0f);
    if (competition) {
        StepPendingFlow(aiPendingOxygen, aiOxygen);
        aiOxygen = std::min(aiOxygen, limit);
    }
}

// Winning against a real opponent is gold whatever the time. Otherwise the limits are strict: with
// goldTime 60 and silverTime 90, a time of 59 is gold, exactly 60 is silver and exactly 90 is
// none.
std::u16string CSimpleBoard::GetMedalText() const
{
    if (HasRealOpponent())
        return u"gold";
    if (goldTime > levelTime)
        return u"gold";
    if (silverTime > levelTime)
        return u"silver";
    return u"none";
}
