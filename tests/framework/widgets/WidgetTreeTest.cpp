// The widget tree and its manager: child order, changes during a tick, layer
// flags, dirty marking, hit tests, capture, focus, modal layers, overlays and the
// window-to-design mapping.
#include "WidgetTestSupport.h"

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidget.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>

namespace {

using namespace widgettest;

// Lists the children from the bottom of the tree to the top, the order in which the manager holds
// them. The cast is unchecked, so every child of the manager must be a LoggingWidget; a test that
// adds another kind of widget cannot use this.
std::vector<std::string> Names(const WidgetManager& manager)
{
    std::vector<std::string> names;
    for (Widget* child : manager.Children())
        names.push_back(static_cast<LoggingWidget*>(child)->name);
    return names;
}

// Adds a, b and c in that order with b one z-order higher: c is added last but still lands before
// b, giving a, c, b. Reorders and repeated adds must not break that grouping.
TEST(WidgetContainerTest, ChildrenStayInZOrder)
{
    Tree tree;
    LoggingWidget a("a", tree.log, 0, 0, 1, 1), b("b", tree.log, 0, 0, 1, 1), c("c", tree.log, 0, 0, 1, 1);
    // Set before the widgets are added, so that adding c has to find a place below b and not just
    // append.
    b.zOrder = 1;
    for (Widget* w : { &a, &b, &c })
        tree.manager.AddChild(w);
    EXPECT_EQ(Names(tree.manager), (std::vector<std::string> { "a", "c", "b" }));
    tree.manager.LowerToBottom(&b); // the bottom of its own z-order only
    EXPECT_EQ(Names(tree.manager), (std::vector<std::string> { "a", "c", "b" }));
    tree.manager.AddChild(&a); // already a child: nothing
    EXPECT_EQ(tree.manager.Children().size(), 3u);
    // The widgets are locals declared after the tree and so are destroyed before it; the manager
    // has to let go of them first.
    tree.manager.RemoveAllChildren(false, false);
}

// All widgets share one z-order here, so the requested position alone decides the result. A
// reference widget that is not a child sends the moved one to the top; moving a widget that is not
// a child changes nothing.
TEST(WidgetContainerTest, ReordersPlaceTheChildByTheirHints)
{
    // The map is passed non-const because the cases look widgets up with operator[], which would
    // insert a null entry for a misspelt name.
    struct Case {
        const char* what;
        std::function<void(WidgetManager&, std::map<std::string, Widget*>&)> reorder;
        std::vector<std::string> order;
    };
    // Each case starts from a, b, c, d. For example, placing a in front of c takes a out and puts
    // it right after c: b, c, a, d.
    const Case cases[] = {
        { "raise", [](WidgetManager& m, auto& w) { m.RaiseToTop(w["a"]); }, { "b", "c", "d", "a" } },
        { "lower", [](WidgetManager& m, auto& w) { m.LowerToBottom(w["d"]); }, { "d", "a", "b", "c" } },
        { "behind", [](WidgetManager& m, auto& w) { m.PlaceBehind(w["d"], w["b"]); }, { "a", "d", "b", "c" } },
        { "in front", [](WidgetManager& m, auto& w) { m.PlaceInFrontOf(w["a"], w["c"]); }, { "b", "c", "a", "d" } },
        { "in front of a stranger", [](WidgetManager& m, auto& w) { m.PlaceInFrontOf(w["a"], w["stranger"]); },
            { "b", "c", "d", "a" } },
        { "a stranger moved", [](WidgetManager& m, auto& w) { m.RaiseToTop(w["stranger"]); }, { "a", "b", "c", "d" } },
    };
    for (const Case& c : cases) {
        Tree tree;
        // Owns the widgets of one round; the second map holds the same ones as plain Widget
        // pointers, the type the reorder calls take.
        std::map<std::string, std::unique_ptr<LoggingWidget>> owned;
        std::map<std::string, Widget*> widgets;
        // The stranger is made like the others but never added, so it has no place in the
        // manager's list.
        for (const char* name : { "a", "b", "c", "d", "stranger" }) {
            owned[name] = std::make_unique<LoggingWidget>(name, tree.log, 0, 0, 1, 1);
            widgets[name] = owned[name].get();
            if (std::string(name) != "stranger")
                tree.manager.AddChild(owned[name].get());
        }
        c.reorder(tree.manager, widgets);
        EXPECT_EQ(Names(tree.manager), c.order) << c.what;
        tree.manager.RemoveAllChildren(false, false);
    }
}

// The first widget changes the child list from inside its own tick. The walk has to survive that:
// nobody is ticked twice, a removed sibling is not ticked, and a sibling moved behind the walk
// waits for a later frame.
TEST(WidgetContainerTest, SiblingsChangedDuringATickAreTickedAtMostOnce)
{
    struct Case {
        const char* what;
        std::function<void(WidgetManager&, Widget&, Widget&, Widget&)> duringTickOfA;
        std::vector<std::string> ticks;
    };
    // With a being ticked, raising b gives a, c, b, and b is still reached, after c. Lowering c
    // gives c, a, b: c now lies before the walk's position and misses this frame. Raising a puts
    // it at the end, yet it is not ticked again.
    const Case cases[] = {
        { "the next one removed", [](WidgetManager& m, Widget&, Widget& b, Widget&) { m.RemoveChild(&b); },
            { "a:tick", "c:tick" } },
        { "itself removed", [](WidgetManager& m, Widget& a, Widget&, Widget&) { m.RemoveChild(&a); },
            { "a:tick", "b:tick", "c:tick" } },
        { "itself raised", [](WidgetManager& m, Widget& a, Widget&, Widget&) { m.RaiseToTop(&a); },
            { "a:tick", "b:tick", "c:tick" } },
        { "the next one raised", [](WidgetManager& m, Widget&, Widget& b, Widget&) { m.RaiseToTop(&b); },
            { "a:tick", "c:tick", "b:tick" } },
        { "the last one lowered", [](WidgetManager& m, Widget&, Widget&, Widget& c) { m.LowerToBottom(&c); },
            { "a:tick", "b:tick" } },
    };
    for (const Case& c : cases) {
        Tree tree;
        // The third widget is called w in the code because c is the loop's case; its logged name
        // is still "c".
        LoggingWidget a("a", tree.log, 0, 0, 1, 1), b("b", tree.log, 0, 0, 1, 1), w("c", tree.log, 0, 0, 1, 1);
        for (Widget* child : { &a, &b, &w })
            tree.manager.AddChild(child);
        // Runs after a has logged its own tick, so "a:tick" comes first even when a removes
        // itself.
        a.onTick = [&] { c.duringTickOfA(tree.manager, a, b, w); };
        tree.manager.TickFrame();
        EXPECT_EQ(tree.log, c.ticks) << c.what;
        tree.manager.RemoveAllChildren(false, false);
    }
}

// A tick count that has jumped ahead by five still gives the widget a single tick in the next
// frame: the manager does not catch up on frames one by one.
TEST(WidgetContainerTest, MissedFramesTickOnce)
{
    Tree tree;
    LoggingWidget a("a", tree.log, 0, 0, 1, 1);
    tree.manager.AddChild(&a);
    tree.manager.tickCount += 5;
    tree.manager.TickFrame();
    EXPECT_EQ(tree.log.size(), 1u);
    tree.manager.RemoveChild(&a);
}

// A modal layer's mask works on what lies beneath the modal widget, including the children of
// those widgets. The modal widget itself and the siblings above it keep their flags.
TEST(WidgetContainerTest, WidgetsBeneathTheModalWidgetGetTheBelowFlags)
{
    Tree tree;
    LoggingWidget a("a", tree.log, 0, 0, 1, 1), modal("modal", tree.log, 0, 0, 1, 1), c("c", tree.log, 0, 0, 1, 1);
    LoggingWidget inner("inner", tree.log, 0, 0, 1, 1);
    // A grandchild of the manager, to show that the lost flag reaches down the tree and not just
    // to the direct children.
    a.AddChild(&inner);
    for (Widget* w : { &a, &modal, &c })
        tree.manager.AddChild(w);
    tree.manager.TickFrame();
    // LoggingWidget logs after Widget::Tick has returned, so "a" before "inner" means that
    // children are ticked after their parent's Tick and not from within it.
    EXPECT_EQ(tree.log, (std::vector<std::string> { "a:tick", "inner:tick", "modal:tick", "c:tick" }));
    tree.log.clear();
    // This mask takes the tick flag away and adds none, so a and inner fall silent while modal and
    // c go on.
    tree.manager.PushModalLayerWithMask(&modal, FlagMask { 0, WIDGETFLAG_TICK });
    tree.manager.TickFrame();
    EXPECT_EQ(tree.log, (std::vector<std::string> { "modal:tick", "c:tick" }));
    tree.manager.PopModalLayer(&modal);
    tree.manager.RemoveAllChildren(false, false);
    // Emptying the manager leaves inner a child of a; inner is destroyed before a and so has to be
    // taken out separately.
    a.RemoveChild(&inner);
}

// The changed widget spans 40 to 139 on both axes. It is transparent, so what lies under it must
// be repainted first: glass overlaps it but is transparent too, cover is opaque and contains it,
// and under, hidden by cover, stays untouched. Above starts at 120 and overlaps; apart starts at
// 350 and does not.
TEST(WidgetContainerTest, ATransparentWidgetRepaintsWhatShowsThroughIt)
{
    Tree tree;
    LoggingWidget under("under", tree.log, 0, 0, 400, 400), cover("cover", tree.log, 0, 0, 300, 300);
    LoggingWidget glass("glass", tree.log, 50, 50, 50, 50), changed("changed", tree.log, 40, 40, 100, 100);
    LoggingWidget above("above", tree.log, 120, 120, 50, 50), apart("apart", tree.log, 350, 350, 20, 20);
    glass.hasAlpha = true;
    changed.hasAlpha = true;
    for (Widget* w : { &under, &cover, &glass, &changed, &above, &apart })
        tree.manager.AddChild(w);
    // Clears the marks left from setting up, so that what is dirty afterwards comes from the one
    // Invalidate call.
    for (Widget* w : { &under, &cover, &glass, &changed, &above, &apart })
        w->dirty = false;
    changed.Invalidate();
    std::vector<std::string> dirty;
    for (Widget* w : tree.manager.Children())
        if (w->dirty)
            dirty.push_back(static_cast<LoggingWidget*>(w)->name);
    // Down to the first opaque widget that covers it, and everything over it.
    EXPECT_EQ(dirty, (std::vector<std::string> { "cover", "glass", "changed", "above" }));
    tree.manager.RemoveAllChildren(false, false);
}

// The removed widget cannot repaint its place, so the one below must be marked dirty or the old
// picture would stay on the screen. Removal also clears both links of the widget to the tree.
TEST(WidgetContainerTest, RemovingAWidgetRepaintsWhatItCovered)
{
    Tree tree;
    LoggingWidget under("under", tree.log, 0, 0, 100, 100), top("top", tree.log, 10, 10, 20, 20);
    tree.manager.AddChild(&under);
    tree.manager.AddChild(&top);
    // Cleared after both adds, as the mark must come from the removal alone.
    under.dirty = false;
    tree.manager.RemoveChild(&top);
    EXPECT_TRUE(under.dirty);
    EXPECT_EQ(top.manager, nullptr);
    EXPECT_EQ(top.parent, nullptr);
    tree.manager.RemoveAllChildren(false, false);
}

// A point is taken relative to the window area, scaled by design size over window size and moved
// by the design origin.
TEST(WidgetManagerTest, WindowPointsMapToDesignPoints)
{
    struct Case {
        WidgetRect design, window;
        int32_t x, y, mappedX, mappedY;
    };
    // First case: 400 * 1024 / 800 = 512 and 300 * 768 / 600 = 384. Second: (356 - 100) * 1024 /
    // 512 = 512 and (242 - 50) * 768 / 384 = 384. In the third the scale is 1 and only the design
    // origin of 32 is added.
    const Case cases[] = {
        { { 0, 0, 1024, 768 }, { 0, 0, 800, 600 }, 400, 300, 512, 384 },
        { { 0, 0, 1024, 768 }, { 100, 50, 512, 384 }, 356, 242, 512, 384 },
        { { 32, 0, 960, 768 }, { 0, 0, 960, 768 }, 0, 0, 32, 0 },
        // No window area yet (before the first display reset): points stay as they are.
        { { 0, 0, 1024, 768 }, { 0, 0, 0, 0 }, 400, 300, 400, 300 },
    };
    for (const Case& c : cases) {
        WidgetManager manager(nullptr);
        manager.SetScreenMapping(c.design, c.window);
        // RemapMousePoint changes its arguments in place, so it works on copies of the case's
        // point.
        int32_t x = c.x, y = c.y;
        manager.RemapMousePoint(x, y);
        EXPECT_EQ(x, c.mappedX);
        EXPECT_EQ(y, c.mappedY);
    }
    // The manager's size counts the design area's margin on both sides: 960 + 2 * 32 = 1024 and
    // 736 + 2 * 16 = 768.
    WidgetManager manager(nullptr);
    manager.SetScreenMapping(WidgetRect { 32, 16, 960, 736 }, WidgetRect { 0, 0, 960, 736 });
    EXPECT_EQ(manager.width, 1024);
    EXPECT_EQ(manager.height, 768);
}

// While a button is held, presses and releases go to the widget pressed first, in its own
// coordinates even outside its bounds: 105 - 10 = 95. The log also fixes the order of hover, focus
// and button events.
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
    tree.manager.OnMouseDown(105, 105, CLICK_RIGHT_DOUBLE); // the captured widget gets it
    tree.manager.OnMouseMove(105, 105); // a drag: the button is left
    // The right button is still down, so this release does not end the capture; the next one also
    // reaches the button, and only then is the captured widget null.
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

// Keeps presses and clicks in one list with the button's id, so a test can check both their order
// and the absence of a click.
struct Clicks : ButtonListener {
    void OnButtonPress(int id) override { events.push_back("press " + std::to_string(id)); }
    void OnButtonClick(int id) override { events.push_back("click " + std::to_string(id)); }
    std::vector<std::string> events;
};

// A press is reported at once, a click only on a release over the same button. Here the release
// goes to the captured a while the pointer is over b, so "press 1" is all the listener gets.
TEST(WidgetManagerTest, PressOnOneButtonAndReleaseOnAnotherClicksNeither)
{
    Tree tree;
    Clicks clicks;
    ButtonWidget a(1, &clicks), b(2, &clicks);
    a.SetBounds(0, 0, 50, 20);
    b.SetBounds(100, 0, 50, 20);
    tree.manager.AddChild(&a);
    tree.manager.AddChild(&b);
    tree.manager.OnMouseMove(10, 10);
    tree.manager.OnMouseDown(10, 10, CLICK_LEFT);
    tree.manager.OnMouseMove(110, 10);
    EXPECT_FALSE(a.isOver);
    EXPECT_FALSE(b.isOver); // no hover on another widget while one is captured
    tree.manager.OnMouseUp(110, 10, CLICK_LEFT);
    EXPECT_EQ(clicks.events, (std::vector<std::string> { "press 1" }));
    EXPECT_TRUE(b.isOver); // after the release the pointer's widget is hovered again
    tree.manager.RemoveAllChildren(false, false);
}

// Pushing a layer takes hover and focus from a widget beneath it at once, the leave before the
// blur. Popping gives the focus back, unless another widget has taken it in the meantime, and
// works out the hover anew without a mouse move.
TEST(WidgetManagerTest, ModalLayerMutesWidgetsBeneathAndPoppingRestoresFocusAndHover)
{
    for (bool focusTakenMeanwhile : { false, true }) {
        Tree tree;
        LoggingWidget below("below", tree.log, 0, 0, 50, 50), dialog("dialog", tree.log, 100, 100, 50, 50);
        LoggingWidget other("other", tree.log, 200, 200, 10, 10);
        // The order matters: below lies under the dialog and is muted, while other lies over it
        // and can still take the focus during the layer.
        for (Widget* w : { &below, &dialog, &other })
            tree.manager.AddChild(w);
        tree.manager.OnMouseMove(10, 10);
        tree.manager.SetFocus(&below);
        tree.log.clear();
        tree.manager.PushModalLayer(&dialog);
        EXPECT_EQ(tree.log, (std::vector<std::string> { "below:leave", "below:blur" }));
        int32_t lx, ly;
        // The point is inside below, but a muted widget is skipped by the hit test, and nothing
        // else lies there.
        EXPECT_EQ(tree.manager.WidgetAtPoint(10, 10, lx, ly), nullptr);
        EXPECT_EQ(tree.manager.WidgetAtPoint(110, 110, lx, ly), &dialog);
        if (focusTakenMeanwhile)
            tree.manager.SetFocus(&other);
        tree.log.clear();
        tree.manager.PopModalLayer(&dialog);
        EXPECT_EQ(tree.manager.focusWidget, focusTakenMeanwhile ? &other : &below);
        EXPECT_EQ(tree.manager.overWidget, &below); // the still pointer hovers it again
        EXPECT_TRUE(below.isOver);
        EXPECT_EQ(tree.manager.modalWidget, nullptr);
        tree.manager.RemoveAllChildren(false, false);
    }
}

// Layers form a stack, and a pop counts only for the widget on top. The early pop of first is
// dropped and not kept for later: once second is popped, first is modal again and needs its own
// pop.
TEST(WidgetManagerTest, PoppingAnotherWidgetsLayerDoesNothing)
{
    Tree tree;
    LoggingWidget first("first", tree.log, 0, 0, 10, 10), second("second", tree.log, 0, 0, 10, 10);
    tree.manager.AddChild(&first);
    tree.manager.AddChild(&second);
    tree.manager.PushModalLayer(&first);
    tree.manager.PushModalLayer(&second);
    tree.manager.PopModalLayer(&first);
    EXPECT_EQ(tree.manager.modalWidget, &second);
    tree.manager.PopModalLayer(&second);
    EXPECT_EQ(tree.manager.modalWidget, &first);
    tree.manager.PopModalLayer(&first);
    EXPECT_EQ(tree.manager.modalWidget, nullptr);
    EXPECT_TRUE(tree.manager.modalLayers.empty());
    tree.manager.RemoveAllChildren(false, false);
}

// An overlay is drawn before the first widget whose priority is above its own, otherwise after all
// widgets. Board's overlay, at 0, goes out before the dialog of priority 1 is painted; screen's,
// at 2, has to wait until the dialog is done.
TEST(WidgetManagerTest, OverlaysOfLowerPriorityLandBeneathADialog)
{
    Tree tree;
    MemoryImage screen;
    std::vector<uint32_t> black(64 * 64, 0xFF000000);
    screen.SetPixels(black.data(), 64, 64, false);
    tree.manager.screenImage = &screen;
    LoggingWidget board("board", tree.log, 0, 0, 10, 10), screenWidget("screen", tree.log, 0, 0, 10, 10);
    LoggingWidget dialog("dialog", tree.log, 0, 0, 10, 10);
    dialog.priority = 1;
    // Overlays are queued from within Paint, so the queue fills while the manager is already
    // walking the children.
    board.onPaint = [&] { board.QueueOverlay(0); };
    screenWidget.onPaint = [&] { screenWidget.QueueOverlay(2); };
    for (Widget* w : { &board, &screenWidget, &dialog })
        tree.manager.AddChild(w);
    EXPECT_TRUE(tree.manager.PaintScreen());
    EXPECT_EQ(tree.log,
        (std::vector<std::string> {
            "board:paint", "screen:paint", "board:overlay", "dialog:paint", "screen:overlay" }));
    EXPECT_TRUE(tree.manager.overlays.empty());
    // INT_MAX stands for an empty queue; a lower value left over would outlive the overlays it was
    // taken from.
    EXPECT_EQ(tree.manager.lowestOverlayPriority, INT_MAX);
    tree.log.clear();
    EXPECT_FALSE(tree.manager.PaintScreen()); // nothing dirty: nothing painted
    EXPECT_TRUE(tree.log.empty());
    tree.manager.RemoveAllChildren(false, false);
}

// When the application loses the focus, key releases may never arrive, so the manager sends them
// itself. Mouse buttons are not part of that and need ReleaseCapturedButtons.
TEST(WidgetManagerTest, FocusLossReleasesEveryHeldKey)
{
    Tree tree;
    LoggingWidget field("f", tree.log, 0, 0, 10, 10);
    tree.manager.AddChild(&field);
    tree.manager.SetFocus(&field);
    tree.manager.OnKeyDown('A');
    tree.manager.OnKeyDown(300); // not recorded in the table
    tree.manager.OnMouseDown(5, 5, CLICK_LEFT);
    tree.log.clear();
    tree.manager.OnAppFocusLost();
    // The release comes before the blur, while the field still has the focus to receive it. 65 is
    // 'A'; key 300 gets no release.
    EXPECT_EQ(tree.log, (std::vector<std::string> { "f:keyup 65", "f:blur" }));
    EXPECT_EQ(tree.manager.capturedWidget, &field); // the capture stays
    tree.manager.ReleaseCapturedButtons();
    EXPECT_EQ(tree.manager.capturedWidget, nullptr);
    // The pointer is still at 5,5 inside the field, so this release counts as over it.
    EXPECT_EQ(tree.log.back(), "f:up b0 over");
    tree.manager.RemoveAllChildren(false, false);
}

// The cursor follows the hovered widget's showFinger, and leaving for an empty place brings the
// pointer back. The services are declared before the tree so that they outlive the manager using
// them.
TEST(WidgetManagerTest, HoveringAFingerWidgetShowsTheFingerCursor)
{
    FakeServices services;
    Tree tree(&services);
    LoggingWidget link("link", tree.log, 0, 0, 10, 10);
    link.showFinger = true;
    tree.manager.AddChild(&link);
    tree.manager.OnMouseMove(5, 5);
    EXPECT_EQ(services.LastCursor(), CURSOR_FINGER);
    tree.manager.OnMouseMove(50, 50);
    EXPECT_EQ(services.LastCursor(), CURSOR_POINTER);
    tree.manager.RemoveAllChildren(false, false);
}

// OnMouseDown splits a click code into button (0 left, 1 right, 2 middle) and click count and
// passes the coordinates on unchanged. No manager is needed for that.
TEST(WidgetTest, ClickCodesTranslateToButtonAndCount)
{
    std::vector<std::string> log;
    LoggingWidget w("w", log, 0, 0, 10, 10);
    for (int code : { CLICK_LEFT, CLICK_LEFT_DOUBLE, CLICK_RIGHT, CLICK_RIGHT_DOUBLE, CLICK_MIDDLE })
        w.OnMouseDown(1, 2, code);
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "w:down 1,2 b0 c1", "w:down 1,2 b0 c2", "w:down 1,2 b1 c1", "w:down 1,2 b1 c2", "w:down 1,2 b2 c1" }));
}

