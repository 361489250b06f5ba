// Window creation and the display on it: the main window made full screen or as a
// window, the display (re)built on it with the fallbacks from full screen to a
// window, from a window to full screen and from Direct3D to software drawing,
// switches of screen mode, of 3-D drawing and of video-memory drawing, and the
// cursor shown over the window.
#include "framework/core/VelaAppBase.h"

#include "framework/audio/SoundManager.h"
#include "framework/core/Common.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/WidgetManager.h"

#include <cmath>

using namespace platform;

namespace {

uint32_t Now()
{
    return GetClock().Milliseconds();
}

} // namespace

// Copies the current settings into a request returned by value, so a later change to a member does
// not reach a request already handed out.
DisplayApp::DisplayRequest VelaAppBase::GetDisplayRequest()
{
    DisplayRequest request;
    request.width = width;
    request.height = height;
    request.colorDepth = colorDepth;
    request.test3D = test3D;
    request.autoEnable3D = autoEnable3D;
    request.widenToDisplay = widenToDisplay;
    request.forceWindowAspect = forceWindowAspect;
    request.aspectRatio = aspectRatio;
    return request;
}

// The key path is filled in before the check, so the caller receives it even when the result is
// null. No store is given without a registry key or during playback.
platform::SettingsStore* VelaAppBase::HardwareTestSettings(std::string& keyPath)
{
    std::string unused;
    keyPath = SettingsKeyPath("", unused);
    if (registryKey.empty() || playing)
        return nullptr;
    return &Settings();
}

// Stores the four edges as given, unlike screenRect in ResetDisplay, whose last two numbers are a
// width and a height.
void VelaAppBase::SetDisplayRect(int left, int top, int right, int bottom)
{
    displayRect[0] = left;
    displayRect[1] = top;
    displayRect[2] = right;
    displayRect[3] = bottom;
}

