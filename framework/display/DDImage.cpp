// The surface image's surface: its life, locking, the conversion of the memory
// pixels into it and back, the overrides that keep memory pixels, alpha flags and
// surface in agreement, and the entries that choose how a fill, a line or a copy
// is drawn.
#include "framework/display/DDImage.h"
#include "framework/display/D3DInterface.h"

#include "framework/display/DDImageSurface.h"
#include "framework/display/DDInterface.h"
#include "framework/display/DisplayApp.h"

#include <algorithm>
#include <new>
#include <vector>

using namespace platform;

namespace {

// Turns a 0xAARRGGBB memory pixel into the display's format; alpha takes no part. Red in 5-6-5
// (width 5, shift 11, mask 0xF800): 0xFFFF8000 >> 19 is 0x1FFF, shifted left 11 gives 0xFFF800,
// and the mask leaves 0xF800.
uint32_t ConvertPixel(uint32_t p, const DDInterface& display, const DisplayPixelFormat& f)
{
    // top is the bit just above the channel in the memory pixel. The shifted value still carries
    // the higher channels, so the final mask is what isolates the field. A field wider than top
    // shifts left instead, because a negative shift count is undefined.
    auto field = [&](int32_t top, int32_t width, int32_t shift, uint32_t mask) -> uint32_t {
        int32_t down = top - width;
        uint32_t v = down >= 0 ? p >> down : p << -down;
        return (v << shift) & mask;
    };
    return field(24, display.redBits, display.redShift, f.redMask)
        | field(16, display.greenBits, display.greenShift, f.greenMask)
        | field(8, display.blueBits, display.blueShift, f.blueMask);
}

// The first value whose bit is clear in the map, or 0.
uint32_t FirstFree(const std::vector<uint64_t>& used)
{
    // Full words are skipped whole, so a crowded map costs one comparison per 64 values. With word
    // 0 full and only bits 0 and 1 set in word 1, the result is 66.
    for (size_t word = 0; word < used.size(); ++word)
        if (used[word] != ~uint64_t { 0 })
            for (uint32_t bit = 0; bit < 64; ++bit)
                if (!((used[word] >> bit) & 1))
                    return static_cast<uint32_t>(word * 64 + bit);
    return 0;
}

// The display of the application that images made without one use.
DDInterface* DisplayOfCurrentApp()
{
    // The cast yields null when there is no application or it is of another kind; the image is
    // then built without a display and cannot make a surface.
    auto* app = dynamic_cast<DisplayApp*>(gGraphicsApp);
    return app ? app->GetDDInterface() : nullptr;
}

} // namespace

DDImage::DDImage()
    : DDImage(DisplayOfCurrentApp())
{
}

DDImage::DDImage(DDInterface* display)
    : MemoryImage(display ? static_cast<GraphicsApp*>(display->application) : gGraphicsApp)
    , display(display)
{
    InitSurfaceState();
}

// Registers the image with its display; the destructor undoes this, so the display's list holds
// the image for its whole life.
void DDImage::InitSurfaceState()
{
    surface.reset();
    if (display)
        display->AddImage(this);
    surfaceGiven = noReadBack = wantsVideoMemory = surfaceWanted = false;
    lockCount = 0;
}

DDImage::~DDImage()
{
    ReleaseSurface();
    if (display)
        display->RemoveImage(this);
}

// Drops the surface without saving its picture; DeleteSurface is the variant that saves. Nested
// locks end in a single Unlock, since only the outermost one locked the surface. An attached
// surface has surfaceBytes 0, so nothing is taken off the count for it, and a second call changes
// nothing.
void DDImage::ReleaseSurface()
{
    if (surface && lockCount > 0)
        surface->Unlock();
    lockCount = 0;
    surface.reset();
    kept.Remove(surfaceBytes);
    surfaceBytes = 0;
}

bool DDImage::IsD3DTarget()
{
    return display && display->is3D && surface && surface == display->drawSurface;
}

bool IsD3DTargetImage(Image* image)
{
    auto* surfaceImage = dynamic_cast<DDImage*>(image);
    return surfaceImage && surfaceImage->IsD3DTarget();
}

