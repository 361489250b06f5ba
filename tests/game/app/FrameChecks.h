// What the display's checking mode checked: every game test program says at its
// end how many frames it checked, and a flow through an animation counts the
// checks made while it played.
#pragma once

#include "framework/core/VelaAppBase.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Display.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace gametest {

// The line at the program's end: the frames compared with a whole repaint (and
// how many of them had been left as they were, nothing painted), the frames the
// widgets painted whole, the frames held back while loading, and the checked
// updates whose frame could not be checked.
class FrameCheckReport : public ::testing::Environment {
public:
    void TearDown() override
    {
        const VelaAppBase::FrameChecks& checks = VelaAppBase::ProcessFrameChecks();
        std::printf("Frame check: %d frames checked: %d compared with a whole repaint (%d of them left as they were), "
                    "%d painted whole; %d held back while loading; %d not checked\n",
            checks.Checked(), checks.compared, checks.leftAsTheyWere, checks.paintedWhole, checks.heldBack,
            checks.unchecked);
        std::fflush(stdout);
    }
};
inline ::testing::Environment* const gFrameCheckReport = ::testing::AddGlobalTestEnvironment(new FrameCheckReport);

// The checks from its making on. A flow through an animation expects that frames
// were checked in it and that every update checked in it was checked (or held
// back by a load on the way); in the
// checking mode's absence (REEFCAST_CHECK_FRAMES=0) and on the 3-D path, which
// paints every frame whole and is left unchecked, it expects nothing.
class FrameCheckSpan {
public:
    explicit FrameCheckSpan(VelaAppBase& app)
        : app(app)
        , start(app.frameChecks)
        , startUpdate(app.updateCount)
    {
    }

    int Checked() const { return app.frameChecks.Checked() - start.Checked(); }
    int Compared() const { return app.frameChecks.compared - start.compared; }
    int LeftAsTheyWere() const { return app.frameChecks.leftAsTheyWere - start.leftAsTheyWere; }
    int HeldBack() const { return app.frameChecks.heldBack - start.heldBack; }
    int Unchecked() const { return app.frameChecks.unchecked - start.unchecked; }
    // The updates since the making at which a check was due.
    int DueUpdates() const
    {
        const int every = Interval();
        return every > 0 ? app.updateCount / every - startUpdate / every : 0;
    }

    void ExpectAllChecked(const std::string& what) const
    {
        if (Interval() <= 0 || app.Is3DAccelerated())
            return;
        EXPECT_GT(Checked(), 0) << what << ": no frame checked";
        EXPECT_EQ(Unchecked(), 0) << what;
        // The last one may still be due: its frame is drawn at the next update.
        EXPECT_GE(Checked() + HeldBack(), DueUpdates() - 1) << what << ": checked updates passed unchecked";
    }

private:
    static int Interval()
    {
        return platform::IsPlatformStarted() ? platform::GetDisplaySystem().FrameCheckInterval() : 0;
    }

    VelaAppBase& app;
    VelaAppBase::FrameChecks start;
    int startUpdate = 0;
};

// The frame of this moment painted whole and shown, as the frame check paints
// and shows its whole repaint: every widget painted, and the window shows what
// was painted, so that no mark the next frame needs is taken for a frame that
// never reached it. A test that paints a widget of the screen into a picture of
// its own calls it after: the widget's paint takes that picture for the one on
// the screen, and the next frame would be painted in parts over a window that
// never showed it. It does not stand in for the frame the loop draws and checks
// at this update: that one is drawn and checked all the same. False when
// nothing could be shown.
inline bool PresentWholeFrame(VelaAppBase& app)
{
    const bool drawnSinceUpdate = app.frameDrawnSinceUpdate;
    app.checkingFrame = true;
    app.widgetManager->RepaintWholeScreen();
    app.widgetManager->InvalidateTree();
    app.forceDraw = true;
    // Shown now, whatever moment the frame pacing planned for the next draw:
    // the last frames of a load plan the next one up to 50 ms on, and the clock
    // of the headless tests moves only while the game sleeps, which their
    // updates never do.
    app.nextDrawTime = platform::GetClock().Milliseconds();
    const bool shown = app.DrawFrame();
    app.checkingFrame = false;
    app.frameDrawnSinceUpdate = drawnSinceUpdate;
    return shown;
}

} // namespace gametest
