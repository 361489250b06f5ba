// The desktop's screen saver, asked on the X connection of an SDL window. Kept
// apart because the X headers define names (Window, Display, None) that clash
// with the platform layer's.
#pragma once

#include "framework/platform/Window.h"

struct SDL_Window;

namespace platform {

// On X11: the server's screen-saver timeout and, when the server has the
// screen-saver extension, whether the saver runs and the user's idle time.
// Under other video drivers nothing is known.
ScreenSaverState QueryScreenSaver(SDL_Window* window);

} // namespace platform
