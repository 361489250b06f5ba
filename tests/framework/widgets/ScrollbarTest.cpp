// The scroll bar: the value's limits, the disabled and hidden states, the thumb's
// size and position, paging and arrow repeat timing, and dragging a thumb that
// has no room.
#include "WidgetTestSupport.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ScrollListener.h"
#include "framework/widgets/ScrollbarWidget.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace widgettest;

struct Scrolls : ScrollListener {
    void OnScrolled(int, double value) override { values.push_back(value); }
    std::vector<double> values;
};

// A vertical bar of 16 x height at the manager's corner; its arrows are 16 x 16.
struct Bar {
    explicit Bar(int barHeight, double maximum, double page)
    {
        bar.ResizeScrollbar(0, 0, 16, barHeight);
        bar.SetMaxValue(maximum);
        bar.SetPageSize(page);
        tree.manager.AddChild(&bar);
    }
    ~Bar() { tree.manager.RemoveAllChildren(false, false); }
    Tree tree;
    Scrolls scrolls;
    ScrollbarWidget bar { 5, &scrolls };
};

TEST(ScrollbarTest, ValueStaysWithinTheRangeLessThePage)
{
    Bar b(200, 10, 4);
    const std::pair<double, double> cases[] = { { -3, 0 }, { 3, 3 }, { 9, 6 }, { 6, 6 } };
    for (auto [wanted, held] : cases) {
        b.bar.SetValue(wanted);
        EXPECT_EQ(b.bar.value, held) << wanted;
    }
    b.bar.SetValue(4);
    EXPECT_FALSE(b.bar.AtBottom());
    b.bar.SetValue(5);
    EXPECT_TRUE(b.bar.AtBottom());
    b.bar.SetValue(0);
    b.bar.GoToBottom();
    EXPECT_EQ(b.bar.value, 6);
    EXPECT_FALSE(b.bar.disabled);
    EXPECT_FALSE(b.bar.endArrow->disabled);
}

TEST(ScrollbarTest, NothingToScrollDisablesOrHidesBarAndArrows)
{
    Bar b(200, 3, 4);
    b.bar.SetValue(2);
    EXPECT_EQ(b.bar.value, 0);
    EXPECT_TRUE(b.bar.disabled);
    EXPECT_TRUE(b.bar.startArrow->disabled);
    EXPECT_TRUE(b.bar.endArrow->disabled);
    EXPECT_EQ(b.bar.GetThumbSize(), 0);
    EXPECT_EQ(b.bar.GetThumbPosition(), 16);
    EXPECT_TRUE(b.bar.visible);
    b.bar.SetHideWhenUnneeded(true);
    b.bar.SetMaxValue(3);
    EXPECT_FALSE(b.bar.visible);
    EXPECT_FALSE(b.bar.startArrow->visible);
    EXPECT_FALSE(b.bar.endArrow->visible);
    b.bar.SetMaxValue(30);
    EXPECT_TRUE(b.bar.visible);
    EXPECT_FALSE(b.bar.disabled);
    // A disabled bar ignores presses on its track.
    b.bar.SetMaxValue(3);
    b.bar.OnMouseButtonDown(8, 150, 0, 1);
    EXPECT_EQ(b.bar.pagingState, 0);
}

TEST(ScrollbarTest, ThumbSizeHasAFloor)
{
    struct Case {
        int track;
        double maximum, page;
        int thumb;
    };
    const Case cases[] = { { 100, 1000, 10, 8 }, { 100, 100, 50, 50 }, { 100, 0, 0, 8 }, { 100, 10, 10, 100 } };
    for (const Case& c : cases) {
        Bar b(c.track + 32, c.maximum, c.page);
        EXPECT_EQ(b.bar.GetTrackSize(), c.track);
        EXPECT_EQ(b.bar.GetThumbSize(), c.thumb) << c.maximum << " " << c.page;
    }
}

TEST(ScrollbarTest, PagingRepeatsOnThe25thTickThenEveryFifth)
{
    Bar b(200, 100, 10);
    b.bar.SetValue(50);
    b.tree.manager.OnMouseMove(8, 20);
    b.tree.manager.OnMouseDown(8, 20, CLICK_LEFT); // on the track before the thumb
    EXPECT_EQ(b.bar.value, 40);
    std::vector<int> stepTicks;
    double last = b.bar.value;
    for (int tick = 1; tick <= 60; ++tick) {
        b.tree.manager.TickFrame();
        if (b.bar.value != last)
            stepTicks.push_back(tick);
        last = b.bar.value;
    }
    // From value 0 the thumb sits under the pointer: the paging stops.
    EXPECT_EQ(stepTicks, (std::vector<int> { 25, 30, 35, 40 }));
    EXPECT_EQ(b.bar.value, 0);
    EXPECT_EQ(b.bar.pagingState, 0);
    b.tree.manager.OnMouseUp(8, 20, CLICK_LEFT);
}

