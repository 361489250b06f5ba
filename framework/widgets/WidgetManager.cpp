// The widget manager: input dispatch, capture, focus, hover, modal layers, the
// per-update tick, the paint pass over dirty top-level widgets and the overlays.
#include "framework/widgets/WidgetManager.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Messages.h"
#include "framework/widgets/WidgetAppServices.h"

#include <algorithm>
#include <cstdint>

WidgetManager::WidgetManager(WidgetAppServices* application)
    : application(application)
{
    // The root belongs to its own tree, so the inherited manager link points back at itself
    // instead of staying null.
    manager = this;
}

// Turns a click code into its bit in heldButtons and capturedButtons: a negative code gives 2
// (right), the middle code 4, everything else 1 (left). SendButtonUps goes from bit back to code,
// so the two must change together.
uint32_t WidgetManager::ButtonBit(int clickCode)
{
    if (clickCode < 0)
        return 2;
    if (clickCode == CLICK_MIDDLE)
        return 4;
    return 1;
}

uint32_t WidgetManager::CurrentFlags() const
{
    return applicationActive ? defaultFlags : appInactiveMask.Apply(defaultFlags);
}

// The starting state of one traversal, made from the current flags. With a modal layer up it
// starts beneath and is switched to above when the modal widget is reached. Traversals take it by
// reference and change it, so each needs a fresh one.
LayerFlags WidgetManager::BuildLayerFlags() const
{
    LayerFlags flags;
    flags.above = CurrentFlags();
    flags.below = belowModalMask.Apply(flags.above);
    flags.isAbove = modalWidget == nullptr;
    return flags;
}

bool WidgetManager::TickFrame()
{
    LayerFlags flags = BuildLayerFlags();
    ++tickCount;
    lastTick = tickCount; // the manager's own Tick is not called
    TickTree(flags);
    return dirty;
}

bool WidgetManager::TickFrameSmooth(float fraction)
{
    LayerFlags flags = BuildLayerFlags();
    TickSmoothTree(flags, fraction);
    return dirty;
}

// Children are recorded bottom to top, so comparing two layouts also catches a change of z-order,
// not only a move, a resize, a show or hide, or a child added or removed.
std::vector<WidgetManager::PaintedChild> WidgetManager::TopLevelLayout() const
{
    std::vector<PaintedChild> layout;
    layout.reserve(children.size());
    for (Widget* child : children)
        layout.push_back(PaintedChild { child, child->GetRect(), child->visible });
    return layout;
}

namespace {

WidgetRect Around(const WidgetRect& a, const WidgetRect& b)
{
    int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int32_t right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return WidgetRect { left, top, right - left, bottom - top };
}

// The product is taken in 64 bits, since two large 32-bit sides could overflow an int32_t.
int64_t AreaOf(const WidgetRect& r)
{
    return int64_t(r.width) * r.height;
}

// Joins rectangles that overlap (no pixel is painted twice) or lie close (the
// one around two costs little more than both); of more than a few, the two that
// grow least are joined until a few are left.
void JoinNearRects(std::vector<WidgetRect>& rects)
{
    constexpr size_t kMostRects = 8;
    for (;;) {
        size_t bestI = 0, bestJ = 0;
        int64_t bestGrowth = INT64_MAX;
        bool joinNow = false;
        for (size_t i = 0; i < rects.size() && !joinNow; ++i)
            for (size_t j = i + 1; j < rects.size() && !joinNow; ++j) {
                // Growth is the area the joined rectangle covers beyond the two. Two 100x100
                // squares 20 apart: both is 20000, the one around them 22000, so growth is 2000
                // against a limit of 5000 + 4096, and they join. Two 10x10 squares at (0,0) and
                // (500,500) would grow by 259900 against 4146 and stay apart.
                const int64_t both = AreaOf(rects[i]) + AreaOf(rects[j]);
                const int64_t growth = AreaOf(Around(rects[i], rects[j])) - both;
                if (!WidgetRect::Intersection(rects[i], rects[j]).IsEmpty() || growth <= both / 4 + 4096)
                    joinNow = true;
                if (joinNow || growth < bestGrowth) {
                    bestI = i;
                    bestJ = j;
                    bestGrowth = growth;
                }
            }
        if (!joinNow && rects.size() <= kMostRects)
            return;
        // The later index is the one erased, so bestI stays valid. Each round removes one
        // rectangle, which ends the loop: with one or none left no pair is found and the count is
        // within the limit. The search restarts because the joined rectangle may now touch others.
        rects[bestI] = Around(rects[bestI], rects[bestJ]);
        rects.erase(rects.begin() + std::ptrdiff_t(bestJ));
    }
}

} // namespace

