// The software cursor: the pointer drawn by the display itself into each
// presented frame and, when a frame is late, straight onto the primary surface by
// the cursor thread. The picture under the pointer is kept in the old cursor area
// and put back before the pointer moves on; the new cursor area is where a moved
// pointer is composed.
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/Platform.h"

using namespace platform;

namespace {

PixelRect ToPixelRect(const Rect& r)
{
    return PixelRect { r.x, r.y, r.x + r.width, r.y + r.height };
}

bool CopyRect(DisplaySurface* to, const Rect& toRect, DisplaySurface* from, const Rect& fromRect)
{
    if (!to || !from || toRect.IsEmpty())
        return false;
    PixelRect a = ToPixelRect(toRect), b = ToPixelRect(fromRect);
    return !DisplayFailed(to->Blt(&a, from, &b, BLT_WAIT));
}

// The target side and the area side of one clipped cursor area.
struct CursorRects {
    Rect target;
    Rect area;
};

} // namespace

Rect DDInterface::PointerRect(int32_t x, int32_t y) const
{
    if (!cursorImage)
        return CursorArea(x, y);
    const int32_t imageWidth = cursorImage->width, imageHeight = cursorImage->height;
    return Rect(x + (cursorAreaWidth - imageWidth) / 2 - cursorAreaWidth / 2,
        y + (cursorAreaHeight - imageHeight) / 2 - cursorAreaHeight / 2, imageWidth, imageHeight);
}

Rect DDInterface::CursorArea(int32_t x, int32_t y) const
{
    return Rect(x - cursorAreaWidth / 2, y - cursorAreaHeight / 2, cursorAreaWidth, cursorAreaHeight);
}

PixelPoint DDInterface::WindowOrigin() const
{
    PixelPoint origin;
    if (IsPlatformStarted() && window != kNoWindow)
        GetWindowSystem().ClientToScreen(window, origin);
    return origin;
}

// The area of a position clipped by the presentation rectangle; the area side
// keeps its offset inside the area, the target side is moved by the offset.
static CursorRects ClipCursorArea(const Rect& area, const Rect& presentation, int32_t offsetX, int32_t offsetY)
{
    Rect clipped = Rect::Intersection(area, presentation);
    CursorRects r;
    r.area = Rect(clipped.x - area.x, clipped.y - area.y, clipped.width, clipped.height);
    r.target = Rect(clipped.x + offsetX, clipped.y + offsetY, clipped.width, clipped.height);
    return r;
}

// Saves the surface under the target into the area surface; on failure the target
// is clipped once more by the primary's whole rectangle and the save retried.
static bool SaveUnder(DisplaySurface* surface, DisplaySurface* areaSurface, CursorRects& r, const Rect& primary)
{
    if (CopyRect(areaSurface, r.area, surface, r.target))
        return true;
    Rect clipped = Rect::Intersection(r.target, primary);
    r.area = Rect(r.area.x + clipped.x - r.target.x, r.area.y + clipped.y - r.target.y, clipped.width, clipped.height);
    r.target = clipped;
    return CopyRect(areaSurface, r.area, surface, r.target);
}

void DDInterface::SetCursorPosition(int32_t x, int32_t y)
{
    pendingCursorX = x;
    pendingCursorY = y;
    // A present under way draws the pointer at the new place itself.
    if (presentInProgress)
        return;
    ScopedSectionLock lock(displayLock);
    if (!primarySurface)
        return;
    if (cursorDrawn) {
        MoveSoftwareCursor(primarySurface.get(), x, y);
    } else {
        cursorX = x;
        cursorY = y;
        PixelPoint origin = WindowOrigin();
        DrawSoftwareCursor(primarySurface.get(), origin.x, origin.y);
    }
}

