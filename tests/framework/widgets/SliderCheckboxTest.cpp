// The slider (jumps, dragging, its limits and drawing) and the check box.
#include "WidgetTestSupport.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/CheckboxListener.h"
#include "framework/widgets/Slider.h"
#include "framework/widgets/SliderListener.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace widgettest;

// Keeps the reported values in call order and drops the id, so a test can check both what the
// slider told its listener and how often.
struct Moves : SliderListener {
    void OnSliderMoved(int, double value) override { values.push_back(value); }
    std::vector<double> values;
};

struct Toggles : CheckboxListener {
    void OnCheckboxToggled(int id, bool checked) override { events.emplace_back(id, checked); }
    std::vector<std::pair<int, bool>> events;
};

// The blitters may round a channel by one.
bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // Each byte becomes an int before the subtraction, so 0x4F against 0x50 gives -1 and
        // passes, while 0x52 against 0x50 gives 2 and fails. All four bytes are compared, alpha
        // included.
        int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (difference < -1 || difference > 1)
            return false;
    }
    return true;
}

// The caller owns the image and hands the widgets only a raw pointer, so it must be declared
// before the widget that draws it and outlive it.
std::unique_ptr<MemoryImage> Solid(int width, int height, uint32_t pixel)
{
    auto image = std::make_unique<MemoryImage>();
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), pixel);
    image->SetPixels(pixels.data(), width, height, false);
    return image;
}

TEST(SliderTest, APressOnTheTrackJumpsAndTellsTheListenerAtTheRelease)
{
    FakeServices services;
    Tree tree(&services);
    Moves moves;
    Slider slider(nullptr, nullptr, 3, &moves);
    // With no thumb image the whole width is the range, so a press at x 50 of 200 gives 50 / 200 =
    // 0.25.
    slider.SetBounds(0, 0, 200, 20);
    tree.manager.AddChild(&slider);
    tree.manager.OnMouseMove(50, 10);
    tree.manager.OnMouseDown(50, 10, CLICK_LEFT);
    EXPECT_EQ(slider.value, 0.25);
    EXPECT_TRUE(moves.values.empty());
    tree.manager.OnMouseUp(50, 10, CLICK_LEFT);
    EXPECT_EQ(moves.values, (std::vector<double> { 0.25 }));
    // The slider is a local declared after the tree and so is destroyed first; it has to be
    // detached while it still exists, or the manager would be left holding a dangling pointer.
    tree.manager.RemoveAllChildren(false, false);
}

TEST(SliderTest, DraggingPastTheEndStopsAtOneAndTellsOnce)
{
    FakeServices services;
    Tree tree(&services);
    Moves moves;
    auto thumb = Solid(20, 10, 0xFF00FF00);
    Slider slider(nullptr, thumb.get(), 3, &moves);
    // The room is the width less the thumb, 220 - 20 = 200. The value starts at 0, which puts the
    // thumb at the left end, under the pointer at x 5.
    slider.SetBounds(0, 0, 220, 20);
    tree.manager.AddChild(&slider);
    tree.manager.OnMouseMove(5, 5);
    EXPECT_EQ(services.LastCursor(), CURSOR_DRAGGING); // over the thumb
    tree.manager.OnMouseDown(5, 5, CLICK_LEFT);
    EXPECT_TRUE(slider.dragging);
    EXPECT_EQ(slider.dragOffsetX, 5);
    // The grab offset is taken off first: (105 - 5) / 200 = 0.5. Without it the thumb would jump
    // by 5 pixels as the drag begins.
    tree.manager.OnMouseMove(105, 5);
    EXPECT_EQ(slider.value, 0.5);
    // (400 - 5) / 200 is past the end and is held at 1. The next move leaves the value at 1, so it
    // is not reported again.
    tree.manager.OnMouseMove(400, 5);
    tree.manager.OnMouseMove(500, 5);
    EXPECT_EQ(slider.value, 1.0);
    tree.manager.OnMouseUp(500, 5, CLICK_LEFT);
    EXPECT_EQ(moves.values, (std::vector<double> { 0.5, 1.0, 1.0 })); // two moves, then the release
    EXPECT_EQ(services.LastCursor(), CURSOR_POINTER);
    tree.manager.RemoveAllChildren(false, false);
}

TEST(SliderTest, ASliderWithoutRoomIgnoresMovesAndNeverHoldsNaN)
{
    struct Case {
        int width, thumbWidth;
        bool withListener;
    };
    // The room, width less thumb, is 0, 0, -10 and -10 here, so a plain division by it would give
    // NaN, an infinity or a value of the wrong sign.
    const Case cases[] = { { 20, 20, true }, { 0, 0, true }, { 0, 10, false }, { 30, 40, false } };
    for (const Case& c : cases) {
        Tree tree;
        Moves moves;
        // The image is at least one pixel wide even for the case without a thumb, where a null
        // pointer is passed to the slider instead.
        auto thumb = Solid(std::max(c.thumbWidth, 1), 10, 0xFF00FF00);
        Slider slider(nullptr, c.thumbWidth ? thumb.get() : nullptr, 3, c.withListener ? &moves : nullptr);
        slider.SetBounds(0, 0, c.width, 20);
        slider.SetValue(0.5);
        // The handlers are called straight on the slider, which was never added to a manager, so
        // they must also work without a parent.
        slider.OnMouseDown(0, 5, CLICK_LEFT);
        slider.OnMouseDrag(15, 5);
        slider.OnMouseRelease(15, 5);
        EXPECT_FALSE(std::isnan(slider.value)) << c.width << " " << c.thumbWidth;
        EXPECT_GE(slider.value, 0.0);
        EXPECT_LE(slider.value, 1.0);
    }
    Slider slider(nullptr, nullptr, 1, nullptr);
    // NaN compares false with every number, so a check for below 0 or above 1 alone would let it
    // through; it has to end as 0.
    slider.SetValue(std::nan(""));
    EXPECT_EQ(slider.value, 0.0);
    slider.SetValue(7);
    EXPECT_EQ(slider.value, 1.0);
}