// Returns false when the paint must not be limited to parts; the list may then be half filled, and
// PaintScreen overwrites it. True with an empty list means that no visible dirty widget has
// anything new to show.
bool WidgetManager::ChangedAreas(std::vector<WidgetRect>& areas)
{
    // Whatever lies outside the changed parts must be on the screen image as the
    // last paint left it: same image, same places, same modal layer.
    if (!partialRepaints || screenImage != lastPaintImage || !(designArea == lastDesignArea)
        || modalWidget != lastModalWidget || (application && application->Is3DAccelerated())
        || TopLevelLayout() != lastLayout)
        return false;
    areas.clear();
    const WidgetRect shown { designArea.x, designArea.y, width, height };
    std::vector<WidgetRect> parts;
    for (Widget* child : children) {
        if (!child->dirty || !child->visible)
            continue;
        parts.clear();
        if (!child->GetChangedAreas(parts))
            return false;
        for (WidgetRect part : parts) {
            // Parts come in the child's coordinates: they are cut to the child, moved into design
            // space and cut again to the shown area. For a 200x100 child at (100,50), the part
            // (150,80,100,40) is cut to (150,80,50,20) and becomes (250,130,50,20).
            part = WidgetRect::Intersection(part, WidgetRect { 0, 0, child->width, child->height });
            part.x += child->x;
            part.y += child->y;
            part = WidgetRect::Intersection(part, shown);
            if (!part.IsEmpty())
                areas.push_back(part);
        }
    }
    JoinNearRects(areas);
    return true;
}