// Reading beyond the table gives opaque black, or the caller's fallback, and leaves the table as
// it is. Setting index 5 grows it to six entries with black in the gap; SetColorsRGB replaces the
// whole table, so six entries shrink to two.
TEST(WidgetTest, ColourTableGrowsOnlyWhenSet)
{
    Widget w;
    EXPECT_EQ(w.GetColor(7).ToARGB(), 0xFF000000u);
    EXPECT_TRUE(w.colors.empty());
    EXPECT_EQ(w.GetColorOr(2, Color(1, 2, 3)).ToARGB(), Color(1, 2, 3).ToARGB());
    w.SetColor(5, Color(10, 20, 30));
    ASSERT_EQ(w.colors.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.GetColor(i).ToARGB(), 0xFF000000u);
    const int32_t rows[2][3] = { { 1, 2, 3 }, { 4, 5, 6 } };
    w.SetColorsRGB(rows, 2);
    EXPECT_EQ(w.colors.size(), 2u);
    EXPECT_EQ(w.GetColor(1).ToARGB(), Color(4, 5, 6).ToARGB());
}

// Zero counts as one digit; the other cases lie on both sides of a power of ten and at the upper
// end of int, 2147483647.
TEST(WidgetTest, CountDigits)
{
    Widget w;
    const std::pair<int, int> cases[] = { { 0, 1 }, { 9, 1 }, { 10, 2 }, { 99, 2 }, { 100, 3 }, { INT_MAX, 10 } };
    for (auto [n, digits] : cases)
        EXPECT_EQ(w.CountDigits(n), digits) << n;
}

