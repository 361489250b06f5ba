// The widget tree: child order, attachment, dirty marking, the tick and paint
// recursions and the hit test.
#include "framework/widgets/WidgetContainer.h"

#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <climits>

bool WidgetContainer::Overlaps(const WidgetContainer& other) const
{
    // Edges that merely touch do not overlap. Both rectangles must be in the same coordinates, so
    // this is meant for siblings.
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
}

bool WidgetContainer::HasChild(const Widget* widget) const
{
    // Looks at direct children only, not deeper in the tree.
    return std::find(children.begin(), children.end(), widget) != children.end();
}

// Keeps the children sorted by rising zOrder, bottom first; painting, ticking and hit testing rely
// on that. The hint decides only the place among equals: from the end a widget lands above them,
// from the beginning below them. With orders 0, 0, 1, a new 0 goes third from the end hint and
// first from the beginning.
void WidgetContainer::InsertByZOrder(Widget* widget, std::list<Widget*>::iterator hint)
{
    auto position = hint;
    while (position != children.end() && (*position)->zOrder < widget->zOrder)
        ++position;
    if (position == children.begin() || (*std::prev(position))->zOrder <= widget->zOrder) {
        children.insert(position, widget);
        return;
    }
    while (position != children.begin() && (*std::prev(position))->zOrder > widget->zOrder)
        --position;
    children.insert(position, widget);
}

void WidgetContainer::Unlink(std::list<Widget*>::iterator position)
{
    // A tick walk may be standing on this entry, and erasing it would leave the walk with a dead
    // iterator. The cursor is moved on first, and cursorMoved tells the loop not to advance a
    // second time.
    if (position == iterationCursor) {
        ++iterationCursor;
        cursorMoved = true;
    }
    children.erase(position);
}

void WidgetContainer::AddChild(Widget* widget)
{
    // A null or a widget already in this list is ignored, so no child can be ticked or painted
    // twice by being added again.
    if (!widget || HasChild(widget))
        return;
    InsertByZOrder(widget, children.end());
    widget->manager = manager;
    widget->parent = this;
    // The manager is set before the hook, which hands it on to the widget's own children. Without
    // a manager here, the subtree is attached later, when this container itself is.
    if (manager) {
        widget->OnAttachedToManager(manager);
        widget->InvalidateDeep();
        manager->RefreshMouseOver();
    }
    Invalidate();
}

void WidgetContainer::Detach(Widget* widget)
{
    WidgetManager* widgetManager = widget->manager;
    if (!widgetManager)
        return;
    // Works on a copy of the list because the detach hooks may change the children. The deepest
    // widgets are detached first, while their ancestors still have the manager.
    for (Widget* child : std::list<Widget*>(widget->children))
        widget->Detach(child);
    widgetManager->ForgetWidget(widget);
    // Modal layers remember the modal widget and focus from before them. Those pointers are
    // cleared, or a closing layer could go back to a widget that has left the tree.
    for (auto& layer : widgetManager->modalLayers) {
        if (layer.previousModal == widget)
            layer.previousModal = nullptr;
        if (layer.previousFocus == widget)
            layer.previousFocus = nullptr;
    }
    // The hook runs before the manager pointer is cleared, so it can still use it. The parent link
    // must also still be set, as the repaint request travels up through it; RemoveChild clears it
    // last.
    widget->OnDetachedFromManager(widgetManager);
    // What the widget covered is repainted.
    widget->InvalidateChildDeep(widget);
    widget->manager = nullptr;
}

void WidgetContainer::RemoveChild(Widget* widget)
{
    auto position = std::find(children.begin(), children.end(), widget);
    if (position == children.end())
        return;
    Detach(widget);
    // Detaching may have reordered the list (a dialog takes its buttons out).
    position = std::find(children.begin(), children.end(), widget);
    if (position != children.end())
        Unlink(position);
    widget->parent = nullptr;
}

void WidgetContainer::RemoveAllChildren(bool deleteThem, bool recursive)
{
    // Takes the front child afresh each round, since removing one may change the list. A child is
    // unlinked before it is deleted, so the list never holds a deleted widget.
    while (!children.empty()) {
        Widget* child = children.front();
        RemoveChild(child);
        if (recursive)
            child->RemoveAllChildren(deleteThem, recursive);
        if (deleteThem)
            delete child;
    }
}