// Clears the state of the last pass, decides between parts and the whole, then paints the dirty
// visible children bottom to top, once for each part, and records what a later partial paint has
// to compare with. Returns whether a child was painted; with no screen image, whether a visible
// dirty one was found.
bool WidgetManager::PaintScreen()
{
    int dirtyCount = 0;
    for (Widget* child : children)
        if (child->dirty)
            ++dirtyCount;
    lowestOverlayPriority = INT_MAX;
    overlays.clear();
    bool painted = false;
    paintedAreas.clear();
    skippedUnchanged = false;
    if (!screenImage) {
        // Nothing to paint into while the display is rebuilt: the dirty marks are
        // taken all the same.
        for (Widget* child : children) {
            if (child->dirty && child->visible) {
                painted = true;
                child->dirty = false;
            }
        }
        // Forgetting the image makes the first paint after the rebuild cover the whole screen, as
        // ChangedAreas then finds a different image.
        lastPaintImage = nullptr;
        return painted;
    }
    std::vector<WidgetRect> changed;
    const bool partial = dirtyCount > 0 && ChangedAreas(changed);
    if (partial && changed.empty()) {
        // Every dirty widget would paint the pixels it painted last time.
        for (Widget* child : children)
            child->dirty = false;
        skippedUnchanged = true;
        return false;
    }
    // A single entry makes the loop below run once. It sets no clip then, and still only dirty
    // children are painted; the pixels of the others stay as they are.
    if (!partial)
        changed.assign(1, WidgetRect { designArea.x, designArea.y, width, height });
    // A surface image is locked once for the whole pass; the drawing routines'
    // own locks then only count.
    bool locked = application && application->LockScreenImage(screenImage);
    // The dirty children are noted before painting, because the first pass clears their marks and
    // a second part would otherwise find nothing left to paint.
    const std::vector<Widget*> dirtyOnes = [&] {
        std::vector<Widget*> list;
        for (Widget* child : children)
            if (child->dirty)
                list.push_back(child);
        return list;
    }();
    // One pass per changed part, each clipped to it; the whole screen in one.
    for (const WidgetRect& part : changed) {
        // Painting moves isAbove and uses up the overlay queue, so each part begins with both
        // reset.
        LayerFlags flags = BuildLayerFlags();
        lowestOverlayPriority = INT_MAX;
        overlays.clear();
        Graphics g(screenImage);
        if (partial)
            g.ReplaceClipRect(part.x - designArea.x, part.y - designArea.y, part.width, part.height);
        // FlushOverlays draws through this pointer. It refers to a local of this pass and must be
        // null again before that local goes away.
        currentGraphics = &g;
        if (dirtyCount > 0) {
            Graphics base(g);
            // Moves design coordinates onto image pixels: with a design area starting at x -80, a
            // child at x 0 is drawn from image column 80.
            base.Translate(-designArea.x, -designArea.y);
            bool threeD = application && application->Is3DAccelerated();
            // The loop walks a copy of the list, so a child list that changes during painting does
            // not disturb the iteration.
            for (Widget* child : std::vector<Widget*>(children.begin(), children.end())) {
                // Tested before the skip below, so that a hidden or clean modal widget still
                // switches the flags for the children above it.
                if (child == modalWidget)
                    flags.isAbove = true;
                if (!child->visible || std::find(dirtyOnes.begin(), dirtyOnes.end(), child) == dirtyOnes.end())
                    continue;
                // A copy for each child keeps its translation and drawing settings from reaching
                // the next one.
                Graphics copy(base);
                copy.SetQuickStretch(!threeD);
                copy.SetSmoothTransforms(threeD);
                copy.Translate(child->x, child->y);
                child->PaintTree(flags, &copy);
                painted = true;
                child->dirty = false;
            }
        }
        FlushOverlays(INT_MAX);
        currentGraphics = nullptr;
    }
    if (locked)
        application->UnlockScreenImage(screenImage);
    lastPaintImage = screenImage;
    lastDesignArea = designArea;
    lastModalWidget = modalWidget;
    lastLayout = TopLevelLayout();
    // Stored relative to the image's corner instead of in design space. After a whole paint the
    // list stays empty, which is how PaintedAreas tells the two apart.
    if (painted && partial)
        for (const WidgetRect& part : changed)
            paintedAreas.push_back(
                WidgetRect { part.x - designArea.x, part.y - designArea.y, part.width, part.height });
    return painted;
}

bool WidgetManager::PaintedAreas(std::vector<WidgetRect>& areas) const
{
    if (paintedAreas.empty())
        return false;
    areas = paintedAreas;
    return true;
}

void WidgetManager::QueueOverlay(Widget* widget, int overlayPriority)
{
    overlays.push_back(QueuedOverlay { widget, overlayPriority });
    lowestOverlayPriority = std::min(lowestOverlayPriority, overlayPriority);
}

// Each round paints the overlays of the lowest priority and finds the next one up; the limit is
// compared after the round. With priorities 5, 1, 5 and limit 5, the 1 is painted, next becomes 5
// and both fives stay queued for a later call. Once nothing is left, the queue is cleared.
void WidgetManager::FlushOverlays(int limit)
{
    bool threeD = application && application->Is3DAccelerated();
    while (true) {
        int32_t next = INT_MAX;
        // By index: an overlay may queue another while it paints.
        for (size_t i = 0; i < overlays.size(); ++i) {
            Widget* widget = overlays[i].widget;
            if (!widget)
                continue;
            if (overlays[i].priority != lowestOverlayPriority) {
                next = std::min(next, overlays[i].priority);
                continue;
            }
            // The slot is emptied before painting and not erased, so the overlay cannot be painted
            // twice and the indexes of the others hold. Without a current Graphics it is dropped
            // unpainted.
            overlays[i].widget = nullptr;
            if (!currentGraphics)
                continue;
            int32_t screenX, screenY;
            widget->GetScreenPosition(screenX, screenY);
            Graphics copy(*currentGraphics);
            copy.Translate(screenX - designArea.x, screenY - designArea.y);
            copy.SetQuickStretch(!threeD);
            copy.SetSmoothTransforms(threeD);
            widget->PaintOverlayAt(&copy, overlays[i].priority);
        }
        lowestOverlayPriority = next;
        if (next == INT_MAX) {
            overlays.clear();
            return;
        }
        if (next >= limit)
            return;
    }
}