// The strip holds ten digits side by side, so a digit is a tenth of its width: 30 / 10 = 3 pixels.
// Digit 5 is cut from columns 15 to 17.
TEST(WidgetTest, NumbersAreCutFromTheDigitStrip)
{
    // Digit d of the strip is three pixels of the colour 0xFF0000d0.
    std::vector<uint32_t> strip(30);
    for (int x = 0; x < 30; ++x)
        strip[size_t(x)] = 0xFF000000u | uint32_t(0xD0 + x / 3);
    MemoryImage stripImage, target;
    stripImage.SetPixels(strip.data(), 30, 1, false);
    std::vector<uint32_t> white(12, 0xFFFFFFFF);
    target.SetPixels(white.data(), 12, 1, false);
    Graphics g(&target);
    Widget w;
    // Each digit takes 3 pixels plus a gap of 1, so 507 fills the 12 pixels of the target. The
    // gaps stay white, and the zero in the middle is drawn like any other digit.
    w.DrawNumberFromStrip(&g, 507, 0, 0, &stripImage, 1);
    const uint32_t* p = target.GetPixels();
    std::vector<uint32_t> expected = { 0xFF0000D5, 0xFF0000D5, 0xFF0000D5, 0xFFFFFFFF, 0xFF0000D0, 0xFF0000D0,
        0xFF0000D0, 0xFFFFFFFF, 0xFF0000D7, 0xFF0000D7, 0xFF0000D7, 0xFFFFFFFF };
    EXPECT_EQ(std::vector<uint32_t>(p, p + 12), expected);
}

