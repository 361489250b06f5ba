// The widget tree and its manager: order, hit tests, capture, focus, modal
// layers, ticks and the window-to-design mapping.
#include "framework/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs the calls it receives as "name:event".
class LoggingWidget : public Widget {
public:
    LoggingWidget(std::string name, std::vector<std::string>& log, int32_t x, int32_t y, int32_t w, int32_t h)
        : name(std::move(name))
        , log(log)
    {
        SetBounds(x, y, w, h);
    }
    // The entry is written before the callback runs, so the log keeps the order of the ticks even
    // when the callback changes the tree.
    void Tick() override
    {
        Widget::Tick();
        log.push_back(name + ":tick");
        if (onTick)
            onTick();
    }
    void OnMouseEnter() override { log.push_back(name + ":enter"); }
    void OnMouseLeave() override { log.push_back(name + ":leave"); }
    void OnMouseButtonDown(int32_t x, int32_t y, int button, int count) override
    {
        log.push_back(name + ":down " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(button)
            + " c" + std::to_string(count));
    }
    void OnMouseButtonUp(int32_t, int32_t, int button, int) override
    {
        // The suffix records the hover state at the moment of the release, which shows whether a
        // captured widget was still under the pointer.
        log.push_back(name + ":up b" + std::to_string(button) + (isOver ? " over" : ""));
    }
    void OnFocusGained() override
    {
        Widget::OnFocusGained();
        log.push_back(name + ":focus");
    }
    void OnFocusLost() override
    {
        Widget::OnFocusLost();
        log.push_back(name + ":blur");
    }
    void OnKeyUp(uint32_t key) override { log.push_back(name + ":keyup " + std::to_string(key)); }

    std::string name;
    // Shared by reference among the widgets of a test, so the entries give one order across all of
    // them. The vector must outlive the widgets.
    std::vector<std::string>& log;
    std::function<void()> onTick;
};

struct Tree {
    Tree()
        : manager(nullptr)
    {
        // Both rectangles are the same size, so the points the tests pass in reach the widgets
        // without scaling.
        manager.SetScreenMapping(WidgetRect { 0, 0, 1024, 768 }, WidgetRect { 0, 0, 1024, 768 });
    }
    std::vector<std::string> log;
    WidgetManager manager;
};

TEST(WidgetContainerTest, ChildrenStayInZOrder)
{
    Tree tree;
    LoggingWidget a("a", tree.log, 0, 0, 1, 1), b("b", tree.log, 0, 0, 1, 1), c("c", tree.log, 0, 0, 1, 1);
    // Set before the widgets are added, as the order decides where a child is inserted: c comes
    // after b but has order 0 against 1, so it goes in front of it in the list.
    b.zOrder = 1;
    tree.manager.AddChild(&a);
    tree.manager.AddChild(&b);
    tree.manager.AddChild(&c);
    EXPECT_EQ(std::vector<Widget*>(tree.manager.Children().begin(), tree.manager.Children().end()),
        (std::vector<Widget*> { &a, &c, &b }));
    // Lowering b does not take it past children of a lower order, so with order 1 it remains last
    // in the list.
    tree.manager.LowerToBottom(&b);
    EXPECT_EQ(tree.manager.Children().back(), &b);
    tree.manager.RemoveAllChildren(false, false);
}

TEST(WidgetContainerTest, ChildRemovedDuringATickIsNotTicked)
{
    Tree tree;
    LoggingWidget a("a", tree.log, 0, 0, 1, 1), b("b", tree.log, 0, 0, 1, 1), c("c", tree.log, 0, 0, 1, 1);
    for (Widget* w : { &a, &b, &c })
        tree.manager.AddChild(w);
    // Removes b while the manager is in the middle of ticking its children. The walk must neither
    // call b nor skip c, which follows it.
    a.onTick = [&] { tree.manager.RemoveChild(&b); };
    tree.manager.TickFrame();
    EXPECT_EQ(tree.log, (std::vector<std::string> { "a:tick", "c:tick" }));
    tree.manager.RemoveAllChildren(false, false);
}

TEST(WidgetContainerTest, MissedFramesTickOnce)
{
    Tree tree;
    LoggingWidget a("a", tree.log, 0, 0, 1, 1);
    tree.manager.AddChild(&a);
    // The counter runs five ahead, as if frames had been missed; the widget still gets a single
    // tick rather than one for each.
    tree.manager.tickCount += 5;
    tree.manager.TickFrame();
    EXPECT_EQ(tree.log.size(), 1u);
    tree.manager.RemoveChild(&a);
}

TEST(WidgetManagerTest, WindowPointsMapToDesignPoints)
{
    WidgetManager manager(nullptr);
    // The first rectangle is the design area and the second the window: 400 * 1024 / 800 = 512 and
    // 300 * 768 / 600 = 384. The manager itself takes the design size.
    manager.SetScreenMapping(WidgetRect { 0, 0, 1024, 768 }, WidgetRect { 0, 0, 800, 600 });
    int32_t x = 400, y = 300;
    manager.RemapMousePoint(x, y);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);
    EXPECT_EQ(manager.width, 1024);
}

