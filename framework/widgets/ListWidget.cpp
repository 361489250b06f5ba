// The list's lines, its chain of linked columns, sorting, scrolling, drawing and
// mouse handling.
#include "framework/widgets/ListWidget.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/ListListener.h"
#include "framework/widgets/ScrollbarWidget.h"
#include "framework/widgets/WidgetAppServices.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <set>

// Holds rows of text and paints the ones in view, measuring scrolling in lines, fractions
// included. Changes that add, remove, colour or sort rows walk Chain(), so that one index means
// the same row in each linked column. The list gives its bar the line count and the page size, the
// latter worked out in SetBounds. OnScrolled brings the value back as scrollPosition, which both
// Paint and OnMouseMove use, so drawing and hit testing must keep the same geometry. The pointer
// sets the hilite, and a click reports the hilited row.
ListWidget::ListWidget(int id, Font* font, ListListener* listener)
    : id(id)
    , font(font)
    , listener(listener)
    , lineHeight(font ? font->GetHeight() : -1)
{
    // Unused, outline, new lines, hilited text, selection bar, selected text.
    colors = { Color(255, 255, 255), Color(255, 255, 255), Color(0, 0, 0), Color(0, 192, 0), Color(0, 0, 128),
        Color(255, 255, 255) };
}

// Walks back along previousList to the first column, then forward along nextList. Called on C in
// A, B, C it returns A, B, C. The two sets of pointers have to agree, as the result holds only
// what nextList reaches from the first column.
std::vector<ListWidget*> ListWidget::Chain()
{
    // Guarded against a chain that loops back on itself.
    std::set<ListWidget*> seen;
    ListWidget* first = this;
    while (first->previousList && seen.insert(first).second)
        first = first->previousList;
    std::vector<ListWidget*> chain;
    // The lists passed on the way back are already in the set and would end the forward walk at
    // once.
    seen.clear();
    for (ListWidget* list = first; list && seen.insert(list).second; list = list->nextList)
        chain.push_back(list);
    return chain;
}

// Gives 0 when there is neither a line height nor a font, so callers that divide by it test for
// that first.
int ListWidget::RowHeight() const
{
    if (lineHeight != -1)
        return lineHeight;
    return font ? font->GetHeight() : 0;
}

// Only this list's own bar is told. A smaller maximum can make the bar clamp its value and notify
// its listener.
void ListWidget::UpdateScrollbarMaximum()
{
    if (scrollbar)
        scrollbar->SetMaxValue(static_cast<double>(lines.size()));
}

void ListWidget::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
    if (listener)
        listener->OnListDetached(id);
}

std::u16string ListWidget::GetLine(int index)
{
    if (index < 0 || index >= GetLineCount())
        return std::u16string();
    return lines[static_cast<size_t>(index)];
}

// The other columns get "-" as a placeholder, which a caller can replace by passing the returned
// index to their SetLine. A sorted insert expects the lines to be in ascending order already.
int ListWidget::AddLine(const std::u16string& text, bool sorted)
{
    int at = GetLineCount();
    if (sorted) {
        // The comparison is strict, so an equal line goes after those present: adding "a" to "a",
        // "c" returns 1.
        auto greater
            = std::find_if(lines.begin(), lines.end(), [&](const std::u16string& line) { return line > text; });
        at = static_cast<int>(greater - lines.begin());
    }
    Color color = GetColor(2);
    for (ListWidget* list : Chain()) {
        // A column that fell out of step takes the line at its own end.
        size_t position = std::min(static_cast<size_t>(at), list->lines.size());
        list->lines.insert(list->lines.begin() + static_cast<std::ptrdiff_t>(position), list == this ? text : u"-");
        size_t colorPosition = std::min(static_cast<size_t>(at), list->lineColors.size());
        list->lineColors.insert(list->lineColors.begin() + static_cast<std::ptrdiff_t>(colorPosition), color);
        list->widest.width = -1;
        list->Invalidate();
    }
    UpdateScrollbarMaximum();
    return at;
}

void ListWidget::SetLine(int index, const std::u16string& text)
{
    if (index < 0 || index >= GetLineCount())
        return;
    lines[static_cast<size_t>(index)] = text;
    // The line count stays the same here, so GetMaxLineWidth would not notice the change without
    // this reset.
    widest.width = -1;
    Invalidate();
}

int ListWidget::FindLine(const std::u16string& text)
{
    auto found = std::find(lines.begin(), lines.end(), text);
    return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
}

// The text is looked up in this column, but the colour goes to the whole row. A text that isn't
// found gives -1, which SetLineColor ignores.
void ListWidget::SetLineColorByText(const std::u16string& text, const Color& color)
{
    SetLineColor(FindLine(text), color);
}

void ListWidget::SetLineColor(int index, const Color& color)
{
    if (index < 0 || index >= GetLineCount())
        return;
    for (ListWidget* list : Chain()) {
        if (static_cast<size_t>(index) < list->lineColors.size())
            list->lineColors[static_cast<size_t>(index)] = color;
        list->Invalidate();
    }
}

