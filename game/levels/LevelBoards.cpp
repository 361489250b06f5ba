// The level kinds.
#include "game/levels/LevelBoards.h"

#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/screens/BoardDialogs.h"

// Connects a level board to the application: it asks for the keyboard focus, and Escape pauses the
// board and opens the exit dialog.
CLevelBoard::CLevelBoard(GameApp* app, const std::string& levelPath)
    : CBaseBoard(app, levelPath)
    , game(app)
{
    wantsFocus = true;
}

bool CLevelBoard::IsCompetition() const
{
    // Matches the word anywhere in the path, folder or file name, in lower case only.
    return GetLevelPath().find("competition") != std::string::npos;
}

void CLevelBoard::OnKeyDown(uint32_t key)
{
    // 27 is Escape; the dialog test keeps a repeated press from adding a second one.
    if (key == 27 && !game->GetDialog(DIALOG_EXIT))
        ShowExitDialog();
}

void CLevelBoard::ShowExitDialog()
{
    SetPaused(true);
    game->SetCustomCursorImage(CURSOR_POINTER, game->GetCachedImage("images/cursors/pointer.png"));
    game->ChangeCursor(CURSOR_POINTER);
    auto* dialog = new CExitDialog(game);
    dialog->competition = IsCompetition();
    game->PlaceDialog(dialog, game->GetResourceImage("IMAGE_EXIT_DIALOG"), -1);
    game->AddDialog(DIALOG_EXIT, dialog);
    game->widgetManager->SetFocus(dialog);
}
