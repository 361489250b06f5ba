// The help and tutorial dialog as the board drives it. The dialog itself lives
// with the game's other dialogs (above the board); the application makes it
// through the screen factory, and the board sees only these operations.
#pragma once

#include "game/board/BackgroundObjectRecord.h"

#include <string>
#include <vector>

class CCell;
class Dialog;
class Graphics;

class HelpDialogView {
public:
    virtual ~HelpDialogView() = default;
    // The dialog as a widget of the application's dialog list.
    virtual Dialog* AsDialog() = 0;
    // Small pictures drawn over the dialog's own picture (pixels inside it).
    virtual void SetPictures(const std::vector<BackgroundObjectRecord>& pictures) = 0;
    // The base path of the four corner pictures an anchored dialog chooses from.
    virtual void SetImageBase(const std::string& path) = 0;
    // Places one corner of the dialog on the point (design units); -1, -1: centred.
    virtual void PlaceAtPoint(float x, float y) = 0;
    virtual void SetTargetCell(CCell* cell) = 0;
    // Places the dialog beside its target cell.
    virtual void PlaceAtTargetCell() = 0;
    // The tutorial step that the board continues with when the dialog closes.
    virtual void SetStepName(const std::string& step) = 0;
    // Closes on a click in the target cell rather than on OK.
    virtual void WaitForCellClick() = 0;
    // The opening and closing animation, drawn by the dialog's owner.
    virtual void DrawTransition(Graphics& g) = 0;
};