TEST(WidgetManagerTest, PressCapturesFocusesAndReleaseOutsideDoesNotHover)
{
    Tree tree;
    LoggingWidget button("b", tree.log, 10, 10, 20, 20), other("o", tree.log, 100, 100, 20, 20);
    button.wantsFocus = true;
    tree.manager.AddChild(&button);
    tree.manager.AddChild(&other);
    tree.manager.OnMouseMove(15, 15);
    tree.manager.OnMouseDown(15, 15, CLICK_LEFT);
    EXPECT_EQ(tree.manager.capturedWidget, &button);
    EXPECT_EQ(tree.manager.focusWidget, &button);
    // The point lies on the other widget, yet the button hears it in its own units, 105 - 10 = 95,
    // as b1 with count 2.
    tree.manager.OnMouseDown(105, 105, CLICK_RIGHT_DOUBLE); // the captured widget gets it
    tree.manager.OnMouseMove(105, 105); // a drag: the button is left
    // The right button is still held, so the capture goes on: the next release is outside the
    // button's bounds and reaches it all the same.
    tree.manager.OnMouseUp(105, 105, CLICK_LEFT);
    tree.manager.OnMouseUp(105, 105, CLICK_RIGHT);
    EXPECT_EQ(tree.manager.capturedWidget, nullptr);
    // The second press moves the hover to the other widget but goes to the
    // captured one; the releases reach it while the pointer is not over it.
    std::vector<std::string> expected = { "b:enter", "b:focus", "b:down 5,5 b0 c1", "b:leave", "o:enter",
        "b:down 95,95 b1 c2", "o:leave", "b:up b0", "o:enter", "b:up b1" };
    EXPECT_EQ(tree.log, expected);
    tree.manager.RemoveAllChildren(false, false);
}

TEST(WidgetManagerTest, ModalLayerMutesWidgetsBeneath)
{
    Tree tree;
    LoggingWidget below("below", tree.log, 0, 0, 50, 50), dialog("dialog", tree.log, 100, 100, 50, 50);
    below.wantsFocus = true;
    tree.manager.AddChild(&below);
    tree.manager.AddChild(&dialog);
    tree.manager.OnMouseMove(10, 10);
    tree.manager.SetFocus(&below);
    // Drops the enter and focus entries, so that only what the modal layer causes is compared.
    tree.log.clear();
    tree.manager.PushModalLayer(&dialog);
    EXPECT_EQ(tree.log, (std::vector<std::string> { "below:leave", "below:blur" }));
    int32_t lx, ly;
    // The point is inside the lower widget, but while the layer is up the hit test finds nothing
    // there. The last two arguments are outputs and need no starting value.
    EXPECT_EQ(tree.manager.WidgetAtPoint(10, 10, lx, ly), nullptr);
    EXPECT_EQ(tree.manager.WidgetAtPoint(110, 110, lx, ly), &dialog);
    tree.manager.PopModalLayer(&dialog);
    EXPECT_EQ(tree.manager.focusWidget, &below); // nothing else took the focus
    EXPECT_EQ(tree.manager.WidgetAtPoint(10, 10, lx, ly), &below);
    tree.manager.RemoveAllChildren(false, false);
}

TEST(WidgetManagerTest, FocusLossReleasesEveryHeldKey)
{
    Tree tree;
    LoggingWidget field("f", tree.log, 0, 0, 10, 10);
    tree.manager.AddChild(&field);
    tree.manager.SetFocus(&field);
    tree.manager.OnKeyDown('A');
    tree.manager.OnKeyDown(300); // not recorded in the table
    tree.manager.OnMouseDown(5, 5, CLICK_LEFT);
    // Clears the entry of the press, which is made only to set up the capture checked below.
    tree.log.clear();
    tree.manager.OnAppFocusLost();
    // Key 65 is 'A'. Its release comes before the blur, while the field still has the focus, and
    // key 300 gets none because it was not recorded.
    EXPECT_EQ(tree.log, (std::vector<std::string> { "f:keyup 65", "f:blur" }));
    EXPECT_EQ(tree.manager.capturedWidget, &field); // the capture stays
    tree.manager.ReleaseCapturedButtons();
    EXPECT_EQ(tree.manager.capturedWidget, nullptr);
    tree.manager.RemoveAllChildren(false, false);
}

// Calls the widget directly, without a manager: OnMouseDown splits a click code into a button
// number and a click count and passes both to OnMouseButtonDown. Right is 1, middle is 2, and a
// double code gives count 2.
TEST(WidgetTest, ClickCodesTranslateToButtonAndCount)
{
    std::vector<std::string> log;
    LoggingWidget w("w", log, 0, 0, 10, 10);
    w.OnMouseDown(1, 2, CLICK_RIGHT_DOUBLE);
    w.OnMouseDown(1, 2, CLICK_MIDDLE);
    EXPECT_EQ(log, (std::vector<std::string> { "w:down 1,2 b1 c2", "w:down 1,2 b2 c1" }));
}

TEST(WidgetTest, UnchangedBoundsInvalidateNothing)
{
    Tree tree;
    LoggingWidget w("w", tree.log, 0, 0, 10, 10);
    tree.manager.AddChild(&w);
    // Adding the widget may already have marked things dirty, so both flags are cleared by hand;
    // otherwise the check after the unchanged bounds would prove nothing.
    w.dirty = false;
    tree.manager.dirty = false;
    w.SetBounds(0, 0, 10, 10);
    EXPECT_FALSE(w.dirty);
    w.SetBounds(1, 0, 10, 10);
    EXPECT_TRUE(w.dirty);
    // The first paint uses up the dirty state left by the move, so the second finds nothing to do
    // and returns false.
    EXPECT_TRUE(tree.manager.PaintScreen());
    EXPECT_FALSE(tree.manager.PaintScreen());
    tree.manager.RemoveChild(&w);
}

} // namespace
