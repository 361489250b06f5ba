// The statistics dialog.
#include "game/screens/StatsDialog.h"

#include "game/app/GameApp.h"
#include "game/board/BaseBoard.h"

CStatsDialog::CStatsDialog(GameApp* app, Image* picture)
    : CGameDialog(app, picture, DIALOG_STATS, OK_ONLY)
{
}

void CStatsDialog::OnOk()
{
    if (auto* board = dynamic_cast<CBaseBoard*>(app->GetBoard()))
        board->OnStatsClosed();
}
