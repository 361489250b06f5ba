// The options dialog.
#include "game/screens/OptionsDialog.h"

#include "game/app/GameApp.h"

COptionsDialog::COptionsDialog(GameApp* app, Image* picture)
    : CGameDialog(app, picture, DIALOG_OPTIONS, OK_ONLY)
{
    SyncFullScreenCheckbox();
}

void COptionsDialog::SyncFullScreenCheckbox()
{
    fullScreenChecked = !app->windowed;
}
