// The options dialog of the main menu: the full-screen choice, which follows the
// display mode when it is switched from the keyboard. Volumes and the custom
// cursor choice join it with the slider and check box widgets.
#pragma once

#include "game/app/GameScreenFactory.h"
#include "game/screens/GameDialog.h"

class COptionsDialog : public CGameDialog, public FullScreenFollower {
public:
    COptionsDialog(GameApp* app, Image* picture);
    // The check box shows full screen exactly when the window is not windowed.
    void SyncFullScreenCheckbox() override;
    bool IsFullScreenChecked() const { return fullScreenChecked; }

protected:
    int ButtonOfKey(uint32_t key) override { return key == 27 || key == 13 ? kOkId : 0; }

private:
    bool fullScreenChecked = false;
};