void WidgetManager::DismissPopupWidget()
{
    if (!popupWidget)
        return;
    Widget* popup = popupWidget;
    // Cleared before the removal, so a call back into this method during it finds no popup to
    // remove again.
    popupWidget = nullptr;
    RemoveChild(popup);
}

// A disabled widget still blocks the point: the result is null, not the widget beneath it.
Widget* WidgetManager::WidgetAtPoint(int32_t pointX, int32_t pointY, int32_t& localX, int32_t& localY)
{
    Widget* hit = FindWidgetAt(pointX, pointY, CurrentFlags(), localX, localY);
    return (hit && hit->disabled) ? nullptr : hit;
}

void WidgetManager::EnterWidget(Widget* widget)
{
    widget->isOver = true;
    widget->OnMouseEnter();
    if (widget->showFinger)
        widget->ShowFingerCursor(true);
}

void WidgetManager::LeaveWidget(Widget* widget)
{
    widget->isOver = false;
    widget->OnMouseLeave();
    if (widget->showFinger)
        widget->ShowFingerCursor(false);
}

void WidgetManager::OnMousePosition(int32_t pointX, int32_t pointY)
{
    int32_t oldX = lastMouseX, oldY = lastMouseY;
    lastMouseX = pointX, lastMouseY = pointY;
    int32_t localX = 0, localY = 0;
    Widget* hit = WidgetAtPoint(pointX, pointY, localX, localY);
    if (hit != overWidget) {
        if (Widget* old = overWidget) {
            // overWidget is cleared before the leave hook runs, so a hook that calls back into the
            // manager does not make the same widget be left twice. The other hover changes keep
            // this order as well.
            overWidget = nullptr;
            LeaveWidget(old);
        }
        overWidget = hit;
        if (hit) {
            EnterWidget(hit);
            hit->OnMouseMove(localX, localY);
        }
    } else if ((oldX != pointX || oldY != pointY) && hit) {
        hit->OnMouseMove(localX, localY);
    }
}

void WidgetManager::OnMouseMove(int32_t pointX, int32_t pointY)
{
    StampInput();
    // Every call is a move of the player's, even to the point the pointer
    // stands on: the application passes only motions the window system saw
    // in the window's own pixels, where a scaled frame may show two of them as
    // one point of its own.
    ++pointerMoves;
    if (heldButtons) {
        OnMouseDrag(pointX, pointY);
        return;
    }
    mouseInWindow = true;
    OnMousePosition(pointX, pointY);
}

// While a button is held only the captured widget may be hovered. It gets its drag in its own
// coordinates, which may be negative or past its size, and its hover is settled afterwards, with
// the capture read again because the handler may have ended it.
void WidgetManager::OnMouseDrag(int32_t pointX, int32_t pointY)
{
    StampInput();
    mouseInWindow = true;
    lastMouseX = pointX, lastMouseY = pointY;
    if (overWidget && overWidget != capturedWidget) {
        Widget* old = overWidget;
        overWidget = nullptr;
        LeaveWidget(old);
    }
    if (capturedWidget) {
        int32_t screenX, screenY;
        capturedWidget->GetScreenPosition(screenX, screenY);
        capturedWidget->OnMouseDrag(pointX - screenX, pointY - screenY);
    }
    int32_t localX, localY;
    Widget* hit = WidgetAtPoint(pointX, pointY, localX, localY);
    if (capturedWidget && hit == capturedWidget) {
        if (!overWidget) {
            overWidget = capturedWidget;
            EnterWidget(capturedWidget);
        }
    } else if (overWidget) {
        Widget* old = overWidget;
        overWidget = nullptr;
        LeaveWidget(old);
    }
}