void ListWidget::RemoveLine(int index)
{
    if (index >= 0 && index < GetLineCount()) {
        for (ListWidget* list : Chain()) {
            auto at = static_cast<size_t>(index);
            // The index was checked against this list only; another column may be shorter, so each
            // vector is tested before erasing.
            if (at < list->lines.size())
                list->lines.erase(list->lines.begin() + static_cast<std::ptrdiff_t>(at));
            if (at < list->lineColors.size())
                list->lineColors.erase(list->lineColors.begin() + static_cast<std::ptrdiff_t>(at));
            list->widest.width = -1;
            list->Invalidate();
        }
    }
    UpdateScrollbarMaximum();
}

void ListWidget::RemoveAllLines()
{
    for (ListWidget* list : Chain()) {
        list->lines.clear();
        list->lineColors.clear();
        list->widest.width = -1;
        // Set directly rather than through SetHilite, so listeners get no hilite change when the
        // list is emptied.
        list->hilite = -1;
        list->selection = -1;
        list->Invalidate();
    }
    if (scrollbar)
        scrollbar->SetMaxValue(0);
}

// The index is stored unchecked. Paint compares it with the rows it draws, so -1 or an index past
// the end selects nothing.
void ListWidget::SetSelection(int index)
{
    for (ListWidget* list : Chain()) {
        list->selection = index;
        list->Invalidate();
    }
}

int ListWidget::GetMaxLineWidth()
{
    // Each line is fitted to the widest screen; the figure is kept until the
    // lines or the font change, so that a call measures nothing.
    const int fontHeight = font ? font->GetHeight() : 0;
    // The font height catches a font that changes size behind the same pointer, and the count
    // catches lines added or removed directly in the public vector.
    if (widest.width < 0 || widest.font != font || widest.fontHeight != fontHeight
        || widest.lineCount != lines.size()) {
        int measured = 0;
        if (font)
            for (const std::u16string& line : lines)
                measured = std::max(measured, textwrap::FitLine(font, line).width);
        widest = WidestLine { measured, font, fontHeight, lines.size() };
    }
    return widest.width + 16;
}

// The 8 is the margin of 4 above and below the rows that Paint leaves: 10 rows of 12 need 128.
int ListWidget::GetContentHeight()
{
    return RowHeight() * GetLineCount() + 8;
}

void ListWidget::OnScrolled(int scrollId, double newValue)
{
    // The value travels along nextList only, so the columns move together when the bar's listener
    // is the first of them.
    if (nextList && nextList != this)
        nextList->OnScrolled(scrollId, newValue);
    scrollPosition = newValue;
    Invalidate();
}

void ListWidget::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    int rowHeight = RowHeight();
    // The page is counted in rows and may be fractional: a height of 118 with rows of 20 gives 110
    // / 20 = 5.5. Where no more than one row fits, 1 keeps the page positive.
    pageSize = (rowHeight > 0 && rowHeight + 8 < newHeight) ? static_cast<double>(newHeight - 8) / rowHeight : 1;
    if (scrollbar)
        scrollbar->SetPageSize(pageSize);
}

std::u16string ListWidget::GetSortKey(int index)
{
    std::u16string key = GetLine(index);
    // Padding makes numbers compare by size: with a width of 3, "7" becomes "007" and sorts before
    // "012". It also lines up the parts of joined keys. Longer lines are not cut.
    if (static_cast<int>(key.size()) < sortWidth)
        key.insert(0, static_cast<size_t>(sortWidth) - key.size(), u'0');
    if (nextList && nextList != this) {
        std::u16string next = nextList->GetSortKey(index);
        key = nextKeyFirst ? next + key : key + next;
    }
    return key;
}

