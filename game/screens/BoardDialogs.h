// The dialogs of a running level: leave the level (exit), quit the game while a
// level is open (close application), the level is lost (lose) and no move is
// left (no moves). Each calls back the current board or the application once its
// closing animation has finished.
#pragma once

#include "game/screens/GameDialog.h"

class CExitDialog : public CGameDialog {
public:
    explicit CExitDialog(GameApp* app);
    void DrawContents(Graphics* g) override;

    bool competition = false; // copied from the board: where leaving goes

protected:
    void OnOk() override;
    void OnCancel() override;
    int ButtonOfKey(uint32_t key) override { return key == 32 ? kCancelId : 0; }
};

class CCloseAppDialog : public CGameDialog {
public:
    explicit CCloseAppDialog(GameApp* app);
    void DrawContents(Graphics* g) override;
    // Over another open dialog it shows and leaves at once.
    void DrawTransition(Graphics* g) override;

protected:
    void OnOk() override;
    int ButtonOfKey(uint32_t key) override { return key == 32 ? kCancelId : 0; }
};

class CLoseDialog : public CGameDialog {
public:
    explicit CLoseDialog(GameApp* app);
    void SetMessage(const std::u16string& text) { message = text; }
    void DrawContents(Graphics* g) override;

protected:
    void PlaceButtons() override;
    void OnOk() override;
    int ButtonOfKey(uint32_t key) override { return key == 32 || key == 27 ? kOkId : 0; }
    std::u16string message;
};

class CNoTurnsDialog : public CLoseDialog {
public:
    explicit CNoTurnsDialog(GameApp* app);

protected:
    void OnOk() override;
};
