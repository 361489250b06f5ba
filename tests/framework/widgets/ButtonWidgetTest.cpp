// Buttons: the listener's events through the manager, holding, the hover fade,
// the image faces and the bevelled box.
#include "WidgetTestSupport.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidget.h"

#include <gtest/gtest.h>

namespace {

using namespace widgettest;

// Checks a button through the widget manager and by painting it into small in-memory pictures. The
// listener here turns its callbacks into lines of text, so one comparison covers which events
// came, their arguments and their order. The fixture puts a button with id 7 into a manager, and
// its tests send pointer moves, presses, releases and frame ticks in the order a user would cause
// them. The paint tests build their own buttons and compare single pixels or the draws the test
// font recorded.
struct Events : ButtonListener {
    void OnButtonPressCount(int id, int count) override
    {
        log.push_back("press " + std::to_string(id) + " x" + std::to_string(count));
    }
    void OnButtonClick(int id) override { log.push_back("click " + std::to_string(id)); }
    void OnButtonHeld(int) override { log.push_back("held"); }
    std::vector<std::string> log;
};

struct ButtonTest : ::testing::Test {
    ButtonTest()
    {
        button.SetBounds(10, 10, 40, 20);
        tree.manager.AddChild(&button);
    }
    // The manager holds a plain pointer to the button, and the button is destroyed before the
    // tree, so it has to leave the manager first.
    ~ButtonTest() override { tree.manager.RemoveAllChildren(false, false); }
    Tree tree;
    Events events;
    // Declared after events, whose address it takes; members are destroyed in reverse order, so
    // the listener outlives the button.
    ButtonWidget button { 7, &events };
};

TEST_F(ButtonTest, RightButtonPressesAndClicksToo)
{
    tree.manager.OnMouseMove(20, 20);
    // The point lies inside the button, which covers x 10 to 49 and y 10 to 29. The double press
    // arrives as one press event with a count of 2, and the single release as one click.
    tree.manager.OnMouseDown(20, 20, CLICK_RIGHT_DOUBLE);
    tree.manager.OnMouseUp(20, 20, CLICK_RIGHT);
    EXPECT_EQ(events.log, (std::vector<std::string> { "press 7 x2", "click 7" }));
}

TEST_F(ButtonTest, HoldingReportsOnlyWhileThePointerIsOver)
{
    tree.manager.OnMouseMove(20, 20);
    tree.manager.OnMouseDown(20, 20, CLICK_LEFT);
    // This tick gives the first "held" line, the two ticks off the button give none, and the tick
    // after the return gives the second. The release is over the button again, so the click still
    // comes.
    tree.manager.TickFrame();
    tree.manager.OnMouseMove(200, 200); // off
    tree.manager.TickFrame();
    tree.manager.TickFrame();
    tree.manager.OnMouseMove(21, 21); // back on
    tree.manager.TickFrame();
    tree.manager.OnMouseUp(21, 21, CLICK_LEFT);
    EXPECT_EQ(events.log, (std::vector<std::string> { "press 7 x1", "held", "held", "click 7" }));
}

TEST_F(ButtonTest, ReleasingWhileTheApplicationIsInactiveDoesNotClick)
{
    tree.manager.OnMouseMove(20, 20);
    tree.manager.OnMouseDown(20, 20, CLICK_LEFT);
    tree.manager.OnAppFocusLost();
    // The press ends here without an OnMouseUp, so the log has to stop at the press line.
    tree.manager.ReleaseCapturedButtons();
    EXPECT_EQ(events.log, (std::vector<std::string> { "press 7 x1" }));
}

TEST_F(ButtonTest, HoverFaceFadesInAndOut)
{
    struct Case {
        double fadeIn, fadeOut;
        int ticksToFull; // ticks while over until the hover face is at full strength
        double afterLeave; // the strength at once after the pointer left
        int ticksToGone; // ticks after leaving until it is gone
    };
    // Ten additions of 0.1 stay just below 1 in double arithmetic: full at the 11th.
    // Without a fade-in, leaving still starts a fade-out from full strength.
    const Case cases[] = { { 0.1, 0, 11, 0, 0 }, { 0.5, 0.25, 2, 1, 4 }, { 0, 0.5, 0, 1, 2 } };
    for (const Case& c : cases) {
        // One button serves all the cases, so the strength left by the previous case is cleared
        // before the new speeds are tried.
        button.overAlpha = 0;
        button.fadeInSpeed = c.fadeIn;
        button.fadeOutSpeed = c.fadeOut;
        tree.manager.OnMouseMove(20, 20);
        int ticks = 0;
        // The limit of 50 keeps a fade that never reaches full strength from hanging the test; the
        // comparison of ticks fails instead.
        while (button.overAlpha < 1 && ticks < 50) {
            tree.manager.TickFrame();
            // With a fade-in speed of 0 the strength is still 0 after a tick. Leaving before the
            // count goes up gives the 0 ticks that the third case expects.
            if (button.overAlpha == 0)
                break; // no cross-fade at all
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticksToFull) << c.fadeIn;
        tree.manager.OnMouseMove(300, 300);
        // A fade-out speed of 0 drops the strength to 0 at once. Otherwise it starts at 1 and
        // falls per tick: 0.25 takes 4 ticks, 0.5 takes 2.
        EXPECT_EQ(button.overAlpha, c.afterLeave) << c.fadeIn;
        ticks = 0;
        while (button.overAlpha > 0 && ticks < 50) {
            tree.manager.TickFrame();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticksToGone) << c.fadeIn;
    }
}

// A small white screen with the button's corner at (0, 0).
struct Canvas {
    explicit Canvas(int w, int h)
        : width(w)
    {
        std::vector<uint32_t> white(size_t(w) * size_t(h), 0xFFFFFFFF);
        image.SetPixels(white.data(), w, h, false);
    }
    // Pixels lie row by row, so (1, 1) in a picture 6 wide is index 7. There is no range check: x
    // and y must lie inside the picture.
    uint32_t At(int x, int y) { return image.GetPixels()[y * width + x]; }
    MemoryImage image;
    int width;
};

TEST(ButtonPaintTest, InvertedButtonWithOnlyANormalFaceShowsItOffset)
{
    std::vector<uint32_t> red(4, 0xFFFF0000);
    MemoryImage face;
    face.SetPixels(red.data(), 2, 2, false);
    ButtonWidget button(1, nullptr);
    button.SetBounds(0, 0, 4, 4);
    button.normalImage = &face;
    button.inverted = true;
    // Two pixels larger than the button each way, so the shift shows: the face is stretched to 4
    // by 4 and moved by one pixel, covering (1, 1) to (4, 4) and leaving (0, 0) and (5, 5) white.
    Canvas canvas(6, 6);
    Graphics g(&canvas.image);
    g.SetQuickStretch(true);
    button.Paint(&g);
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(4, 4), 0xFFFF0000u);
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFFFu);
}

