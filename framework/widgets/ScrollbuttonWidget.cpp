// The scroll bar's arrow button drawing.
#include "framework/widgets/ScrollbuttonWidget.h"

#include "framework/graphics/Graphics.h"

// Draws the button's box and then its arrow as four bars one pixel thick. While the button is
// down, under the pointer and enabled, a flat outline replaces the bevel and the arrow moves one
// pixel along both axes.
ScrollbuttonWidget::ScrollbuttonWidget(int id, ButtonListener* listener)
    : ButtonWidget(id, listener)
{
}

void ScrollbuttonWidget::Paint(Graphics* g)
{
    g->SetColor(Color(212, 212, 212));
    g->FillRect(0, 0, width, height);
    bool pressed = isDown && isOver && !disabled;
    int shift = 0;
    if (pressed) {
        g->SetColor(Color(132, 132, 132));
        g->OutlineRect(0, 0, width - 1, height - 1);
        shift = 1;
    } else {
        g->SetColor(Color(255, 255, 255));
        g->FillRect(1, 1, width - 2, 1);
        g->FillRect(1, 1, 1, height - 2);
        g->SetColor(Color(0, 0, 0));
        g->FillRect(0, height - 1, width, 1);
        g->FillRect(width - 1, 0, 1, height);
        g->SetColor(Color(132, 132, 132));
        g->FillRect(1, height - 2, width - 2, 1);
        g->FillRect(width - 2, 1, 1, height - 2);
    }
    g->SetColor(disabled ? Color(132, 132, 132) : Color(0, 0, 0));
    bool towardsStart = arrowDirection == 0 ? id == 0 : (arrowDirection == 1 || arrowDirection == 3);
    bool sideways = horizontal != 0 || arrowDirection == 3 || arrowDirection == 4;
    for (int k = 0; k < 4; ++k) {
        // k counts from the tip, where the bars are 1, 3, 5 and 7 long. Towards the start the tip
        // lies at offset 0; otherwise the offsets run from 3 down to 0, which turns the arrow
        // round.
        int along = towardsStart ? shift + k : shift - k + 3;
        if (sideways)
            g->FillRect((width - 4) / 2 + along, height / 2 - k - (1 - shift), 1, 2 * k + 1);
        else
            g->FillRect(width / 2 - k - (1 - shift), (height - 4) / 2 + along, 2 * k + 1, 1);
    }
}
