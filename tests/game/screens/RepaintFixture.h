// Frames drawn by the frame loop, and the same moment painted and shown whole,
// for the tests that check a screen painted only where it changed.
#pragma once

#include "tests/game/screens/MenuDataFixture.h"

#include "framework/platform/headless/HeadlessDisplay.h"

#include <vector>

namespace gametest {

class FrameRepaintTest : public MenuDataTest {
protected:
    const std::vector<uint32_t>& Shown() { return headless->HeadlessDisplay().LastFrame().pixels; }
    // A draw pass of the frame loop.
    bool Draw() { return static_cast<VelaAppBase&>(*app).DrawFrame(); }

    // The same moment painted and shown whole.
    std::vector<uint32_t> WholeFrame()
    {
        app->widgetManager->RepaintWholeScreen();
        app->widgetManager->InvalidateTree();
        app->forceDraw = true;
        // Shown now, whatever moment the frame pacing planned for the next draw:
        // the last frames of the load plan the next one up to 50 ms on, and the
        // clock here moves only while the game sleeps, which the updates of these
        // tests never do.
        app->nextDrawTime = Clock().Milliseconds();
        EXPECT_TRUE(Draw());
        return Shown();
    }
};

} // namespace gametest
