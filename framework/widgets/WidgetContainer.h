// The base of every node of the widget tree: the ordered children (bottom to top,
// kept in z-order), the links to the manager and the parent, the rectangle, the
// dirty flag and the per-node flag mask, the tick, smooth-tick and paint
// recursions that the manager runs, the dirty marking that decides what must be
// repainted, and the hit test. A container never deletes its children unless
// RemoveAllChildren is asked to. Main thread only.
#pragma once

#include "framework/graphics/Rect.h"

#include <cstdint>
#include <list>

class Widget;
class WidgetManager;
class Graphics;

// Bits of a widget's flag word.
enum WidgetFlag : uint32_t {
    WIDGETFLAG_TICK = 0x01,
    WIDGETFLAG_INVALIDATE = 0x02,
    WIDGETFLAG_PAINT = 0x04,
    WIDGETFLAG_CLIP = 0x08,
    WIDGETFLAG_ACCEPT_MOUSE = 0x10,
    WIDGETFLAG_ACCEPT_FOCUS = 0x20,
};

// Applied to a flag word w: (w OR add) AND NOT remove.
struct FlagMask {
    uint32_t add = 0;
    uint32_t remove = 0;
    uint32_t Apply(uint32_t word) const { return (word | add) & ~remove; }
};

// The flag words of one traversal: for widgets at or above the modal widget, for
// those beneath it, and whether the traversal has reached the modal widget.
struct LayerFlags {
    uint32_t above = 0;
    uint32_t below = 0;
    bool isAbove = true;
    uint32_t Effective() const { return isAbove ? above : below; }
};

using WidgetRect = Rect;

class WidgetContainer {
public:
    WidgetContainer() = default;
    virtual ~WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    virtual WidgetRect GetRect() const { return WidgetRect { x, y, width, height }; }
    virtual bool Overlaps(const WidgetContainer& other) const;
    virtual void AddChild(Widget* widget);
    virtual void RemoveChild(Widget* widget);
    virtual bool HasChild(const Widget* widget) const;
    virtual void ForgetWidget(Widget*) { }
    virtual void RemoveAllChildren(bool deleteThem, bool recursive);
    virtual void SetFocus(Widget*) { }
    virtual bool IsBeneath(const Widget* a, const Widget* b) const;
    virtual void InvalidateTree();
    virtual void RaiseToTop(Widget* child);
    virtual void LowerToBottom(Widget* child);
    virtual void PlaceBehind(Widget* child, Widget* reference);
    virtual void PlaceInFrontOf(Widget* child, Widget* reference);
    virtual void GetScreenPosition(int32_t& screenX, int32_t& screenY) const;
    virtual void InvalidateChild(Widget* child);
    virtual void Invalidate();
    // Marks the child dirty together with what lies beneath it (a move, a hide).
    virtual void InvalidateChildDeep(Widget* child);
    virtual void InvalidateDeep();
    virtual void OnAttachedToManager(WidgetManager* newManager);
    virtual void OnDetachedFromManager(WidgetManager* oldManager);
    virtual void Tick() { ++tickCount; }
    virtual void TickTree(LayerFlags& flags);
    virtual void TickSmooth(float) { }
    virtual void TickSmoothTree(LayerFlags& flags, float fraction);
    // Draws this node; the Graphics is translated to its top-left corner.
    virtual void Paint(Graphics*) { }
    // Paints this node and its visible children, each through a copy of the
    // Graphics translated to it; queued overlays of lower priority go first.
    virtual void PaintTree(LayerFlags& flags, Graphics* g);
    virtual void PropagateColorsChanged();
    virtual void OnColorsChanged() { }

    // The top-most widget under a point given in this node's coordinates, or null.
    Widget* FindWidgetAt(int32_t pointX, int32_t pointY, uint32_t flags, int32_t& localX, int32_t& localY);

    const std::list<Widget*>& Children() const { return children; }

    WidgetManager* manager = nullptr;
    WidgetContainer* parent = nullptr;
    int32_t lastTick = 0;
    int32_t tickCount = 0;
    bool dirty = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool hasAlpha = false;
    bool clip = true;
    FlagMask flagMask;
    int32_t priority = 0;
    int32_t zOrder = 0;

protected:
    // Unlinks a child, keeping a running iteration on the next node.
    void Unlink(std::list<Widget*>::iterator position);
    void InsertByZOrder(Widget* widget, std::list<Widget*>::iterator hint);
    void Detach(Widget* widget);
    // Takes the child out of the list and puts it back next to the hint that
    // `hintFor` gives once it is out; false when it is not a child.
    template <typename HintFor> bool Reorder(Widget* child, HintFor hintFor);

    std::list<Widget*> children;
    // The child a running tick is at; it moves on when that child leaves or moves.
    std::list<Widget*>::iterator iterationCursor = children.end();
    bool cursorMoved = false;
};
