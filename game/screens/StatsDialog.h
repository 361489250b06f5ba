// The statistics dialog at the end of a won level; its OK hands back to the board.
#pragma once

#include "game/screens/GameDialog.h"

class CStatsDialog : public CGameDialog {
public:
    CStatsDialog(GameApp* app, Image* picture);

protected:
    void OnOk() override;
};
