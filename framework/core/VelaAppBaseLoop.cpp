// The main loop: the step machine that alternates between draining window
// messages (one deferred input message per step) and pacing, which runs fixed
// updates of frameTimeMs against the clock, draws when an update happened and
// sleeps when ahead; the update and draw passes; the idle test; the safe
// deletion of widgets by step depth.
#include "framework/core/VelaAppBase.h"

#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"
#include "framework/core/Common.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"
#include "framework/platform/Threads.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

uint32_t Now()
{
    return platform::GetClock().Milliseconds();
}

void SleepFor(uint32_t milliseconds)
{
    platform::GetClock().Sleep(milliseconds);
}

} // namespace

void VelaAppBase::LoopUntilShutdown()
{
    while (!shutDown) {
        if (leaveStep)
            leaveStep = false;
        AdvanceOneStep();
    }
}

bool VelaAppBase::AdvanceOneStep()
{
    for (;;) {
        bool updated = false;
        if (!StepStateMachine(&updated))
            return false;
        if (updated)
            return true;
    }
}

bool VelaAppBase::StepStateMachine(bool* updated)
{
    if (updated)
        *updated = false;
    if (leaveStep)
        return false;
    if (paceState == 3)
        paceState = 0;
    ++stepDepth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard { stepDepth };

    if (paceState == 0) {
        if (platform::IsPlatformStarted()) {
            platform::WindowSystem& windows = platform::GetWindowSystem();
            platform::MessageRecord record;
            while (!shutDown && windows.PeekMessage(record)) {
                // The point the cursor thread follows is the one the window saw.
                if (record.window == mainWindow && record.message >= platform::WM_MOUSEMOVE
                    && record.message <= platform::WM_MBUTTONDBLCLK)
                    NoteMousePoint(static_cast<int16_t>(record.lParam & 0xFFFF),
                        static_cast<int16_t>((record.lParam >> 16) & 0xFFFF));
                windows.DispatchMessage(record);
            }
        }
        PublishCursorView();
        RunHandedOverCall();
        // A fatal error on the loading thread ends the program from here; a
        // termination signal ends it in order, inside a nested loop too.
        if (workerExitCode >= 0)
            ExitNow(workerExitCode);
        if (platform::TerminationRequested() && !shutDown) {
            RequestShutdown();
            return true;
        }
        PlayDemoInput();
        bool more = ProcessDeferredMessages();
        paceState = more ? 0 : 1;
        return true;
    }

    switch (stepMode) {
    case 0: {
        int before = updateCount;
        PaceFrame(true);
        if (updated && updateCount != before)
            *updated = true;
        break;
    }
    case 2:
        SleepFor(static_cast<uint32_t>(frameTimeMs));
        paceState = 3;
        break;
    default:
        stepMode = 2;
        RunFrameUpdate();
        UpdateFraction(1.0f);
        DrawFrame();
        break;
    }
    return true;
}