// Replaces the window, then rebuilds the display on it and handles each failure by a fallback. A
// fallback may come back here through SetWindowed and SwitchScreenMode, so members such as
// windowed and mainWindow can have changed when the nested call returns.
void VelaAppBase::CreateMainWindow()
{
    WindowSystem& windows = GetWindowSystem();
    if (mainWindow != kNoWindow) {
        WindowHandle old = mainWindow;
        // The handle is cleared and the object detached before the window is destroyed, so code
        // run by the destruction finds neither.
        mainWindow = kNoWindow;
        windows.SetWindowUserData(old, nullptr);
        windows.DestroyWindow(old);
        if (widgetManager)
            widgetManager->screenImage = nullptr;
    }

    // Playback gets a framed window even when full screen is set. windowed is the mode asked for,
    // windowedNow the kind of window really made, and ResetDisplay passes on the latter.
    if (!playing && !windowed) {
        mainWindow
            = windows.CreateWindow(WS_EX_TOPMOST, "MainWindow", title, WS_POPUP | WS_VISIBLE, 0, 0, width, height);
        windowedNow = false;
    } else {
        uint32_t style = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // The width and height are those of the drawing area; the outer size adds the frame and
        // caption, and the placing below must work with the outer size.
        PixelRect outer = windows.AdjustWindowRect(PixelRect { 0, 0, width, height }, style, 0);
        int outerWidth = outer.Width(), outerHeight = outer.Height();
        PixelRect work = windows.GetWorkArea();
        int x = 64, y = 64;
        // A preferredX of -1 stands for no preferred place; preferredY is not tested by itself.
        if (preferredX != -1) {
            // Kept at least 4 pixels inside the work area.
            x = preferredX, y = preferredY;
            if (x < work.left + 4)
                x = work.left + 4;
            if (y < work.top + 4)
                y = work.top + 4;
            // The right and bottom limits are applied last and win if the window is too large for
            // both. With a work area from 0 to 1024, an outer width of 806 and a preferred x of
            // 500, the right edge would be 1306, so x becomes 1020 - 806 = 214.
            if (x + outerWidth > work.right - 4)
                x = work.right - 4 - outerWidth;
            if (y + outerHeight > work.bottom - 4)
                y = work.bottom - 4 - outerHeight;
        }
        mainWindow = windows.CreateWindow(0, "MainWindow", title, style, x, y, outerWidth, outerHeight);
        // Without a preferred place the window is centred across the work area, with 0.382 of the
        // spare height above it. A work area of 1280 x 984 at 0, 0 and an outer size of 806 x 634
        // give x = 237 and y = 133.
        if (preferredX == -1 && mainWindow != kNoWindow)
            windows.MoveWindow(mainWindow, work.left + (work.Width() - outerWidth) / 2,
                work.top + static_cast<int>(std::trunc(0.382 * (work.Height() - outerHeight))), outerWidth,
                outerHeight);
        windowedNow = true;
    }
    windows.SetWindowUserData(mainWindow, this);

    // The display object is made once and outlives the windows; later calls only rebuild it on the
    // new handle.
    if (!ddInterface) {
        ddInterface = std::make_unique<DDInterface>(this);
        bool unused = false;
        RegistryReadBool("Is3D", unused);
    }

    int result = ResetDisplay();
    // No hardware test has stored a result yet: the exit question is asked again.
    if (ddInterface->testRan && ddInterface->testResultFresh)
        RegistryEraseValue(u"Is3D");
    // A desktop depth that does not suit a window leads to full screen. If full screen has failed
    // before, windowFallback is set and the program ends here instead of switching back and forth
    // for ever.
    if (windowed && result == RESULT_INVALID_COLORDEPTH) {
        if (windowFallback) {
            ShowErrorWide(GetString("PLEASE_SET_COLOR_DEPTH", u"Please set your desktop color depth to 16 bit."));
            ExitNow(1);
        }
        // Set before the switch, because SwitchScreenMode then turns every later wish for a window
        // into full screen. The nested call does the whole set-up, hence the return.
        fullScreenForced = true;
        SetWindowed(false);
        return;
    }
    if (!windowed && (result == RESULT_EXCLUSIVE_FAIL || result == RESULT_DISPCHANGE_FAIL)) {
        // Remembered so that a depth failure in the window ends the program. This branch does not
        // return: the steps below run after the nested call and use the mainWindow it left.
        windowFallback = true;
        SetWindowed(true);
    } else if (result == RESULT_3D_FAIL) {
        Set3DAcceleration(false, true);
        return;
    } else if (result != RESULT_OK) {
        // With 3-D drawing on, software drawing is still left to try; with it off there is nothing
        // further to fall back on, so the error is shown and the program ends.
        if (Is3DAccelerated()) {
            Set3DAcceleration(false, true);
        } else {
            ShowErrorWide(GetString("FAILED_INIT_DIRECTDRAW", u"Failed to initialize DirectDraw: ")
                + NarrowToWide(DDInterface::ResultCodeName(result)) + u" " + NarrowToWide(ddInterface->errorText));
            ExitNow(1);
        }
        return;
    }

    // The old state is kept to compare with, so the focus is updated only when the new window's
    // activity differs, or when the program comes back from being minimized.
    bool wasActive = active;
    minimizedNow = false;
    active = windows.GetActiveWindow() == mainWindow;
    if (minimized) {
        if (muteOnFocusLoss)
            Unmute(true);
        minimized = false;
        UpdateFocusState();
    }
    if (active != wasActive)
        UpdateFocusState();
    RestoreAllImages();
    if (widgetManager) {
        widgetManager->screenImage = ddInterface->GetScreenImage();
        widgetManager->RepaintWholeScreen();
        widgetManager->InvalidateTree();
    }
    // The timer belongs to the window handle, so each new window needs its own.
    windows.SetTimer(mainWindow, 100, static_cast<uint32_t>(frameTimeMs));
}

