// The list: sorted insertion, linked columns, sort keys, removal, page size, the
// scroll bar, hiliting, clicks and the wheel.
#include "WidgetTestSupport.h"

#include "framework/widgets/ListListener.h"
#include "framework/widgets/ListWidget.h"
#include "framework/widgets/ScrollbarWidget.h"

#include <gtest/gtest.h>

namespace {

using namespace widgettest;

// Writes every callback as one line of text into a single log, so one comparison checks the order
// across the different kinds of callback as well as their arguments.
struct ListEvents : ListListener {
    void OnListItemClick(int id, int line, int count) override
    {
        log.push_back("click " + std::to_string(id) + " " + std::to_string(line) + " x" + std::to_string(count));
    }
    void OnListDetached(int id) override { log.push_back("detached " + std::to_string(id)); }
    void OnListHiliteChanged(int id, int from, int to) override
    {
        log.push_back("hilite " + std::to_string(id) + " " + std::to_string(from) + ">" + std::to_string(to));
    }
    std::vector<std::string> log;
};

// Builds the exact value that a list's lines are compared with, converting each literal to a
// string of its own.
std::vector<std::u16string> Lines(std::initializer_list<const char16_t*> texts)
{
    return std::vector<std::u16string>(texts.begin(), texts.end());
}

// Each case expects the index of the first line greater than the text, or the line count if there
// is none. For "_" (0x5F) against "Z" (0x5A) and "a" (0x61), that is index 1.
TEST(ListWidgetTest, SortedInsertGoesBeforeTheFirstGreaterLine)
{
    struct Case {
        std::vector<std::u16string> lines;
        std::u16string text;
        int index;
    };
    const Case cases[] = {
        { Lines({ u"b", u"d" }), u"c", 1 },
        { Lines({ u"b", u"a" }), u"c", 2 }, // no greater line: appended
        { Lines({ u"ab", u"b" }), u"a", 0 }, // a prefix comes first
        { Lines({ u"Z", u"a" }), u"_", 1 }, // by code units
        { Lines({}), u"x", 0 },
    };
    FixedFont font;
    for (const Case& c : cases) {
        ListWidget list(1, &font, nullptr);
        // The starting lines go in unsorted, so a case such as "b", "a" keeps its order and shows
        // that the insertion does not rely on a sorted list.
        for (const auto& line : c.lines)
            list.AddLine(line, false);
        EXPECT_EQ(list.AddLine(c.text, true), c.index);
        EXPECT_EQ(list.GetLine(c.index), c.text);
        EXPECT_EQ(list.GetLineCount(), static_cast<int>(c.lines.size()) + 1);
    }
}

// Two columns of one table. Both directions of the link are set, because the tests change either
// column and expect the other to follow.
struct Linked {
    Linked()
    {
        names.nextList = &scores;
        scores.previousList = &names;
    }
    // Members are built in the order declared and destroyed in reverse, so the font comes first:
    // both lists hold its address.
    FixedFont font;
    ListWidget names { 1, &font, nullptr }, scores { 2, &font, nullptr };
};

TEST(ListWidgetTest, LinkedColumnsMoveTogether)
{
    Linked t;
    t.names.SetColor(2, Color(9, 9, 9));
    // Adding through the second column reaches back to the first, which gets "-" as a placeholder
    // so that both keep the same number of lines.
    EXPECT_EQ(t.scores.AddLine(u"12", false), 0);
    EXPECT_EQ(t.names.lines, Lines({ u"-" }));
    t.names.SetLine(0, u"ann");
    t.names.AddLine(u"bob", false);
    EXPECT_EQ(t.scores.lines, Lines({ u"12", u"-" }));
    // New lines take the adding list's colour 2 in every column.
    EXPECT_EQ(t.scores.lineColors[1].ToARGB(), Color(9, 9, 9).ToARGB());
    t.scores.SetLineColor(1, Color(1, 2, 3));
    EXPECT_EQ(t.names.lineColors[1].ToARGB(), Color(1, 2, 3).ToARGB());
    t.scores.SetSelection(1);
    EXPECT_EQ(t.names.selection, 1);
    t.names.RemoveLine(0);
    EXPECT_EQ(t.names.lines, Lines({ u"bob" }));
    EXPECT_EQ(t.scores.lines, Lines({ u"-" }));
    t.scores.RemoveAllLines();
    EXPECT_TRUE(t.names.lines.empty());
    EXPECT_EQ(t.names.selection, -1);
}

TEST(ListWidgetTest, SortKeysPadAndJoinTheColumns)
{
    Linked t;
    t.names.sortWidth = 3;
    for (const char16_t* name : { u"12", u"7", u"100" })
        t.names.AddLine(name, false);
    // Assigned directly, past AddLine, to replace the placeholders. The number of entries has to
    // stay equal to that of the names.
    t.scores.lines = Lines({ u"a", u"b", u"c" });
    // "7" is padded with zeros to the sort width of 3, then the other column's "b" is joined on.
    // With nextKeyFirst the two parts change places.
    EXPECT_EQ(t.names.GetSortKey(1), u"007b");
    t.names.nextKeyFirst = true;
    EXPECT_EQ(t.names.GetSortKey(1), u"b007");
    t.names.nextKeyFirst = false;
    // The keys are "012a", "007b" and "100c", so the padding gives numeric order. Unpadded text
    // would put "100" before "12" and "12" before "7".
    t.names.Sort(true);
    EXPECT_EQ(t.names.lines, Lines({ u"7", u"12", u"100" }));
    EXPECT_EQ(t.scores.lines, Lines({ u"b", u"a", u"c" })); // the other column follows
    t.names.Sort(false);
    EXPECT_EQ(t.names.lines, Lines({ u"100", u"12", u"7" }));
}

TEST(ListWidgetTest, OutOfRangeIndexesChangeNothing)
{
    FixedFont font;
    ListWidget list(1, &font, nullptr); // no scroll bar
    list.AddLine(u"only", false);
    // Reading outside the lines gives an empty string, and the changing calls below must leave the
    // one line as it is.
    EXPECT_EQ(list.GetLine(-1), u"");
    EXPECT_EQ(list.GetLine(5), u"");
    list.RemoveLine(5);
    list.RemoveLine(-1);
    list.SetLine(3, u"x");
    list.SetLineColor(7, Color(1, 1, 1));
    list.SetLineColorByText(u"missing", Color(1, 1, 1));
    list.OnMouseWheel(-1);
    EXPECT_EQ(list.lines, Lines({ u"only" }));
    EXPECT_EQ(list.FindLine(u"only"), 0);
    // The search tells upper from lower case and gives -1 when no line matches.
    EXPECT_EQ(list.FindLine(u"Only"), -1);
}

TEST(ListWidgetTest, PageSizeAndScrollBarFollowTheLines)
{
    FixedFont font;
    ListWidget list(1, &font, nullptr);
    ListWidget next(2, &font, nullptr);
    list.nextList = &next;
    next.previousList = &list;
    ScrollbarWidget bar(3, &list);
    bar.ResizeScrollbar(0, 0, 16, 100);
    list.scrollbar = &bar;
    list.lineHeight = 20;
    list.SetBounds(0, 0, 100, 100);
    // (100 - 8) / 20 = 4.6 lines: the page may be a fraction, and the 8 is the same margin that
    // the content height below includes.
    EXPECT_DOUBLE_EQ(list.pageSize, 4.6);
    EXPECT_DOUBLE_EQ(bar.page, 4.6);
    for (int i = 0; i < 10; ++i)
        list.AddLine(u"x", false);
    EXPECT_EQ(bar.maximum, 10);
    list.RemoveLine(-1); // removes nothing, still brings the bar up to date
    // Spoiled on purpose: the 10 left by the AddLine calls would otherwise pass even if RemoveLine
    // did not touch the bar.
    bar.maximum = 0;
    list.RemoveLine(-1);
    EXPECT_EQ(bar.maximum, 10);
    bar.SetValue(3);
    EXPECT_EQ(list.scrollPosition, 3);
    EXPECT_EQ(next.scrollPosition, 3); // the linked column scrolls too
    // One wheel notch moves 5 lines, held within the range: 3 - 5 stops at 0, then 0 + 5 gives 5,
    // and 5 + 5 stops at the maximum less the page, 5.4.
    list.OnMouseWheel(1);
    EXPECT_EQ(bar.value, 0);
    list.OnMouseWheel(-1);
    EXPECT_EQ(bar.value, 5);
    list.OnMouseWheel(-1);
    EXPECT_DOUBLE_EQ(bar.value, 10 - 4.6);
    EXPECT_EQ(list.GetContentHeight(), 20 * 10 + 8);
    EXPECT_EQ(list.GetMaxLineWidth(), 6 + 16);
}

TEST(ListWidgetTest, PointerHilitesLinesAndClicksReportThem)
{
    FakeServices services;
    Tree tree(&services);
    ListEvents events;
    FixedFont font;
    ListWidget list(4, &font, &events);
    list.lineHeight = 10;
    list.SetBounds(0, 0, 100, 48);
    for (const char16_t* line : { u"a", u"b", u"c" })
        list.AddLine(line, false);
    tree.manager.AddChild(&list);
    tree.manager.OnMouseMove(10, 15); // (15 - 4) / 10 = line 1
    tree.manager.OnMouseMove(12, 16); // the same line: no change
    // A double click is reported once with count 2, and the release that follows adds nothing to
    // the log.
    tree.manager.OnMouseDown(12, 16, CLICK_LEFT_DOUBLE);
    tree.manager.OnMouseUp(12, 16, CLICK_LEFT);
    // (40 - 4) / 10 = 3 is past the last index, 2, so the hilite goes to -1 although the point is
    // still inside the list's bounds.
    tree.manager.OnMouseMove(10, 40); // below the last line
    tree.manager.OnMouseMove(10, 5);
    // Leaving the bounds clears the hilite, so the removal below adds only the detached entry.
    tree.manager.OnMouseMove(500, 500);
    EXPECT_EQ(list.selection, -1); // clicks do not select by themselves
    tree.manager.RemoveChild(&list);
    EXPECT_EQ(events.log,
        (std::vector<std::string> {
            "hilite 4 -1>1", "click 4 1 x2", "hilite 4 1>-1", "hilite 4 -1>0", "hilite 4 0>-1", "detached 4" }));
    EXPECT_EQ(services.LastCursor(), CURSOR_POINTER);
}

TEST(ListWidgetTest, LinkedListAndBarStayInFrontOfTheList)
{
    Tree tree;
    FixedFont font;
    ListWidget list(1, &font, nullptr), next(2, &font, nullptr);
    ScrollbarWidget bar(3, &list);
    list.nextList = &next;
    list.scrollbar = &bar;
    std::vector<std::string> log;
    // An unrelated widget, added last and so in front of the others until the list is raised.
    LoggingWidget other("other", log, 0, 0, 1, 1);
    for (Widget* w : { static_cast<Widget*>(&list), static_cast<Widget*>(&next), static_cast<Widget*>(&bar),
             static_cast<Widget*>(&other) })
        tree.manager.AddChild(w);
    tree.manager.RaiseToTop(&list);
    std::vector<Widget*> order(tree.manager.Children().begin(), tree.manager.Children().end());
    // The children run from back to front. Raising the list from the order list, next, bar, other
    // brings its bar and linked list along, both placed after it.
    EXPECT_EQ(order, (std::vector<Widget*> { &other, &list, &bar, &next }));
    tree.manager.RemoveAllChildren(false, false);
}

} // namespace
