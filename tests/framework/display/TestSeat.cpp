/*
 * Works the pointer and the keyboard focus of an X server through one display connection, opened
 * by the constructor and closed by the destructor. Methods that change something finish with
 * XSync, so the server has handled the requests when they return. Apart from Ready and WindowOf
 * they use the display without a check, so Ready must have returned true first.
 */
#include "TestSeat.h"

#include "tests/support/HangDeadline.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

struct TestSeat::Connection {
    ::Display* display = nullptr;
    bool testExtension = false;
    ::Window other = 0;
};

TestSeat::TestSeat()
    : connection(std::make_unique<Connection>())
{
    connection->display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // Without a display the query is not made and the flag stays false, which is why Ready can
    // return this flag alone.
    connection->testExtension
        = connection->display && XTestQueryExtension(connection->display, &event, &error, &major, &minor);
}

TestSeat::~TestSeat()
{
    if (connection->display)
        XCloseDisplay(connection->display);
}

bool TestSeat::Ready(std::string& why) const
{
    if (!connection->display)
        why = "no X server could be reached";
    else if (!connection->testExtension)
        why = "the X server has no test extension";
    return connection->testExtension;
}

uint64_t TestSeat::WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version from the struct, so it has to be filled in before the call.
    SDL_VERSION(&info.version);
    // The X11 member of the union holds a window only when SDL runs on X11.
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

bool TestSeat::Viewable(uint64_t window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes(connection->display, window, &attributes) && attributes.map_state == IsViewable;
}

void TestSeat::PointAt(uint64_t window, int x, int y)
{
    ::Display* display = connection->display;
    ::Window child = 0;
    int rootX = 0, rootY = 0;
    // The fake motion takes root coordinates: point (10, 5) of a window at (100, 50) becomes (110,
    // 55).
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, 0);
    XSync(display, False);
}

void TestSeat::Click()
{
    XTestFakeButtonEvent(connection->display, 1, True, 0);
    XTestFakeButtonEvent(connection->display, 1, False, 0);
    XSync(connection->display, False);
}

void TestSeat::TakeFocusAway(bool pointerRoot)
{
    ::Display* display = connection->display;
    XSetInputFocus(display, pointerRoot ? PointerRoot : DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

uint64_t TestSeat::FocusHolder()
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection->display, &focus, &revert);
    // None is 0 already, so both cases without a window come back as 0.
    return focus == PointerRoot ? 0 : focus;
}

bool TestSeat::FocusOtherWindow()
{
    ::Display* display = connection->display;
    if (!connection->other) {
        constexpr int kSize = 64;
        const int screen = DefaultScreen(display);
        const int x = DisplayWidth(display, screen) - 2 * kSize, y = DisplayHeight(display, screen) - 2 * kSize;
        connection->other = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, kSize, kSize, 0, 0, 0);
        // Where it was asked to be, also under a window manager that places
        // windows itself.
        XSizeHints hints {};
        hints.flags = USPosition | PPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display, connection->other, &hints);
        XMapRaised(display, connection->other);
        XSync(display, False);
    }
    // A window manager maps it when it has placed it.
    for (const testsupport::HangDeadline hang; !Viewable(connection->other) && !hang.Passed();)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends at the deadline, and XSetInputFocus on a window that is not viewable
    // raises a BadMatch error.
    if (!Viewable(connection->other))
        return false;
    XSetInputFocus(display, connection->other, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return true;
}