// Needs a captured widget; OnMouseUp calls it only while there is one.
void WidgetManager::HoverCapturedAt(int32_t pointX, int32_t pointY)
{
    lastMouseX = pointX, lastMouseY = pointY;
    int32_t localX, localY;
    const bool onIt = WidgetAtPoint(pointX, pointY, localX, localY) == capturedWidget;
    if (onIt && overWidget != capturedWidget) {
        if (Widget* old = overWidget) {
            overWidget = nullptr;
            LeaveWidget(old);
        }
        overWidget = capturedWidget;
        EnterWidget(capturedWidget);
    } else if (!onIt && overWidget == capturedWidget) {
        overWidget = nullptr;
        LeaveWidget(capturedWidget);
    }
}

void WidgetManager::OnMouseDown(int32_t pointX, int32_t pointY, int clickCode)
{
    StampInput();
    uint32_t bit = ButtonBit(clickCode);
    heldButtons |= bit;
    // A press is the pointer over the window at the press's point, whatever
    // motion came before it (none, on a touch screen's tap): the widget under it
    // is hovered and told the point before it is pressed.
    mouseInWindow = true;
    OnMousePosition(pointX, pointY);
    if (popupWidget && !popupWidget->ContainsPoint(pointX, pointY))
        DismissPopupWidget();
    int32_t localX = 0, localY = 0;
    // Hit tested again, since the hover hooks and the popup's removal may have changed what lies
    // under the point. The press can thus reach the widget that the popup covered.
    Widget* winner = WidgetAtPoint(pointX, pointY, localX, localY);
    // A second button pressed during a capture goes to the widget that has the first, wherever the
    // pointer is.
    if (capturedWidget)
        winner = capturedWidget;
    // The bit is set even when nothing was hit; the release then takes the else branch of
    // OnMouseUp, which clears it.
    capturedButtons |= bit;
    capturedWidget = winner;
    if (!winner)
        return;
    if (winner->WantsFocus())
        SetFocus(winner);
    winner->isDown = true;
    int32_t screenX, screenY;
    winner->GetScreenPosition(screenX, screenY);
    winner->OnMouseDown(pointX - screenX, pointY - screenY, clickCode);
}

void WidgetManager::OnMouseUp(int32_t pointX, int32_t pointY, int clickCode)
{
    StampInput();
    uint32_t bit = ButtonBit(clickCode);
    heldButtons &= ~bit;
    mouseInWindow = true;
    if (capturedWidget && (capturedButtons & bit)) {
        Widget* widget = capturedWidget;
        // The release is judged where it happens: the widget that took the press
        // is over the pointer only if the release's point is on it, whether or
        // not a motion brought the pointer there first.
        HoverCapturedAt(pointX, pointY);
        capturedButtons &= ~bit;
        // The capture lasts until its last button is up: with left and right down the bits are 3,
        // and releasing left leaves 2. It ends before the widget hears the release, so the handler
        // already sees the pointer free.
        if (!capturedButtons)
            capturedWidget = nullptr;
        widget->isDown = false;
        int32_t screenX, screenY;
        widget->GetScreenPosition(screenX, screenY);
        widget->OnMouseUp(pointX - screenX, pointY - screenY, clickCode);
    } else {
        capturedButtons &= ~bit;
    }
    OnMousePosition(pointX, pointY);
}

void WidgetManager::OnMouseExit()
{
    mouseInWindow = false;
    if (Widget* old = overWidget) {
        overWidget = nullptr;
        LeaveWidget(old);
    }
}

void WidgetManager::OnMouseWheel(int delta)
{
    StampInput();
    if (focusWidget)
        focusWidget->OnMouseWheel(delta);
}

void WidgetManager::OnChar(char16_t character)
{
    StampInput();
    if (character == platform::VK_TAB && keyDown[platform::VK_CONTROL]) {
        if (ctrlTabWidget)
            ctrlTabWidget->OnChar(character);
        return;
    }
    if (focusWidget)
        focusWidget->OnChar(character);
}

void WidgetManager::OnKeyDown(uint32_t key)
{
    StampInput();
    // keyDown has 255 entries, 0 to 254. A higher code is not tracked but still reaches the
    // focused widget.
    if (key < 255)
        keyDown[key] = true;
    if (focusWidget)
        focusWidget->OnKeyDown(key);
}

