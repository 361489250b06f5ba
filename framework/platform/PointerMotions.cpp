// The pointer's motions as move records, judged in the window's own pixels.
#include "framework/platform/PointerMotions.h"

namespace platform {

MessageRecord PointerMotions::Motion(
    WindowHandle window, PixelPoint windowPoint, PixelPoint framePoint, uintptr_t keyBits)
{
    // The old point is compared before Place runs, because Place overwrites the same map entry. A
    // window without an entry counts as moved, so its first motion is marked.
    auto last = lastPoints.find(window);
    const bool moved = last == lastPoints.end() || last->second.x != windowPoint.x || last->second.y != windowPoint.y;
    MessageRecord record = Place(window, windowPoint, framePoint, keyBits);
    if (moved)
        record.wParam |= MK_POINTER_MOVED;
    return record;
}

MessageRecord PointerMotions::Place(
    WindowHandle window, PixelPoint windowPoint, PixelPoint framePoint, uintptr_t keyBits)
{
    lastPoints[window] = windowPoint;
    // The bit is masked out of `keyBits`, so only Motion can set it.
    return MessageRecord { window, WM_MOUSEMOVE, keyBits & ~MK_POINTER_MOVED,
        MakePointParam(framePoint.x, framePoint.y) };
}

} // namespace platform