// A successful call must be paired with UnlockSurface; a failed one leaves the count as it was and
// needs no unlock. lockDescription is filled by the outermost lock and stays valid for the nested
// ones.
bool DDImage::LockSurface()
{
    if (IsD3DTarget())
        return false;
    if (lockCount == 0) {
        // This may run GenerateSurface, which calls LockSurface itself. That inner call finds the
        // surface already set, so the recursion ends there, and its lock is released again before
        // the one below is taken.
        std::shared_ptr<DisplaySurface> target = GetSurface();
        if (!target)
            return false;
        lockDescription = SurfaceDescription {};
        if (DisplayFailed(target->Lock(LOCK_WAIT, lockDescription)))
            return false;
    }
    ++lockCount;
    return true;
}

bool DDImage::UnlockSurface()
{
    if (IsD3DTarget())
        return false;
    // An unlock without a lock is accepted and changes nothing, so the count cannot go below zero.
    if (lockCount <= 0)
        return true;
    if (--lockCount == 0 && surface)
        surface->Unlock();
    return true;
}

DisplayCode DDImage::AttachSurface(const std::shared_ptr<DisplaySurface>& given)
{
    // The old surface is released while surfaceBytes still describes it. The given one is never
    // added to the count, as its memory belongs to its giver.
    ReleaseSurface();
    surfaceGiven = true;
    surface = given;
    noReadBack = false;
    if (!given)
        return DDERR_INVALIDPARAMS;
    SurfaceDescription description;
    DisplayCode code = given->GetDescription(description);
    width = description.width;
    height = description.height;
    return code;
}

std::shared_ptr<DisplaySurface> DDImage::GetSurface()
{
    if (!surface)
        GenerateSurface();
    return surface;
}

// Memory pixels stay after the conversion, so both copies hold the same picture until one is
// changed or dropped. An image with hasAlpha is refused; one with hasTransparency is expressed
// through a colour key, which can only show a pixel fully or not at all.
bool DDImage::GenerateSurface()
{
    if (surface)
        return true;
    if (!display)
        return false;
    // The refusal below relies on the flags, so they are brought up to date while no surface
    // exists; afterwards UpdateAlphaFlags leaves them alone.
    UpdateAlphaFlags();
    if (hasAlpha)
        return false;
    ScopedSectionLock lock(display->displayLock);
    // Set before the attempt and kept when it fails, so ApplyPendingOptions tries again later.
    surfaceWanted = true;
    // The palette must be expanded before the surface is created: once one exists, GetPixels would
    // read the still empty surface back instead.
    if (colorTable)
        GetPixels();

    SurfaceDescription description;
    description.fields = FIELD_CAPS | FIELD_HEIGHT | FIELD_WIDTH;
    description.caps = wantsVideoMemory ? CAPS_VIDEOMEMORY : CAPS_SYSTEMMEMORY;
    description.width = width;
    description.height = height;
    if (DisplayFailed(display->CreateDisplaySurface(description, surface))) {
        surface.reset();
        return false;
    }
    if (!LockSurface()) {
        // A surface that never received the picture must not stand for it.
        surface.reset();
        return false;
    }
    const SurfaceDescription& locked = lockDescription;
    // The surface's memory in its real format: rows of its pitch.
    surfaceBytes = uint64_t(std::max(locked.pitch, 0)) * uint64_t(std::max(locked.height, 0));
    kept.Add(surfaceBytes);
    const DisplayPixelFormat& format = locked.format;
    const size_t count = PixelCount();
    const uint32_t* bits = pixels.get();
    auto* base = static_cast<uint8_t*>(locked.pixels);

    if (bits && format.bitCount == 16) {
        std::vector<uint16_t> converted(count);
        uint32_t key = 0;
        bool keyFound = false;
        // The first pixel that is not fully opaque proposes its converted colour as the key.
        // Without such a pixel the key starts at 0 and goes through the same collision check.
        for (size_t i = 0; i < count; ++i) {
            converted[i] = static_cast<uint16_t>(ConvertPixel(bits[i], *display, format));
            if (!keyFound && (bits[i] >> 24) < 255) {
                key = converted[i];
                keyFound = true;
            }
        }
        if (hasTransparency) {
            // Opaque pixels of the key's colour would vanish. With clear 0x00000000 and opaque
            // 0xFF000000 both converting to 0, value 0 is marked as used and the key moves to 1,
            // if no marked pixel has that value.
            bool collides = false;
            for (size_t i = 0; i < count && !collides; ++i)
                collides = (bits[i] >> 24) == 255 && converted[i] == key;
            if (collides) {
                std::vector<uint64_t> used(65536 / 64, 0);
                for (size_t i = 0; i < count; ++i)
                    if (bits[i] >> 24)
                        used[converted[i] >> 6] |= uint64_t { 1 } << (converted[i] & 63);
                key = FirstFree(used);
            }
            // Pixels below full alpha may hold different colours, but only one key value can be
            // set, so they are all rewritten to it.
            for (size_t i = 0; i < count; ++i)
                if ((bits[i] >> 24) < 255)
                    converted[i] = static_cast<uint16_t>(key);
        }
        // Rows are copied one at a time because the surface's pitch may be larger than the
        // picture's width in bytes.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(base + static_cast<ptrdiff_t>(y) * locked.pitch,
                converted.data() + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 2);
        if (hasTransparency)
            surface->SetColorKey(key, key);
    } else if (bits && format.bitCount == 32) {
        // The 32-bit case follows the same plan, but takes the key from the low 24 bits of the
        // memory pixel.
        uint32_t key = 0;
        for (size_t i = 0; i < count; ++i)
            if ((bits[i] >> 24) < 255) {
                key = bits[i];
                break;
            }
        if (hasTransparency) {
            bool collides = false;
            for (size_t i = 0; i < count && !collides; ++i)
                collides = (bits[i] >> 24) == 255 && (bits[i] & 0xFFFFFF) == (key & 0xFFFFFF);
            if (collides) {
                // One bit for each of the 2^24 colours makes a map of 2 MB, so it is allocated
                // only after a collision has been found.
                std::vector<uint64_t> used((1u << 24) / 64, 0);
                for (size_t i = 0; i < count; ++i)
                    if (bits[i] >> 24) {
                        uint32_t low = bits[i] & 0xFFFFFF;
                        used[low >> 6] |= uint64_t { 1 } << (low & 63);
                    }
                key = FirstFree(used);
            }
        }
        for (int32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint8_t*>(base + static_cast<ptrdiff_t>(y) * locked.pitch);
            const uint32_t* from = bits + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t value = hasTransparency && (from[x] >> 24) < 255 ? (key & 0xFFFFFF)
                                                                          : ConvertPixel(from[x], *display, format);
                std::memcpy(row + 4 * x, &value, 4);
            }
        }
        if (hasTransparency)
            surface->SetColorKey(key & 0xFFFFFF, key & 0xFFFFFF);
    }
    UnlockSurface();
    return true;
}