TEST(ScrollbarTest, HoldingAnArrowStepsAtThePressThenEveryTickFromThe25th)
{
    Bar b(200, 100, 10);
    b.tree.manager.OnMouseMove(8, 190);
    b.tree.manager.OnMouseDown(8, 190, CLICK_LEFT); // the end arrow
    EXPECT_EQ(b.bar.value, 1);
    for (int tick = 1; tick <= 24; ++tick)
        b.tree.manager.TickFrame();
    EXPECT_EQ(b.bar.value, 1);
    b.tree.manager.TickFrame();
    EXPECT_EQ(b.bar.value, 2);
    b.tree.manager.TickFrame();
    b.tree.manager.TickFrame();
    EXPECT_EQ(b.bar.value, 4);
    b.tree.manager.OnMouseUp(8, 190, CLICK_LEFT);
    b.tree.manager.TickFrame();
    EXPECT_EQ(b.bar.value, 4);
}

TEST(ScrollbarTest, DraggingTheThumbMovesTheValue)
{
    Bar b(132, 100, 10); // track 100, thumb 10, room 90
    b.bar.OnMouseButtonDown(8, 20, 0, 1); // on the thumb
    EXPECT_TRUE(b.bar.draggingThumb);
    b.bar.OnMouseDrag(8, 65);
    EXPECT_EQ(b.bar.value, 45);
    b.bar.OnMouseDrag(8, 500);
    EXPECT_EQ(b.bar.value, 90);
    b.bar.OnMouseButtonUp(8, 500, 0, 1);
    EXPECT_FALSE(b.bar.draggingThumb);
}

TEST(ScrollbarTest, DraggingAThumbWithoutRoomIsIgnored)
{
    struct Case {
        int height;
        double maximum, page;
    };
    // The thumb fills the track; a bar shorter than its two arrows.
    const Case cases[] = { { 132, 10, 9.99 }, { 20, 10, 2 } };
    for (const Case& c : cases) {
        Bar b(c.height, c.maximum, c.page);
        b.bar.draggingThumb = true;
        b.bar.dragStartThumbPosition = b.bar.GetThumbPosition();
        b.bar.OnMouseDrag(8, 60);
        EXPECT_FALSE(std::isnan(b.bar.value));
        EXPECT_EQ(b.bar.value, 0) << c.height;
    }
}

TEST(ScrollbarTest, EverySetValueIsReported)
{
    Bar b(200, 10, 4);
    b.scrolls.values.clear();
    b.bar.SetValue(2);
    b.bar.SetValue(2);
    EXPECT_EQ(b.scrolls.values, (std::vector<double> { 2, 2 }));
}

TEST(ScrollbuttonTest, ArrowsPointTheirWayAndGreyWhenDisabled)
{
    const uint32_t black = 0xFF000000, grey = 0xFF848484, face = 0xFFD4D4D4;
    struct Case {
        int id, direction;
        bool disabled;
        std::vector<std::pair<int, int>> arrow; // pixels of the arrow
        std::pair<int, int> beside; // a face pixel next to its tip
    };
    // A 9 x 9 button: the arrow's four rows (or columns) of 1, 3, 5 and 7 pixels.
    const Case cases[] = {
        { 0, 0, false, { { 3, 2 }, { 2, 3 }, { 4, 3 }, { 0, 5 }, { 6, 5 } }, { 2, 2 } }, // up, by its id
        { 1, 0, false, { { 3, 5 }, { 0, 2 }, { 6, 2 } }, { 2, 5 } }, // down, by its id
        { 1, 3, false, { { 2, 3 }, { 3, 2 }, { 3, 4 }, { 5, 0 }, { 5, 6 } }, { 2, 2 } }, // left
        { 0, 4, true, { { 5, 3 }, { 2, 0 }, { 2, 6 } }, { 5, 2 } }, // right, disabled
    };
    for (const Case& c : cases) {
        ScrollbuttonWidget button(c.id, nullptr);
        button.arrowDirection = c.direction;
        button.SetBounds(0, 0, 9, 9);
        button.SetDisabled(c.disabled);
        MemoryImage target;
        std::vector<uint32_t> white(81, 0xFFFFFFFF);
        target.SetPixels(white.data(), 9, 9, false);
        Graphics g(&target);
        button.Paint(&g);
        const uint32_t* p = target.GetPixels();
        for (auto [x, y] : c.arrow)
            EXPECT_EQ(p[y * 9 + x], c.disabled ? grey : black) << c.direction << " " << x << "," << y;
        EXPECT_EQ(p[c.beside.second * 9 + c.beside.first], face) << c.direction;
        EXPECT_EQ(p[8 * 9 + 8], black); // the raised bevel's dark corner
    }
}

} // namespace