void WidgetManager::OnKeyUp(uint32_t key)
{
    StampInput();
    if (key < 255)
        keyDown[key] = false;
    // Tested after the key's mark is cleared, so Tab does not stay marked as held when its release
    // is kept from the focused widget.
    if (key == platform::VK_TAB && keyDown[platform::VK_CONTROL])
        return;
    if (focusWidget)
        focusWidget->OnKeyUp(key);
}

void WidgetManager::OnAppFocusGained()
{
    if (applicationActive)
        return;
    applicationActive = true;
    ++focusReturns;
    if (focusWidget)
        focusWidget->OnFocusGained();
}

void WidgetManager::OnAppFocusLost()
{
    if (!applicationActive)
        return;
    heldButtons = 0; // the capture stays
    // Keys still down are released towards the focused widget while it has the focus, before it
    // hears of the loss. Each mark is cleared first, and focusWidget is read anew because a
    // handler may change it.
    for (uint32_t key = 0; key < 255; ++key) {
        if (keyDown[key]) {
            keyDown[key] = false;
            if (focusWidget)
                focusWidget->OnKeyUp(key);
        }
    }
    applicationActive = false;
    if (focusWidget)
        focusWidget->OnFocusLost();
}

// Plays the releases of the given bits at the last known pointer position, in the widget's
// coordinates: buttons 5 gives a left and then a middle release. Callers end the capture first, so
// a handler does not find it still in place.
void WidgetManager::SendButtonUps(Widget* widget, uint32_t buttons)
{
    static const int kCodes[3] = { CLICK_LEFT, CLICK_RIGHT, CLICK_MIDDLE };
    for (int i = 0; i < 3; ++i) {
        if (!(buttons & (1u << i)))
            continue;
        widget->isDown = false;
        int32_t screenX, screenY;
        widget->GetScreenPosition(screenX, screenY);
        widget->OnMouseUp(lastMouseX - screenX, lastMouseY - screenY, kCodes[i]);
    }
}

// heldButtons is left alone, so until the real release further motions still count as drags, now
// without a captured widget.
void WidgetManager::ReleaseCapturedButtons()
{
    if (!capturedWidget || !capturedButtons)
        return;
    Widget* widget = capturedWidget;
    uint32_t buttons = capturedButtons;
    capturedButtons = 0;
    capturedWidget = nullptr;
    SendButtonUps(widget, buttons);
}

void WidgetManager::SetScreenMapping(const WidgetRect& design, const WidgetRect& window)
{
    designArea = design;
    windowArea = window;
    // Twice the offset is added to the size, so a margin lying outside zero on both sides drops
    // out: x -80 and width 800 make the root 640 wide.
    width = design.width + 2 * design.x;
    height = design.height + 2 * design.y;
}

void WidgetManager::RemapMousePoint(int32_t& pointX, int32_t& pointY) const
{
    // Before the first display reset, or after a failed one, the window area is
    // empty: the points stay as they are rather than dividing by zero.
    if (windowArea.width <= 0 || windowArea.height <= 0)
        return;
    // Multiplied before dividing, in 64 bits, to keep precision without overflow. With a window
    // area at x 100, 1280 wide, and a design area at 0, 640 wide, point 740 becomes 640 * 640 /
    // 1280 = 320.
    pointX = static_cast<int32_t>(int64_t(pointX - windowArea.x) * designArea.width / windowArea.width + designArea.x);
    pointY
        = static_cast<int32_t>(int64_t(pointY - windowArea.y) * designArea.height / windowArea.height + designArea.y);
}

void WidgetManager::SetFocus(Widget* widget)
{
    if (widget == focusWidget)
        return;
    if (Widget* old = focusWidget) {
        focusWidget = nullptr;
        old->OnFocusLost();
    }
    // A widget that is not attached to this manager leaves the focus empty. While the application
    // is inactive the focus is only noted, and OnAppFocusGained tells the widget later.
    focusWidget = (widget && widget->manager == this) ? widget : nullptr;
    if (focusWidget && applicationActive)
        focusWidget->OnFocusGained();
}

