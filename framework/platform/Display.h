// The display facility: a display device with windowed and full-screen
// cooperative levels and display modes, surfaces in plain memory (the primary,
// its flip back buffer, off-screen surfaces in system or video memory) in the
// display's 16-bit 5-6-5 or 5-5-5 or 32-bit layout, locked for a pointer and a
// pitch, blitted (colour fill, copy, stretch, source colour key) and flipped, a
// clipper that keeps blits to the primary inside a window, the monitor frequency,
// the video memory figures and the Direct3D query, which fails until a 3-D device
// exists. What lands on the primary is shown: the SDL back-end has the window
// system show it from the primary's own memory where it can (else copies it into
// the window's pixels, scaled to the window), the headless back-end keeps the
// frame for tests. Only the main thread shows frames; a blit to the primary from
// another thread is shown by the main thread's next primary operation.
//
// The bookkeeping and the pixel work both back-ends share live here
// (Display.cpp); a back-end supplies the desktop, the monitor, the showing and,
// when it likes, the memory of primaries.
#pragma once

#include "framework/platform/DisplayErrors.h"
#include "framework/platform/Messages.h"
#include "framework/platform/Window.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Surface capabilities.
enum SurfaceCaps : uint32_t {
    CAPS_BACKBUFFER = 0x4,
    CAPS_COMPLEX = 0x8,
    CAPS_FLIP = 0x10,
    CAPS_OFFSCREENPLAIN = 0x40,
    CAPS_PRIMARYSURFACE = 0x200,
    CAPS_SYSTEMMEMORY = 0x800,
    CAPS_3DDEVICE = 0x2000,
    CAPS_VIDEOMEMORY = 0x4000,
};

// Which fields of a surface description are given.
enum SurfaceFields : uint32_t {
    FIELD_CAPS = 0x1,
    FIELD_HEIGHT = 0x2,
    FIELD_WIDTH = 0x4,
    FIELD_PITCH = 0x8,
    FIELD_BACKBUFFERCOUNT = 0x20,
    FIELD_PIXELFORMAT = 0x1000,
    FIELD_SURFACE = 0x800,
};

// Cooperative levels.
enum CooperativeLevel : uint32_t {
    COOP_FULLSCREEN = 0x1,
    COOP_NORMAL = 0x8,
    COOP_EXCLUSIVE = 0x10,
};

// Lock, blit and flip flags.
enum DisplayFlags : uint32_t {
    LOCK_WAIT = 0x1,
    LOCK_READONLY = 0x10,
    LOCK_WRITEONLY = 0x20,
    BLT_WAIT = 0x1000000,
    BLT_KEYSRC = 0x8000,
    BLT_COLORFILL = 0x400,
    FLIP_WAIT = 0x1,
};

struct DisplayPixelFormat {
    uint32_t bitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;

    bool operator==(const DisplayPixelFormat&) const = default;
    static constexpr DisplayPixelFormat Rgb565() { return { 16, 0xF800, 0x07E0, 0x001F }; }
    static constexpr DisplayPixelFormat Rgb555() { return { 16, 0x7C00, 0x03E0, 0x001F }; }
    static constexpr DisplayPixelFormat Rgb888() { return { 32, 0xFF0000, 0x00FF00, 0x0000FF }; }
    static constexpr DisplayPixelFormat Rgb24() { return { 24, 0xFF0000, 0x00FF00, 0x0000FF }; }
    static constexpr DisplayPixelFormat Indexed8() { return { 8, 0, 0, 0 }; }
};

// A surface's description: what is asked of a new surface, what a surface tells
// of itself, and what a lock hands out (pointer and pitch).
struct SurfaceDescription {
    uint32_t fields = 0;
    uint32_t caps = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t backBufferCount = 0;
    DisplayPixelFormat format;
    int32_t pitch = 0;
    void* pixels = nullptr;
};

class DisplaySystem;
class Device3D;
struct DisplayModeState;

// The pixels of a surface: zeroed plain memory, or memory a back-end made for
// a primary and its back buffer that the window system shows straight from.
// Owned by its surface (a flip swaps two surfaces' memories); freed on any
// thread.
class SurfaceMemory {
public:
    // Zeroed plain memory of the given size.
    static std::unique_ptr<SurfaceMemory> Plain(size_t bytes);
    virtual ~SurfaceMemory() = default;
    SurfaceMemory(const SurfaceMemory&) = delete;
    SurfaceMemory& operator=(const SurfaceMemory&) = delete;

    uint8_t* Data() const { return data; }
    size_t Size() const { return size; }
    // Called before every write into the memory: waits, when it must, until
    // the window system has finished reading what it was last given from it
    // (plain memory never waits). Any thread.
    virtual void BeforeWrite() { }

protected:
    SurfaceMemory() = default;
    uint8_t* data = nullptr;
    size_t size = 0;
};