namespace {

// 1 when a is met first, -1 when b is, 0 when neither, in the bottom-to-top,
// depth-first (pre-order) walk.
int FindFirstOf(const WidgetContainer& node, const Widget* a, const Widget* b)
{
    for (const Widget* child : node.Children()) {
        if (child == a)
            return 1;
        if (child == b)
            return -1;
        if (int found = FindFirstOf(*child, a, b))
            return found;
    }
    return 0;
}

} // namespace

bool WidgetContainer::IsBeneath(const Widget* a, const Widget* b) const
{
    // A parent is met before its descendants and so counts as beneath them. If neither widget is
    // in this tree the answer is false.
    return FindFirstOf(*this, a, b) == 1;
}

void WidgetContainer::InvalidateTree()
{
    Invalidate();
    for (Widget* child : children) {
        // Set before the recursion, so the child's own Invalidate returns at once from
        // InvalidateChild instead of searching for overlapping siblings. Every node below is
        // marked anyway.
        child->dirty = true;
        child->InvalidateTree();
    }
}

// Takes the child out and puts it back near a hint. zOrder still rules: raising or lowering moves
// a child only among those with the same zOrder. OnOrderChanged runs only if the child was found.
template <typename HintFor> bool WidgetContainer::Reorder(Widget* child, HintFor hintFor)
{
    auto position = std::find(children.begin(), children.end(), child);
    if (position == children.end())
        return false;
    // The hint is computed after the unlinking, so it can never be the iterator that was just
    // erased.
    Unlink(position);
    InsertByZOrder(child, hintFor());
    child->OnOrderChanged();
    return true;
}

void WidgetContainer::RaiseToTop(Widget* child)
{
    Reorder(child, [this] { return children.end(); });
}

void WidgetContainer::LowerToBottom(Widget* child)
{
    Reorder(child, [this] { return children.begin(); });
}

void WidgetContainer::PlaceBehind(Widget* child, Widget* reference)
{
    // A reference that is not in the list gives the end as hint, so the child then lands on top of
    // its equals.
    Reorder(child, [this, reference] { return std::find(children.begin(), children.end(), reference); });
}

void WidgetContainer::PlaceInFrontOf(Widget* child, Widget* reference)
{
    Reorder(child, [this, reference] {
        auto hint = std::find(children.begin(), children.end(), reference);
        return hint == children.end() ? hint : std::next(hint);
    });
}

void WidgetContainer::GetScreenPosition(int32_t& screenX, int32_t& screenY) const
{
    // The root adds its own position too. A button at (20, 10) in a dialog at (100, 50) under a
    // root at (0, 0) is at (120, 60).
    if (!parent) {
        screenX = x, screenY = y;
        return;
    }
    parent->GetScreenPosition(screenX, screenY);
    screenX += x, screenY += y;
}

void WidgetContainer::InvalidateChild(Widget* child)
{
    // A dirty child has passed its request up already. This test also ends the recursion, as
    // overlapping siblings call back into this method, so the flag has to be set before any
    // sibling is visited.
    if (child->dirty)
        return;
    Invalidate();
    child->dirty = true;
    if (parent)
        return;
    // Only the root looks at siblings. A child that is not opaque shows what lies
    // beneath it, which must be drawn again too.
    if (child->hasAlpha) {
        InvalidateChildDeep(child);
        return;
    }
    auto position = std::find(children.begin(), children.end(), child);
    if (position == children.end())
        return;
    // Siblings above that overlap must be drawn again, or the child would be painted over them.
    // Each one repeats the search for itself, so the mark spreads up a chain of overlaps.
    for (++position; position != children.end(); ++position)
        if ((*position)->visible && (*position)->Overlaps(*child))
            InvalidateChild(*position);
}

void WidgetContainer::Invalidate()
{
    // The request climbs to the root and marks every node on the way that is not yet dirty; the
    // root marks itself.
    if (parent)
        parent->InvalidateChild(static_cast<Widget*>(this));
    else
        dirty = true;
}

