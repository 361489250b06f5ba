// What the widget manager saw of the player since a dimming screen last looked.
// A pointer motion anywhere over the window restarts the screen's idle time,
// whichever widget it reached (inside a button it reaches the button alone);
// the focus coming back to the game wakes the screen at once, before the click
// that brought it back is handled. Main thread only, like the widgets.
#pragma once

#include "framework/widgets/WidgetManager.h"

#include <cstdint>

class IdleInputWatch {
public:
    struct Seen {
        bool pointerMoved = false;
        bool focusReturned = false;
    };

    // What the manager saw before this moment no longer counts.
    void Start(const WidgetManager& manager)
    {
        pointerMoves = manager.pointerMoves;
        focusReturns = manager.focusReturns;
    }

    // What came since the last look (nothing without a manager).
    Seen Look(const WidgetManager* manager)
    {
        Seen seen;
        if (!manager)
            return seen;
        seen.pointerMoved = manager->pointerMoves != pointerMoves;
        seen.focusReturned = manager->focusReturns != focusReturns;
        Start(*manager);
        return seen;
    }

private:
    uint32_t pointerMoves = 0;
    uint32_t focusReturns = 0;
};
