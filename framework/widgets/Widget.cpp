// The widget base class: visibility, colours, enabled state, bounds, the default
// mouse and key handling and the text and number helpers.
#include "framework/widgets/Widget.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/platform/Messages.h"
#include "framework/widgets/WidgetAppServices.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Lives as long as the program: the answer for every colour past a table's end.
const Color kMissingColor(0, 0, 0, 255);

} // namespace

// Showing needs only Invalidate, which marks this widget and what overlaps it from above. Hiding
// needs InvalidateDeep, because the siblings beneath are uncovered and must be drawn again. The
// manager then looks again at what lies under the mouse, since that can change while the pointer
// stands still.
void Widget::SetVisible(bool show)
{
    if (visible == show)
        return;
    visible = show;
    if (show)
        Invalidate();
    else
        InvalidateDeep();
    if (manager)
        manager->RefreshMouseOver();
}

void Widget::SetColorsRGBA(const int32_t (*rows)[4], int rowCount)
{
    // Clearing first drops entries of a longer former table, so an index past the new rows gives
    // the fallback again. The closing Invalidate covers a rowCount of 0, where SetColor never
    // runs.
    colors.clear();
    for (int i = 0; i < rowCount; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], rows[i][3]));
    Invalidate();
}

void Widget::SetColorsRGB(const int32_t (*rows)[3], int rowCount)
{
    colors.clear();
    for (int i = 0; i < rowCount; ++i)
        SetColor(i, Color(rows[i][0], rows[i][1], rows[i][2], 255));
    Invalidate();
}

void Widget::SetColor(int index, const Color& color)
{
    // Must come before the cast: for -1 the new size would wrap round to 0 and the write would
    // land outside the table.
    if (index < 0)
        return;
    // Grows the table just far enough and fills the gap with opaque black. After SetColor(3, c) on
    // an empty table, entries 0 to 2 exist, so GetColorOr(1, fallback) returns black and not the
    // fallback.
    if (static_cast<size_t>(index) >= colors.size())
        colors.resize(static_cast<size_t>(index) + 1, Color(0, 0, 0, 255));
    colors[static_cast<size_t>(index)] = color;
    Invalidate();
}

Color Widget::GetColorOr(int index, const Color& fallback) const
{
    if (index < 0 || static_cast<size_t>(index) >= colors.size())
        return fallback;
    return colors[static_cast<size_t>(index)];
}

// The reference points into the table or at the constant black. Do not hold it across SetColor,
// SetColorsRGB or SetColorsRGBA, which can move or drop the entries; GetColorOr returns a copy
// instead.
const Color& Widget::GetColor(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= colors.size())
        return kMissingColor;
    return colors[static_cast<size_t>(index)];
}

void Widget::SetDisabled(bool disable)
{
    if (disabled == disable)
        return;
    disabled = disable;
    // A disabled widget must not stay in the manager's own records, so it is dropped there before
    // the repaint.
    if (disable && manager)
        manager->ForgetWidget(this);
    Invalidate();
    // No mouse event comes from a pointer at rest, so enabling a widget replays the last known
    // position to let the manager notice it.
    if (!disable && manager && ContainsPoint(manager->lastMouseX, manager->lastMouseY))
        manager->OnMousePosition(manager->lastMouseX, manager->lastMouseY);
}

WidgetAppServices* Widget::AppServices() const
{
    return manager ? manager->application : nullptr;
}

void Widget::ShowFingerCursor(bool show)
{
    if (WidgetAppServices* services = AppServices())
        services->ChangeCursor(show ? CURSOR_FINGER : CURSOR_POINTER);
}

void Widget::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    // Unchanged bounds cause neither a repaint nor a new mouse check. The old area must be
    // invalidated before the fields change, because InvalidateDeep finds the affected siblings
    // from the current rectangle.
    if (x == newX && y == newY && width == newWidth && height == newHeight)
        return;
    InvalidateDeep(); // the old place
    x = newX, y = newY, width = newWidth, height = newHeight;
    Invalidate();
    if (manager)
        manager->RefreshMouseOver();
}

void Widget::OnKeyDown(uint32_t key)
{
    // Other keys do nothing here. An override that still wants Tab to move the focus has to call
    // this version. A missing neighbour leaves the focus where it is.
    if (key != platform::VK_TAB || !manager)
        return;
    Widget* next = manager->keyDown[platform::VK_SHIFT] ? tabPrevious : tabNext;
    if (next)
        manager->SetFocus(next);
}

namespace {

// 3 is the middle button once; a negative code the right button with minus the
// code as click count; anything else the left button with the code.
void TranslateClick(int clickCode, int& button, int& clickCount)
{
    // The middle code must be tested first, as 3 would otherwise pass for a left button with three
    // clicks. As an example, -2 gives button 1 with a click count of 2.
    if (clickCode == CLICK_MIDDLE)
        button = 2, clickCount = 1;
    else if (clickCode < 0)
        button = 1, clickCount = -clickCode;
    else
        button = 0, clickCount = clickCode;
}

} // namespace

// Splits the click code and passes it on to OnMouseButtonDown. An override that does not call this
// version therefore also keeps OnMouseButtonDown from running.
void Widget::OnMouseDown(int32_t localX, int32_t localY, int clickCode)
{
    int button, clickCount;
    TranslateClick(clickCode, button, clickCount);
    OnMouseButtonDown(localX, localY, button, clickCount);
}

