// The scroll bar's geometry, value, paging, arrows and drawing.
#include "framework/widgets/ScrollbarWidget.h"

#include "framework/graphics/Graphics.h"
#include "framework/widgets/ScrollListener.h"

#include <algorithm>
#include <cmath>

// Turns presses on the track, thumb drags and arrow buttons into one value, kept between 0 and
// maximum minus page. Each of these inputs ends in SetValue, which clamps and tells the listener;
// a new maximum or page also clamps, but tells it only if the value moved. Tick repeats the paging
// while the track is held, and the arrows report back through OnButtonPress and OnButtonHeld. The
// bar starts disabled and is enabled by ClampValue once the maximum exceeds the page.
ScrollbarWidget::ScrollbarWidget(int id, ScrollListener* listener)
    : startArrow(new ScrollbuttonWidget(0, this))
    , endArrow(new ScrollbuttonWidget(1, this))
    , id(id)
    , listener(listener)
{
    startArrow->SetDisabled(true);
    endArrow->SetDisabled(true);
    AddChild(startArrow);
    AddChild(endArrow);
    disabled = true;
}

ScrollbarWidget::~ScrollbarWidget()
{
    RemoveAllChildren(true, false);
}

// Hiding takes effect at once. The bar shows again when a later ClampValue finds something to
// scroll.
void ScrollbarWidget::SetHideWhenUnneeded(bool hide)
{
    hideWhenUnneeded = hide;
    if (!hide)
        return;
    SetVisible(false);
    startArrow->SetVisible(false);
    endArrow->SetVisible(false);
}

void ScrollbarWidget::SetMaxValue(double newMaximum)
{
    maximum = newMaximum;
    ClampValue();
    Invalidate();
}

void ScrollbarWidget::SetPageSize(double newPage)
{
    page = newPage;
    ClampValue();
    Invalidate();
}

void ScrollbarWidget::SetValue(double newValue)
{
    // A NaN is dropped and the old value kept, since every later position would be computed from
    // it.
    if (!std::isnan(newValue))
        value = newValue;
    ClampValue();
    if (listener)
        listener->OnScrolled(id, value);
    Invalidate();
}

void ScrollbarWidget::SetHorizontal(bool isHorizontal)
{
    horizontal = isHorizontal;
    startArrow->horizontal = isHorizontal;
    endArrow->horizontal = isHorizontal;
}

void ScrollbarWidget::ResizeScrollbar(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    SetBounds(newX, newY, newWidth, newHeight);
    if (horizontal) {
        startArrow->SetBounds(0, 0, newHeight, newHeight);
        endArrow->SetBounds(newWidth - newHeight, 0, newHeight, newHeight);
    } else {
        startArrow->SetBounds(0, 0, newWidth, newWidth);
        endArrow->SetBounds(0, newHeight - newWidth, newWidth, newWidth);
    }
}

bool ScrollbarWidget::AtBottom() const
{
    // Within one unit counts as the bottom: with maximum 10 and page 4, any value from 5 up.
    return maximum - page - value <= 1;
}

void ScrollbarWidget::GoToBottom()
{
    value = maximum - page;
    // Clamped first because the difference is negative when the page exceeds the maximum.
    ClampValue();
    SetValue(value);
}

int ScrollbarWidget::GetTrackSize() const
{
    // Both arrows are squares of the same size, so the start arrow's width stands for either, in
    // both orientations.
    return (horizontal ? width : height) - 2 * startArrow->width;
}

int ScrollbarWidget::GetThumbSize() const
{
    if (maximum < page)
        return 0;
    // An empty range (maximum and page 0) has the smallest thumb.
    if (maximum <= 0)
        return 8;
    // The thumb takes the page's share of the track, rounded: a track of 100, page 5 and maximum
    // 20 give 25. The lower limit of 8 keeps it large enough to grab.
    return std::max(8, static_cast<int>(GetTrackSize() * page / maximum + 0.5));
}

int ScrollbarWidget::GetThumbPosition() const
{
    int arrowSize = startArrow->width;
    // Besides placing the thumb at the start, this avoids dividing by zero when maximum and page
    // are equal.
    if (maximum <= page)
        return arrowSize;
    // With track 100, thumb 25, arrows of 16, maximum 20 and page 5, value 6 gives 75 * 6 / 15 +
    // 16 = 46. SetThumbPosition is the inverse and turns 46 back into 6.
    return static_cast<int>((GetTrackSize() - GetThumbSize()) * value / (maximum - page) + 0.5) + arrowSize;
}

void ScrollbarWidget::SetThumbPosition(int position)
{
    // A thumb that fills the track, or a bar shorter than its two arrows, leaves
    // nothing to drag along.
    int room = GetTrackSize() - GetThumbSize();
    if (room <= 0)
        return;
    SetValue((maximum - page) * (position - startArrow->width) / room);
}

int ScrollbarWidget::ThumbCompare(int32_t localX, int32_t localY) const
{
    int along = horizontal ? localX : localY;
    int thumbPosition = GetThumbPosition();
    if (along < thumbPosition)
        return -1;
    if (along >= thumbPosition + GetThumbSize())
        return 1;
    return 0;
}

