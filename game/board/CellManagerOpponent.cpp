// The computer opponent of a competition: on its turn it picks a shot at a
// target kind or a swap from the same move finders the hint uses, steered by
// the level's see chance, four chance and its oxygen, and by random draws.
#include "framework/core/RandomGenerator.h"
#include "game/app/BoardAppServices.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/MatchBoardRules.h"

void CCellManager::ChooseAiMove()
{
    ShowCursor("images/cursors/ai_turn.png");
    opponentFirst = nullptr;
    opponentSecond = nullptr;
    thinkTimer = 0;
    opponentShoots = false;
    opponentShotCells.clear();

    CBaseBoard* board = Board();
    MatchBoardRules* rules = Rules();
    const bool shootMode = board && board->CanAiShoot() && RandomBelow(100) > 70;

    std::vector<std::string> targets;
    const float oxygen = rules ? rules->GetAiOxygen() : 100.0f;
    if (oxygen < (shootMode ? 10.0f : 50.0f))
        targets.push_back("oxygen");
    const bool seesGoals = static_cast<float>(RandomBelow(100)) <= seeChance;
    if ((seesGoals || shootMode) && rules)
        rules->GetOpenAiGoals(targets);
    targets.push_back("any");

    if (shootMode) {
        for (const std::string& target : targets) {
            CCell* cell = FindCellByName(target);
            if (!cell)
                continue;
            const auto [centreX, centreY] = cell->GetCentre();
            opponentShotCells
                = GetShotCells(static_cast<int>(centreX), static_cast<int>(centreY), board->GetAiShotKind());
            opponentShoots = true;
            return;
        }
    }
    for (const std::string& target : targets) {
        if (static_cast<float>(RandomBelow(100)) <= fourChance) {
            if (FindHorizontalFourMove(opponentFirst, opponentSecond, target)
                || FindVerticalFourMove(opponentFirst, opponentSecond, target))
                return;
        }
        if (FindHorizontalThreeMove(opponentFirst, opponentSecond, target)
            || FindVerticalThreeMove(opponentFirst, opponentSecond, target))
            return;
    }
}
