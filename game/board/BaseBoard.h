// The screen of one level: what the three level kinds share. This form holds the
// level's path, the pause, the level clock and score, the result a continued
// level carries over, the parent-level result and the way a board leaves the
// screen; the kinds build their play on it.
#pragma once

#include "game/app/GameScreenFactory.h"

#include <string>

class GameApp;
class Graphics;

class CBaseBoard : public LevelBoardView {
public:
    CBaseBoard(GameApp* app, const std::string& levelPath);
    ~CBaseBoard() override = default;

    // LevelBoardView.
    const std::string& GetLevelPath() const override { return levelPath; }
    void EnableParentLevelResult() override { parentResult = true; }
    void SetParentLevelName(const std::string& name) override { parentLevelName = name; }
    void SetCarriedResult(float time, float carriedScore, const std::u16string& text) override;

    void Tick() override;
    void Paint(Graphics* g) override;

    virtual void SetPaused(bool pause) { paused = pause; }
    bool IsPaused() const { return paused; }
    // Leaves the widget manager and goes to the application's deferred delete.
    virtual void RemoveFromScreen();
    // A lost level played again; the kinds restart their play.
    virtual void Restart() { }
    virtual void ReshuffleCells() { }
    virtual void OnStatsClosed() { }

    bool HasParentResult() const { return parentResult; }
    const std::string& GetParentLevelName() const { return parentLevelName; }
    float GetLevelTime() const { return levelTime; }
    int GetScore() const { return score; }
    const std::u16string& GetCarriedText() const { return carriedText; }

protected:
    // True while the level's clock runs: the board is on screen, not paused and
    // the application's window is active.
    bool IsRunning() const;

    GameApp* app;
    std::string levelPath;
    bool paused = false;
    float levelTime = 0;
    int score = 0;
    float oxygen = 100;
    bool parentResult = false;
    std::string parentLevelName;
    float carriedTime = 0;
    float carriedScore = 0;
    std::u16string carriedText;
    bool firstPaint = true;
};