void Widget::OnMouseUp(int32_t localX, int32_t localY, int clickCode)
{
    // The release hook runs first and is not told the button; OnMouseButtonUp follows with the
    // button and click count.
    OnMouseRelease(localX, localY);
    int button, clickCount;
    TranslateClick(clickCode, button, clickCount);
    OnMouseButtonUp(localX, localY, button, clickCount);
}

Rect Widget::DrawCenteredTextShadowed(Graphics* g, int textY, const std::u16string& text, const Color& textColor,
    const Color& shadowColor, int shadowX, int shadowY)
{
    Font* font = g->GetFont();
    if (!font)
        return Rect();
    const textwrap::FittedLine& line = fittedLines.Fit(font, text);
    int textWidth = line.width;
    int textX = (width - textWidth) / 2;
    g->SetColor(shadowColor);
    g->DrawText(line.shown, textX + shadowX, textY + shadowY);
    g->SetColor(textColor);
    g->DrawText(line.shown, textX, textY);
    // The box grows towards the shadow. An offset of (-2, 3) moves the left edge 2 to the left,
    // adds 2 to the width and 3 to the height, and leaves the top alone.
    return Rect(textX + std::min(shadowX, 0), textY + std::min(shadowY, 0) - font->GetAscent(),
        textWidth + std::abs(shadowX), font->GetHeight() + std::abs(shadowY));
}

Rect Widget::DrawCenteredText(Graphics* g, int textY, const std::u16string& text)
{
    // Without a font nothing is drawn and the box is empty. The text takes whatever colour the
    // graphics has at the time.
    Font* font = g->GetFont();
    if (!font)
        return Rect();
    const textwrap::FittedLine& line = fittedLines.Fit(font, text);
    int textWidth = line.width;
    int textX = (width - textWidth) / 2;
    g->DrawText(line.shown, textX, textY);
    return Rect(textX, textY - font->GetAscent(), textWidth, font->GetHeight());
}

int Widget::DrawTextLine(Graphics* g, const std::u16string& text, int textX, int textY, int lineWidth,
    int justification, bool draw, int first, int count)
{
    // Colour tags are switched on for this one call; the caller's setting is put back because the
    // graphics is shared with later drawing.
    bool oldTags = g->colorTags;
    g->colorTags = true;
    int result = g->DrawTaggedText(text, textX, textY, lineWidth, justification, draw, first, count, -1);
    g->colorTags = oldTags;
    return result;
}

int Widget::DrawWrappedText(
    Graphics* g, const Rect& rect, const std::u16string& text, int lineSpacing, int justification)
{
    bool oldTags = g->colorTags;
    g->colorTags = true;
    int result = DrawWrappedTextInRect(*g, text, rect, lineSpacing, justification);
    g->colorTags = oldTags;
    return result;
}

int Widget::MeasureWrappedText(Graphics* g, int wrapWidth, const std::u16string& text, int lineSpacing)
{
    return g->MeasureWrappedTextHeight(wrapWidth, text, lineSpacing);
}

int Widget::CountDigits(int n)
{
    // 0 and negative numbers count as one digit. The power is a long long because for an n of ten
    // digits it has to pass 10,000,000,000, which an int cannot hold. For 305 the powers 10 and
    // 100 fit, giving 3.
    int count = 1;
    for (long long power = 10; power <= n; power *= 10)
        ++count;
    return count;
}

void Widget::DrawNumberFromStrip(Graphics* g, int n, int stripX, int stripY, Image* strip, int spacing)
{
    if (!strip)
        return;
    int digitWidth = strip->GetWidth() / 10;
    int digits = CountDigits(n);
    // Starts at the highest digit's place: 305 has three digits, so the divisor is 100 and the
    // loop yields 3, 0 and 5.
    int divisor = 1;
    for (int i = 1; i < digits; ++i)
        divisor *= 10;
    int offset = 0;
    for (int i = 0; i < digits; ++i, divisor /= 10) {
        int digit = (n / divisor) % 10;
        // Each digit needs a fresh copy, since a clip can only be narrowed and the next digit lies
        // outside the last one. With digits 12 wide, a 3 shifts the strip 36 to the left, and the
        // clip shows only columns 36 to 47.
        std::unique_ptr<Graphics> copy(g->Duplicate());
        copy->NarrowClipRect(stripX + offset, stripY, digitWidth, strip->GetHeight());
        copy->DrawImage(strip, stripX + offset - digit * digitWidth, stripY);
        offset += spacing + digitWidth;
    }
}

bool Widget::ContainsPoint(int32_t pointX, int32_t pointY) const
{
    // The right and bottom edges are outside: x 10 with width 5 covers 10 to 14. A widget of zero
    // width or height contains no point.
    return pointX >= x && pointX < x + width && pointY >= y && pointY < y + height;
}

Rect Widget::GetInnerRect() const
{
    // In the parent's coordinates, like the bounds. FindWidgetAt tests the mouse against this
    // rectangle, so the insets are a border that does not react to it.
    return Rect(x + insetLeft, y + insetTop, width - insetLeft - insetRight, height - insetTop - insetBottom);
}

void Widget::QueueOverlay(int overlayPriority)
{
    if (manager)
        manager->QueueOverlay(this, overlayPriority);
}