bool VelaAppBase::PaceFrame(bool allowSleep)
{
    if (shutdownRequestedElsewhere)
        RequestShutdown();
    double stepMs = frameTimeMs / demoSpeed;

    if (playing && (updateCount < jumpTarget || fastForward)) {
        if (!muteForFastForward && !drawNowInFastForward) {
            muteForFastForward = true;
            Mute(true);
        }
        if (!fastForwardRedrawTimeSet) {
            fastForwardRedrawTime = Now();
            fastForwardRedrawTimeSet = true;
        }
        while (updateCount < jumpTarget || fastForward) {
            ResetFrameBacklog();
            int before = updateCount;
            RunFrameUpdate();
            // Each return goes back to the message state, so that the window
            // keeps answering (a close request, the playback keys) while a
            // fast-forward runs, and a command due now gets played.
            if (updateCount == before) {
                paceState = 3;
                return true;
            }
            ProcessDeferredDeletes();
            UpdateFraction(1.0f);
            ProcessDeferredDeletes();
            PlayDemoInput();
            uint32_t now = Now();
            if (now - fastForwardRedrawTime >= 1000 || drawNowInFastForward) {
                drawNowInFastForward = false;
                fastForwardRedrawTime = now;
                DrawFrame();
                paceState = 3;
                return true;
            }
        }
        if (muteForFastForward) {
            muteForFastForward = false;
            if (soundManager)
                soundManager->StopAllSounds();
            Unmute(true);
        }
    }

    if (!paused && demoSpeed > 0) {
        uint32_t now = Now();
        uint32_t slept = 0;
        AccumulateBacklog();

        bool decide = false;
        if (paceState == 1) {
            ++updatesSinceDraw;
            if (updatesSinceDraw >= std::ceil(demoSpeed * 10) && loadingHandled)
                decide = true;
            else if (stepMs > backlogMs)
                decide = true;
            else if (RunFrameUpdate()) {
                paceState = 2;
                updateSinceDraw = true;
            } else if (playing && loadingHandled != demoLoadingDone) {
                // A playback waits for a loading thread slower than the
                // recording's: the wait is no pass of the recording's pacing, and
                // it takes real time, not the program's clock.
                --updatesSinceDraw;
                platform::SleepRealMilliseconds(1);
            } else {
                updateSinceDraw = true;
            }
        } else if (paceState == 2) {
            paceState = 3;
            ProcessDeferredDeletes();
            UpdateFraction(1.0f);
            ProcessDeferredDeletes();
            backlogMs -= stepMs;
        } else {
            decide = true;
        }

        if (decide) {
            paceState = 3;
            updatesSinceDraw = 0;
            if (updateSinceDraw) {
                DrawFrame();
            } else {
                int sleepMs = static_cast<int>(stepMs - backlogMs);
                if (sleepMs > 0) {
                    if (!allowSleep)
                        return false;
                    ++sleepCount;
                    SleepFor(static_cast<uint32_t>(sleepMs));
                    slept = static_cast<uint32_t>(sleepMs);
                }
            }
        }

        if (yieldToLoader) {
            int64_t t = 2 * (static_cast<int64_t>(Now()) - slept - now) - slept;
            t = std::min<int64_t>(t, 250);
            if (t >= 0) {
                if (!allowSleep)
                    return false;
                SleepFor(static_cast<uint32_t>(t));
            }
        }
    }

    ProcessDeferredDeletes();
    return true;
}

void VelaAppBase::AccumulateBacklog()
{
    uint32_t now = Now();
    if (lastBacklogTick == 0) {
        lastBacklogTick = now;
        return;
    }
    backlogMs = std::min(static_cast<double>(now - lastBacklogTick) + backlogMs, 200.0);
    lastBacklogTick = now;
}

void VelaAppBase::ResetFrameBacklog()
{
    backlogMs = 0;
    lastBacklogTick = Now();
}

bool VelaAppBase::RunFrameUpdate()
{
    if (quiet)
        return false;
    if (playing) {
        // The loading thread's end is taken up at the update where the recording
        // saw it, however fast the thread is this time.
        if (loadingDone && !loadingHandled && demoLoadingDone) {
            loadingHandled = true;
            yieldToLoader = false;
            LoadingThreadCompleted();
        }
        if (loadingHandled != demoLoadingDone)
            return false;
        // A command due at this update is played first. Once the stream is used
        // up nothing is due, and the game runs on by itself.
        while (DemoCommandDueNow()) {
            if (!demoStream.IsAnswerWaiting())
                return false;
            // Input of this update has been played, and the hooks of the update
            // before have asked theirs: an answer still due here was recorded by
            // a hook this playback did not reach. Waiting for it would stop the
            // game for good.
            platform::DebugOutput(
                FormatText("Demo playback out of step at update %d: an answer no hook asked for was passed over\r\n",
                    static_cast<int>(updateCount)));
            // Named on standard error once a run, by the demo file, however
            // many answers are passed over.
            platform::TellRefusedForReason(demoFileName,
                "the playback is out of step with the recording: answers no hook asked for are passed over, and the "
                "game goes on");
            demoStream.DropAnswer();
        }
    } else if (loadingDone && !loadingHandled) {
        // The main thread would go back to normal priority here; priorities are
        // not changed on this platform.
        loadingHandled = true;
        yieldToLoader = false;
        // Written before the hook runs: the hooks it calls are recorded after it,
        // in the order a playback meets them (it runs the hook on this command).
        if (recording)
            RecordLoadingDone();
        LoadingThreadCompleted();
    }
    UpdateOneFrame();
    return true;
}

