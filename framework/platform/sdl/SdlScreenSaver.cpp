// The X server's screen-saver timeout (core protocol) and its saver state and
// idle time (the MIT screen-saver extension).
#include "framework/platform/sdl/SdlScreenSaver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace platform {

// Fills the state in two stages, the server's timeout and then the extension's answers, and
// returns early with what it has so far. Callers therefore need to check known and idleKnown
// separately.
ScreenSaverState QueryScreenSaver(SDL_Window* window)
{
    ScreenSaverState state;
    SDL_SysWMinfo info;
    // SDL reads this version to learn the struct's layout and fails the query without it.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return state;
    ::Display* display = info.info.x11.display;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    state.known = true;
    state.active = timeout > 0;
    // A timeout of 600 gives active and 600 seconds; 0 means the saver is disabled.
    state.timeoutSeconds = timeout > 0 ? static_cast<uint32_t>(timeout) : 0;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return state;
    XScreenSaverInfo* saver = XScreenSaverAllocInfo();
    if (!saver)
        return state;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), saver)) {
        // ScreenSaverDisabled counts as not running, like ScreenSaverOff.
        state.running = saver->state == ScreenSaverOn;
        state.idleKnown = true;
        state.idleMilliseconds = static_cast<uint32_t>(saver->idle);
    }
    // Reached also when the query failed, since the record was allocated before it.
    XFree(saver);
    return state;
}

} // namespace platform
