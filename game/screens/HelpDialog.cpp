// The help dialog.
#include "game/screens/HelpDialog.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "game/app/GameApp.h"
#include "game/board/BaseBoard.h"

CHelpDialog::CHelpDialog(GameApp* app, Image* picture, const std::u16string& text)
    : CGameDialog(app, picture, DIALOG_HELP, OK_ONLY)
    , text(text)
{
}

void CHelpDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    if (!bodyFont)
        return;
    g->SetFont(bodyFont);
    g->SetColor(Color(0, 0, 0));
    g->DrawText(text, (width - bodyFont->MeasureString(text)) / 2, height / 2);
}

void CHelpDialog::OnOk()
{
    if (auto* board = dynamic_cast<CBaseBoard*>(app->GetBoard()))
        board->SetPaused(false);
}