// Each reference is cleared before the matching hook runs, and a captured widget still hears its
// buttons released. Overlay slots are emptied, not erased, because FlushOverlays may be walking
// them by index.
void WidgetManager::ForgetWidget(Widget* widget)
{
    if (overWidget == widget) {
        overWidget = nullptr;
        LeaveWidget(widget);
    }
    if (capturedWidget == widget) {
        capturedWidget = nullptr;
        uint32_t buttons = capturedButtons;
        capturedButtons = 0;
        SendButtonUps(widget, buttons);
    }
    if (focusWidget == widget) {
        focusWidget = nullptr;
        widget->OnFocusLost();
    }
    if (modalWidget == widget)
        modalWidget = nullptr;
    // A queued overlay must not outlive its widget.
    for (QueuedOverlay& overlay : overlays)
        if (overlay.widget == widget)
            overlay.widget = nullptr;
    if (ctrlTabWidget == widget)
        ctrlTabWidget = nullptr;
}

void WidgetManager::PushModalLayer(Widget* widget)
{
    PushModalLayerWithMask(widget, defaultBelowModalMask);
}

void WidgetManager::PushModalLayerWithMask(Widget* widget, FlagMask mask)
{
    // The old state is saved before the new layer is applied, because applying it may take the
    // focus away from a widget beneath.
    modalLayers.push_back(ModalLayerRecord { widget, modalWidget, focusWidget, belowModalMask });
    ApplyModalLayer(mask, widget);
}

// Used both to raise a layer and to restore the one before. Hover, capture and focus are taken
// only from widgets beneath the modal one, and only for the kinds of input the mask removes; with
// a null widget nothing is taken.
void WidgetManager::ApplyModalLayer(FlagMask mask, Widget* widget)
{
    modalWidget = widget;
    belowModalMask = mask;
    if (mask.remove & WIDGETFLAG_ACCEPT_MOUSE) {
        if (overWidget && widget && IsBeneath(overWidget, widget)) {
            Widget* old = overWidget;
            overWidget = nullptr;
            LeaveWidget(old);
        }
        if (capturedWidget && widget && IsBeneath(capturedWidget, widget)) {
            Widget* old = capturedWidget;
            uint32_t buttons = capturedButtons;
            capturedWidget = nullptr;
            capturedButtons = 0;
            SendButtonUps(old, buttons);
        }
    }
    if ((mask.remove & WIDGETFLAG_ACCEPT_FOCUS) && focusWidget && widget && IsBeneath(focusWidget, widget)) {
        Widget* old = focusWidget;
        focusWidget = nullptr;
        old->OnFocusLost();
    }
}

void WidgetManager::PopModalLayer(Widget* widget)
{
    // Only the top layer can be popped; a call for any other widget does nothing.
    if (modalLayers.empty() || modalLayers.back().widget != widget)
        return;
    while (!modalLayers.empty()) {
        ModalLayerRecord record = modalLayers.back();
        // ForgetWidget clears modalWidget but leaves the layer's record, so the next push saves a
        // null previous modal. Such records are unwound too: push A, forget A, push B; popping B
        // finds null with two records, goes on to A's and stops there.
        bool last = record.previousModal != nullptr || modalLayers.size() == 1;
        ApplyModalLayer(record.previousMask, record.previousModal);
        // The saved focus comes back only when no widget has taken the focus meanwhile.
        if (!focusWidget && record.previousFocus) {
            focusWidget = record.previousFocus;
            focusWidget->OnFocusGained();
        }
        modalLayers.pop_back();
        if (last)
            break;
    }
    // A still pointer over a widget that the layer muted hovers it again.
    RefreshMouseOver();
}

// During a capture this can only end a hover, not start one. Otherwise the last point is tested
// again, but only with the pointer in the window, as that point is out of date once it has left.
void WidgetManager::RefreshMouseOver()
{
    if (capturedWidget) {
        int32_t localX, localY;
        if (overWidget && WidgetAtPoint(lastMouseX, lastMouseY, localX, localY) != capturedWidget) {
            Widget* old = overWidget;
            overWidget = nullptr;
            LeaveWidget(old);
        }
        return;
    }
    if (mouseInWindow)
        OnMousePosition(lastMouseX, lastMouseY);
}
