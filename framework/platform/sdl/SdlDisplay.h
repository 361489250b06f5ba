// The SDL display: the desktop's format and refresh rate from SDL, and frames
// shown in their windows. On X11 a primary's memory is X shared memory, and a
// frame shown at its own size in the window's format goes from there to the
// window with no copy in the program; any other frame is copied, what changed
// of it, into the window's own pixels, scaled (aspect kept, centred) when the
// window is of another size, as a full-screen window on a desktop larger than
// the mode is; a renderer and a streaming texture stand in only where the
// window's pixels are refused. Every frame's memory is this user's alone: on
// X11 the window's pixels are the program's own (PrivateWindowPixels), not
// SDL's, which lie in shared memory any user may read. The clipboard and the system cursors go through
// SDL too. Main thread only.
#pragma once

#include "framework/platform/Device3D.h"
#include "framework/platform/Display.h"
#include "framework/platform/ProcessDevice3D.h"
#include "framework/platform/sdl/SdlSharedImage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
struct SDL_Surface;

namespace platform {

class SdlDisplaySystem : public DisplaySystem {
public:
    using WindowLookup = std::function<SDL_Window*(WindowHandle)>;
    explicit SdlDisplaySystem(WindowLookup lookup);
    ~SdlDisplaySystem() override;

    DisplayPixelFormat DesktopFormat() override;
    int32_t DesktopWidth() override;
    int32_t DesktopHeight() override;
    uint32_t MonitorFrequency() override;
    DisplayPixelFormat SixteenBitFormat() override;
    bool SetClipboardText(const std::string& text) override;
    std::string GetClipboardText() override;
    void SetSystemCursor(int cursorId) override;
    // The 3-D device is OpenGL's when a context with off-screen frame buffers
    // can be made (checked once, in a process of its own); REEFCAST_SOFTWARE_3D=1
    // asks for the software device instead (to compare the two).
    bool Offers3DDevice() const override;
    void Prepare3DDevice() override;
    std::unique_ptr<Device3D> Make3DDevice() override;
    // The trial device draws in that other process: OpenGL is never loaded in
    // this one unless the display then uses 3-D.
    std::unique_ptr<Device3D> MakeTrial3DDevice() override;

    // Drops the renderer and texture made for the window; called before it goes.
    void ForgetWindow(SDL_Window* window);
    // Waits until the window system has taken every frame shown so far (the
    // puts into the windows are not waited for otherwise), as before the
    // windows' pixels are read back from it.
    void FinishShows();

protected:
    // X shared memory where the window system offers it, unless
    // REEFCAST_SHARED_PRIMARY=0 asks for plain memory (to compare the two).
    std::unique_ptr<SurfaceMemory> MakePrimaryMemory(WindowHandle window, size_t bytes) override;
    void ShowFrame(const DisplayFrame& frame) override;
    bool OutputSize(WindowHandle window, bool fullScreen, int32_t& width, int32_t& height) override;

private:
    // How one window shows its frames: through its own pixels (surface) while
    // the frame is shown at the window's size, else through a renderer and a
    // streaming texture. The size and format are those of the frame it holds.
    struct Presenter {
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        SDL_Surface* surface = nullptr;
        void* surfacePixels = nullptr;
        int surfaceWidth = 0, surfaceHeight = 0;
        // The window's pixels on X11; SDL's elsewhere.
        std::unique_ptr<PrivateWindowPixels> ownPixels;
        int x11 = -1;
        bool surfaceRefused = false;
        int width = 0;
        int height = 0;
        uint32_t textureFormat = 0;
        // Where the frame lands in the window, and for a frame scaled there the
        // frame column and row each output column and row of that place shows.
        PixelRect target;
        std::vector<int32_t> columns, rows;
        // Scratch space for one part: its tables and its pixels in the window's format.
        std::vector<int32_t> partColumns, partRows;
        std::vector<uint8_t> convertedPart;
    };
    // Copies the changed part of the frame into the window's pixels and shows
    // it; false when the window has no usable pixels.
    bool ShowOnWindowSurface(SDL_Window* window, Presenter& presenter, const DisplayFrame& frame);

    WindowLookup lookup;
    // Before the presenters: its windows' state goes after theirs.
    SharedImages sharedImages;
    std::map<SDL_Window*, Presenter> presenters;
    // System cursors by SDL shape; the program's own hands under minus their number.
    std::map<int, SDL_Cursor*> cursors;
    int shownCursor = -1;
    // Whether OpenGL can give a device: -1 not yet asked, 0 no, 1 yes.
    mutable int openGl = -1;
    // The device in another process that answered that question, kept for the
    // trial that follows.
    mutable std::unique_ptr<Device3D> trialDevice;
    // The server started ahead of that question (Prepare3DDevice), not yet heard.
    mutable ProcessDevice3D::Started startedTrial;
};

} // namespace platform