// Rebuilds the display on the present window and returns the result code without acting on it;
// CreateMainWindow and Set3DAcceleration choose the fallback. OnBeforeDisplayReset runs on every
// attempt, OnAfterDisplayReset only after a successful one.
int VelaAppBase::ResetDisplay()
{
    OnBeforeDisplayReset();
    FreeAllImageCaches();
    // The display deletes its screen image as it is rebuilt; until it succeeds the
    // widgets have nothing to paint into.
    if (widgetManager)
        widgetManager->screenImage = nullptr;
    const uint32_t setUpStart = platform::GetClock().Milliseconds();
    int result = ddInterface->InitDisplay(mainWindow, windowedNow);
    // Start-up time is measured from these lines; the display's share (a
    // renderer's creation) is the part the program does not control.
    platform::DebugOutput(
        FormatText("Display set up in %d ms\r\n", static_cast<int>(platform::GetClock().Milliseconds() - setUpStart)));
    RecordScreenMode();
    if (result == RESULT_OK) {
        // Left, top, width and height of the drawn area, centred on the application's size. For
        // 800 x 600 with a drawn area of 640 x 480 this gives 80, 60, 640, 480; a drawn area wider
        // than the application gives a negative left.
        screenRect[0] = (width - ddInterface->drawWidth) / 2;
        screenRect[1] = (height - ddInterface->drawHeight) / 2;
        screenRect[2] = ddInterface->drawWidth;
        screenRect[3] = ddInterface->drawHeight;
        if (widgetManager) {
            // Every rebuild made a new screen image; the old one is gone.
            widgetManager->screenImage = ddInterface->GetScreenImage();
            widgetManager->RepaintWholeScreen();
            const DisplayRect& window = ddInterface->presentationRect;
            // Ties the drawn area in the application's coordinates to the rectangle it is
            // presented in. Both can change with a rebuild, so the mapping is set again each time.
            widgetManager->SetScreenMapping(WidgetRect { screenRect[0], screenRect[1], screenRect[2], screenRect[3] },
                WidgetRect { window.x, window.y, window.width, window.height });
        }
        OnAfterDisplayReset();
    }
    return result;
}

// When the mode stays the same and nothing is forced, only the 3-D setting is applied and the
// window is kept. Otherwise the window is made anew.
void VelaAppBase::SwitchScreenMode(bool wantWindowed, bool want3D, bool force)
{
    bool wanted = fullScreenForced ? false : wantWindowed;
    if (wanted == windowed && !force) {
        Set3DAcceleration(want3D, true);
        return;
    }
    // Only the flag is changed here, as CreateMainWindow rebuilds the display anyway; resetting
    // now would build it twice, the first time on the window about to go.
    Set3DAcceleration(want3D, false);
    windowed = wanted;
    CreateMainWindow();
    if (IsPlatformStarted() && mainWindow != kNoWindow) {
        WindowSystem& windows = GetWindowSystem();
        // While a browser launch is pending the window is shown without being activated, so it
        // does not take the foreground.
        if (browserLaunchPending) {
            windows.ShowWindow(mainWindow, SW_SHOWNOACTIVATE);
        } else {
            windows.ShowWindow(mainWindow, SW_SHOWNORMAL);
            windows.SetForegroundWindow(mainWindow);
        }
    }
    // The sound manager must be given the new handle, as the old window is destroyed. The member
    // windowed is passed because a fallback may have changed it from the mode wanted.
    if (soundManager)
        soundManager->SetWindow(mainWindow, windowed);
    lastDisplayResetTime = Now();
}

void VelaAppBase::SetWindowed(bool wantWindowed)
{
    SwitchScreenMode(wantWindowed, Is3DAccelerated(), false);
}

// Forces the full path through SwitchScreenMode with the mode and the 3-D setting unchanged.
void VelaAppBase::RecreateDisplay()
{
    SwitchScreenMode(windowed, Is3DAccelerated(), true);
}

// Does nothing without a display or when the setting is already so. With resetNow false only the
// flag changes, and the caller must rebuild the display itself.
void VelaAppBase::Set3DAcceleration(bool on, bool resetNow)
{
    if (!ddInterface || ddInterface->is3D == on)
        return;
    hwAccelChangedThisRun = true;
    ddInterface->is3D = on;
    if (!resetNow)
        return;
    int result = ResetDisplay();
    if (on && result != RESULT_OK) {
        // If 3-D drawing fails, one nested call turns it off and rebuilds. That call either
        // succeeds and restores the images or ends the program, so the recursion stops there.
        Set3DAcceleration(false, resetNow);
        return;
    }
    if (!on && result != RESULT_OK) {
        ShowErrorWide(GetString("FAILED_INIT_DIRECTDRAW", u"Failed to initialize DirectDraw: ")
            + NarrowToWide(DDInterface::ResultCodeName(result)) + u" " + NarrowToWide(ddInterface->errorText));
        ExitNow(1);
    }
    RestoreAllImages();
    if (widgetManager) {
        widgetManager->screenImage = ddInterface->GetScreenImage();
        widgetManager->RepaintWholeScreen();
        widgetManager->InvalidateTree();
    }
}