TEST(SliderTest, HorizontalTrackIsDrawnUpToTheValue)
{
    auto track = Solid(10, 2, 0xFFFF0000);
    Slider slider(track.get(), nullptr, 1, nullptr);
    slider.SetBounds(0, 0, 10, 4);
    // Half of the 10 columns are drawn, 0 to 4, and column 5 keeps the target's white. The track
    // is 2 high in a slider of 4, so it fills rows 1 and 2 and leaves rows 0 and 3 alone.
    slider.SetValue(0.5);
    auto target = Solid(10, 4, 0xFFFFFFFF);
    Graphics g(target.get());
    g.SetQuickStretch(true);
    slider.Paint(&g);
    const uint32_t* p = target->GetPixels();
    EXPECT_EQ(p[0], 0xFFFFFFFFu); // row 0 is above the centred track
    EXPECT_EQ(p[10 + 0], 0xFFFF0000u);
    EXPECT_EQ(p[10 + 4], 0xFFFF0000u);
    EXPECT_EQ(p[10 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(p[30], 0xFFFFFFFFu);
}

TEST(CheckboxTest, AnyButtonTogglesAndTellsTheListener)
{
    FakeServices services;
    Tree tree(&services);
    Toggles toggles;
    Checkbox box(nullptr, nullptr, 9, &toggles);
    box.SetBounds(0, 0, 10, 10);
    tree.manager.AddChild(&box);
    tree.manager.OnMouseMove(5, 5);
    EXPECT_EQ(services.LastCursor(), CURSOR_FINGER);
    // Three clicks from unchecked give true, false, true, one event per click, so the box is
    // checked when the loop ends.
    for (int code : { CLICK_LEFT, CLICK_RIGHT, CLICK_MIDDLE }) {
        tree.manager.OnMouseDown(5, 5, code);
        tree.manager.OnMouseUp(5, 5, code);
    }
    EXPECT_EQ(toggles.events, (std::vector<std::pair<int, bool>> { { 9, true }, { 9, false }, { 9, true } }));
    // The second argument decides whether the listener hears of the change: false leaves the count
    // at 3, true adds an event.
    box.SetChecked(false, false);
    EXPECT_EQ(toggles.events.size(), 3u);
    box.SetChecked(true, true);
    EXPECT_EQ(toggles.events.back(), (std::pair<int, bool>(9, true)));
    box.listener = nullptr;
    // The box was checked just above, so this press alone, with no release, turns it off.
    box.OnMouseDown(5, 5, CLICK_LEFT); // without a listener it still toggles
    EXPECT_FALSE(box.IsChecked());
    tree.manager.RemoveAllChildren(false, false);
}

TEST(CheckboxTest, DrawsTheImageOfItsStateOrAPlainBox)
{
    auto off = Solid(2, 2, 0xFF0000FF), on = Solid(2, 2, 0xFF00FF00);
    struct Case {
        bool images;
        bool checked;
        int x, y;
        uint32_t pixel;
    };
    // The plain box has a white outline, a grey fill and, when checked, a yellow cross. Pixel (2,
    // 2) changes from fill to cross with the state, while (4, 1) stays fill even in a checked box.
    const Case cases[] = {
        { true, true, 3, 3, 0xFF00FF00 }, // the checked image stretched over the box
        { true, false, 0, 0, 0xFF0000FF },
        { false, false, 0, 0, 0xFFFFFFFF }, // outline
        { false, false, 2, 2, 0xFF505050 }, // fill
        { false, true, 2, 2, 0xFFFFFF00 }, // the cross
        { false, true, 4, 1, 0xFF505050 },
    };
    for (const Case& c : cases) {
        Checkbox box(c.images ? off.get() : nullptr, c.images ? on.get() : nullptr, 1, nullptr);
        box.SetBounds(0, 0, 6, 6);
        box.SetChecked(c.checked, false);
        auto target = Solid(6, 6, 0xFF000000);
        Graphics g(target.get());
        g.SetQuickStretch(true);
        box.Paint(&g);
        EXPECT_TRUE(Near(target->GetPixels()[c.y * 6 + c.x], c.pixel))
            << std::hex << target->GetPixels()[c.y * 6 + c.x] << " " << c.images << c.checked << c.x << "," << c.y;
    }
}

} // namespace