// Memory pixels, a colour table or texture data each count as another copy and spare the
// read-back. surfaceGiven is not tested here, so the overrides in this class test it before
// calling.
void DDImage::DeleteSurface()
{
    if (!surface)
        return;
    if (!colorTable && !pixels && !textureData)
        GetPixels();
    ReleaseSurface();
}

// Call this only when the surface holds the current picture. The runs and native colours go too,
// because they were derived from pixels that are now out of date; the next GetPixels reads the
// surface back.
void DDImage::DiscardMemoryBits()
{
    pixels.reset();
    nativeColors.reset();
    additiveRuns.reset();
    alphaRuns.reset();
    colorTable.reset();
    colorIndices.reset();
}

// Memory pixels win, then the in-memory image's own sources when there is no surface, and last a
// read-back. Returns null when read-back is barred, the lock fails or the image is the Direct3D
// target.
uint32_t* DDImage::GetPixels()
{
    if (pixels)
        return pixels.get();
    if (!surface)
        return MemoryImage::GetPixels();
    if (noReadBack || !LockSurface())
        return nullptr;
    const SurfaceDescription& locked = lockDescription;
    uint32_t bitCount = locked.format.bitCount;
    size_t count = PixelCount();
    // One extra word after the last pixel holds the guard value, so the buffer is one longer than
    // the pixel count.
    uint32_t* buffer = pixels.Allocate(count + 1);
    buffer[count] = kGuardWord;
    // Opaque black stands wherever the loops below write nothing: beyond the surface's edges, or
    // everywhere for a depth other than 16 or 32 bits.
    std::fill(buffer, buffer + count, 0xFF000000u);
    if (bitCount == 16 || bitCount == 32) {
        // Channels are moved up to 8 bits without filling the low ones, so a round trip loses
        // precision: white in 5-6-5 comes back as 0xFFF8FCF8. Alpha always comes back as 255.
        auto channel = [](uint32_t p, int32_t shift, int32_t width) -> uint32_t {
            int32_t up = 8 - width;
            uint32_t v = p >> shift;
            return (up >= 0 ? v << up : v >> -up) & 0xFF;
        };
        for (int32_t y = 0; y < height && y < locked.height; ++y) {
            const auto* row = static_cast<const uint8_t*>(locked.pixels) + static_cast<ptrdiff_t>(y) * locked.pitch;
            uint32_t* out = buffer + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int32_t x = 0; x < width && x < locked.width; ++x) {
                uint32_t p;
                if (bitCount == 16) {
                    uint16_t v;
                    std::memcpy(&v, row + 2 * x, 2);
                    p = v;
                } else {
                    std::memcpy(&p, row + 4 * x, 4);
                }
                out[x] = 0xFF000000u | channel(p, display->redShift, display->redBits) << 16
                    | channel(p, display->greenShift, display->greenBits) << 8
                    | channel(p, display->blueShift, display->blueBits);
            }
        }
    }
    UnlockSurface();
    return buffer;
}