// Only the screen image is made again, not the whole display. The widgets' pointer to it must then
// be renewed and everything repainted, since the new image does not hold the old picture.
void VelaAppBase::SetVideoMemoryDrawing(bool inVideoMemory)
{
    if (drawInVideoMemory == inVideoMemory)
        return;
    drawInVideoMemory = inVideoMemory;
    if (ddInterface)
        ddInterface->CreateScreenImage(inVideoMemory);
    if (widgetManager) {
        widgetManager->screenImage = ddInterface ? ddInterface->GetScreenImage() : nullptr;
        widgetManager->RepaintWholeScreen();
        widgetManager->InvalidateTree();
    }
}

// Sets two cursors together: the system's own and the image the display draws. Each path sets
// both, so neither is left over from an earlier state.
void VelaAppBase::RefreshCursor()
{
    if (!ddInterface)
        return;
    // Before the platform has started there is no system cursor to set, but the drawn one is still
    // updated.
    platform::DisplaySystem* cursors = IsPlatformStarted() ? &GetDisplaySystem() : nullptr;
    auto showSystemCursor = [&](int id) {
        if (cursors)
            cursors->SetSystemCursor(id);
    };
    bool changed;
    if (crashHookRan || !mouseInWindow) {
        showSystemCursor(CURSOR_POINTER);
        changed = ddInterface->SetCursorImage(nullptr);
    } else {
        // ChangeCursor stores numbers unchecked, so the range is tested before the table is read.
        Image* image = (cursorId >= 0 && cursorId < CURSOR_COUNT) ? customCursorImages[cursorId] : nullptr;
        if (image && (playing || customCursorsEnabled || cursorId == CURSOR_CUSTOM_IMAGE)) {
            changed = ddInterface->SetCursorImage(image);
            if (playing) {
                // Over the window the player may not act during playback.
                bool inside = false;
                if (IsPlatformStarted() && mainWindow != kNoWindow) {
                    WindowSystem& windows = GetWindowSystem();
                    // The corners of the client area are turned into screen coordinates; right and
                    // bottom are exclusive. For an 800 x 600 area at 100, 50, x = 899 is inside
                    // and x = 900 is not.
                    PixelPoint topLeft, bottomRight { width, height }, cursor;
                    windows.ClientToScreen(mainWindow, topLeft);
                    windows.ClientToScreen(mainWindow, bottomRight);
                    windows.GetCursorPos(cursor);
                    inside = cursor.x >= topLeft.x && cursor.x < bottomRight.x && cursor.y >= topLeft.y
                        && cursor.y < bottomRight.y;
                }
                showSystemCursor(inside ? CURSOR_NOT_ALLOWED : CURSOR_POINTER);
            } else {
                // The system cursor is hidden so that only the drawn image shows.
                showSystemCursor(CURSOR_NONE);
            }
        } else {
            // The numbers without a system cursor of their own show the arrow.
            showSystemCursor(cursorId >= CURSOR_POINTER && cursorId <= CURSOR_CUSTOM_IMAGE ? cursorId : CURSOR_POINTER);
            changed = ddInterface->SetCursorImage(nullptr);
        }
    }
    // A changed cursor image is part of the drawn frame, so a draw is forced even if no widget
    // changed.
    if (changed)
        forceDraw = true;
}

void VelaAppBase::ChangeCursor(int cursor)
{
    cursorId = cursor;
    RefreshCursor();
}

void VelaAppBase::SetCustomCursorImage(int index, Image* image)
{
    // Only the cursor numbers 0 to 12 carry images.
    if (index < 0 || index >= CURSOR_COUNT)
        return;
    // The pointer is kept as given, so the image must live as long as it stays in the table. A
    // null image brings back the system cursor for that number.
    customCursorImages[index] = image;
    RefreshCursor();
}

void VelaAppBase::SetCustomCursorsEnabled(bool enabled)
{
    customCursorsEnabled = enabled;
    RefreshCursor();
}

// The three walks over the live images hold the display lock: the loading thread
// makes and destroys images (and so changes the set) while they run.
