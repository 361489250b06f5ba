// A game dialog as the application sees it when it draws the dialogs' opening
// and closing animations over the open board: the dialogs live in the folders
// above the application, so it reaches them only through this operation.
#pragma once

class Graphics;

class DialogTransitionView {
public:
    virtual ~DialogTransitionView() = default;
    // The appear or disappear animation at the dialog's place; nothing while
    // the dialog is shown.
    virtual void DrawTransition(Graphics& g) = 0;
};
