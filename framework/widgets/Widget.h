// The visible element of the widget tree: visibility, enabled state, focus,
// pressed and hover state, insets, tab neighbours and the mouse, key and focus
// operations the manager calls. Every screen, board, dialog and control derives
// from it.
#pragma once

#include "framework/widgets/WidgetContainer.h"

// Click argument of the mouse operations: 1 left, 2 left double, -1 right,
// -2 right double, 3 middle.
enum MouseClickCode : int {
    CLICK_RIGHT_DOUBLE = -2,
    CLICK_RIGHT = -1,
    CLICK_LEFT = 1,
    CLICK_LEFT_DOUBLE = 2,
    CLICK_MIDDLE = 3,
};

class Widget : public WidgetContainer {
public:
    Widget() = default;
    ~Widget() override = default;

    void Tick() override { ++tickCount; }

    virtual void OnOrderChanged() { }
    virtual void SetVisible(bool show);
    virtual void SetDisabled(bool disable);
    virtual void ShowFingerCursor(bool show);
    virtual void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight);
    virtual void MoveTo(int32_t newX, int32_t newY) { SetBounds(newX, newY, width, height); }
    virtual bool WantsFocus() { return wantsFocus; }
    virtual void OnFocusGained() { hasFocus = true; }
    virtual void OnFocusLost() { hasFocus = false; }
    virtual void OnChar(char16_t) { }
    virtual void OnKeyDown(uint32_t key);
    virtual void OnKeyUp(uint32_t) { }
    virtual void OnMouseEnter() { }
    virtual void OnMouseLeave() { }
    virtual void OnMouseMove(int32_t, int32_t) { }
    // button: 0 left, 1 right, 2 middle.
    virtual void OnMouseButtonDown(int32_t, int32_t, int, int) { }
    virtual void OnMouseDown(int32_t localX, int32_t localY, int clickCode);
    virtual void OnMouseButtonUp(int32_t, int32_t, int, int) { }
    virtual void OnMouseUp(int32_t localX, int32_t localY, int clickCode);
    virtual void OnMouseRelease(int32_t, int32_t) { }
    virtual void OnMouseDrag(int32_t, int32_t) { }
    virtual void OnMouseWheel(int) { }
    virtual bool IsPointOpaque(int32_t, int32_t) { return true; }
    // In the parent's coordinates.
    virtual bool ContainsPoint(int32_t pointX, int32_t pointY) const;
    virtual WidgetRect GetInnerRect() const;

    bool visible = true;
    bool mouseVisible = true;
    bool disabled = false;
    bool hasFocus = false;
    bool isDown = false;
    bool isOver = false;
    bool hasTransparencies = false;
    int32_t insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    bool showFinger = false;
    bool wantsFocus = false;
    Widget* tabPrevious = nullptr;
    Widget* tabNext = nullptr;
};