void ListWidget::Sort(bool ascending)
{
    int count = GetLineCount();
    // Each key keeps its row's original index, which is later used to put the columns in the same
    // order.
    std::vector<std::pair<int, std::u16string>> keys;
    for (int i = 0; i < count; ++i)
        keys.emplace_back(i, GetSortKey(i));
    // A bubble sort, passes running from the last pair down to the first.
    for (int pass = 0; pass < count; ++pass) {
        bool swapped = false;
        for (int j = count - 2; j >= 0; --j) {
            const std::u16string& left = keys[static_cast<size_t>(j)].second;
            const std::u16string& right = keys[static_cast<size_t>(j) + 1].second;
            // Only a strict difference swaps, so rows with equal keys keep their order in both
            // directions. Ascending, b, c, a becomes b, a, c and then a, b, c in one pass; the
            // next pass swaps nothing and ends the sort.
            if (ascending ? left > right : left < right) {
                std::swap(keys[static_cast<size_t>(j)], keys[static_cast<size_t>(j) + 1]);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
    for (ListWidget* list : Chain()) {
        // The stored indices run up to count, so a column of another length can't be reordered by
        // them and stays as it is.
        if (list->lines.size() != static_cast<size_t>(count) || list->lineColors.size() != static_cast<size_t>(count))
            continue;
        std::vector<std::u16string> sortedLines;
        std::vector<Color> sortedColors;
        for (const auto& entry : keys) {
            sortedLines.push_back(list->lines[static_cast<size_t>(entry.first)]);
            sortedColors.push_back(list->lineColors[static_cast<size_t>(entry.first)]);
        }
        list->lines = std::move(sortedLines);
        list->lineColors = std::move(sortedColors);
        list->Invalidate();
    }
}

void ListWidget::Paint(Graphics* g)
{
    if (font) {
        // Text is clipped 4 inside every edge, while the selection bar may span the full width.
        Graphics text(*g);
        text.NarrowClipRect(4, 4, width - 8, height - 8);
        text.SetFont(font);
        Graphics bar(*g);
        bar.NarrowClipRect(0, 4, width, height - 8);
        int first = static_cast<int>(scrollPosition);
        // The extra row covers those cut off at the top and bottom: at position 2.5 with a page of
        // 5, rows 2 to 8 are drawn. An empty list gives -1 and the loop doesn't run.
        int last = std::min(static_cast<int>(pageSize + first + 1), GetLineCount() - 1);
        int rowHeight = RowHeight();
        int offset = lineHeight != -1 ? (lineHeight - font->GetHeight()) / 2 : 0;
        for (int i = std::max(first, 0); i <= last; ++i) {
            // The fraction of the position shifts the rows: at 2.5 with rows of 20, row 2 starts
            // at -10 and row 3 at 10.
            double rowY = (i - scrollPosition) * rowHeight;
            int top = static_cast<int>(rowY);
            if (i == selection || (i == hilite && hiliteBar)) {
                if (selectionImage) {
                    text.DrawImageScaled(selectionImage, 0, top + 4,
                        static_cast<int>(selectionImage->GetWidth() * selectionImageScale),
                        static_cast<int>(selectionImage->GetHeight() * selectionImageScale));
                } else {
                    bar.SetColor(GetColor(4));
                    bar.FillRect(0, top + 4, width, rowHeight);
                }
            }
            Color color;
            if (i == hilite)
                color = GetColor(3);
            else if (i == selection && colors.size() > 5)
                color = GetColor(5);
            else
                color = static_cast<size_t>(i) < lineColors.size() ? lineColors[static_cast<size_t>(i)] : GetColor(2);
            const textwrap::FittedLine& line = fittedLines.Fit(font, lines[static_cast<size_t>(i)]);
            int lineWidth = line.width;
            int textX = justification == 0 ? 4 : justification == 1 ? (width - lineWidth) / 2 : width - lineWidth - 4;
            text.SetColor(color);
            text.DrawText(line.shown, textX, static_cast<int>(font->GetAscent() + rowY + offset + 4));
        }
    }
    if (outline) {
        g->SetColor(GetColor(1));
        g->OutlineRect(0, 0, width - 1, height - 1);
    }
}

void ListWidget::SetHilite(int index)
{
    for (ListWidget* list : Chain()) {
        int old = list->hilite;
        // Stored before the listener is called, so a listener that reads the list sees the new
        // index.
        list->hilite = index;
        if (old != index && list->listener)
            list->listener->OnListHiliteChanged(list->id, old, index);
        list->Invalidate();
    }
}

void ListWidget::OnMouseMove(int32_t, int32_t localY)
{
    int rowHeight = RowHeight();
    int line = -1;
    if (rowHeight > 0) {
        // The reverse of Paint's row placement: y 54 with rows of 20 at position 2.5 gives 2.5 +
        // 2.5, row 5. The cast drops the fraction towards zero, so at position 0 the top margin
        // counts as row 0.
        line = static_cast<int>(static_cast<double>(localY - 4) / rowHeight + scrollPosition);
        if (line < 0 || line >= GetLineCount())
            line = -1;
    }
    if (line != hilite)
        SetHilite(line);
}

void ListWidget::OnMouseLeave()
{
    SetHilite(-1);
    if (WidgetAppServices* services = AppServices())
        services->ChangeCursor(CURSOR_POINTER);
}

// The row comes from the last hilite, not from the click's coordinates, so it relies on an earlier
// OnMouseMove.
void ListWidget::OnMouseButtonDown(int32_t, int32_t, int, int clickCount)
{
    if (hilite != -1 && listener)
        listener->OnListItemClick(id, hilite, clickCount);
}

void ListWidget::OnMouseWheel(int delta)
{
    if (!scrollbar || delta == 0)
        return;
    // A positive delta moves five lines towards the start; the bar clamps the result and passes it
    // to its listener.
    scrollbar->SetValue(scrollbar->value + (delta > 0 ? -5 : 5));
}

// Places the next column and the bar in front of this list again, so that a change of its order
// doesn't leave them behind it.
void ListWidget::OnOrderChanged()
{
    if (!manager)
        return;
    if (nextList && nextList != this)
        manager->PlaceInFrontOf(nextList, this);
    if (scrollbar)
        manager->PlaceInFrontOf(scrollbar, this);
}
