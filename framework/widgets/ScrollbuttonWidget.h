// The arrow button at either end of a scroll bar: a grey bevelled box with a
// small arrow that points up, down, left or right.
#pragma once

#include "framework/widgets/ButtonWidget.h"

class ScrollbuttonWidget : public ButtonWidget {
public:
    ScrollbuttonWidget(int id, ButtonListener* listener);

    void Paint(Graphics* g) override;

    int horizontal = 0;
    // 0: the id decides (0 up or left, any other down or right); 1 up, 2 down,
    // 3 left, 4 right (3 and 4 also force a horizontal arrow).
    int arrowDirection = 0;
};
