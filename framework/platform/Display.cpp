// The display facility's shared part: devices, surfaces in plain memory (or a
// primary's in memory its back-end gives), locks, blits, flips, clippers and the
// accounting of video memory.
#include "framework/platform/Display.h"

#include "framework/platform/SoftwareDevice3D.h"

#include "framework/platform/Platform.h"
#include "framework/platform/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace platform {

// The state of one display mode of a device. Surfaces made in it are lost when
// the mode changes or the device goes.
struct DisplayModeState {
    // Set once and not cleared: the device replaces the whole object instead. Surfaces share the
    // object through their mode pointer, so this one write marks them all as lost, even those that
    // outlive the device.
    std::atomic<bool> lost { false };
    WindowHandle window = kNoWindow;
    bool fullScreen = false;
};

namespace {

// Limits the sides accepted by SetDisplayMode and by CreateSurface for surfaces other than the
// primary. At 4 bytes a pixel the longest row is 65536 bytes and the largest surface 2^30 bytes,
// so the pitch fits an int32_t.
constexpr int32_t kMaxSurfaceSide = 16384;

uint64_t ThreadKey()
{
    // The low bit is forced on, so a key is never 0.
    return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())) | 1u;
}

int32_t PitchFor(int32_t width, uint32_t bytesPerPixel)
{
    int64_t bytes = static_cast<int64_t>(width) * bytesPerPixel;
    // Rounds a row up to a multiple of 16 bytes: 101 pixels of 3 bytes make 303, and (303 + 15)
    // with the low four bits cleared is 304. Rows must therefore be stepped by pitch, not by width
    // times pixel size.
    return static_cast<int32_t>((bytes + 15) & ~int64_t { 15 });
}

