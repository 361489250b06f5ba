// The OpenGL 3-D device served to the program that started this process (see
// ProcessDevice3D.h): the server's render target lives in the headless back-end's
// memory surfaces; OpenGL comes up in this process only and goes with it.
#include "framework/platform/Platform.h"
#include "framework/platform/ProcessDevice3D.h"
#include "framework/platform/sdl/GlDevice3D.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

bool Serve3DDeviceWhenAsked()
{
    const char* asked = std::getenv("REEFCAST_3D_SERVER");
    if (!asked)
        return false;
    int in = -1, out = -1;
    if (std::sscanf(asked, "%d,%d", &in, &out) != 2 || in < 0 || out < 0)
        return true; // not started by the program: nothing to serve
    std::string why;
    if (!StartPlatform(PlatformKind::Headless, why)) {
        std::fprintf(stderr, "reefcast: %s\n", why.c_str());
        return true;
    }
    std::unique_ptr<DisplayDevice> display;
    GetDisplaySystem().CreateDevice(display);
    std::unique_ptr<GlDevice3D> device;
    if (display)
        device = GlDevice3D::Create(why);
    else
        why = "no display device";
    if (display)
        ServeDevice3D(in, out, device.get(), why, *display);
    close(in);
    if (out != in)
        close(out);
    device.reset();
    display.reset();
    StopPlatform();
    SDL_Quit();
    return true;
}

} // namespace platform
