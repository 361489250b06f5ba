// Lines of text, one per row of fixed height, with per-line colours, the line
// under the pointer hilited, a selected line, optional sorting and an optional
// scroll bar whose value is the first visible line. Lists linked through their
// previous and next pointers are the columns of one table: adding, removing,
// colouring, selecting, hiliting and sorting act on the whole chain, and
// scrolling one scrolls the others. A list, its linked lists and its bar are
// top-level widgets of the manager.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/widgets/ScrollListener.h"
#include "framework/widgets/Widget.h"

#include <string>
#include <vector>

class Font;
class Image;
class ListListener;
class ScrollbarWidget;

class ListWidget : public Widget, public ScrollListener {
public:
    ListWidget(int id, Font* font, ListListener* listener);

    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Paint(Graphics* g) override;
    void OnOrderChanged() override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void OnMouseLeave() override;
    void OnMouseMove(int32_t localX, int32_t localY) override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseWheel(int delta) override;

    // The line padded in front with "0" to the sort width, joined with the next
    // list's key for the same line.
    virtual std::u16string GetSortKey(int index);
    virtual void Sort(bool ascending);
    // Empty for an index outside the list.
    virtual std::u16string GetLine(int index);
    // With sorted, before the first greater line; returns the index.
    virtual int AddLine(const std::u16string& text, bool sorted);
    virtual void SetLine(int index, const std::u16string& text);
    virtual int GetLineCount() { return static_cast<int>(lines.size()); }
    virtual int FindLine(const std::u16string& text);
    virtual void SetLineColorByText(const std::u16string& text, const Color& color);
    virtual void SetLineColor(int index, const Color& color);
    virtual void RemoveLine(int index);
    virtual void RemoveAllLines();
    // The widest line's fitted width, plus 16: measured once after the lines
    // change (through the methods above) and kept.
    virtual int GetMaxLineWidth();
    virtual int GetContentHeight();
    virtual void SetSelection(int index);

    void OnScrolled(int scrollId, double newValue) override;

    int id;
    Font* font; // not owned
    ScrollbarWidget* scrollbar = nullptr; // not owned
    int justification = 0; // 0 left, 1 centred, else right-aligned
    std::vector<std::u16string> lines;
    std::vector<Color> lineColors;
    double scrollPosition = 0;
    double pageSize = 0;
    int hilite = -1;
    int selection = -1;
    ListListener* listener;
    ListWidget* previousList = nullptr;
    ListWidget* nextList = nullptr;
    bool nextKeyFirst = false;
    bool outline = true;
    int sortWidth = 0;
    int lineHeight; // -1: the font's height, asked each time
    bool hiliteBar = false;
    float selectionImageScale = 1.0f;
    Image* selectionImage = nullptr;

private:
    // Every list of the chain, from the first.
    std::vector<ListWidget*> Chain();
    int RowHeight() const;
    void SetHilite(int index);
    void UpdateScrollbarMaximum();

    // GetMaxLineWidth's figure and what it was measured for.
    struct WidestLine {
        int width = -1; // -1: to be measured
        Font* font = nullptr;
        int fontHeight = 0;
        size_t lineCount = 0;
    };
    WidestLine widest;
};
