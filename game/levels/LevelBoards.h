// The three level kinds: match-three, pairs and picture puzzle. This form puts
// each on screen with its music and its way out (Escape asks through the exit
// dialog); their play arrives with the cell engine, the card grid and the puzzle
// pieces.
#pragma once

#include "game/board/BaseBoard.h"

class GameApp;

class CLevelBoard : public CBaseBoard {
public:
    CLevelBoard(GameApp* app, const std::string& levelPath);
    void OnKeyDown(uint32_t key) override;
    // Pauses the board and asks whether to leave the level.
    void ShowExitDialog();
    bool IsCompetition() const;

    // The play of the kinds has not arrived: no grid, and no level is won.
    bool IsLevelWon() override { return false; }
    CCellManager* GetCellManager() override { return nullptr; }

protected:
    GameApp* game;
};

class CSimpleBoard : public CLevelBoard {
public:
    CSimpleBoard(GameApp* app, const std::string& levelPath);
};

class CPairBoard : public CLevelBoard {
public:
    CPairBoard(GameApp* app, const std::string& levelPath);
};