// Keeps blits to the primary inside a window's client area.
class DisplayClipper {
public:
    DisplayCode SetWindow(WindowHandle window);
    WindowHandle Window() const { return window; }

private:
    friend class DisplayDevice;
    explicit DisplayClipper(DisplaySystem& system)
        : system(system)
    {
    }
    DisplaySystem& system;
    WindowHandle window = kNoWindow;
};

class DisplaySurface : public std::enable_shared_from_this<DisplaySurface> {
public:
    ~DisplaySurface();
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    // Caps, size and pixel format.
    DisplayCode GetDescription(SurfaceDescription& out);
    // Locks the whole surface: out.pixels and out.pitch. A surface is locked once
    // at a time.
    DisplayCode Lock(uint32_t flags, SurfaceDescription& out);
    DisplayCode Unlock();
    // Copies the source rectangle (null: the whole source) into the destination
    // rectangle (null: the whole surface), stretched by the nearest pixel when the
    // sizes differ; with BLT_KEYSRC the source's colour key is not copied; with
    // BLT_COLORFILL (no source) the rectangle is filled with the raw pixel value.
    // Without a clipper the rectangles must lie inside their surfaces.
    DisplayCode Blt(const PixelRect* destRect, DisplaySurface* source, const PixelRect* sourceRect, uint32_t flags,
        uint32_t fillColor = 0);
    // Primary only: the back buffer becomes the shown surface.
    DisplayCode Flip(uint32_t flags);
    DisplayCode GetAttachedSurface(uint32_t caps, std::shared_ptr<DisplaySurface>& out);
    // The source colour key (low and high the same value).
    DisplayCode SetColorKey(uint32_t low, uint32_t high);
    DisplayCode SetClipper(const std::shared_ptr<DisplayClipper>& clipper);

    bool IsPrimary() const { return (caps & CAPS_PRIMARYSURFACE) != 0; }
    uint32_t Caps() const { return caps; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    const DisplayPixelFormat& Format() const { return format; }
    bool HasColorKey() const { return hasColorKey; }
    uint32_t ColorKey() const { return colorKeyLow; }

private:
    friend class DisplayDevice;
    friend class DisplaySystem;
    // Memory of the surface's size is made when none is given.
    DisplaySurface(DisplaySystem& system, std::shared_ptr<DisplayModeState> mode, uint32_t caps, int32_t width,
        int32_t height, const DisplayPixelFormat& format, std::unique_ptr<SurfaceMemory> given = nullptr);
    DisplayCode CheckUsable();
    uint32_t BytesPerPixel() const { return format.bitCount / 8; }
    uint8_t* Row(int32_t y) { return memory->Data() + static_cast<size_t>(y) * static_cast<size_t>(pitch); }

    DisplaySystem& system;
    std::shared_ptr<DisplayModeState> mode;
    // Shared with the facility, so that a surface that outlives it frees nothing
    // of it.
    std::shared_ptr<std::atomic<uint64_t>> videoAccount;
    uint32_t caps;
    int32_t width;
    int32_t height;
    int32_t pitch;
    DisplayPixelFormat format;
    std::unique_ptr<SurfaceMemory> memory;
    uint64_t videoBytes = 0;
    bool locked = false;
    bool hasColorKey = false;
    uint32_t colorKeyLow = 0;
    uint32_t colorKeyHigh = 0;
    std::shared_ptr<DisplayClipper> clipper;
    // The flip chain: the primary holds its back buffer.
    std::shared_ptr<DisplaySurface> backBuffer;
};

// The display device: its cooperative level and display mode, and the surfaces and
// clippers made on it. Releasing it gives the desktop its own mode back; its
// surfaces are lost from then on.
class DisplayDevice {
public:
    ~DisplayDevice();
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    DisplayCode SetCooperativeLevel(WindowHandle window, uint32_t flags);
    // Needs the exclusive full-screen level. Depths 8, 16, 24 and 32.
    DisplayCode SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel);
    DisplayCode RestoreDisplayMode();
    // Surfaces take the display's pixel format; a primary has the display's size
    // and, with CAPS_FLIP and a back-buffer count of 1, an attached back buffer.
    DisplayCode CreateSurface(const SurfaceDescription& description, std::shared_ptr<DisplaySurface>& out);
    DisplayCode CreateClipper(std::shared_ptr<DisplayClipper>& out);
    DisplayCode GetMonitorFrequency(uint32_t& hertz);
    DisplayCode FlipToGDISurface();
    // Bytes of video memory, all and free.
    DisplayCode GetAvailableVideoMemory(uint64_t& total, uint64_t& free);
    // The Direct3D interface of the device: DD_OK when a 3-D device can be made.
    DisplayCode Query3D();
    // A new 3-D device of the back-end; a trial device (the hardware test's)
    // may draw elsewhere, slower, but draws the same.
    DisplayCode Create3DDevice(std::unique_ptr<Device3D>& out, bool trial = false);

