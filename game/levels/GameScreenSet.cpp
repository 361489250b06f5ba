// The game's own screens, boards and dialogs for the application.
#include "game/levels/GameScreenSet.h"

#include "game/app/ParticleRandom.h"
#include "game/board/BaseBoard.h"
#include "game/levels/LevelBoards.h"
#include "game/levels/PairBoard.h"
#include "game/levels/PuzzleBoard.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/CompetitionScreen.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/LoadScreen.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/ScreenMenuFiles.h"
#include "game/screens/SelectLevelScreen.h"
#include "game/screens/StatsDialog.h"

// Builds the concrete screens, boards and dialogs behind the factory interface, a new object for
// each call. Most come back as raw pointers that nothing here keeps, so their lifetime is the
// caller's concern; the menu files come back in a unique_ptr. Constructing the set also resets
// effect state that is shared outside it, so making a second set while a game is running would
// restart that game's effects too.
GameScreenSet::GameScreenSet()
{
    ResetParticleRandom();
    ResetSharedBoardEffects();
}

Widget* GameScreenSet::MakeMainMenu(GameApp* app)
{
    return new CMainMenuScreen(app);
}

Widget* GameScreenSet::MakeSelectLevel(GameApp* app)
{
    return new CSelectLevelScreen(app);
}

Widget* GameScreenSet::MakeCompetition(GameApp* app)
{
    return new CCompetitionScreen(app);
}

LoadScreenView* GameScreenSet::MakeLoadScreen(GameApp* app)
{
    return new CLoadScreen(app);
}

LevelBoardView* GameScreenSet::MakeBoard(GameApp* app, BoardKind kind, const std::string& levelPath)
{
    // Any kind other than pairs and puzzle, even a value outside the enumeration, gets the simple
    // board, so a new kind needs its own case here.
    switch (kind) {
    case BOARD_PAIRS:
        return new CPairBoard(app, levelPath);
    case BOARD_PUZZLE:
        return new CPuzzleBoard(app, levelPath);
    default:
        return new CSimpleBoard(app, levelPath);
    }
}

Dialog* GameScreenSet::MakeCloseAppDialog(GameApp* app)
{
    return new CCloseAppDialog(app);
}

Dialog* GameScreenSet::MakeCreateUserDialog(GameApp* app, Image* image)
{
    return new CCreateUserDialog(app, image);
}

Dialog* GameScreenSet::MakeDeleteUserDialog(GameApp* app, const std::u16string& name, Image* image)
{
    return new CDeleteUserDialog(app, name, image);
}

std::unique_ptr<MenuFiles> GameScreenSet::MakeMenuFiles()
{
    return std::make_unique<ScreenMenuFiles>();
}

Dialog* GameScreenSet::MakeStatsDialog(GameApp* app, Image* image)
{
    return new CStatsDialog(app, image);
}

Widget* GameScreenSet::MakeStartComics(GameApp* app, const std::string& levelPath, const std::u16string& comicsName)
{
    // Held by a unique_ptr until it is known to be wanted, so the early return below destroys it.
    auto player = std::make_unique<CComicsPlayer>(app, levelPath, comicsName);
    // A comics without phrases gives no widget. This is the one maker here that can return null,
    // and its caller must expect it.
    if (player->GetPhraseCount() == 0)
        return nullptr;
    // The widget takes over the player together with the phrases it has loaded.
    return new CComicsPlayerWidget(std::move(player));
}

HelpDialogView* GameScreenSet::MakeHelpDialog(GameApp* app, Image* image, const std::u16string& text)
{
    return new CHelpDialog(app, image, text);
}
