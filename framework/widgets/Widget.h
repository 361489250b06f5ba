// The visible element of the widget tree: visibility, enabled state, focus,
// pressed and hover state, a colour table, insets, tab neighbours and the mouse,
// key and focus operations the manager calls, with a few text and number drawing
// helpers. Every screen, board, dialog and control derives from it.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/graphics/TextWrap.h"
#include "framework/widgets/WidgetContainer.h"

#include <string>
#include <vector>

class Image;
class WidgetAppServices;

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
    // Rows of (red, green, blue, alpha) or (red, green, blue).
    virtual void SetColorsRGBA(const int32_t (*rows)[4], int rowCount);
    virtual void SetColorsRGB(const int32_t (*rows)[3], int rowCount);
    virtual void SetColor(int index, const Color& color);
    virtual Color GetColorOr(int index, const Color& fallback) const;
    // Opaque black past the end of the table (the table does not grow).
    virtual const Color& GetColor(int index) const;
    virtual void SetDisabled(bool disable);
    virtual void ShowFingerCursor(bool show);
    virtual void SetRect(const Rect& rect) { SetBounds(rect.x, rect.y, rect.width, rect.height); }
    virtual void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight);
    virtual void MoveTo(int32_t newX, int32_t newY) { SetBounds(newX, newY, width, height); }
    virtual bool WantsFocus() { return wantsFocus; }
    virtual void PaintOverlayAt(Graphics* g, int) { PaintOverlay(g); }
    // Drawn after the tree (or beneath containers of higher priority); see QueueOverlay.
    virtual void PaintOverlay(Graphics*) { }
    virtual void OnFocusGained() { hasFocus = true; }
    virtual void OnFocusLost() { hasFocus = false; }
    virtual void OnChar(char16_t) { }
    // Tab moves the focus to the tab neighbour (the previous one with Shift).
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
    // The parts of this widget's picture (and of its overlays) that can differ
    // from its last painting, in its own coordinates, appended; none when nothing
    // can. False when the widget does not know, and then all of it may. The
    // manager asks a dirty top-level widget once before it paints it; a widget
    // that answers keeps what it needs to know from its last Paint.
    virtual bool GetChangedAreas(std::vector<WidgetRect>&) { return false; }
    // The text centred across the widget with its baseline at y; returns the box
    // it took.
    virtual Rect DrawCenteredTextShadowed(Graphics* g, int y, const std::u16string& text, const Color& textColor,
        const Color& shadowColor, int shadowX, int shadowY);
    virtual Rect DrawCenteredText(Graphics* g, int y, const std::u16string& text);
    virtual int DrawTextLine(Graphics* g, const std::u16string& text, int textX, int textY, int lineWidth,
        int justification, bool draw, int first, int count);
    virtual int DrawWrappedText(
        Graphics* g, const Rect& rect, const std::u16string& text, int lineSpacing, int justification);
    virtual int MeasureWrappedText(Graphics* g, int wrapWidth, const std::u16string& text, int lineSpacing);
    virtual int CountDigits(int n);
    // Draws n from a strip of the ten digits side by side.
    virtual void DrawNumberFromStrip(Graphics* g, int n, int stripX, int stripY, Image* strip, int spacing);
    // In the parent's coordinates.
    virtual bool ContainsPoint(int32_t pointX, int32_t pointY) const;
    virtual Rect GetInnerRect() const;

    // Hands this widget to the manager's overlay queue; called from Paint.
    void QueueOverlay(int overlayPriority);
    // The application's services while attached to a manager that has them.
    WidgetAppServices* AppServices() const;

    bool visible = true;
    bool mouseVisible = true;
    bool disabled = false;
    bool hasFocus = false;
    bool isDown = false;
    bool isOver = false;
    bool hasTransparencies = false;
    std::vector<Color> colors;
    int32_t insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    bool showFinger = false;
    bool wantsFocus = false;
    Widget* tabPrevious = nullptr;
    Widget* tabNext = nullptr;
    // The single lines this widget draws, each fitted to its width once for its
    // font: a label or name from a file is measured and drawn as far as a screen
    // shows, and a repaint measures nothing.
    textwrap::FittedLines fittedLines;
};