void VelaAppBase::UpdateOneFrame()
{
    TellUnsavedSettings();
    // In the display's checking mode a frame is drawn (and checked) every so
    // many updates, also where a test runs updates without the loop's draws. The
    // 3-D path paints every frame whole: nothing to check there.
    if (!frameDrawnSinceUpdate && updateCount > 0 && !Is3DAccelerated() && platform::IsPlatformStarted()) {
        const int every = platform::GetDisplaySystem().FrameCheckInterval();
        if (every > 0 && updateCount % every == 0)
            DrawFrame();
    }
    frameDrawnSinceUpdate = false;
    ++updateCount;
    if ((recording || playing) && loadingStarted && !loadingHandled) {
        // Taken after the count moved on, so that a playback meets it inside the
        // update it was recorded in.
        int32_t steps = loadingStepsDone;
        DemoSyncInt(steps);
        shownLoadingSteps = steps;
    }
    if (!minimized && widgetManager)
        widgetManager->TickFrame();
    if (musicInterface)
        musicInterface->UpdateMusic();
    ReleaseUnusedSharedImages();
}

bool VelaAppBase::DrawFrame()
{
    if (displayLost) {
        RepaintWindow(nullptr);
        updateSinceDraw = false;
        if (FrameCheckDue())
            CountFrameCheck(&FrameChecks::unchecked);
        return false;
    }

    uint32_t now = Now();
    if (now - lastIdleTest > 1000) {
        lastIdleTest = now;
        ScreenSaverWatch(now);
    }
    if (quiet) {
        updateSinceDraw = false;
        if (FrameCheckDue())
            CountFrameCheck(&FrameChecks::unchecked);
        return false;
    }

    frameDrawnSinceUpdate = true;
    inPaint = true;
    bool painted = widgetManager && widgetManager->PaintScreen();
    // A demo records and plays a present for every frame the widgets were asked
    // to paint, whether it changed or not.
    if (!painted && (recording || playing) && widgetManager && widgetManager->SkippedUnchangedPaint())
        painted = true;
    // Only the parts of the frame the widgets painted go to the screen.
    std::vector<WidgetRect> paintedAreas;
    bool partPainted = painted && widgetManager->PaintedAreas(paintedAreas);
    // Painted whole by the widgets: nothing to check against.
    const bool paintedWhole = painted && !partPainted && !widgetManager->SkippedUnchangedPaint();
    if (overlayOn) {
        DrawOverlays();
        painted = true;
        partPainted = false;
        // The overlays are drawn over the frame: the next one is painted whole.
        if (widgetManager)
            widgetManager->RepaintWholeScreen();
    }
    inPaint = false;

    // At least one present a second, even when nothing changed.
    if (!painted && !frameHeldBack && now - lastDrawTime < 1000 && !forceDraw) {
        updateSinceDraw = false;
        // Nothing painted, whether the widgets marked for painting said nothing
        // changed or none was marked: what the window still shows must be what a
        // whole repaint of this moment gives, or a change nobody told of is found
        // here. The 3-D path is left unchecked.
        if (FrameCheckDue() && widgetManager) {
            if (Is3DAccelerated())
                CountFrameCheck(&FrameChecks::unchecked);
            else
                CheckShownFrame({}, true);
        }
        return false;
    }
    // Presents are paced only while a loading thread runs: once it is done, no
    // frame waits out the pace it left behind.
    const bool pacedForLoading
        = recording || playing ? loadingStarted && !loadingHandled : loadingStarted && !loadingDone;
    if (pacedForLoading && static_cast<int32_t>(now - nextDrawTime) < 0) {
        if (painted)
            wholeFrameDue = frameHeldBack = true;
        updateSinceDraw = false;
        // Held back while loading: the window is behind on purpose.
        if (FrameCheckDue())
            CountFrameCheck(&FrameChecks::heldBack);
        return false;
    }

    ++drawCount;
    int paintTime = static_cast<int>(Now() - now);
    fpsDrawTime += paintTime;
    totalDrawTime += paintTime;
    ++fpsDrawCount;

    if (waitForVSync && windowedNow && ddInterface) {
        uint32_t sinceLast = Now() - lastDrawTime;
        if (sinceLast < static_cast<uint32_t>(ddInterface->msPerRefresh))
            SleepFor(static_cast<uint32_t>(ddInterface->msPerRefresh) - sinceLast);
    }

    uint32_t presentStart = Now();
    lastDrawTime = presentStart;
    if (partPainted && !wholeFrameDue && ddInterface) {
        // The parts are presented one by one and shown as one frame.
        ddInterface->HoldShows();
        for (const WidgetRect& area : paintedAreas) {
            platform::PixelRect changed { area.x, area.y, area.x + area.width, area.y + area.height };
            RepaintWindow(&changed);
            if (displayLost)
                break;
        }
        ddInterface->ReleaseShows();
    } else {
        RepaintWindow(nullptr);
    }
    wholeFrameDue = displayLost;
    frameHeldBack = false;
    if (widgetManager && !(ddInterface && ddInterface->KeepsPresentedFrame()))
        widgetManager->RepaintWholeScreen();
    AccumulateBacklog();
    lastPresentTime = static_cast<int>(Now() - presentStart);

    uint32_t current = Now();
    // A demo's two runs see the loading end at the same update, not when their
    // threads end.
    const bool loading = recording || playing ? loadingStarted && !loadingHandled : loadingStarted && !loadingDone;
    if (loading) {
        // While loading, presents are at least 50 ms and at least (paint and
        // present time + 35 ms) apart.
        uint32_t spent = std::max<uint32_t>(current - now, 15);
        uint32_t next = nextDrawTime + spent + 35;
        nextDrawTime = static_cast<int32_t>(next - current) > 0 ? next : current;
    } else {
        nextDrawTime = current;
    }

    updateSinceDraw = false;
    forceDraw = false;
    // Checked at the same updates whoever draws, a test every update or the loop.
    if (FrameCheckDue()) {
        if (overlayOn || displayLost)
            CountFrameCheck(&FrameChecks::unchecked);
        else if (paintedWhole)
            CountFrameCheck(&FrameChecks::paintedWhole);
        else
            CheckShownFrame(paintedAreas, !painted);
    }
    return true;
}

