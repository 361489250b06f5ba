// The match-three board's HUD: the player's oxygen, score and goal panel, the
// level clock, the computer's panel in competitions, the find picture and the
// win banner, all sliding out and back with the board.
#include "game/levels/SimpleBoard.h"

#include "framework/graphics/Graphics.h"
#include "game/app/GameApp.h"
#include "game/app/WinBanner.h"

std::pair<int, int> CSimpleBoard::GetGoalSlotPosition(int index)
{
    static const std::pair<int, int> kSlots[6]
        = { { 24, 285 }, { 83, 285 }, { 141, 285 }, { 24, 339 }, { 83, 339 }, { 141, 339 } };
    return index >= 0 && index < 6 ? kSlots[index] : std::pair<int, int> { 24, 306 };
}

std::pair<int, int> CSimpleBoard::GetGoalSlot(const std::string& name) const
{
    int index = 0;
    for (const auto& goal : playerGoals) {
        if (goal.first == name)
            break;
        ++index;
    }
    return GetGoalSlotPosition(index);
}

void CSimpleBoard::Paint(Graphics* g)
{
    CLevelBoard::Paint(g);
    DrawGoalPanel(g);
    DrawHud(g);
    if (IsCompetitionLevel())
        DrawAiPanel(g);
    DrawSlidingButtons(g);
    if (winBanner)
        winBanner->Draw(*g);
}

void CSimpleBoard::DrawHud(Graphics* g)
{
    if (!IsCompetitionLevel())
        DrawLevelTimer(g, true);
}

void CSimpleBoard::DrawGoalPanel(Graphics*)
{
}

void CSimpleBoard::DrawAiPanel(Graphics* g)
{
    if (IsAiOxygenOnly())
        return;
    DrawAiGoalPanel(g);
    DrawAiShotPanel(g);
}

void CSimpleBoard::DrawAiGoalPanel(Graphics*)
{
}

void CSimpleBoard::DrawSlidingButtons(Graphics*)
{
}