// For a child that is hidden, moved, removed or not opaque. Unlike InvalidateChild it does not
// stop at a child that is already dirty, because the siblings beneath may not be marked yet.
void WidgetContainer::InvalidateChildDeep(Widget* child)
{
    InvalidateDeep();
    child->dirty = true;
    if (parent)
        return;
    auto position = std::find(children.begin(), children.end(), child);
    if (position == children.end())
        return;
    // Downward: everything beneath that shows through, down to the first opaque
    // sibling that covers the child's whole area on this node.
    Rect area = Rect::Intersection(child->GetRect(), Rect(0, 0, width, height));
    for (auto below = std::make_reverse_iterator(position); below != children.rend(); ++below) {
        Widget* sibling = *below;
        if (!sibling->visible)
            continue;
        // Two opposite corners are enough to prove that one rectangle holds another. An area at
        // (10, 10) of 20 by 20 is tested at (10, 10) and (29, 29), since right and bottom edges
        // lie outside. Nothing counts as covering an empty area, so the walk then goes to the
        // bottom.
        bool covers = !area.IsEmpty() && !sibling->hasTransparencies && !sibling->hasAlpha
            && sibling->ContainsPoint(area.x, area.y)
            && sibling->ContainsPoint(area.x + area.width - 1, area.y + area.height - 1);
        if (covers) {
            // This opaque sibling hides all that lies below it in the area, so it is the last one
            // that needs drawing.
            sibling->Invalidate();
            break;
        }
        if (sibling->Overlaps(*child))
            InvalidateChild(sibling);
    }
    // Upward: everything drawn over it.
    for (auto above = position; above != children.end(); ++above)
        if ((*above)->visible && (*above)->Overlaps(*child))
            InvalidateChild(*above);
}