bool VelaAppBase::FrameCheckDue() const
{
    if (checkingFrame || !widgetManager || !platform::IsPlatformStarted())
        return false;
    const int every = platform::GetDisplaySystem().FrameCheckInterval();
    return every > 0 && updateCount % every == 0;
}

void VelaAppBase::ScreenSaverWatch(uint32_t now)
{
    // The desktop's saver may start only in a window once loading is done, as a
    // screen-saver request from the system passes then and is refused otherwise.
    bool allow = windowedNow && loadingHandled && !screenSaverMode;
    if (allow != screenSaverAllowed && platform::IsPlatformStarted()) {
        screenSaverAllowed = allow;
        platform::GetWindowSystem().AllowScreenSaver(allow);
    }
    if (screenSaverMode || !windowedNow)
        return;
    platform::ScreenSaverState saver;
    if (platform::IsPlatformStarted())
        saver = platform::GetWindowSystem().GetScreenSaverState();
    if (now - lastThresholdRefresh > 10000) {
        lastThresholdRefresh = now;
        // Where the window system does not tell, no screen saver counts as set,
        // and the program never turns quiet by itself.
        screenSaverActive = saver.known && saver.active;
        int seconds = std::max(static_cast<int>(std::min<uint32_t>(saver.timeoutSeconds, 1u << 20)) - 2, 1);
        screenSaverThresholdMs = static_cast<uint32_t>(seconds) * 1000;
        if (!screenSaverActive)
            quiet = false;
    }
    // The desktop's idle time counts input to any program, ours included.
    if (saver.idleKnown)
        lastInputTime = now - saver.idleMilliseconds;
    if (!screenSaverActive)
        return;
    uint32_t idle = now - lastInputTime;
    if (quiet) {
        if (!saver.running && idle < screenSaverThresholdMs) {
            quiet = false;
            if (widgetManager)
                widgetManager->InvalidateTree();
        }
    } else if (idle > screenSaverThresholdMs) {
        quiet = true;
    }
}

void VelaAppBase::DeferWidgetDelete(Widget* widget)
{
    safeDeleteList.emplace_back(stepDepth, widget);
}

void VelaAppBase::ProcessDeferredDeletes()
{
    for (auto it = safeDeleteList.begin(); it != safeDeleteList.end();) {
        if (it->first >= stepDepth) {
            Widget* widget = it->second;
            it = safeDeleteList.erase(it);
            delete widget; // its destructor may queue more; they join the walk
        } else {
            ++it;
        }
    }
}