uint32_t ReadPixel(const uint8_t* p, uint32_t bytes)
{
    // The value is the raw pixel, not a colour converted to some common layout. memcpy is used for
    // 2 and 4 bytes because the pointer need not be aligned for those types; 3 bytes are put
    // together with the lowest byte first.
    switch (bytes) {
    case 1:
        return p[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void WritePixel(uint8_t* p, uint32_t bytes, uint32_t value)
{
    // Bits above the pixel size are dropped, so a fill colour of 0x12345 on a 16-bit surface is
    // stored as 0x2345.
    switch (bytes) {
    case 1:
        p[0] = static_cast<uint8_t>(value);
        break;
    case 2: {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
        break;
    }
    case 3:
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        break;
    default:
        std::memcpy(p, &value, 4);
        break;
    }
}

bool Inside(const PixelRect& r, int32_t width, int32_t height)
{
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b)
{
    PixelRect r { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
    // Rectangles that do not meet would give a negative size. Collapsing the far edge onto the
    // near one makes the result empty, so loops over it run zero times.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// The window's client area in screen coordinates, or an empty rectangle.
PixelRect ClientAreaOnScreen(WindowHandle window)
{
    // An empty answer makes callers clip everything away: a blit through a clipper whose window is
    // gone still succeeds but writes no pixels, and Show sends no frame.
    if (!IsPlatformStarted() || window == kNoWindow)
        return PixelRect {};
    WindowSystem& windows = GetWindowSystem();
    PixelRect client;
    PixelPoint origin;
    if (!windows.GetClientRect(window, client) || !windows.ClientToScreen(window, origin))
        return PixelRect {};
    // The client size comes from one call and its position from the other, which converts the
    // client corner into screen coordinates.
    return PixelRect { origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height() };
}

} // namespace

// Clipper.

DisplayCode DisplayClipper::SetWindow(WindowHandle newWindow)
{
    if (DisplayCode code = system.Inject(DisplayOperation::ClipperSetWindow); DisplayFailed(code))
        return code;
    // A refused window leaves the previous one in place.
    if (!IsPlatformStarted() || !GetWindowSystem().IsWindow(newWindow))
        return DDERR_INVALIDPARAMS;
    window = newWindow;
    return DD_OK;
}

// Surface memory.

namespace {

class PlainMemory : public SurfaceMemory {
public:
    explicit PlainMemory(size_t bytes)
        : bytes(bytes, 0)
    {
        // The parameter hides the member of the same name, hence this-> here, while the next line
        // takes the byte count from the parameter. The vector is not resized after this, so the
        // data pointer stays valid for the object's life.
        data = this->bytes.data();
        size = bytes;
    }

private:
    std::vector<uint8_t> bytes;
};

} // namespace

std::unique_ptr<SurfaceMemory> SurfaceMemory::Plain(size_t bytes)
{
    return std::make_unique<PlainMemory>(bytes);
}

// Surface.

DisplaySurface::DisplaySurface(DisplaySystem& system, std::shared_ptr<DisplayModeState> mode, uint32_t caps,
    int32_t width, int32_t height, const DisplayPixelFormat& format, std::unique_ptr<SurfaceMemory> given)
    : system(system)
    , mode(std::move(mode))
    , videoAccount(system.videoInUse)
    , caps(caps)
    , width(width)
    , height(height)
    , pitch(PitchFor(width, format.bitCount / 8))
    , format(format)
    , memory(std::move(given))
{
    // Memory from the caller is kept only if it holds pitch times height bytes; otherwise zeroed
    // plain memory replaces it. Row arithmetic elsewhere relies on this size.
    const size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);
    if (!memory || memory->Size() < bytes)
        memory = SurfaceMemory::Plain(bytes);
}

DisplaySurface::~DisplaySurface()
{
    // videoBytes is set by CreateSurface only after a reservation succeeded, so surfaces in system
    // memory give nothing back, and a surface in video memory returns exactly the share it was
    // charged for.
    if (videoBytes)
        videoAccount->fetch_sub(videoBytes);
}

DisplayCode DisplaySurface::CheckUsable()
{
    return mode->lost ? DDERR_SURFACELOST : DD_OK;
}

DisplayCode DisplaySurface::GetDescription(SurfaceDescription& out)
{
    out = SurfaceDescription {};
    out.fields = FIELD_CAPS | FIELD_WIDTH | FIELD_HEIGHT | FIELD_PIXELFORMAT | FIELD_PITCH;
    out.caps = caps;
    out.width = width;
    out.height = height;
    out.format = format;
    out.pitch = pitch;
    return DD_OK;
}

DisplayCode DisplaySurface::Lock(uint32_t, SurfaceDescription& out)
{
    // A failing code from Inject ends the call before any state changes. The other operations that
    // call Inject follow the same pattern.
    if (DisplayCode code = system.Inject(DisplayOperation::Lock); DisplayFailed(code))
        return code;
    if (DisplayCode code = CheckUsable(); DisplayFailed(code))
        return code;
    // One lock at a time: a second one gets DDERR_SURFACEBUSY until Unlock. Blt and Flip refuse a
    // locked surface too, because the caller still holds a pointer into its memory.
    if (locked)
        return DDERR_SURFACEBUSY;
    locked = true;
    // BeforeWrite comes before the pointer is handed out, since the caller may write through it at
    // any time until Unlock. Blt likewise calls it before its first write.
    memory->BeforeWrite();
    GetDescription(out);
    out.fields |= FIELD_SURFACE;
    out.pixels = memory->Data();
    return DD_OK;
}

DisplayCode DisplaySurface::Unlock()
{
    // Loss is not checked here, so a surface whose mode went away while it was locked can still be
    // unlocked.
    if (!locked)
        return DDERR_NOTLOCKED;
    locked = false;
    // Nothing records which pixels were written through the pointer, so the whole primary is
    // reported as changed.
    if (IsPrimary())
        system.PrimaryChanged(*this);
    return DD_OK;
}

DisplayCode DisplaySurface::SetColorKey(uint32_t low, uint32_t high)
{
    if (DisplayCode code = CheckUsable(); DisplayFailed(code))
        return code;
    // The key is a range of raw pixel values with both ends included. It is only stored here; Blt
    // applies it when this surface is the source and BLT_KEYSRC is given.
    hasColorKey = true;
    colorKeyLow = low;
    colorKeyHigh = high;
    return DD_OK;
}

DisplayCode DisplaySurface::SetClipper(const std::shared_ptr<DisplayClipper>& newClipper)
{
    clipper = newClipper;
    return DD_OK;
}

DisplayCode DisplaySurface::GetAttachedSurface(uint32_t wanted, std::shared_ptr<DisplaySurface>& out)
{
    out.reset();
    if (DisplayCode code = system.Inject(DisplayOperation::GetAttachedSurface); DisplayFailed(code))
        return code;
    if (DisplayCode code = CheckUsable(); DisplayFailed(code))
        return code;
    // The back buffer is the only attachment that can be found, and only a primary created with
    // CAPS_FLIP has one. Any other request leaves out empty.
    if ((wanted & CAPS_BACKBUFFER) && backBuffer) {
        out = backBuffer;
        return DD_OK;
    }
    return DDERR_NOTFOUND;
}

DisplayCode DisplaySurface::Flip(uint32_t)
{
    if (DisplayCode code = system.Inject(DisplayOperation::Flip); DisplayFailed(code))
        return code;
    if (DisplayCode code = CheckUsable(); DisplayFailed(code))
        return code;
    if (!IsPrimary() || !backBuffer)
        return DDERR_NOTFLIPPABLE;
    // The swap below would leave a locked pointer aimed at memory that now belongs to the other
    // surface, so a lock on either side stops the flip.
    if (locked || backBuffer->locked)
        return DDERR_SURFACEBUSY;
    // Only the memory changes hands; the two surface objects keep their identity, so pointers to
    // them held by callers stay right. This works because CreateSurface gives both the same size,
    // format and pitch. Afterwards the back buffer holds the previously shown picture.
    memory.swap(backBuffer->memory);
    system.PrimaryChanged(*this);
    return DD_OK;
}

DisplayCode DisplaySurface::Blt(
    const PixelRect* destRect, DisplaySurface* source, const PixelRect* sourceRect, uint32_t flags, uint32_t fillColor)
{
    if (DisplayCode code = system.Inject(DisplayOperation::Blt); DisplayFailed(code))
        return code;
    if (DisplayCode code = CheckUsable(); DisplayFailed(code))
        return code;
    if (source && DisplayFailed(source->CheckUsable()))
        return DDERR_SURFACELOST;
    if (locked || (source && source->locked))
        return DDERR_SURFACEBUSY;

    // No rectangle means the whole surface. A reversed or empty one is refused, which also keeps
    // the divisions by dh and dw further down from dividing by zero.
    PixelRect dest = destRect ? *destRect : PixelRect { 0, 0, width, height };
    if (dest.right <= dest.left || dest.bottom <= dest.top)
        return DDERR_INVALIDRECT;
    PixelRect visible = Intersect(dest, PixelRect { 0, 0, width, height });
    // With a clipper window, the destination may reach past the surface and is simply cut. The
    // client area is in screen coordinates, so the surface's top left corner is taken as the
    // screen's. Without such a window, the destination must lie wholly inside the surface.
    if (clipper && clipper->Window() != kNoWindow)
        visible = Intersect(visible, ClientAreaOnScreen(clipper->Window()));
    else if (!Inside(dest, width, height))
        return DDERR_INVALIDRECT;

    const uint32_t bytes = BytesPerPixel();
    if (flags & BLT_COLORFILL) {
        // A fill takes no source, and a copy below needs one; either mismatch is
        // DDERR_INVALIDPARAMS.
        if (source)
            return DDERR_INVALIDPARAMS;
        memory->BeforeWrite();
        for (int32_t y = visible.top; y < visible.bottom; ++y) {
            uint8_t* row = Row(y) + static_cast<size_t>(visible.left) * bytes;
            for (int32_t x = visible.left; x < visible.right; ++x, row += bytes)
                WritePixel(row, bytes, fillColor);
        }
    } else {
        if (!source)
            return DDERR_INVALIDPARAMS;
        // Only the pixel sizes have to match. Values are copied raw, with no conversion between
        // channel layouts.
        if (source->format.bitCount != format.bitCount)
            return DDERR_INVALIDPIXELFORMAT;
        PixelRect from = sourceRect ? *sourceRect : PixelRect { 0, 0, source->width, source->height };
        // Unlike the destination, the source rectangle is never cut. Since it lies inside the
        // source, every sx and sy computed below does too.
        if (from.right <= from.left || from.bottom <= from.top || !Inside(from, source->width, source->height))
            return DDERR_INVALIDRECT;
        bool keyed = (flags & BLT_KEYSRC) != 0;
        if (keyed && !source->hasColorKey)
            return DDERR_NOCOLORKEY;
        // A copy within one surface reads from a snapshot of the source.
        std::vector<uint8_t> snapshot;
        const uint8_t* sourceMemory = source->memory->Data();
        if (source == this) {
            // Scaling or overlapping rectangles would otherwise read pixels that this same blit
            // had already overwritten.
            snapshot.resize(memory->Size());
            if (!snapshot.empty())
                std::memcpy(snapshot.data(), memory->Data(), snapshot.size());
            sourceMemory = snapshot.data();
        }
        memory->BeforeWrite();
        // The scale comes from the full rectangles, not from the visible part, so cutting does not
        // shift or stretch the picture. With a destination of 100 to 300, a source of 0 to 50 and
        // visible pixels starting at 150, the first column read is (150 - 100) * 50 / 200 = 12.
        // The 64-bit type keeps the products from overflowing.
        const int64_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
        const int64_t sw = from.right - from.left, sh = from.bottom - from.top;
        const bool sameSize = dw == sw && dh == sh;
        const uint32_t keyLow = source->colorKeyLow, keyHigh = source->colorKeyHigh;
        for (int32_t y = visible.top; y < visible.bottom; ++y) {
            int64_t sy = from.top + (y - dest.top) * sh / dh;
            const uint8_t* sourceRow = sourceMemory + static_cast<size_t>(sy) * static_cast<size_t>(source->pitch);
            uint8_t* row = Row(y);
            // Rows of equal size without a key go over in one memcpy; scaled or keyed copies have
            // to look at each pixel.
            if (sameSize && !keyed) {
                int64_t sx = from.left + (visible.left - dest.left);
                // Never overlapping: a copy within one surface reads the snapshot.
                std::memcpy(row + static_cast<size_t>(visible.left) * bytes,
                    sourceRow + static_cast<size_t>(sx) * bytes,
                    static_cast<size_t>(visible.right - visible.left) * bytes);
                continue;
            }
            for (int32_t x = visible.left; x < visible.right; ++x) {
                int64_t sx = from.left + (x - dest.left) * sw / dw;
                uint32_t value = ReadPixel(sourceRow + static_cast<size_t>(sx) * bytes, bytes);
                // A pixel inside the key range is skipped, which leaves the destination's old
                // pixel showing.
                if (keyed && value >= keyLow && value <= keyHigh)
                    continue;
                WritePixel(row + static_cast<size_t>(x) * bytes, bytes, value);
            }
        }
    }
    // Only the visible part is reported, so a small blit does not mark the whole frame as changed.
    if (IsPrimary())
        system.PrimaryChanged(*this, &visible);
    return DD_OK;
}

// Device.

DisplayDevice::DisplayDevice(DisplaySystem& system)
    : system(system)
    , mode(std::make_shared<DisplayModeState>())
{
}

DisplayDevice::~DisplayDevice()
{
    // Surfaces can outlive the device through their shared pointers; from here on their
    // CheckUsable answers DDERR_SURFACELOST.
    mode->lost = true;
}

void DisplayDevice::LeaveExclusive()
{
    exclusive = false;
    // Surfaces are lost only if SetDisplayMode had changed the mode. Without that, the mode object
    // stays and its surfaces remain usable, now as windowed ones.
    if (modeSet) {
        modeSet = false;
        mode->lost = true;
        mode = std::make_shared<DisplayModeState>();
    }
    mode->window = window;
    mode->fullScreen = false;
}

DisplayCode DisplayDevice::SetCooperativeLevel(WindowHandle newWindow, uint32_t flags)
{
    bool wantExclusive = (flags & COOP_EXCLUSIVE) != 0;
    DisplayCode injected = system.Inject(
        wantExclusive ? DisplayOperation::SetCooperativeLevelExclusive : DisplayOperation::SetCooperativeLevelNormal);
    if (DisplayFailed(injected))
        return injected;
    if (wantExclusive) {
        // Exclusive access is granted only together with full screen, and only for an existing
        // window. Both checks come before any member changes, so a refusal keeps the old level.
        if (!(flags & COOP_FULLSCREEN))
            return DDERR_INVALIDPARAMS;
        if (!IsPlatformStarted() || !GetWindowSystem().IsWindow(newWindow))
            return DDERR_NOHWND;
        window = newWindow;
        exclusive = true;
        mode->window = window;
        mode->fullScreen = true;
        return DD_OK;
    }
    // LeaveExclusive still writes the old window into the mode, so the new one must be stored
    // after it.
    if (exclusive)
        LeaveExclusive();
    window = newWindow;
    mode->window = window;
    return DD_OK;
}

DisplayCode DisplayDevice::SetDisplayMode(int32_t newWidth, int32_t newHeight, int32_t bitsPerPixel)
{
    if (DisplayCode code = system.Inject(DisplayOperation::SetDisplayMode); DisplayFailed(code))
        return code;
    // The sizes and the pixel depth are also checked before the old mode is given up, so a refused
    // call loses no surfaces. A successful call loses them even when it asks for the mode already
    // set.
    if (!exclusive)
        return DDERR_NOEXCLUSIVEMODE;
    if (newWidth <= 0 || newHeight <= 0 || newWidth > kMaxSurfaceSide || newHeight > kMaxSurfaceSide)
        return DDERR_INVALIDMODE;
    DisplayPixelFormat format;
    switch (bitsPerPixel) {
    case 8:
        format = DisplayPixelFormat::Indexed8();
        break;
    case 16:
        format = system.SixteenBitFormat();
        break;
    case 24:
        format = DisplayPixelFormat::Rgb24();
        break;
    case 32:
        format = DisplayPixelFormat::Rgb888();
        break;
    default:
        return DDERR_INVALIDMODE;
    }
    // Every surface of the old mode is lost.
    mode->lost = true;
    // A fresh object is needed because the old one stays marked as lost for the surfaces that
    // still point to it.
    mode = std::make_shared<DisplayModeState>();
    mode->window = window;
    mode->fullScreen = true;
    modeSet = true;
    modeWidth = newWidth;
    modeHeight = newHeight;
    modeFormat = format;
    return DD_OK;
}

DisplayCode DisplayDevice::RestoreDisplayMode()
{
    if (modeSet) {
        modeSet = false;
        mode->lost = true;
        mode = std::make_shared<DisplayModeState>();
        mode->window = window;
        // Exclusive access survives: only the size and format fall back to the desktop's, through
        // the Current methods, which test modeSet.
        mode->fullScreen = exclusive;
    }
    return DD_OK;
}

DisplayPixelFormat DisplayDevice::CurrentFormat() const
{
    return modeSet ? modeFormat : system.DesktopFormat();
}

int32_t DisplayDevice::CurrentWidth() const
{
    return modeSet ? modeWidth : system.DesktopWidth();
}

int32_t DisplayDevice::CurrentHeight() const
{
    return modeSet ? modeHeight : system.DesktopHeight();
}

DisplayCode DisplayDevice::CreateSurface(const SurfaceDescription& description, std::shared_ptr<DisplaySurface>& out)
{
    out.reset();
    uint32_t caps = (description.fields & FIELD_CAPS) ? description.caps : 0;
    bool primary = (caps & CAPS_PRIMARYSURFACE) != 0;
    DisplayCode injected = system.Inject(primary ? DisplayOperation::CreatePrimary : DisplayOperation::CreateSurface);
    if (DisplayFailed(injected))
        return injected;
    if (mode->lost)
        return DDERR_SURFACELOST;

    DisplayPixelFormat format = CurrentFormat();
    if (primary) {
        // livePrimary is a weak reference, so a primary that was released does not block a new
        // one. Neither does a lost one that a caller still holds.
        if (auto live = livePrimary.lock(); live && !live->mode->lost)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        bool flipping = (caps & CAPS_FLIP) != 0;
        if (flipping && !exclusive)
            return DDERR_NOEXCLUSIVEMODE;
        // A flipping primary must ask for exactly one back buffer, the number that Flip can swap
        // with.
        if (flipping && (!(description.fields & FIELD_BACKBUFFERCOUNT) || description.backBufferCount != 1))
            return DDERR_INVALIDCAPS;
        int32_t w = CurrentWidth(), h = CurrentHeight();
        if (w <= 0 || h <= 0 || format.bitCount == 0)
            return DDERR_INVALIDMODE;
        uint64_t bytes = static_cast<uint64_t>(PitchFor(w, format.bitCount / 8)) * static_cast<uint64_t>(h);
        // Both buffers are reserved in one step, so there is no state with room for only the
        // first. At 640 by 480 in 16 bits the pitch is 1280, one buffer is 614400 bytes, and a
        // flipping pair needs 1228800.
        uint64_t needed = flipping ? 2 * bytes : bytes;
        if (!system.ReserveVideo(needed))
            return DDERR_OUTOFVIDEOMEMORY;
        std::shared_ptr<DisplaySurface> surface(new DisplaySurface(system, mode,
            (caps & ~CAPS_SYSTEMMEMORY) | CAPS_VIDEOMEMORY, w, h, format, system.MakePrimaryMemory(window, bytes)));
        // Each surface records its own half of the reservation and returns it when destroyed.
        surface->videoBytes = bytes;
        if (flipping) {
            // The back buffer becomes the shown surface at a flip: its memory too.
            surface->backBuffer.reset(
                new DisplaySurface(system, mode, CAPS_BACKBUFFER | CAPS_VIDEOMEMORY | (caps & CAPS_3DDEVICE), w, h,
                    format, system.MakePrimaryMemory(window, bytes)));
            surface->backBuffer->videoBytes = bytes;
        }
        livePrimary = surface;
        out = std::move(surface);
        return DD_OK;
    }

    if (!(description.fields & FIELD_WIDTH) || !(description.fields & FIELD_HEIGHT) || description.width <= 0
        || description.height <= 0)
        return DDERR_INVALIDPARAMS;
    if (description.width > kMaxSurfaceSide || description.height > kMaxSurfaceSide)
        return DDERR_TOOBIGSIZE;
    // Without a format in the description, the surface takes the current mode's, or the desktop's
    // if no mode is set.
    if (description.fields & FIELD_PIXELFORMAT)
        format = description.format;
    if (format.bitCount != 8 && format.bitCount != 16 && format.bitCount != 24 && format.bitCount != 32)
        return DDERR_INVALIDPIXELFORMAT;
    // Without an explicit request for video memory, a surface counts as system memory and is not
    // charged to the account.
    bool video = (caps & CAPS_VIDEOMEMORY) != 0;
    if (!video)
        caps |= CAPS_SYSTEMMEMORY;
    uint64_t bytes = static_cast<uint64_t>(PitchFor(description.width, format.bitCount / 8))
        * static_cast<uint64_t>(description.height);
    // Reserved last, after every check that can refuse the description, so those early returns
    // have nothing to give back.
    if (video && !system.ReserveVideo(bytes))
        return DDERR_OUTOFVIDEOMEMORY;
    std::shared_ptr<DisplaySurface> surface(
        new DisplaySurface(system, mode, caps, description.width, description.height, format));
    if (video)
        surface->videoBytes = bytes;
    out = std::move(surface);
    return DD_OK;
}

DisplayCode DisplayDevice::CreateClipper(std::shared_ptr<DisplayClipper>& out)
{
    out.reset();
    if (DisplayCode code = system.Inject(DisplayOperation::CreateClipper); DisplayFailed(code))
        return code;
    out.reset(new DisplayClipper(system));
    return DD_OK;
}

DisplayCode DisplayDevice::GetMonitorFrequency(uint32_t& hertz)
{
    hertz = 0;
    if (DisplayCode code = system.Inject(DisplayOperation::MonitorFrequency); DisplayFailed(code))
        return code;
    uint32_t frequency = system.MonitorFrequency();
    // A frequency of 0 stands for unknown and is reported as DDERR_UNSUPPORTED, with hertz left at
    // 0.
    if (frequency == 0)
        return DDERR_UNSUPPORTED;
    hertz = frequency;
    return DD_OK;
}

DisplayCode DisplayDevice::FlipToGDISurface()
{
    // Only tests for exclusive access; no surface or memory changes.
    return exclusive ? DD_OK : DDERR_NOEXCLUSIVEMODE;
}

DisplayCode DisplayDevice::GetAvailableVideoMemory(uint64_t& total, uint64_t& free)
{
    total = free = 0;
    if (DisplayCode code = system.Inject(DisplayOperation::VideoMemory); DisplayFailed(code))
        return code;
    total = system.VideoMemoryBytes();
    uint64_t used = system.VideoMemoryInUse();
    // The subtraction is unsigned, so usage above the total is answered as 0 rather than wrapping
    // to a huge number.
    free = used < total ? total - used : 0;
    return DD_OK;
}

DisplayCode DisplayDevice::Query3D()
{
    // Goes through the same checks as Create3DDevice, in the same order, but makes no device.
    if (!system.Offers3DDevice())
        return DDERR_NO3D;
    return system.Inject(DisplayOperation::Create3D);
}

DisplayCode DisplayDevice::Create3DDevice(std::unique_ptr<Device3D>& out, bool trial)
{
    out.reset();
    if (!system.Offers3DDevice())
        return DDERR_NO3D;
    DisplayCode code = system.Inject(DisplayOperation::Create3D);
    if (DisplayFailed(code))
        return code;
    out = trial ? system.MakeTrial3DDevice() : system.Make3DDevice();
    // Making a device may yield null; that becomes E_NOINTERFACE, so success always comes with a
    // device in out.
    if (!out)
        return E_NOINTERFACE;
    out->SetVideoMemory(system.VideoMemoryBytes());
    return DD_OK;
}

std::unique_ptr<SurfaceMemory> DisplaySystem::MakePrimaryMemory(WindowHandle, size_t bytes)
{
    return SurfaceMemory::Plain(bytes);
}

std::unique_ptr<Device3D> DisplaySystem::Make3DDevice()
{
    return std::make_unique<SoftwareDevice3D>();
}

std::unique_ptr<Device3D> DisplaySystem::MakeTrial3DDevice()
{
    return Make3DDevice();
}

// Facility.

bool DisplaySystem::SetClipboardNarrowText(const std::string& windows1252)
{
    return SetClipboardText(Windows1252ToUtf8(windows1252));
}

std::string DisplaySystem::GetClipboardNarrowText()
{
    return Utf8ToWindows1252(GetClipboardText());
}

DisplaySystem::DisplaySystem()
    : videoInUse(std::make_shared<std::atomic<uint64_t>>(0))
{
    // The constructing thread counts as the main one until SetMainThread is called from another.
    SetMainThread();
}

void DisplaySystem::SetMainThread()
{
    mainThread = ThreadKey();
}

bool DisplaySystem::OnMainThread() const
{
    return mainThread == ThreadKey();
}

DisplayCode DisplaySystem::CreateDevice(std::unique_ptr<DisplayDevice>& out)
{
    out.reset();
    if (DisplayCode code = Inject(DisplayOperation::CreateDevice); DisplayFailed(code))
        return code;
    out.reset(new DisplayDevice(*this));
    return DD_OK;
}

bool DisplaySystem::ReserveVideo(uint64_t bytes)
{
    uint64_t total = VideoMemoryBytes();
    uint64_t used = videoInUse->load();
    do {
        // Testing bytes against the total first keeps total - bytes from wrapping below zero, and
        // comparing used with that difference avoids an overflowing sum. With a total of 100 and
        // 70 used, 30 bytes fit and 31 do not.
        if (bytes > total || used > total - bytes)
            return false;
    } while (!videoInUse->compare_exchange_weak(used, used + bytes));
    // When another thread changed the counter in between, the failed exchange reloads used and the
    // limit is tested again, so concurrent reservations cannot together pass the total.
    return true;
}

void DisplaySystem::PrimaryChanged(DisplaySurface& primary, const PixelRect* part)
{
    // Frames are shown from the main thread only. Another thread just leaves a mark, and a later
    // show on the main thread then treats the whole frame as changed.
    if (!OnMainThread()) {
        changedElsewhere = true;
        return;
    }
    // While shows are held, changes are collected for one primary: a list of parts, or heldWhole
    // once any change came without a part. ReleaseShows sends them out as one frame.
    if (showHolds > 0) {
        std::shared_ptr<DisplaySurface> held = heldPrimary.lock();
        if (held.get() != &primary) {
            // Another primary: what was held of the first one goes out first.
            if (held)
                Show(*held, heldWhole ? nullptr : &heldParts);
            heldPrimary = primary.weak_from_this();
            heldParts.clear();
            heldWhole = false;
            // A surface not owned by a shared pointer cannot be remembered for later, so it is
            // shown at once and in full.
            if (heldPrimary.expired()) {
                Show(primary, nullptr);
                return;
            }
        }
        if (part)
            heldParts.push_back(*part);
        else
            heldWhole = true;
        return;
    }
    // A change made on another thread is somewhere in the frame too.
    std::vector<PixelRect> parts;
    if (part)
        parts.push_back(*part);
    // The exchange stands first so that the mark is cleared even when the change has no part. A
    // null list tells Show that everything changed.
    Show(primary, changedElsewhere.exchange(false) || !part ? nullptr : &parts);
}

void DisplaySystem::ReleaseShows()
{
    // Holds nest: only the release that brings the count to 0 shows anything, and a release
    // without a hold is ignored.
    if (showHolds <= 0 || --showHolds > 0)
        return;
    // The lock keeps the surface alive through Show. If it was destroyed during the hold, the
    // collected parts are just dropped.
    std::shared_ptr<DisplaySurface> held = heldPrimary.lock();
    heldPrimary.reset();
    if (held)
        Show(*held, heldWhole || changedElsewhere.exchange(false) ? nullptr : &heldParts);
    heldParts.clear();
    heldWhole = false;
}

void DisplaySystem::Show(DisplaySurface& primary, const std::vector<PixelRect>* parts)
{
    if (primary.mode->lost)
        return;
    DisplayFrame frame;
    frame.format = primary.format;
    frame.pitch = primary.pitch;
    frame.window = primary.mode->window;
    frame.fullScreen = primary.mode->fullScreen;
    const uint32_t bytes = primary.format.bitCount / 8;
    PixelRect area { 0, 0, primary.width, primary.height };
    // In a window, the primary covers the screen and only the client area's share of it is sent.
    // The clipper's window takes precedence over the one given to SetCooperativeLevel.
    if (!frame.fullScreen) {
        WindowHandle window
            = primary.clipper && primary.clipper->Window() != kNoWindow ? primary.clipper->Window() : frame.window;
        frame.window = window;
        area = Intersect(area, ClientAreaOnScreen(window));
    }
    if (area.Width() <= 0 || area.Height() <= 0 || frame.window == kNoWindow)
        return;
    frame.width = area.Width();
    frame.height = area.Height();
    if (!parts) {
        frame.changed.push_back(PixelRect { 0, 0, frame.width, frame.height });
    } else {
        for (const PixelRect& part : *parts) {
            // Parts arrive in surface coordinates and leave relative to the area: with the area
            // starting at x 100, a part from 120 to 140 becomes 20 to 40. Parts outside are
            // dropped, so the list can end up empty while the frame is still sent.
            PixelRect changed = Intersect(part, area);
            if (changed.right > changed.left && changed.bottom > changed.top)
                frame.changed.push_back(PixelRect { changed.left - area.left, changed.top - area.top,
                    changed.right - area.left, changed.bottom - area.top });
        }
    }
    // Points at the area's first pixel inside the full surface, so rows are still a full pitch
    // apart. With a pitch of 1280, 2 bytes a pixel and an area at (100, 50), the offset is 50 *
    // 1280 + 100 * 2 = 64200.
    frame.pixels = primary.memory->Data() + static_cast<size_t>(area.top) * static_cast<size_t>(primary.pitch)
        + static_cast<size_t>(area.left) * bytes;
    frame.memory = primary.memory.get();
    frame.memoryWidth = primary.width;
    frame.memoryHeight = primary.height;
    frame.memoryLeft = area.left;
    frame.memoryTop = area.top;
    // Without a usable output size, the frame is taken to fill an output of its own size, which
    // means no scaling.
    if (!OutputSize(frame.window, frame.fullScreen, frame.outputWidth, frame.outputHeight) || frame.outputWidth <= 0
        || frame.outputHeight <= 0) {
        frame.outputWidth = frame.width;
        frame.outputHeight = frame.height;
    }
    frame.target = FitFrame(frame.width, frame.height, frame.outputWidth, frame.outputHeight);
    {
        // The mutex is held only for this block. It is not recursive, so a ShowFrame that asked
        // for the placement while it was held would lock it twice.
        std::lock_guard<std::mutex> lock(placementMutex);
        placements[frame.window] = Placement { frame.target, frame.width, frame.height };
    }
    ShowFrame(frame);
}

bool DisplaySystem::OutputPointToFrame(WindowHandle window, PixelPoint& point) const
{
    std::lock_guard<std::mutex> lock(placementMutex);
    auto found = placements.find(window);
    if (found == placements.end())
        return false;
    const Placement& placement = found->second;
    // False also means that the frame sits unscaled at the output's corner: the point is already
    // right and stays untouched.
    if (placement.target.left == 0 && placement.target.top == 0 && placement.target.Width() == placement.frameWidth
        && placement.target.Height() == placement.frameHeight)
        return false;
    point = OutputToFrame(point, placement.target, placement.frameWidth, placement.frameHeight);
    return true;
}

bool DisplaySystem::LastPlacement(
    WindowHandle window, PixelRect& target, int32_t& frameWidth, int32_t& frameHeight) const
{
    std::lock_guard<std::mutex> lock(placementMutex);
    auto found = placements.find(window);
    if (found == placements.end())
        return false;
    target = found->second.target;
    frameWidth = found->second.frameWidth;
    frameHeight = found->second.frameHeight;
    return true;
}

void DisplaySystem::ForgetPlacement(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(placementMutex);
    // Placements are keyed by window handle; an entry left behind would answer for a later window
    // with the same handle until its first frame.
    placements.erase(window);
}

PixelRect FitFrame(int32_t frameWidth, int32_t frameHeight, int32_t outputWidth, int32_t outputHeight)
{
    // With nothing to fit, the answer is the whole output, negative sides counted as 0.
    if (frameWidth <= 0 || frameHeight <= 0 || outputWidth <= 0 || outputHeight <= 0)
        return PixelRect { 0, 0, std::max(outputWidth, 0), std::max(outputHeight, 0) };
    // A 640 by 480 frame on a 1920 by 1080 output: 1920 * 480 is more than 1080 * 640, so the
    // height limits. The width becomes 1080 * 640 / 480 = 1440, the left margin (1920 - 1440) / 2
    // = 240, and the target spans x 240 to 1680.
    int64_t width = outputWidth, height = outputHeight;
    // The side that limits the scale takes the whole output; the other is cut
    // to the frame's aspect (rounded down) and centred.
    if (int64_t { outputWidth } * frameHeight > int64_t { outputHeight } * frameWidth)
        width = int64_t { outputHeight } * frameWidth / frameHeight;
    else
        height = int64_t { outputWidth } * frameHeight / frameWidth;
    int32_t left = static_cast<int32_t>((outputWidth - width) / 2);
    int32_t top = static_cast<int32_t>((outputHeight - height) / 2);
    return PixelRect { left, top, left + static_cast<int32_t>(width), top + static_cast<int32_t>(height) };
}

namespace {

// The frame index shown at output index `at` of a span of `span` output pixels
// that shows `size` frame pixels: the one under the output pixel's centre.
int32_t FrameIndex(int32_t at, int32_t span, int32_t size)
{
    // Points in the margins are clamped to the nearest edge pixel, so the result stays within 0 to
    // size - 1. With 4 output pixels showing 2 frame pixels, output 1 gives 3 * 2 / 8 = 0 and
    // output 2 gives 5 * 2 / 8 = 1.
    at = std::clamp(at, 0, span - 1);
    return static_cast<int32_t>((2 * int64_t { at } + 1) * size / (2 * int64_t { span }));
}

// The first output index of a span that shows frame index `index`.
int32_t OutputIndex(int32_t index, int32_t span, int32_t size)
{
    index = std::clamp(index, 0, size - 1);
    // The least `at` with (2 at + 1) size >= 2 index span.
    int64_t twice = 2 * int64_t { index } * span - size;
    // Rounds the division up. For index 1 with 1440 output pixels showing 640, twice is 2240 and
    // (2240 + 1279) / 1280 gives 2; FrameIndex maps 2 back to 1, but 1 to 0. When the frame is
    // shrunk, an index may have no output pixel of its own, and the result is then the first one
    // showing a later index, held to the span's last pixel.
    int64_t at = twice <= 0 ? 0 : (twice + 2 * int64_t { size } - 1) / (2 * int64_t { size });
    return static_cast<int32_t>(std::min<int64_t>(at, span - 1));
}

} // namespace

PixelPoint OutputToFrame(PixelPoint point, const PixelRect& target, int32_t frameWidth, int32_t frameHeight)
{
    // A very thin frame can be scaled down to a target with no width. The point is then returned
    // unchanged, which avoids dividing by zero in FrameIndex.
    if (target.Width() <= 0 || target.Height() <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return point;
    return PixelPoint { FrameIndex(point.x - target.left, target.Width(), frameWidth),
        FrameIndex(point.y - target.top, target.Height(), frameHeight) };
}

PixelPoint FrameToOutput(PixelPoint point, const PixelRect& target, int32_t frameWidth, int32_t frameHeight)
{
    // The same guard as in OutputToFrame, so both directions leave a point alone in the same
    // cases.
    if (target.Width() <= 0 || target.Height() <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return point;
    return PixelPoint { target.left + OutputIndex(point.x, target.Width(), frameWidth),
        target.top + OutputIndex(point.y, target.Height(), frameHeight) };
}

} // namespace platform
