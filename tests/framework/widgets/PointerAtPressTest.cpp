// A press and a release are judged where they happen: before a widget hears one,
// the manager stands the pointer at its point (in the window, hovering the
// widget under it or, while one holds the capture, that widget only if the point
// is on it), whatever motions came before: none (a touch screen's tap), or one
// in the same update with no tick between.
#include "WidgetTestSupport.h"

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidget.h"

#include <gtest/gtest.h>

namespace {

using namespace widgettest;

// Writes down what the manager tells of the pointer as the widget hears a
// press or a release: the event's point, the pointer's last point (both in the
// widget's own units), whether it is in the window and over the widget.
class PointerProbe : public Widget {
public:
    explicit PointerProbe(std::vector<std::string>& seen)
        : seen(seen)
    {
        SetBounds(10, 10, 40, 40);
    }
    void OnMouseButtonDown(int32_t x, int32_t y, int, int) override { Note("down", x, y); }
    void OnMouseButtonUp(int32_t x, int32_t y, int, int) override { Note("up", x, y); }

private:
    void Note(const char* what, int32_t x, int32_t y)
    {
        seen.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " pointer "
            + std::to_string(manager->lastMouseX - this->x) + "," + std::to_string(manager->lastMouseY - this->y)
            + (manager->mouseInWindow ? " in" : " out") + (isOver ? " over" : ""));
    }
    std::vector<std::string>& seen;
};

struct Step {
    char what; // 'm' motion, 'd' press, 'u' release, 't' a tick
    int32_t x, y;
};

struct PressCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> seen;
};

void Play(WidgetManager& manager, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        if (step.what == 'm')
            manager.OnMouseMove(step.x, step.y);
        else if (step.what == 'd')
            manager.OnMouseDown(step.x, step.y, CLICK_LEFT);
        else if (step.what == 'u')
            manager.OnMouseUp(step.x, step.y, CLICK_LEFT);
        else
            manager.TickFrame();
    }
}

TEST(PointerAtPressTest, AWidgetHearsAPressWhereItHappens)
{
    const std::vector<PressCase> cases {
        { "a tap with no motion before it", { { 'd', 20, 20 }, { 'u', 20, 20 } },
            { "down 10,10 pointer 10,10 in over", "up 10,10 pointer 10,10 in over" } },
        { "a motion, press and release in one update", { { 'm', 30, 25 }, { 'd', 30, 25 }, { 'u', 30, 25 } },
            { "down 20,15 pointer 20,15 in over", "up 20,15 pointer 20,15 in over" } },
        { "a press somewhere the last motion did not go", { { 'm', 300, 300 }, { 'd', 15, 15 }, { 'u', 15, 15 } },
            { "down 5,5 pointer 5,5 in over", "up 5,5 pointer 5,5 in over" } },
        { "a release away from the press, with no motion between",
            { { 'm', 20, 20 }, { 't', 0, 0 }, { 'd', 20, 20 }, { 'u', 200, 20 } },
            { "down 10,10 pointer 10,10 in over", "up 190,10 pointer 190,10 in" } },
        { "a release back on the widget after a drag off it",
            { { 'm', 20, 20 }, { 'd', 20, 20 }, { 'm', 200, 20 }, { 'u', 21, 21 } },
            { "down 10,10 pointer 10,10 in over", "up 11,11 pointer 11,11 in over" } },
    };
    for (const PressCase& c : cases) {
        Tree tree;
        std::vector<std::string> seen;
        PointerProbe probe(seen);
        tree.manager.AddChild(&probe);
        Play(tree.manager, c.steps);
        EXPECT_EQ(seen, c.seen) << c.name;
        tree.manager.RemoveAllChildren(false, false);
    }
}

struct Clicks : ButtonListener {
    void OnButtonClick(int id) override { clicked.push_back(id); }
    std::vector<int> clicked;
};

// A button clicks on a release on it, and only there, however the pointer
// came: the release's own point decides, not where a motion last left it.
TEST(PointerAtPressTest, AButtonClicksByWhereTheReleaseIs)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool clicks;
    };
    const std::vector<Case> cases {
        { "tapped", { { 'd', 20, 15 }, { 'u', 20, 15 } }, true },
        { "clicked with its motion in one update", { { 'm', 20, 15 }, { 'd', 20, 15 }, { 'u', 20, 15 } }, true },
        { "pressed on it, released away with no motion", { { 'm', 20, 15 }, { 'd', 20, 15 }, { 'u', 300, 15 } },
            false },
        { "pressed on it, dragged off, released back on it with no motion",
            { { 'm', 20, 15 }, { 'd', 20, 15 }, { 'm', 300, 15 }, { 'u', 22, 16 } }, true },
    };
    for (const Case& c : cases) {
        Tree tree;
        Clicks clicks;
        ButtonWidget button(3, &clicks);
        button.SetBounds(10, 10, 40, 20);
        tree.manager.AddChild(&button);
        Play(tree.manager, c.steps);
        EXPECT_EQ(clicks.clicked, c.clicks ? std::vector<int> { 3 } : std::vector<int> {}) << c.name;
        tree.manager.RemoveAllChildren(false, false);
    }
}

} // namespace
