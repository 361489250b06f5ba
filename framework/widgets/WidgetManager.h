// The root of the widget tree. The application drives it: one TickFrame per fixed
// update, PaintScreen per drawn frame, and one call per queued input message. It
// dispatches input to the right widget (hit test, mouse capture, focus, hover),
// keeps the modal layers that mute the widgets beneath a modal dialog, and maps
// window coordinates to design coordinates, paints the dirty top-level widgets
// and draws the queued overlays. Main thread only: the application serialises
// every call through its deferred-message queue.
#pragma once

#include "framework/widgets/Widget.h"

#include <climits>
#include <vector>

class WidgetAppServices;
class MemoryImage;

class WidgetManager : public WidgetContainer {
public:
    // The application may be null (then cursors, 3-D state and dialogs' waits
    // have nobody to ask).
    explicit WidgetManager(WidgetAppServices* application);
    ~WidgetManager() override = default;

    // Application entry points.
    bool TickFrame();
    bool TickFrameSmooth(float fraction);
    // Paints the dirty top-level widgets. When every one of them tells what
    // changed since its last painting and nothing else moved, only those parts of
    // the screen are painted (and nothing when there are none); see PaintedAreas.
    bool PaintScreen();
    // After a PaintScreen that painted: true with the parts of the screen image
    // it painted (apart from each other) when that was not all of it.
    bool PaintedAreas(std::vector<WidgetRect>& areas) const;
    // The last PaintScreen had dirty widgets, but none of them would have
    // painted anything new.
    bool SkippedUnchangedPaint() const { return skippedUnchanged; }
    // The screen image's pixels changed outside PaintScreen (or may have): the
    // next paint covers the whole screen.
    void RepaintWholeScreen() { lastPaintImage = nullptr; }
    void OnMouseMove(int32_t pointX, int32_t pointY);
    void OnMouseDrag(int32_t pointX, int32_t pointY);
    // A press or release is judged at its own point: before the widget hears it,
    // the pointer stands there (lastMouseX/Y, mouseInWindow) and the hover is
    // brought there, so a press that comes with its motion in the same update,
    // or with none, acts as one after a rest does.
    void OnMouseDown(int32_t pointX, int32_t pointY, int clickCode);
    void OnMouseUp(int32_t pointX, int32_t pointY, int clickCode);
    void OnMouseExit();
    void OnMouseWheel(int delta);
    void OnChar(char16_t character);
    void OnKeyDown(uint32_t key);
    void OnKeyUp(uint32_t key);
    void OnAppFocusGained();
    void OnAppFocusLost();
    void ReleaseCapturedButtons();
    void SetScreenMapping(const WidgetRect& designArea, const WidgetRect& windowArea);
    void RemapMousePoint(int32_t& pointX, int32_t& pointY) const;

    // Widgets and the application.
    void SetFocus(Widget* widget) override;
    void ForgetWidget(Widget* widget) override;
    void PushModalLayer(Widget* widget);
    void PushModalLayerWithMask(Widget* widget, FlagMask mask);
    void PopModalLayer(Widget* widget);
    void QueueOverlay(Widget* widget, int overlayPriority);
    // Paints the queued overlays in rising priority until the lowest one left is
    // not below the limit.
    void FlushOverlays(int limit);
    void DismissPopupWidget();
    void RefreshMouseOver();
    void OnMousePosition(int32_t pointX, int32_t pointY);
    Widget* WidgetAtPoint(int32_t pointX, int32_t pointY, int32_t& localX, int32_t& localY);
    uint32_t CurrentFlags() const;
    LayerFlags BuildLayerFlags() const;

    struct QueuedOverlay {
        Widget* widget = nullptr;
        int32_t priority = 0;
    };

    struct ModalLayerRecord {
        Widget* widget = nullptr;
        Widget* previousModal = nullptr;
        Widget* previousFocus = nullptr;
        FlagMask previousMask;
    };

    Widget* ctrlTabWidget = nullptr;
    // The screen Graphics, only while PaintScreen runs.
    Graphics* currentGraphics = nullptr;
    WidgetAppServices* application;
    // The display's screen image: the target of PaintScreen; null while the display is rebuilt.
    MemoryImage* screenImage = nullptr;
    Widget* popupWidget = nullptr;
    std::vector<QueuedOverlay> overlays;
    int32_t lowestOverlayPriority = INT_MAX;
    bool applicationActive = true;
    Widget* focusWidget = nullptr;
    Widget* capturedWidget = nullptr;
    Widget* overWidget = nullptr;
    Widget* modalWidget = nullptr;
    FlagMask appInactiveMask;
    FlagMask belowModalMask;
    FlagMask defaultBelowModalMask { 0, WIDGETFLAG_ACCEPT_MOUSE | WIDGETFLAG_ACCEPT_FOCUS };
    std::vector<ModalLayerRecord> modalLayers; // top is the back
    WidgetRect designArea;
    WidgetRect windowArea;
    bool mouseInWindow = false;
    int32_t lastMouseX = 0, lastMouseY = 0;
    uint32_t capturedButtons = 0; // 1 left, 2 right, 4 middle
    uint32_t heldButtons = 0;
    int32_t lastInputTick = 0;
    // Counted for the screens that dim while the player leaves the mouse alone:
    // every pointer motion to a new point over the window, whichever widget it reaches (a
    // motion inside a button goes to the button alone), and every return of the
    // focus to the application, which comes before the click that brought it.
    uint32_t pointerMoves = 0;
    uint32_t focusReturns = 0;
    bool keyDown[255] = {};
    uint32_t defaultFlags
        = WIDGETFLAG_TICK | WIDGETFLAG_PAINT | WIDGETFLAG_CLIP | WIDGETFLAG_ACCEPT_MOUSE | WIDGETFLAG_ACCEPT_FOCUS;
    // Painting only the changed part of the screen; off, every dirty widget is
    // painted whole (tests compare the two).
    bool partialRepaints = true;

private:
    // What a top-level widget's place on the screen was at the last paint.
    struct PaintedChild {
        Widget* widget = nullptr;
        WidgetRect rect;
        bool visible = false;
        bool operator==(const PaintedChild&) const = default;
    };
    std::vector<PaintedChild> TopLevelLayout() const;
    // The parts of the design space to paint this time, when it is not all of it.
    bool ChangedAreas(std::vector<WidgetRect>& areas);

    // The layout, screen image and mapping of the last paint: a partial paint
    // needs all three unchanged.
    std::vector<PaintedChild> lastLayout;
    MemoryImage* lastPaintImage = nullptr;
    WidgetRect lastDesignArea;
    Widget* lastModalWidget = nullptr;
    // The parts of the screen image the last paint painted; empty when whole.
    std::vector<WidgetRect> paintedAreas;
    bool skippedUnchanged = false;

    static uint32_t ButtonBit(int clickCode);
    void EnterWidget(Widget* widget);
    void LeaveWidget(Widget* widget);
    // The pointer at the point of a release while a widget holds the capture:
    // the captured widget is hovered when the point is on it, and not when not.
    void HoverCapturedAt(int32_t pointX, int32_t pointY);
    void SendButtonUps(Widget* widget, uint32_t buttons);
    void ApplyModalLayer(FlagMask mask, Widget* widget);
    void StampInput() { lastInputTick = tickCount; }
};
