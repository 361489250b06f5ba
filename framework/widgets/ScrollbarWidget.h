// A vertical or horizontal scroll bar over a value range: a track with a
// draggable thumb whose length shows the page, two arrow buttons at its ends
// (its own children, deleted with it), paging by presses on the track with
// auto-repeat, and a ScrollListener told of every value. Value, maximum and page
// are in the listener's units (lines for a list).
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ScrollbuttonWidget.h"
#include "framework/widgets/Widget.h"

class ScrollListener;

class ScrollbarWidget : public Widget, public ButtonListener {
public:
    ScrollbarWidget(int id, ScrollListener* listener);
    ~ScrollbarWidget() override;

    void Tick() override;
    void Paint(Graphics* g) override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseButtonUp(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseDrag(int32_t localX, int32_t localY) override;

    // Setting it hides the bar and both arrows at once.
    virtual void SetHideWhenUnneeded(bool hide);
    virtual void SetMaxValue(double newMaximum);
    virtual void SetPageSize(double newPage);
    // Tells the listener every time, also when nothing changed.
    virtual void SetValue(double newValue);
    virtual void SetHorizontal(bool isHorizontal);
    // Bounds of the bar and its arrows (squares at both ends).
    virtual void ResizeScrollbar(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight);
    virtual bool AtBottom() const;
    virtual void GoToBottom();
    virtual void DrawThumbBox(Graphics* g, int boxX, int boxY, int boxWidth, int boxHeight);
    virtual int GetTrackSize() const;
    virtual int GetThumbSize() const;
    virtual int GetThumbPosition() const;
    virtual void ClampValue();
    virtual void SetThumbPosition(int position);
    // -1 before the thumb, 1 after it, 0 on it.
    virtual int ThumbCompare(int32_t localX, int32_t localY) const;

    void OnButtonPress(int buttonId) override;
    void OnButtonHeld(int buttonId) override;

    ScrollbuttonWidget* startArrow; // owned, id 0
    ScrollbuttonWidget* endArrow; // owned, id 1
    bool hideWhenUnneeded = false;
    int id;
    double value = 0;
    double maximum = 0;
    double page = 0;
    bool horizontal = false;
    bool draggingThumb = false;
    int dragStartThumbPosition = 0;
    int32_t dragStartX = 0, dragStartY = 0;
    int pagingState = 0; // 0 none, 1 towards the start, 2 towards the end
    int pagingCounter = 0;
    int arrowCounter = 0;
    int32_t lastX = 0, lastY = 0;
    ScrollListener* listener;
};