void DDInterface::DrawSoftwareCursor(DisplaySurface* surface, int32_t offsetX, int32_t offsetY)
{
    if (!cursorImage || !primarySurface || !oldCursorSurface || !oldCursorImage || !surface) {
        cursorDrawn = false;
        return;
    }
    const Rect primary(0, 0, primarySurface->Width(), primarySurface->Height());
    const int32_t x = cursorX, y = cursorY;
    CursorRects r = ClipCursorArea(CursorArea(x, y), presentationRect, offsetX, offsetY);
    cursorDrawn = SaveUnder(surface, oldCursorSurface.get(), r, primary);
    if (!cursorDrawn)
        return;

    const int32_t imageWidth = cursorImage->width, imageHeight = cursorImage->height;
    if (surface == drawSurface.get() && !is3D && screenImage) {
        Graphics g(screenImage);
        g.DrawImage(cursorImage, x + (cursorAreaWidth - imageWidth) / 2 - cursorAreaWidth / 2,
            y + (cursorAreaHeight - imageHeight) / 2 - cursorAreaHeight / 2);
        return;
    }
    if (!newCursorSurface || !newCursorImage)
        return;
    CopyRect(newCursorSurface.get(), r.area, oldCursorSurface.get(), r.area);
    {
        Graphics g(newCursorImage);
        g.DrawImage(cursorImage, (cursorAreaWidth - imageWidth) / 2, (cursorAreaHeight - imageHeight) / 2);
    }
    CopyRect(surface, r.target, newCursorSurface.get(), r.area);
}

void DDInterface::RestoreUnderCursor(DisplaySurface* surface)
{
    if (!cursorDrawn || !primarySurface)
        return;
    const Rect area = CursorArea(cursorX, cursorY);
    CursorRects r = ClipCursorArea(area, Rect(0, 0, drawWidth, drawHeight), 0, 0);
    CopyRect(surface, r.target, oldCursorSurface.get(), r.area);
    cursorDrawn = false;
}

void DDInterface::MoveSoftwareCursor(DisplaySurface* surface, int32_t x, int32_t y)
{
    if (!cursorImage || !primarySurface || !surface || !oldCursorSurface || !newCursorSurface || !oldCursorImage
        || !newCursorImage) {
        cursorDrawn = false;
        return;
    }
    const Rect primary(0, 0, primarySurface->Width(), primarySurface->Height());
    const PixelPoint origin = WindowOrigin();
    const int32_t oldX = cursorX, oldY = cursorY;
    CursorRects oldRects = ClipCursorArea(CursorArea(oldX, oldY), presentationRect, origin.x, origin.y);
    CursorRects newRects = ClipCursorArea(CursorArea(x, y), presentationRect, origin.x, origin.y);

    if (!SaveUnder(surface, newCursorSurface.get(), newRects, primary)) {
        // Nothing was saved at the new place: put the old one back and leave the
        // pointer undrawn, so that no stale area is restored later.
        CopyRect(surface, oldRects.target, oldCursorSurface.get(), oldRects.area);
        cursorDrawn = false;
        return;
    }

    const int32_t imageWidth = cursorImage->width, imageHeight = cursorImage->height;
    const int32_t moveX = x - oldX, moveY = y - oldY;
    // Both a width and a height are needed: areas that only touch, or lie apart,
    // share nothing to copy.
    const Rect overlap = Rect::Intersection(
        Rect(0, 0, cursorAreaWidth, cursorAreaHeight), Rect(moveX, moveY, cursorAreaWidth, cursorAreaHeight));
    if (overlap.width > 0 && overlap.height > 0) {
        // There the screen shows the old pointer; the old area holds the clean
        // picture, and from now on shows the pointer at its new place.
        CopyRect(newCursorSurface.get(), Rect(overlap.x - moveX, overlap.y - moveY, overlap.width, overlap.height),
            oldCursorSurface.get(), overlap);
        Graphics g(oldCursorImage);
        g.DrawImage(
            cursorImage, (cursorAreaWidth - imageWidth) / 2 + moveX, (cursorAreaHeight - imageHeight) / 2 + moveY);
    }
    CopyRect(surface, oldRects.target, oldCursorSurface.get(), oldRects.area);
    oldCursorSurface->Blt(nullptr, newCursorSurface.get(), nullptr, BLT_WAIT);
    {
        Graphics g(newCursorImage);
        g.DrawImage(cursorImage, (cursorAreaWidth - imageWidth) / 2, (cursorAreaHeight - imageHeight) / 2);
    }
    CopyRect(surface, newRects.target, newCursorSurface.get(), newRects.area);
    cursorX = x;
    cursorY = y;
    cursorDrawn = true;
}
