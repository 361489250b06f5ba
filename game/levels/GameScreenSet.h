// The screens, boards and dialogs the application makes, as the program gives
// them to it.
#pragma once

#include "game/app/GameScreenFactory.h"

class GameScreenSet : public GameScreenFactory {
public:
    // A game made with this set starts its boards' shared effects (the bar
    // bubbles' clock, the particle generator) afresh, as a new process would,
    // so that a second game in one process plays as the first did.
    GameScreenSet();

    Widget* MakeMainMenu(GameApp* app) override;
    Widget* MakeSelectLevel(GameApp* app) override;
    Widget* MakeCompetition(GameApp* app) override;
    LoadScreenView* MakeLoadScreen(GameApp* app) override;
    LevelBoardView* MakeBoard(GameApp* app, BoardKind kind, const std::string& levelPath) override;
    Dialog* MakeStatsDialog(GameApp* app, Image* image) override;
    Widget* MakeStartComics(GameApp* app, const std::string& levelPath, const std::u16string& comicsName) override;
    HelpDialogView* MakeHelpDialog(GameApp* app, Image* image, const std::u16string& text) override;
    Dialog* MakeCloseAppDialog(GameApp* app) override;
    Dialog* MakeCreateUserDialog(GameApp* app, Image* image) override;
    Dialog* MakeDeleteUserDialog(GameApp* app, const std::u16string& name, Image* image) override;
    std::unique_ptr<MenuFiles> MakeMenuFiles() override;
};