void DDImage::SetVideoMemory(bool inVideoMemory)
{
    if (inVideoMemory == wantsVideoMemory)
        return;
    wantsVideoMemory = inVideoMemory;
    if (surfaceGiven)
        return;
    // The picture is fetched before the surface goes, so the next GenerateSurface can rebuild it
    // in the other kind of memory.
    GetPixels();
    DeleteSurface();
}

// In 3-D mode the surface is folded back into memory pixels and the in-memory image decides what
// to drop. Otherwise, if a surface was ever wanted and can be had, it becomes the holder of the
// picture.
void DDImage::DropPixelBuffer()
{
    if (surfaceGiven)
        return;
    dropPixelsRequested = true;
    UpdateAlphaFlags();
    if (display && display->is3D) {
        if (surface) {
            GetPixels();
            DeleteSurface();
        }
        MemoryImage::DropPixelBuffer();
        return;
    }
    if (surfaceWanted && GenerateSurface()) {
        // The picture itself has not changed, so the runs and native colours that
        // DiscardMemoryBits would free are left in place.
        pixels.reset();
        colorIndices.reset();
        colorTable.reset();
    } else {
        MemoryImage::DropPixelBuffer();
    }
}

void DDImage::DiscardCachesAndTextures()
{
    if (surfaceGiven)
        return;
    MemoryImage::DiscardCachesAndTextures();
    // Comes after the base call so that the test for another copy sees what that call left behind.
    DeleteSurface();
}

void DDImage::ApplyPendingOptions()
{
    MemoryImage::ApplyPendingOptions();
    // surfaceWanted outlives the surface, so one dropped by NoteBitsChanged or SetVideoMemory is
    // made again here.
    if (surfaceWanted && !surfaceGiven)
        GenerateSurface();
}

// Uses ReleaseSurface rather than DeleteSurface, which could read the outdated picture back into
// memory.
void DDImage::NoteBitsChanged()
{
    MemoryImage::NoteBitsChanged();
    // The memory pixels now hold the picture; an attached surface belongs to the
    // display and stays.
    if (!surfaceGiven)
        ReleaseSurface();
}

void DDImage::UpdateAlphaFlags()
{
    // While a surface exists the flags keep the values it was made with; a read-back could not
    // renew them, since it returns opaque pixels only.
    if (surface)
        return;
    MemoryImage::UpdateAlphaFlags();
}

void DDImage::DiscardColorCaches()
{
    if (surfaceGiven)
        return;
    MemoryImage::DiscardColorCaches();
    DeleteSurface();
}

// The old picture is discarded, not scaled or copied. The buffers go before the size changes
// because their length follows the old one, and NoteBitsChanged then releases a surface of the old
// size.
void DDImage::SetSize(int newWidth, int newHeight)
{
    CheckedPixelCount(newWidth, newHeight);
    pixels.reset();
    // A palette of the old size would no longer match.
    colorTable.reset();
    colorIndices.reset();
    width = newWidth;
    height = newHeight;
    NoteBitsChanged();
}

bool DDImage::ConvertToPalette()
{
    if (surfaceGiven)
        return false;
    bool converted = MemoryImage::ConvertToPalette();
    if (converted)
        DeleteSurface();
    return converted;
}