TEST(WidgetTest, TabMovesTheFocusOnlyToASetNeighbour)
{
    Tree tree;
    LoggingWidget first("first", tree.log, 0, 0, 10, 10), second("second", tree.log, 0, 0, 10, 10);
    tree.manager.AddChild(&first);
    tree.manager.AddChild(&second);
    // Only the forward link is set, so Tab has somewhere to go from first and Shift+Tab has not.
    first.tabNext = &second;
    tree.manager.SetFocus(&first);
    tree.manager.OnKeyDown(16); // Shift: Shift+Tab wants the previous one, which is not set
    tree.manager.OnKeyDown(9);
    EXPECT_EQ(tree.manager.focusWidget, &first);
    // Both keys are let go, as a Shift still held would turn the next Tab into a backward one
    // again.
    tree.manager.OnKeyUp(9);
    tree.manager.OnKeyUp(16);
    tree.manager.OnKeyDown(9);
    EXPECT_EQ(tree.manager.focusWidget, &second);
    tree.manager.RemoveAllChildren(false, false);
}

// Setting the bounds a widget already has must not cause a repaint; a shift by one pixel must.
TEST(WidgetTest, UnchangedBoundsInvalidateNothing)
{
    Tree tree;
    LoggingWidget w("w", tree.log, 0, 0, 10, 10);
    tree.manager.AddChild(&w);
    // Adding the widget leaves marks on it and its manager; both are cleared to see what SetBounds
    // alone does.
    w.dirty = false;
    tree.manager.dirty = false;
    w.SetBounds(0, 0, 10, 10);
    EXPECT_FALSE(w.dirty);
    EXPECT_FALSE(tree.manager.dirty);
    w.SetBounds(1, 0, 10, 10);
    EXPECT_TRUE(w.dirty);
    tree.manager.RemoveChild(&w);
}

} // namespace