void WidgetContainer::InvalidateDeep()
{
    if (parent)
        parent->InvalidateChildDeep(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::OnAttachedToManager(WidgetManager* newManager)
{
    // Each child gets the manager before its own hook, which carries it further down. An override
    // must call this version, or its children stay without a manager.
    for (Widget* child : children) {
        child->manager = newManager;
        child->OnAttachedToManager(newManager);
        Invalidate();
    }
}

void WidgetContainer::OnDetachedFromManager(WidgetManager* oldManager)
{
    for (Widget* child : children) {
        // Children detached one by one before (RemoveChild) are done already.
        if (!child->manager)
            continue;
        oldManager->ForgetWidget(child);
        child->OnDetachedFromManager(oldManager);
        child->manager = nullptr;
    }
    // The manager must not keep a popup that is no longer in its tree.
    if (oldManager->popupWidget == this)
        oldManager->popupWidget = nullptr;
}

void WidgetContainer::PaintTree(LayerFlags& flags, Graphics* g)
{
    // Overlays of lower priority land beneath this node.
    if (manager && manager->lowestOverlayPriority < priority)
        manager->FlushOverlays(priority);
    // The flags object is shared by the whole walk. The masks of this node count for its subtree
    // only, so both words are put back at the end. isAbove is not put back: once the modal widget
    // is reached, it holds for all that is drawn afterwards.
    uint32_t savedAbove = flags.above, savedBelow = flags.below;
    flags.above = flagMask.Apply(flags.above);
    flags.below = flagMask.Apply(flags.below);
    uint32_t effective = flags.Effective();
    if (clip && (effective & WIDGETFLAG_CLIP))
        g->NarrowClipRect(0, 0, width, height);
    if (!children.empty()) {
        if (effective & WIDGETFLAG_PAINT) {
            // Children draw from copies of this graphics, so state that Paint changes must be
            // undone first. Without children nothing follows that could inherit it, and the saving
            // is skipped.
            g->SaveState();
            Paint(g);
            g->RestoreState();
        }
        for (Widget* child : children) {
            if (!child->visible)
                continue;
            if (manager && child == manager->modalWidget)
                flags.isAbove = true;
            // Each child gets its own copy, so its translation and clip do not reach the next
            // sibling. The child is clean only after its whole subtree is painted.
            Graphics copy(*g);
            copy.Translate(child->x, child->y);
            child->PaintTree(flags, &copy);
            child->dirty = false;
        }
    } else if (effective & WIDGETFLAG_PAINT) {
        Paint(g);
    }
    flags.above = savedAbove;
    flags.below = savedBelow;
}

void WidgetContainer::TickTree(LayerFlags& flags)
{
    uint32_t savedAbove = flags.above, savedBelow = flags.below;
    flags.above = flagMask.Apply(flags.above);
    flags.below = flagMask.Apply(flags.below);
    // Restores the words on every way out, including the early return below when there is no
    // manager.
    struct Restore {
        LayerFlags& flags;
        uint32_t above, below;
        ~Restore() { flags.above = above, flags.below = below; }
    } restore { flags, savedAbove, savedBelow };

    uint32_t effective = flags.Effective();
    if (effective & WIDGETFLAG_INVALIDATE)
        Invalidate();
    if (!manager)
        return;
    // At most one Tick for each manager count, even if the walk meets this node twice, for example
    // after being raised in the list. The count is stored before the call, so a nested walk
    // started from Tick does not tick it again.
    if ((effective & WIDGETFLAG_TICK) && manager->tickCount != lastTick) {
        lastTick = manager->tickCount;
        Tick();
    }
    // The cursor is a member so that Unlink can move it when a child removes itself or a sibling
    // during its tick. The child pointer is not used after its TickTree returns, as it may be gone
    // by then. Hidden children are ticked as well.
    iterationCursor = children.begin();
    while (iterationCursor != children.end()) {
        cursorMoved = false;
        Widget* child = *iterationCursor;
        if (child == manager->modalWidget)
            flags.isAbove = true;
        child->TickTree(flags);
        if (!cursorMoved)
            ++iterationCursor;
    }
    // An enclosing iteration over this same container must not advance past the end.
    cursorMoved = true;
}

void WidgetContainer::TickSmoothTree(LayerFlags& flags, float fraction)
{
    uint32_t savedAbove = flags.above, savedBelow = flags.below;
    flags.above = flagMask.Apply(flags.above);
    flags.below = flagMask.Apply(flags.below);
    struct Restore {
        LayerFlags& flags;
        uint32_t above, below;
        ~Restore() { flags.above = above, flags.below = below; }
    } restore { flags, savedAbove, savedBelow };

    // Unlike TickTree this has no check against a repeated call and also runs without a manager.
    if (flags.Effective() & WIDGETFLAG_TICK)
        TickSmooth(fraction);
    iterationCursor = children.begin();
    while (iterationCursor != children.end()) {
        cursorMoved = false;
        Widget* child = *iterationCursor;
        if (manager && child == manager->modalWidget)
            flags.isAbove = true;
        child->TickSmoothTree(flags, fraction);
        if (!cursorMoved)
            ++iterationCursor;
    }
    cursorMoved = true;
}

void WidgetContainer::PropagateColorsChanged()
{
    // The parent reacts before its children do.
    OnColorsChanged();
    for (Widget* child : children)
        child->PropagateColorsChanged();
}

Widget* WidgetContainer::FindWidgetAt(int32_t pointX, int32_t pointY, uint32_t flags, int32_t& localX, int32_t& localY)
{
    uint32_t word = flagMask.Apply(flags);
    bool passedModal = false;
    // Walks from the top down, the reverse of painting, so the widget drawn last wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Widget* child = *it;
        uint32_t childWord = child->flagMask.Apply(word);
        // The mask applies only to siblings beneath the modal widget. passedModal is set after the
        // modal child's own word is computed, so that child is not masked itself.
        if (passedModal && manager)
            childWord = manager->belowModalMask.Apply(childWord);
        if (manager && child == manager->modalWidget)
            passedModal = true;
        if (!(childWord & WIDGETFLAG_ACCEPT_MOUSE) || !child->visible)
            continue;
        // Descendants are asked before the child and without testing its bounds, so a part
        // reaching outside its parent can still be hit. A hidden child, or one that does not
        // accept the mouse, shuts out its whole subtree.
        Widget* below = child->FindWidgetAt(pointX - child->x, pointY - child->y, childWord, localX, localY);
        if (below)
            return below;
        Rect inner = child->GetInnerRect();
        if (child->mouseVisible && pointX >= inner.x && pointX < inner.x + inner.width && pointY >= inner.y
            && pointY < inner.y + inner.height && child->IsPointOpaque(pointX - child->x, pointY - child->y)) {
            // The position is relative to the widget found, not to this node. When nothing is hit,
            // both outputs keep their old values.
            localX = pointX - child->x;
            localY = pointY - child->y;
            return child;
        }
    }
    return nullptr;
}
