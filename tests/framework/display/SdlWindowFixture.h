// An SDL window on an X server, for the tests of the SDL back-end's ways to the
// screen: opened where DISPLAY names an X11 server and mapped before the test
// goes on; elsewhere the test says why it cannot run (a failure where the
// test command runs it).
#pragma once

// Before the X headers, whose macros (None, Bool) would change its names.
#include <gtest/gtest.h>

#include "tests/support/CannotRunHere.h"
#include "tests/support/HangDeadline.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

class SdlWindowTest : public ::testing::Test {
protected:
    // A borderless window of the size at the screen's top left. False, having
    // said why ("`what` not tested: ..."), where there is no X11 window to test
    // on, or the server is not 24 bits deep when `only24Bits`.
    bool Open(const char* what, int width, int height, bool only24Bits = false)
    {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
            testsupport::CannotRunHere(what, "no display");
            return false;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            testsupport::CannotRunHere(what, SDL_GetError());
            return false;
        }
        videoStarted = true;
        window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
        if (!window) {
            testsupport::CannotRunHere(what, SDL_GetError());
            return false;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
            testsupport::CannotRunHere(what, "not an X11 display");
            return false;
        }
        display = info.info.x11.display;
        xWindow = info.info.x11.window;
        if (only24Bits && DefaultDepth(display, DefaultScreen(display)) != 24) {
            testsupport::CannotRunHere(what, "the server is not 24 bits deep");
            return false;
        }
        // Until the server has mapped the window, it has no pixels to read.
        XWindowAttributes attributes {};
        for (const testsupport::HangDeadline hang; !hang.Passed();) {
            SDL_PumpEvents();
            XSync(display, False);
            if (XGetWindowAttributes(display, xWindow, &attributes) && attributes.map_state == IsViewable)
                return true;
            SDL_Delay(10);
        }
        testsupport::CannotRunHere(what, "the server never showed the window");
        return false;
    }

    void TearDown() override
    {
        if (window)
            SDL_DestroyWindow(window);
        window = nullptr;
        if (videoStarted)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }

    SDL_Window* window = nullptr;
    ::Display* display = nullptr;
    ::Window xWindow = 0;
    bool videoStarted = false;
};
