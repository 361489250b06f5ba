// The turn machine: one tick moves a move from the swap through removal,
// falling, births and the search for the next move back to waiting; in a
// competition it also passes the turn between the player and the computer
// opponent and runs the opponent's thinking pause.
#include "framework/audio/SoundInstance.h"
#include "game/app/BoardAppServices.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/MatchBoardRules.h"

#include <chrono>

namespace {

// Failed move searches in one tick before the no-moves dialog opens: on a quiet
// board, and after births that completed runs.
constexpr int kQuietSearches = 51;
constexpr int kAfterBirthSearches = 52;
// Wall-clock bound on breaking the runs that births made, in milliseconds.
constexpr uint64_t kRunBreakingMilliseconds = 20;

const char* const kPointerCursor = "images/cursors/pointer.png";

} // namespace

void CCellManager::SetClock(Clock newClock)
{
    clock = std::move(newClock);
}

uint64_t CCellManager::NowMilliseconds() const
{
    if (clock)
        return clock();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CCellManager::ShowCursor(const std::string& path)
{
    app->ShowCustomCursor(app->GetCachedImage(path));
}

void CCellManager::ShowThinkingCursorFrame()
{
    // The frames are cut from their sheet as the board is made, as many as the
    // picture budget admits: one that was not made shows the pointer, unnamed.
    app->ShowCustomCursor(app->GetMadeImage("image_ai_cursor_" + std::to_string(static_cast<int>(cursorFrame))));
}

void CCellManager::AdvanceCursorFrame()
{
    cursorFrame += 0.1f;
    if (cursorFrame >= 36)
        cursorFrame = 0;
    ShowThinkingCursorFrame();
}

void CCellManager::Update()
{
    MatchBoardRules* rules = Rules();
    SoundInstance* loop = selectedExplosionSound;
    if (rules && rules->IsShowingHint()) {
        if (loop && loop->IsPlaying())
            loop->Stop();
        return;
    }
    if (selectedCell && selectedCell->Kind().explosion) {
        if (loop && !loop->IsPlaying())
            loop->Play(true, false);
    } else if (loop && loop->IsPlaying()) {
        loop->Stop();
    }
    if (opponentShoots)
        for (CCell* cell : opponentShotCells)
            cell->Shake();
    UpdateCells();

    if (phase != PHASE_WAITING_FOR_MOVE)
        idleTime = 0;
    else
        UpdateWaiting();
    // The hint's arrows swing once per update.
    StepHint();
    // Complete goals keep the machine waiting: the board decides the level's end.
    if (phase == PHASE_WAITING_FOR_MOVE)
        return;
    if (phase == PHASE_AI_THINKING)
        UpdateThinking();
    if (phase == PHASE_REFILLING_AND_CHECKING_MOVES && !UpdateRefilling())
        return;
    if (phase == PHASE_FALLING && !StepFall())
        phase = HasRemovableCells() ? PHASE_RESOLVING_MATCHES : PHASE_REFILLING_AND_CHECKING_MOVES;
    if (phase == PHASE_RESOLVING_MATCHES && AreAllCellsStill())
        UpdateResolving();
}

void CCellManager::UpdateWaiting()
{
    CBaseBoard* board = Board();
    if (board && board->ArePlayerGoalsComplete())
        return;
    if (competition && board && board->AreAiGoalsComplete())
        return;
    if (opponentsTurn) {
        AdvanceCursorFrame();
        if (AreAllCellsStill()) {
            ChooseAiMove();
            if (!opponentShoots)
                moveStarted = true;
            phase = PHASE_AI_THINKING;
        }
        return;
    }
    idleTime += 0.01f;
    shotPreviewCells.clear();
    if (board && board->GetShotKind() != SHOT_NONE) {
        const auto [x, y] = PointerInDesignUnits();
        shotPreviewCells = GetShotCells(x, y, board->GetShotKind());
    }
    for (CCell* cell : shotPreviewCells)
        cell->Shake();
}

void CCellManager::UpdateThinking()
{
    AdvanceCursorFrame();
    thinkTimer += 0.01f;
    if (thinkTimer < thinkTime)
        return;
    opponentsMove = true;
    if (opponentShoots) {
        if (!opponentShotCells.empty()) {
            // Removal drops each cell from the list it is read from: work on a copy.
            const std::vector<CCell*> hit = opponentShotCells;
            for (CCell* cell : hit)
                RemoveCell(cell, true);
            opponentShotCells.clear();
            app->PlaySound("SOUND_SHOOT", 0);
            if (CBaseBoard* board = Board())
                board->ClearAiShotCharge();
        }
    } else {
        StartSwap(opponentFirst, opponentSecond, 200);
    }
    swapFirst = opponentFirst;
    swapSecond = opponentSecond;
    opponentFirst = nullptr;
    opponentSecond = nullptr;
    phase = PHASE_RESOLVING_MATCHES;
}

bool CCellManager::SearchMovesAfterBirths()
{
    // The time bound makes the number of re-rolls depend on the machine's speed;
    // a demo keeps that number and its playback repeats it.
    int rerolls = 0;
    if (app->TakeRecordedCount(rerolls)) {
        for (; rerolls > 0 && HasMatches(); --rerolls)
            RerollFallingNewborns();
    } else {
        const uint64_t start = NowMilliseconds();
        while (HasMatches() && NowMilliseconds() - start < kRunBreakingMilliseconds) {
            RerollFallingNewborns();
            ++rerolls;
        }
        app->RecordCount(rerolls);
    }
    for (int failures = 0;;) {
        if (FindHorizontalThreeMove(hintFirst, hintSecond, "any")
            || FindVerticalThreeMove(hintFirst, hintSecond, "any"))
            break;
        RerollFallingNewborns();
        phase = PHASE_RESOLVING_MATCHES;
        if (++failures >= kAfterBirthSearches) {
            if (MatchBoardRules* rules = Rules())
                rules->ShowNoTurnsDialog();
            return false;
        }
    }
    if (!FindHorizontalThreeMove(oxygenHintFirst, oxygenHintSecond, "oxygen"))
        FindVerticalThreeMove(oxygenHintFirst, oxygenHintSecond, "oxygen");
    phase = PHASE_RESOLVING_MATCHES;
    return true;
}

bool CCellManager::SearchMovesOnQuietBoard()
{
    for (int failures = 0;;) {
        if (!FindHorizontalThreeMove(oxygenHintFirst, oxygenHintSecond, "oxygen"))
            FindVerticalThreeMove(oxygenHintFirst, oxygenHintSecond, "oxygen");
        if (FindHorizontalThreeMove(hintFirst, hintSecond, "any")
            || FindVerticalThreeMove(hintFirst, hintSecond, "any"))
            return true;
        RerollFallingNewborns();
        phase = PHASE_RESOLVING_MATCHES;
        if (++failures >= kQuietSearches) {
            if (MatchBoardRules* rules = Rules())
                rules->ShowNoTurnsDialog();
            return false;
        }
    }
}

bool CCellManager::UpdateRefilling()
{
    Refill(false);
    if (HasRemovableCells())
        return SearchMovesAfterBirths();
    ShowComboEffect();
    comboCount = 0;
    phase = PHASE_WAITING_FOR_MOVE;
    hintFirst = hintSecond = nullptr;
    oxygenHintFirst = oxygenHintSecond = nullptr;
    return SearchMovesOnQuietBoard();
}

void CCellManager::ShowComboEffect()
{
    const float v = static_cast<float>(comboCount);
    const float c1 = app->GetComboThreshold(0);
    const float c2 = app->GetComboThreshold(1);
    const float c3 = app->GetComboThreshold(2);
    int level = 0;
    if (v >= c3)
        level = 3;
    else if (v >= c2)
        level = 2;
    else if (v > c1)
        level = 1;
    if (level == 0)
        return;
    const std::string number = std::to_string(level);
    if (CParticleManager* particles = app->GetBoardParticleManager()) {
        const CachedParticleDefinition& cached = app->GetParticleDefinition("particles/cool_" + number + ".psi");
        const ParticleEffectHandle effect = particles->SpawnEffect(cached.definition,
            app->GetCachedImage("images/particles/cool_" + number), effectPoint.first, effectPoint.second);
        particles->SetBlend(effect, cached.blend);
        particles->Start(effect);
    }
    app->PlaySound("SOUND_COOL_" + number, 0);
}

void CCellManager::UpdateResolving()
{
    std::vector<CCell*> found;
    if (FindMatches(found)) {
        const int longest = EvaluateRuns();
        PlayRemovalSounds(found);
        // Exploding cells of the swap blow up where they stood once removed.
        std::pair<int, int> blasts[2];
        bool blasting[2] = { false, false };
        CCell* swapped[2] = { swapFirst, swapSecond };
        for (int i = 0; i < 2; ++i)
            if (swapped[i] && swapped[i]->Kind().explosion) {
                blasts[i] = swapped[i]->GetGridPlace();
                blasting[i] = true;
                app->PlaySound("SOUND_SCAT_KILLED", 0);
            }
        for (CCell* cell : found)
            RemoveCell(cell, true);
        for (int i = 0; i < 2; ++i)
            if (blasting[i])
                Explode(blasts[i].first, blasts[i].second);
        if (!opponentsTurn)
            comboCount += static_cast<int>(found.size()) / 3;
        if (competition)
            ApplyTurnRule(longest);
    } else if (swapFirst && swapSecond) {
        // A swap that made no run goes back.
        StartSwap(swapFirst, swapSecond, 500);
    }
    swapFirst = nullptr;
    swapSecond = nullptr;
    phase = PHASE_FALLING;
}

void CCellManager::ApplyTurnRule(int longest)
{
    if (moveStarted) {
        if (longest <= 3)
            opponentsTurn = !opponentsTurn;
        moveStarted = false;
        if (!opponentsTurn)
            ShowCursor(kPointerCursor);
    }
    if (longest > 3) {
        if (!opponentsMove) {
            cursorFrame = 0;
            opponentsTurn = false;
            ShowCursor(kPointerCursor);
        } else {
            opponentsTurn = true;
            ShowThinkingCursorFrame();
        }
    }
}