// True does not mean that a surface exists yet; the drawing routine's lock creates it.
bool DDImage::DrawsOnSurface()
{
    UpdateAlphaFlags();
    return display && !hasAlpha && !hasTransparency && !display->is3D;
}

// Entries.

bool DDImage::FillPolygonHardware(const PolygonVertex* vertices, int count, const Rect& clip, const Color& color,
    DrawMode mode, int offsetX, int offsetY, int)
{
    // The Direct3D target fills polygons itself (the 3-D device draws them).
    if (!IsD3DTarget())
        return false;
    display->d3dInterface->FillPolygon(color, vertices, count, &clip, mode, offsetX, offsetY);
    return true;
}

// When the routine reports that it did not draw, the memory pixels are kept, since they still hold
// the picture.
void DDImage::FillRect(const Rect& rect, const Color& color, DrawMode mode)
{
    if (IsD3DTarget()) {
        display->d3dInterface->FillRect(rect, color, mode);
        return;
    }
    if (DrawsOnSurface()) {
        bool drew = false;
        if (mode == DrawMode::Normal)
            drew = FillRectNormal(rect, color);
        else if (mode == DrawMode::Additive)
            drew = FillRectAdditive(rect, color);
        AfterSurfaceDraw(drew);
        return;
    }
    MemoryImage::FillRect(rect, color, mode);
}

void DDImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    if (IsD3DTarget()) {
        display->d3dInterface->DrawLine(color, mode, x1, y1, x2, y2);
        return;
    }
    UpdateAlphaFlags();
    if (!DrawsOnSurface()) {
        MemoryImage::DrawLine(x1, y1, x2, y2, color, mode);
        return;
    }
    // Coordinates are truncated and both ends are included: x from 2.7 to 5.2 gives left 2, right
    // 5 and width 4. A single point also lands here as a 1 x 1 rectangle. FillRect settles the
    // memory pixels itself, so the branch returns at once.
    if (y1 == y2) {
        int32_t left = static_cast<int32_t>(std::min(x1, x2));
        int32_t right = static_cast<int32_t>(std::max(x1, x2));
        FillRect(Rect(left, static_cast<int32_t>(y1), right - left + 1, 1), color, mode);
        return;
    }
    // The same rule downwards: y from 10 to 4 gives top 4 and height 7.
    if (x1 == x2) {
        int32_t top = static_cast<int32_t>(std::min(y1, y2));
        int32_t bottom = static_cast<int32_t>(std::max(y1, y2));
        FillRect(Rect(static_cast<int32_t>(x1), top, 1, bottom - top + 1), color, mode);
        return;
    }
    bool drew = false;
    if (mode == DrawMode::Normal)
        drew = DrawLineNormal(x1, y1, x2, y2, color);
    else if (mode == DrawMode::Additive)
        drew = DrawLineAdditive(x1, y1, x2, y2, color);
    AfterSurfaceDraw(drew);
}

void DDImage::DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    if (IsD3DTarget()) {
        display->d3dInterface->DrawLine(color, mode, x1, y1, x2, y2);
        return;
    }
    if (!DrawsOnSurface()) {
        MemoryImage::DrawLineAntialiased(x1, y1, x2, y2, color, mode);
        return;
    }
    // Lines along an axis lose their fraction and become solid one-pixel rectangles, without
    // smoothing. This also lets additive ones be drawn, whereas a slanted additive line reaches
    // DrawLineAntialiasedAdditive, which draws nothing here.
    if (y1 == y2) {
        int32_t left = static_cast<int32_t>(std::min(x1, x2));
        int32_t right = static_cast<int32_t>(std::max(x1, x2));
        FillRect(Rect(left, static_cast<int32_t>(y1), right - left + 1, 1), color, mode);
        return;
    }
    if (x1 == x2) {
        int32_t top = static_cast<int32_t>(std::min(y1, y2));
        int32_t bottom = static_cast<int32_t>(std::max(y1, y2));
        FillRect(Rect(static_cast<int32_t>(x1), top, 1, bottom - top + 1), color, mode);
        return;
    }
    bool drew = false;
    if (mode == DrawMode::Normal)
        drew = DrawLineAntialiasedNormal(x1, y1, x2, y2, color);
    else if (mode == DrawMode::Additive)
        drew = DrawLineAntialiasedAdditive(x1, y1, x2, y2, color);
    AfterSurfaceDraw(drew);
}
