// Primaries the X server shows straight from: on X11 with the MIT shared-memory
// extension a primary's memory (and its back buffer's) is a shared-memory
// segment the server has attached, so a frame's changed rectangles go from the
// primary to the window with one put each and no copy in the program. Kept
// apart because the X headers define names (Window, Display, None) that clash
// with the platform layer's.
//
// The puts go through a connection of the program's own to the window's server
// (SDL's would take their completion events for its own), and a put does not
// wait for the server: each asks for a completion event, and a write into a
// segment waits, when it must, only for the completion of the segment's last
// put (SurfaceMemory::BeforeWrite), so that the server never reads a frame
// half written.
//
// Main thread only, but for the memories themselves: one may be written or
// freed on any thread. The connection and all that goes with it (the segments
// to let go, the puts not yet seen done) are under one lock.
#pragma once

#include "framework/platform/Display.h"

#include <map>
#include <memory>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;

namespace platform {

class SharedImages {
public:
    SharedImages();
    ~SharedImages();
    SharedImages(const SharedImages&) = delete;
    SharedImages& operator=(const SharedImages&) = delete;

    // Memory of the given size for a primary shown in the window, which the X
    // server has attached; null where there is no such server (another video
    // driver, no MIT shared memory, a server that refuses the segment).
    std::unique_ptr<SurfaceMemory> Make(SDL_Window* window, size_t bytes);
    // Puts the frame's changed parts into the window straight from its memory
    // (all of it when the window showed anything else since its last put here);
    // false, with nothing put, when the frame's memory is not one of these, the
    // frame is not shown at its own size at the window's top left, or the
    // window's pixels are not in the frame's format. The puts are sent, not
    // waited for.
    bool Put(SDL_Window* window, const DisplayFrame& frame);
    // The window showed a frame some other way: its next put here is whole,
    // and every put before has been done (the other way may be another
    // connection, which the server need not serve in order with this one).
    void Unsettle(SDL_Window* window);
    // The window goes: the server has done every put into it.
    void ForgetWindow(SDL_Window* window);
    // Waits until the server has done every put sent so far, as before the
    // window's pixels are read back from the server.
    void Finish();

    // What the puts have done so far: puts sent, their completion events seen,
    // writes that had to wait for one, and round trips to the server.
    struct Counts {
        uint64_t puts = 0;
        uint64_t completions = 0;
        uint64_t waits = 0;
        uint64_t roundTrips = 0;
    };
    Counts CountsSoFar() const;
    // Whether every put sent has been seen done, without waiting (what has
    // come in from the server is read).
    bool PutsDone();
    // A check for tests: while the server may read a segment, the program
    // may only read it too (the pages are made read-only until the put's
    // completion is seen), so a write that did not wait ends the program.
    static void GuardWrites(bool on);

    struct Link;
    struct WindowState;
    // The connection, opened beside the window's (null where there is none);
    // it carries plain puts also where the server takes no shared memory.
    std::shared_ptr<Link> LinkFor(SDL_Window* window);

private:
    std::shared_ptr<Link> link;
    std::map<SDL_Window*, std::unique_ptr<WindowState>> windows;
};

// A window's own pixels that this user alone can read, in the window's format,
// for frames copied into the window. SDL keeps an X11 window's pixels in a
// shared-memory segment that every user of the machine may attach; these lie in
// a segment of mode 0600 that the server attaches, or, where it cannot (another
// host, a server without the shared-memory extension), in plain memory sent
// through the connection. The puts go through the
// program's own connection (the facility's, when given, else one of their own)
// and are not waited for: the surface waits for them before it is written
// again. Main thread only; made and dropped while the window exists.
class PrivateWindowPixels {
public:
    explicit PrivateWindowPixels(SDL_Window* window, SharedImages* puts = nullptr);
    ~PrivateWindowPixels();
    PrivateWindowPixels(const PrivateWindowPixels&) = delete;
    PrivateWindowPixels& operator=(const PrivateWindowPixels&) = delete;

    // Whether the window is an X11 one, whose pixels these stand in for.
    static bool Offered(SDL_Window* window);
    // The pixels at the window's present size, made again when the size
    // changed (a new surface, zeroed), ready to be written: the server has
    // done the puts from them. Null where none could be made.
    SDL_Surface* Surface();
    // Shows these rectangles of the surface in the window; false when nothing
    // could be shown. The surface must not be written until Surface() or
    // Finish() is called again.
    bool Put(const SDL_Rect* rects, int count);
    // Shows these rectangles of another surface of 4-byte pixels in plain
    // memory, each pixel turned into the window's own on the way through the
    // connection: slow, but it needs nothing of the server beyond the window
    // and a true-colour visual, for where Surface() has none. False when nothing
    // could be shown.
    bool PutConverted(SDL_Surface* from, const SDL_Rect* rects, int count);
    // From now on Surface() gives none (or again does), as where the server
    // and this process cannot make such pixels at all; for tests of what
    // draws without them.
    static void Refuse(bool refuse);
    // Waits until the server has done the puts so far.
    void Finish();

    struct Image;

private:
    SDL_Window* window;
    std::unique_ptr<Image> image;
};

} // namespace platform
