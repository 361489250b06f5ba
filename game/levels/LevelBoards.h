// The base of the three level kinds (match-three, pairs and picture puzzle): the
// game application, the competition test and the way out through the exit
// dialog. The match-three board is in SimpleBoard.h.
#pragma once

#include "game/board/BaseBoard.h"
#include "game/levels/LevelFile.h"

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
