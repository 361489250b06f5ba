// The widget manager paints only what changed when every dirty top-level widget
// tells it: the changed parts, each clipped, overlays included, parts close to
// each other as one; nothing at all without a part; the whole screen when a
// widget does not tell, after the layout, the modal layer or the screen image
// changed, or when asked to.
#include "WidgetTestSupport.h"

#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace widgettest;

namespace {

constexpr int kW = 256, kH = 192;

// Fills its rectangle with its colour (and, with an overlay, the screen's fourth
// row with the overlay colour); answers the changed parts it is given.
class AreaWidget : public Widget {
public:
    AreaWidget(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color)
        : color(color)
    {
        SetBounds(x, y, w, h);
    }
    void Paint(Graphics* g) override
    {
        ++paints;
        g->SetColor(Color(int((color >> 16) & 0xFF), int((color >> 8) & 0xFF), int(color & 0xFF)));
        g->FillRect(0, 0, width, height);
        if (overlay)
            QueueOverlay(0);
    }
    void PaintOverlay(Graphics* g) override
    {
        g->SetColor(Color(0, 0, 255));
        g->FillRect(-x, 3 - y, kW, 1);
    }
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override
    {
        if (!answer)
            return false;
        areas.insert(areas.end(), answer->begin(), answer->end());
        return true;
    }
    uint32_t color;
    bool overlay = false;
    std::optional<std::vector<WidgetRect>> answer;
    int paints = 0;
};

class PartialRepaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<uint32_t> black(kW * kH, 0xFF000000);
        screen.SetPixels(black.data(), kW, kH, false);
        tree.manager.screenImage = &screen;
        tree.manager.AddChild(&back);
        tree.manager.AddChild(&front);
    }
    void TearDown() override { tree.manager.RemoveAllChildren(false, false); }

    uint32_t Pixel(int x, int y) { return screen.GetPixels()[y * kW + x] & 0xFFFFFF; }
    // Marks every pixel, so that a later paint shows where it reached.
    void Mark()
    {
        std::fill(screen.GetPixels(), screen.GetPixels() + kW * kH, 0xFF123456u);
        screen.NoteBitsChanged();
    }
    int Painted()
    {
        const uint32_t* pixels = screen.GetPixels();
        return int(std::count_if(pixels, pixels + kW * kH, [](uint32_t p) { return (p & 0xFFFFFF) != 0x123456; }));
    }
    std::vector<WidgetRect> Areas()
    {
        std::vector<WidgetRect> areas;
        tree.manager.PaintedAreas(areas);
        return areas;
    }

    Tree tree;
    MemoryImage screen;
    AreaWidget back { 0, 0, kW, kH, 0x00FF00 };
    AreaWidget front { 200, 150, 20, 20, 0xFF0000 };
};

TEST_F(PartialRepaintTest, OnlyTheChangedPartsArePainted)
{
    back.overlay = true;
    ASSERT_TRUE(tree.manager.PaintScreen()); // the first paint is whole
    EXPECT_TRUE(Areas().empty());

    // The back widget changes in a corner; the front one, marked dirty by it, in
    // its own corner far away: two parts are painted, the overlay only inside
    // them.
    back.answer = std::vector<WidgetRect> { { 2, 3, 4, 5 } };
    front.answer = std::vector<WidgetRect> { { 0, 0, 2, 2 } };
    back.Invalidate();
    Mark();
    ASSERT_TRUE(tree.manager.PaintScreen());
    EXPECT_EQ(Areas(), (std::vector<WidgetRect> { { 2, 3, 4, 5 }, { 200, 150, 2, 2 } }));
    EXPECT_EQ(Painted(), 4 * 5 + 2 * 2);
    EXPECT_EQ(Pixel(2, 3), 0x0000FFu); // the overlay's row
    EXPECT_EQ(Pixel(5, 3), 0x0000FFu);
    EXPECT_EQ(Pixel(6, 3), 0x123456u);
    EXPECT_EQ(Pixel(2, 4), 0x00FF00u);
    EXPECT_EQ(Pixel(201, 151), 0xFF0000u);
    EXPECT_EQ(Pixel(202, 151), 0x123456u);

    // Parts close to each other are painted as the one rectangle around them.
    back.answer = std::vector<WidgetRect> { { 2, 3, 4, 5 }, { 10, 3, 4, 5 } };
    front.answer = std::vector<WidgetRect> {};
    back.Invalidate();
    Mark();
    ASSERT_TRUE(tree.manager.PaintScreen());
    EXPECT_EQ(Areas(), (std::vector<WidgetRect> { { 2, 3, 12, 5 } }));
    EXPECT_EQ(Painted(), 12 * 5);

    // Nothing changed in any dirty widget: nothing is painted or shown.
    back.answer = std::vector<WidgetRect> {};
    back.Invalidate();
    const int paints = back.paints;
    EXPECT_FALSE(tree.manager.PaintScreen());
    EXPECT_EQ(back.paints, paints);
    EXPECT_FALSE(front.dirty);
    EXPECT_FALSE(back.dirty);
}

TEST_F(PartialRepaintTest, TheWholeScreenIsPaintedWhenAPartCannotBeTrusted)
{
    back.answer = std::vector<WidgetRect> { { 2, 3, 4, 5 } };
    front.answer = std::vector<WidgetRect> {};
    ASSERT_TRUE(tree.manager.PaintScreen());

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const Case cases[] = {
        { "a widget that does not tell", [&] { front.answer.reset(); },
            [&] { front.answer = std::vector<WidgetRect> {}; } },
        { "a widget moved", [&] { front.MoveTo(30, 10); }, [] {} },
        { "a widget hidden", [&] { front.SetVisible(false); }, [&] { front.SetVisible(true); } },
        { "a modal layer", [&] { tree.manager.PushModalLayer(&front); }, [&] { tree.manager.PopModalLayer(&front); } },
        { "a rebuilt screen", [&] { tree.manager.RepaintWholeScreen(); }, [] {} },
        { "parts turned off", [&] { tree.manager.partialRepaints = false; },
            [&] { tree.manager.partialRepaints = true; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        back.Invalidate();
        Mark();
        ASSERT_TRUE(tree.manager.PaintScreen());
        EXPECT_TRUE(Areas().empty());
        EXPECT_EQ(Painted(), kW * kH);
        c.undo();
        // Back to parts once a paint has seen the change.
        tree.manager.InvalidateTree();
        tree.manager.PaintScreen();
        back.Invalidate();
        Mark();
        ASSERT_TRUE(tree.manager.PaintScreen());
        EXPECT_EQ(Areas().size(), 1u);
        EXPECT_EQ(Painted(), 4 * 5);
    }
}

} // namespace