void ScrollbarWidget::ClampValue()
{
    double old = value;
    // The lower limit is applied last, so a page larger than the maximum ends at 0 and not below
    // it.
    value = std::min(value, maximum - page);
    value = std::max(value, 0.0);
    // Written as a negation so that a NaN maximum or page also disables the bar.
    bool nothingToScroll = !(maximum > page);
    SetDisabled(nothingToScroll);
    startArrow->SetDisabled(nothingToScroll);
    endArrow->SetDisabled(nothingToScroll);
    if (hideWhenUnneeded) {
        SetVisible(!nothingToScroll);
        startArrow->SetVisible(!nothingToScroll);
        endArrow->SetVisible(!nothingToScroll);
    }
    // SetValue stores its value before calling this, so only a correction made by the clamp is
    // reported here.
    if (value != old && listener)
        listener->OnScrolled(id, value);
}

void ScrollbarWidget::OnMouseButtonDown(int32_t localX, int32_t localY, int, int)
{
    if (!disabled) {
        int where = ThumbCompare(localX, localY);
        if (where < 0) {
            SetValue(value - page);
            pagingState = 1;
            pagingCounter = 0;
        } else if (where > 0) {
            SetValue(value + page);
            pagingState = 2;
            pagingCounter = 0;
        } else {
            draggingThumb = true;
            // Drags are measured from the thumb's position at the press, so rounding doesn't build
            // up from one move to the next.
            dragStartThumbPosition = GetThumbPosition();
            dragStartX = localX, dragStartY = localY;
        }
    }
    // Kept for Tick, which needs the pointer's place between mouse events.
    lastX = localX, lastY = localY;
}

void ScrollbarWidget::OnMouseDrag(int32_t localX, int32_t localY)
{
    if (draggingThumb)
        SetThumbPosition(dragStartThumbPosition + (horizontal ? localX - dragStartX : localY - dragStartY));
    lastX = localX, lastY = localY;
}

void ScrollbarWidget::OnMouseButtonUp(int32_t, int32_t, int, int)
{
    pagingState = 0;
    draggingThumb = false;
    Invalidate();
}

void ScrollbarWidget::Tick()
{
    Widget::Tick();
    if (pagingState == 0)
        return;
    int wanted = pagingState == 1 ? -1 : 1;
    // Paging ends once the thumb reaches or passes the pointer; otherwise it would run on past the
    // spot being held.
    if (ThumbCompare(lastX, lastY) != wanted) {
        pagingState = 0;
        Invalidate();
        return;
    }
    // The repeat starts on the 25th tick after the press, then steps every 5.
    if (++pagingCounter >= 25) {
        SetValue(value + wanted * page);
        pagingCounter = 20;
    }
}

void ScrollbarWidget::OnButtonPress(int buttonId)
{
    arrowCounter = 0;
    SetValue(buttonId == 1 ? value + 1 : value - 1);
}

void ScrollbarWidget::OnButtonHeld(int buttonId)
{
    // From the 25th tick held on, one step per tick.
    if (++arrowCounter >= 25) {
        SetValue(buttonId == 1 ? value + 1 : value - 1);
        arrowCounter = 24;
    }
}

void ScrollbarWidget::DrawThumbBox(Graphics* g, int boxX, int boxY, int boxWidth, int boxHeight)
{
    g->SetColor(Color(212, 212, 212));
    g->FillRect(boxX, boxY, boxWidth, boxHeight);
    g->SetColor(Color(255, 255, 255));
    g->FillRect(boxX + 1, boxY + 1, boxWidth - 2, 1);
    g->FillRect(boxX + 1, boxY + 1, 1, boxHeight - 2);
    g->SetColor(Color(0, 0, 0));
    g->FillRect(boxX, boxY + boxHeight - 1, boxWidth, 1);
    g->FillRect(boxX + boxWidth - 1, boxY, 1, boxHeight);
    // Drawn after the white lines, so the two corners where they overlap come out dark.
    g->SetColor(Color(132, 132, 132));
    g->FillRect(boxX + 1, boxY + boxHeight - 2, boxWidth - 2, 1);
    g->FillRect(boxX + boxWidth - 2, boxY + 1, 1, boxHeight - 2);
}

// The strips before and after the thumb fill the bar, darkened on the side being paged. With a
// thumb size of 0 they meet and leave no gap.
void ScrollbarWidget::Paint(Graphics* g)
{
    int thumbSize = GetThumbSize();
    int thumbPosition = GetThumbPosition();
    auto grey = [](bool paging) { return paging ? Color(48, 48, 48) : Color(232, 232, 232); };
    if (horizontal) {
        g->SetColor(grey(pagingState == 1));
        g->FillRect(0, 0, thumbPosition, height);
        if (thumbSize > 0)
            DrawThumbBox(g, thumbPosition, 0, thumbSize, height);
        g->SetColor(grey(pagingState == 2));
        g->FillRect(thumbSize + thumbPosition, 0, width - thumbPosition - thumbSize, height);
    } else {
        g->SetColor(grey(pagingState == 1));
        g->FillRect(0, 0, width, thumbPosition);
        if (thumbSize > 0)
            DrawThumbBox(g, 0, thumbPosition, width, thumbSize);
        g->SetColor(grey(pagingState == 2));
        g->FillRect(0, thumbSize + thumbPosition, width, height - thumbPosition - thumbSize);
    }
}
