// The match-three board's buttons: the four shot buttons with their charge
// thresholds and glint, the eye, back and skip buttons, the cursor of a selected
// shot and the computer's shot pictures.
#include "game/levels/SimpleBoard.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "game/app/GameApp.h"
#include "game/screens/ComicsPlayer.h"

bool CSimpleBoard::IsShotOffered(int kind, int cost, float cap)
{
    return kind >= 1 && kind <= 4 && cap > static_cast<float>(cost) * static_cast<float>(kind - 1) / 4;
}

bool CSimpleBoard::IsShotReady(int kind, int cost, float charge)
{
    return charge >= static_cast<float>(cost) * static_cast<float>(kind) / 4;
}

bool CSimpleBoard::IsShotHalfReady(int kind, int cost, float charge)
{
    return charge >= static_cast<float>(cost) * (static_cast<float>(kind) - 0.5f) / 4;
}

void CSimpleBoard::CreateButtons(WidgetManager*)
{
}

void CSimpleBoard::UpdateShotButtons()
{
}

void CSimpleBoard::AnimateShotButtons()
{
}

void CSimpleBoard::BuildShineFrames(int, Image*)
{
}

void CSimpleBoard::SetShotCursor()
{
    if (GetShotKind() == SHOT_NONE)
        game->ChangeCursor(CURSOR_POINTER);
}

void CSimpleBoard::OnButtonClick(int id)
{
    game->PlaySound("SOUND_BUTTON_CLICK", 0);
    if (id >= BUTTON_SHOT_SIMPLE && id <= BUTTON_SHOT_BOMB) {
        SetShotKind(GetShotKind() == id ? SHOT_NONE : id);
    } else if (id == BUTTON_EYE) {
        if (state == SimpleBoardState::Playing) {
            state = SimpleBoardState::Looking;
            fishMoving = true;
        }
    } else if (id == BUTTON_BACK) {
        ShowExitDialog();
    }
}

void CSimpleBoard::DrawAiShotPanel(Graphics*)
{
}
