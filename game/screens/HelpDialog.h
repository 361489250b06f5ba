// The help dialog of a level: a picture with a text and its OK button; closing it
// lets the board play on.
#pragma once

#include "game/screens/GameDialog.h"

class CHelpDialog : public CGameDialog {
public:
    CHelpDialog(GameApp* app, Image* picture, const std::u16string& text);
    void DrawContents(Graphics* g) override;

protected:
    void OnOk() override;
    int ButtonOfKey(uint32_t key) override { return key == 32 || key == 13 || key == 27 ? kOkId : 0; }

private:
    std::u16string text;
};