TEST(ButtonPaintTest, BevelledBoxRaisedAndSunken)
{
    const uint32_t light = 0xFFFFFFFF, dark = 0xFF000000, shadow = 0xFF848484, face = 0xFFD4D4D4;
    struct Case {
        bool pressed;
        int x, y;
        uint32_t pixel;
    };
    // The box is 6 by 5, so its last column is 5 and its last row 4. Raised, the dark edge runs
    // there and the shadow just inside it, in column 4 and row 3. Pressed, dark and shadow move to
    // the top left and the light edge to the bottom right.
    const Case cases[] = {
        { false, 0, 0, light },
        { false, 5, 0, dark },
        { false, 0, 4, dark },
        { false, 1, 3, shadow },
        { false, 4, 1, shadow },
        { false, 2, 2, face },
        { true, 0, 0, dark },
        { true, 1, 1, shadow },
        { true, 5, 4, light },
        { true, 3, 2, face },
    };
    for (const Case& c : cases) {
        Tree tree;
        ButtonWidget button(1, nullptr);
        button.SetBounds(0, 0, 6, 5);
        tree.manager.AddChild(&button);
        // The sunken look comes from a press sent through the manager and not released before the
        // paint.
        if (c.pressed) {
            tree.manager.OnMouseMove(2, 2);
            tree.manager.OnMouseDown(2, 2, CLICK_LEFT);
        }
        Canvas canvas(6, 5);
        Graphics g(&canvas.image);
        button.Paint(&g);
        EXPECT_EQ(canvas.At(c.x, c.y), c.pixel) << c.pressed << " " << c.x << "," << c.y;
        tree.manager.RemoveAllChildren(false, false);
    }
}

TEST(ButtonPaintTest, LabelFontIsMadeOnlyForALabel)
{
    FakeServices services;
    Tree tree(&services);
    ButtonWidget button(1, nullptr);
    button.SetBounds(0, 0, 40, 20);
    tree.manager.AddChild(&button);
    Canvas canvas(40, 20);
    Graphics g(&canvas.image);
    button.Paint(&g);
    EXPECT_TRUE(services.fontsMade.empty());
    EXPECT_EQ(button.font, nullptr);
    button.label = u"OK";
    button.Paint(&g);
    EXPECT_EQ(services.fontsMade, (std::vector<std::string> { "Arial Unicode MS 10" }));
    // Stops the test if the label was not drawn exactly once, since the lines below read the first
    // draw.
    ASSERT_EQ(services.prototype.draws->size(), 1u);
    // Centred: (40 - 12) / 2; baseline (8 + 20 - 8 / 6 - 1) / 2.
    EXPECT_EQ(services.prototype.draws->at(0).x, 14);
    // In whole numbers 8 / 6 is 1, so the baseline is 26 / 2 = 13.
    EXPECT_EQ(services.prototype.draws->at(0).y, 13);
    tree.manager.RemoveAllChildren(false, false);
}

} // namespace
