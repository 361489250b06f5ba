// The level kinds.
#include "game/levels/LevelBoards.h"

#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/screens/BoardDialogs.h"

CLevelBoard::CLevelBoard(GameApp* app, const std::string& levelPath)
    : CBaseBoard(app, levelPath)
{
    wantsFocus = true;
}

bool CLevelBoard::IsCompetition() const
{
    return levelPath.find("competition") != std::string::npos;
}

void CLevelBoard::OnKeyDown(uint32_t key)
{
    if (key == 27 && !app->GetDialog(DIALOG_EXIT))
        ShowExitDialog();
}

void CLevelBoard::ShowExitDialog()
{
    SetPaused(true);
    app->SetCustomCursorImage(CURSOR_POINTER, app->GetCachedImage("images/cursors/pointer.png"));
    app->ChangeCursor(CURSOR_POINTER);
    auto* dialog = new CExitDialog(app);
    dialog->competition = IsCompetition();
    app->PlaceDialog(dialog, app->GetResourceImage("IMAGE_EXIT_DIALOG"), -1);
    app->AddDialog(DIALOG_EXIT, dialog);
    app->widgetManager->SetFocus(dialog);
}

CSimpleBoard::CSimpleBoard(GameApp* app, const std::string& levelPath)
    : CLevelBoard(app, levelPath)
{
    app->SwitchMusic(IsCompetition() ? MUSIC_COMPETITION : MUSIC_LEVEL);
}

CPairBoard::CPairBoard(GameApp* app, const std::string& levelPath)
    : CLevelBoard(app, levelPath)
{
    app->SwitchMusic(MUSIC_LEVEL);
}

CPuzzleBoard::CPuzzleBoard(GameApp* app, const std::string& levelPath)
    : CLevelBoard(app, levelPath)
{
    app->SwitchMusic(MUSIC_LEVEL);
}
