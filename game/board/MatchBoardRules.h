// What the cell manager asks of the match-three board beyond the board base
// class: the level's goals, its hint screen, its explosion effect, the computer
// opponent's oxygen and goals, and its answer to a grid without moves. The
// match-three board implements it; the cell manager finds it on the current
// board and does without it on other boards.
#pragma once

#include <string>
#include <vector>

class CCell;

class MatchBoardRules {
public:
    virtual ~MatchBoardRules() = default;
    // True while the board shows its hint screen: the turn machine stands still.
    virtual bool IsShowingHint() = 0;
    // The name is one of the side's goals and not yet collected in full.
    virtual bool IsPlayerGoalOpen(const std::string& kindName) = 0;
    virtual bool IsAiGoalOpen(const std::string& kindName) = 0;
    // Appends the kind names of the opponent's goals not yet complete, in the
    // order of the level file.
    virtual void GetOpenAiGoals(std::vector<std::string>& names) = 0;
    // The computer opponent's oxygen.
    virtual float GetAiOxygen() = 0;
    // The explosion effect at the cell's centre.
    virtual void SpawnExplosionEffect(CCell* cell) = 0;
    // Pauses the board, disarms the player's shot and opens the no-moves dialog;
    // its OK reshuffles the grid.
    virtual void ShowNoTurnsDialog() = 0;
    // The grid could not be made playable again: the level ends as lost for want
    // of moves.
    virtual void EndLevelWithoutMoves() = 0;
};
