// When a motion of the pointer is a move: judged where the motion arrives, in
// the window's own pixels. A window that shows its frames larger than their own
// size (full screen on a larger desktop) turns neighbouring pixels into one
// point of the frame, and a motion between them is still the player's move; a
// motion to the pixel the pointer already stands on is none. A back-end makes
// its WM_MOUSEMOVE records here, marked for the application.
#pragma once

#include "framework/platform/Messages.h"
#include "framework/platform/Window.h"

#include <cstdint>
#include <map>

namespace platform {

// wParam bit of a WM_MOUSEMOVE record: the pointer stands on another pixel of
// the window than at the motion before, though the record's point (in the
// frame's pixels) may be the same. A record without it moved only where its
// point differs from the one before.
constexpr uintptr_t MK_POINTER_MOVED = 0x10000;

// The pointer's motions over the windows as WM_MOUSEMOVE records, each window
// followed apart. Main thread, like the back-end's events.
class PointerMotions {
public:
    // The pointer is at `windowPoint` of the window's pixels, which shows the
    // frame point `framePoint` (the record's point): marked MK_POINTER_MOVED
    // unless it stood on that pixel at the window's motion before.
    MessageRecord Motion(WindowHandle window, PixelPoint windowPoint, PixelPoint framePoint, uintptr_t keyBits);
    // The pointer's place told without a motion of it (a window came or moved
    // under it): never marked; the next motion is measured from it.
    MessageRecord Place(WindowHandle window, PixelPoint windowPoint, PixelPoint framePoint, uintptr_t keyBits);
    // The window is gone.
    void Forget(WindowHandle window) { lastPoints.erase(window); }

private:
    std::map<WindowHandle, PixelPoint> lastPoints;
};

} // namespace platform
