/*
 * Reads the root window of the server DISPLAY names, over a connection opened and closed within
 * each call.
 */
#include "ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int ScreenDepth()
{
    ::Display* server = XOpenDisplay(nullptr);
    if (!server)
        return 0;
    const int depth = DefaultDepth(server, DefaultScreen(server));
    XCloseDisplay(server);
    return depth;
}

std::vector<uint32_t> ScreenPixels(int width, int height)
{
    std::vector<uint32_t> pixels;
    ::Display* server = XOpenDisplay(nullptr);
    if (!server)
        return pixels;
    // The area must lie within the root window, else the server answers with a BadMatch error.
    if (XImage* image = XGetImage(server, DefaultRootWindow(server), 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
        // Pixel (x, y) lands at y * width + x: at width 40, (3, 2) is element 83.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(server);
    return pixels;
}
