// The application's main window on an X server, for the tests that work the
// server's pointer and focus through a TestSeat: whether there is a server to
// test on, the X window behind the main window, and the start of the run.
#pragma once

#include "tests/framework/display/TestSeat.h"
#include "tests/support/CannotRunHere.h"

#include "framework/core/VelaAppBase.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Window.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Whether DISPLAY names an X server that the seat reaches and that has the test
// extension; where not, says why <what> cannot be tested (a failure where the
// test command runs it).
inline bool SeatReady(const TestSeat& seat, const char* what)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        testsupport::CannotRunHere(what, "no display");
        return false;
    }
    std::string why;
    if (!seat.Ready(why)) {
        testsupport::CannotRunHere(what, why);
        return false;
    }
    return true;
}

// The X window behind the program's main window, its largest SDL window (the
// other is hidden and a pixel wide); 0, having said why <what> cannot be tested, where
// that is not an X window.
inline uint64_t MainXWindow(const char* what)
{
    SDL_Window* sdlWindow = nullptr;
    int largest = 0;
    for (uint32_t id = 1; id < 64; ++id)
        if (SDL_Window* candidate = SDL_GetWindowFromID(id)) {
            int width = 0, height = 0;
            SDL_GetWindowSize(candidate, &width, &height);
            if (width * height > largest) {
                largest = width * height;
                sdlWindow = candidate;
            }
        }
    const uint64_t xWindow = TestSeat::WindowOf(sdlWindow);
    if (xWindow == 0)
        testsupport::CannotRunHere(what, "not an X11 window");
    return xWindow;
}

// As the run begins: the main window shown on the screen and in focus, the
// application running.
inline void BeginWindowedRun(VelaAppBase& app)
{
    platform::WindowSystem& windows = platform::GetWindowSystem();
    windows.ShowWindow(app.mainWindow, platform::SW_SHOW);
    windows.SetFocus(app.mainWindow);
    app.running = true;
}
