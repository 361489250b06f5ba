// The dialogs of a running level.
#include "game/screens/BoardDialogs.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/board/BaseBoard.h"
#include "game/screens/GameButton.h"

namespace {

CBaseBoard* CurrentBoard(GameApp* app)
{
    return dynamic_cast<CBaseBoard*>(app->GetBoard());
}

void DrawCentredLine(Graphics* g, Font* font, const std::u16string& text, int width, int baseline)
{
    if (!font)
        return;
    g->SetFont(font);
    g->SetColor(Color(0, 0, 0));
    g->DrawText(text, (width - font->MeasureString(text)) / 2, baseline);
}

} // namespace

CExitDialog::CExitDialog(GameApp* app)
    : CGameDialog(app, app->GetResourceImage("IMAGE_EXIT_DIALOG"), DIALOG_EXIT, OK_AND_CANCEL)
{
}

void CExitDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    DrawCentredLine(g, bodyFont, app->GetGameText(1050), width, static_cast<int>(height / 2 + 20 * gScreenScale));
}

void CExitDialog::OnOk()
{
    CBaseBoard* board = CurrentBoard(app);
    if (board)
        board->RemoveFromScreen();
    if (competition)
        app->GoToCompetitions();
    else
        app->GoToSelectLevel();
}

void CExitDialog::OnCancel()
{
    if (CBaseBoard* board = CurrentBoard(app))
        board->SetPaused(false);
}

CCloseAppDialog::CCloseAppDialog(GameApp* app)
    : CGameDialog(app, app->GetResourceImage("IMAGE_EXIT_DIALOG"), DIALOG_CLOSE_APP, OK_AND_CANCEL)
{
}

void CCloseAppDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    DrawCentredLine(g, bodyFont, app->GetGameText(1051), width, static_cast<int>(125 * gScreenScale));
}

void CCloseAppDialog::DrawTransition(Graphics* g)
{
    for (int other : { DIALOG_HELP, DIALOG_LOSE, DIALOG_EXIT, DIALOG_STATS, DIALOG_NO_TURNS }) {
        if (app->GetDialog(other)) {
            elapsed = duration + 1;
            return;
        }
    }
    CGameDialog::DrawTransition(g);
}

void CCloseAppDialog::OnOk()
{
    app->RequestShutdown();
}

CLoseDialog::CLoseDialog(GameApp* app)
    : CGameDialog(app, app->GetResourceImage("IMAGE_LOSE_DIALOG"), DIALOG_LOSE, OK_ONLY)
    , message(app->GetGameText(1030))
{
}

void CLoseDialog::PlaceButtons()
{
    if (!okButton->normalFace)
        return;
    okButton->PlaceAt(0, 0, gScreenScale);
    okButton->MoveTo(width / 2 + x - okButton->width / 2, static_cast<int>(y + height - 70 * gScreenScale));
}

void CLoseDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    DrawCentredLine(g, bodyFont, message, width, height / 2);
}

void CLoseDialog::OnOk()
{
    if (CBaseBoard* board = CurrentBoard(app))
        board->Restart();
}

CNoTurnsDialog::CNoTurnsDialog(GameApp* app)
    : CLoseDialog(app)
{
    dialogId = DIALOG_NO_TURNS;
    message = app->GetGameText(1033);
}

void CNoTurnsDialog::OnOk()
{
    if (CBaseBoard* board = CurrentBoard(app)) {
        board->ReshuffleCells();
        board->SetPaused(false);
    }
}