    // The display's format and size now (the desktop's, or the mode's).
    DisplayPixelFormat CurrentFormat() const;
    int32_t CurrentWidth() const;
    int32_t CurrentHeight() const;

private:
    friend class DisplaySystem;
    explicit DisplayDevice(DisplaySystem& system);
    void LeaveExclusive();

    DisplaySystem& system;
    std::shared_ptr<DisplayModeState> mode;
    WindowHandle window = kNoWindow;
    bool exclusive = false;
    bool modeSet = false;
    int32_t modeWidth = 0, modeHeight = 0;
    DisplayPixelFormat modeFormat;
    // A device has one primary at a time.
    std::weak_ptr<DisplaySurface> livePrimary;
};

// Operations a test can make fail (headless).
enum class DisplayOperation {
    CreateDevice,
    SetCooperativeLevelExclusive,
    SetCooperativeLevelNormal,
    SetDisplayMode,
    CreatePrimary,
    CreateSurface,
    GetAttachedSurface,
    CreateClipper,
    ClipperSetWindow,
    Lock,
    Blt,
    Flip,
    MonitorFrequency,
    VideoMemory,
    Create3D,
    Count,
};

// Where a frame lands in an output of another size (a full-screen window that
// shows a display mode on a desktop of another size): as large as fits with its
// aspect kept, centred; the rest of the output stays black. A frame of the
// output's size fills it.
PixelRect FitFrame(int32_t frameWidth, int32_t frameHeight, int32_t outputWidth, int32_t outputHeight);
// The frame pixel shown at an output pixel, for a frame fitted at `target`; a
// point beside the frame is taken to the frame's nearest edge, as a pointer
// cannot leave a screen of the mode's size.
PixelPoint OutputToFrame(PixelPoint point, const PixelRect& target, int32_t frameWidth, int32_t frameHeight);
// The output pixel that shows a frame pixel (its first, when it is shown larger).
PixelPoint FrameToOutput(PixelPoint point, const PixelRect& target, int32_t frameWidth, int32_t frameHeight);

// A frame to show: pixels of the display format, the part of the primary that
// the window shows.
struct DisplayFrame {
    const uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    DisplayPixelFormat format;
    // The memory the pixels lie in (the primary's, of `memoryWidth` by
    // `memoryHeight` pixels at the same pitch) and where the frame starts in it.
    const SurfaceMemory* memory = nullptr;
    int32_t memoryWidth = 0;
    int32_t memoryHeight = 0;
    int32_t memoryLeft = 0;
    int32_t memoryTop = 0;
    WindowHandle window = kNoWindow;
    bool fullScreen = false;
    // The parts of the frame that differ from the frame shown before it in the
    // same window (frame coordinates, apart from each other; none: nothing
    // does). The rest may be left as it is on the screen.
    std::vector<PixelRect> changed;
    // The window's output (its pixels on the screen) and where in it the frame
    // lands (FitFrame); the whole output when it has the frame's size.
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    PixelRect target;
};

class DisplaySystem {
public:
    DisplaySystem();
    virtual ~DisplaySystem() = default;
    DisplaySystem(const DisplaySystem&) = delete;
    DisplaySystem& operator=(const DisplaySystem&) = delete;

    // A new device on the primary display.
    DisplayCode CreateDevice(std::unique_ptr<DisplayDevice>& out);

    // The desktop as the back-end reports it.
    virtual DisplayPixelFormat DesktopFormat() = 0;
    virtual int32_t DesktopWidth() = 0;
    virtual int32_t DesktopHeight() = 0;
    // 0 when the monitor does not tell.
    virtual uint32_t MonitorFrequency() = 0;
    virtual uint64_t VideoMemoryBytes() { return 256ull << 20; }
    // The layout of 16-bit display modes: 5-6-5 unless the back-end says 5-5-5.
    virtual DisplayPixelFormat SixteenBitFormat() { return DisplayPixelFormat::Rgb565(); }

    // The clipboard's text (UTF-8) and the system cursor shown over the windows
    // (the CursorId numbers; 11 and 12 show none).
    virtual bool SetClipboardText(const std::string& text) = 0;
    virtual std::string GetClipboardText() = 0;
    virtual void SetSystemCursor(int cursorId) = 0;
    // The clipboard as the program's narrow (Windows-1252) text; the conversion
    // to and from the system's UTF-8 happens here and nowhere else.
    bool SetClipboardNarrowText(const std::string& windows1252);
    std::string GetClipboardNarrowText();

    // The thread that shows frames (the one that made the facility, unless told).
    void SetMainThread();
    bool OnMainThread() const;

    // A point of a window's output, as the window system reports the pointer
    // there, in the pixels of the frames the window shows: the inverse of the
    // placement of the last frame shown in it. False (the point unchanged) while
    // the window shows its frames at their own size. Any thread.
    bool OutputPointToFrame(WindowHandle window, PixelPoint& point) const;
    // Where the last frame shown in the window landed in its output; false when
    // none was shown.
    bool LastPlacement(WindowHandle window, PixelRect& target, int32_t& frameWidth, int32_t& frameHeight) const;
    // The window is gone: its placement with it.
    void ForgetPlacement(WindowHandle window);

    // A 3-D device drawing into this facility's surfaces: by default the
    // software one; null where the back-end offers none.
    virtual std::unique_ptr<Device3D> Make3DDevice();
    virtual bool Offers3DDevice() const { return true; }
    // A 3-D device will soon be asked of Offers3DDevice: a back-end whose answer
    // takes long may begin making it now. Main thread only.
    virtual void Prepare3DDevice() { }
    // A device for a trial of the 3-D drawing: by default the same as above.
    virtual std::unique_ptr<Device3D> MakeTrial3DDevice();

    // The checking mode of the programs that test the game: every how many
    // updates they draw a frame, which the application then checks against a
    // whole repaint of the same moment; 0 when off (only a test back-end has it).
    virtual int FrameCheckInterval() const { return 0; }
    // The last frame shown in a window, as the display holds its pixels (16- or
    // 32-bit words, rows of `width`); false where the back-end keeps none, and
    // once that window is gone (a new window shows nothing of it).
    virtual bool LastShownPixels(std::vector<uint32_t>&, int32_t& width, int32_t& height) const
    {
        (void)width, (void)height;
        return false;
    }

    // Bytes of video memory in use by surfaces now.
    uint64_t VideoMemoryInUse() const { return videoInUse->load(); }

    // While held, the changes the main thread makes to a primary are not shown
    // one by one: the last release shows the frame once with all of them (holds
    // nest). Main thread.
    void HoldShows() { ++showHolds; }
    void ReleaseShows();

protected:
    // The memory of a new primary of the window (and of its back buffer): by
    // default plain memory; a back-end may give memory its window system shows
    // from without a copy. Main thread.
    virtual std::unique_ptr<SurfaceMemory> MakePrimaryMemory(WindowHandle window, size_t bytes);
    // A test makes an operation fail: the code to return, or DD_OK.
    virtual DisplayCode Inject(DisplayOperation) { return DD_OK; }
    // Shows the frame in its window (main thread only).
    virtual void ShowFrame(const DisplayFrame& frame) = 0;
    // The size of the window's output now; false when the frame is shown at its
    // own size. A full-screen window covers the desktop whatever the mode.
    virtual bool OutputSize(WindowHandle, bool fullScreen, int32_t& width, int32_t& height)
    {
        (void)fullScreen, (void)width, (void)height;
        return false;
    }

private:
    friend class DisplayDevice;
    friend class DisplaySurface;
    friend class DisplayClipper;

    // The primary changed: show it now on the main thread; from another thread
    // it waits for the main thread's next change of the primary.
    // The part of the primary that changed, when known.
    void PrimaryChanged(DisplaySurface& primary, const PixelRect* part = nullptr);
    // Shows the primary's frame; parts: what changed of it, null when all may have.
    void Show(DisplaySurface& primary, const std::vector<PixelRect>* parts);
    bool ReserveVideo(uint64_t bytes);

    std::shared_ptr<std::atomic<uint64_t>> videoInUse;
    std::atomic<uint64_t> mainThread { 0 };
    // The primary changed on another thread since the main thread last showed it.
    std::atomic<bool> changedElsewhere { false };
    // The changes held back (main thread).
    int showHolds = 0;
    std::weak_ptr<DisplaySurface> heldPrimary;
    std::vector<PixelRect> heldParts;
    bool heldWhole = false;
    // Where each window's last frame landed in its output: written by the main
    // thread's shows, read by input translation on any thread.
    struct Placement {
        PixelRect target;
        int32_t frameWidth = 0;
        int32_t frameHeight = 0;
    };
    mutable std::mutex placementMutex;
    std::map<WindowHandle, Placement> placements;
};

} // namespace platform
