// Texel and surface pixel conversions shared by the 3-D devices.
#include "framework/platform/Device3DPixels.h"

#include <cstring>

namespace platform {

namespace {

// Finds the lowest set bit of the mask and counts the unbroken run of ones from there: 0x07E0
// gives shift 5 and 6 bits.
PixelChannel MakeChannel(uint32_t mask)
{
    PixelChannel c;
    c.mask = mask;
    // Without this the search for a set bit would never end properly. The channel keeps 0 bits,
    // which Read and Write take as absent.
    if (mask == 0)
        return c;
    while (((mask >> c.shift) & 1) == 0)
        ++c.shift;
    // The bound is tested first, so a mask reaching bit 31 never causes a shift by 32.
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1))
        ++c.bits;
    return c;
}

// Scales a field to 8 bits so that its full value becomes 255: a 5-bit 31 gives 248 | 7 = 255, and
// 16 gives 128 | 4 = 132. The single repeat fills the byte for fields of 4 bits or more.
uint32_t Widen(uint32_t value, int32_t bits)
{
    if (bits >= 8)
        return value >> (bits - 8);
    uint32_t v = value << (8 - bits);
    return v | (v >> bits);
}

} // namespace

bool IsRenderTargetUsable(const DisplaySurface* target)
{
    return target && (target->Format().bitCount == 16 || target->Format().bitCount == 32);
}

// The far edges are exclusive, so a viewport as large as the target passes, and so does an empty
// one.
bool IsViewportInside(const Viewport3D& viewport, const DisplaySurface& target)
{
    return viewport.x >= 0 && viewport.y >= 0 && viewport.width >= 0 && viewport.height >= 0
        && viewport.x + viewport.width <= target.Width() && viewport.y + viewport.height <= target.Height();
}

// Does no clipping: the viewport must already satisfy IsViewportInside, or the writes leave the
// surface. A failed lock is returned with nothing drawn.
DisplayCode FillViewportInPlace(DisplaySurface& target, const Viewport3D& viewport, uint32_t argb)
{
    SurfaceDescription locked;
    DisplayCode code = target.Lock(LOCK_WAIT, locked);
    if (DisplayFailed(code))
        return code;
    SurfacePixels pixels(locked);
    for (int32_t y = viewport.y; y < viewport.y + viewport.height; ++y)
        for (int32_t x = viewport.x; x < viewport.x + viewport.width; ++x)
            pixels.Write(x, y, argb);
    target.Unlock();
    return DD_OK;
}

// The mask test alone would let a union of several formats through; TexelBytes gives 0 for
// anything that is not one single format.
bool IsTextureRequestValid(const DeviceCaps3D& caps, int32_t width, int32_t height, uint32_t format)
{
    return width > 0 && height > 0 && width <= caps.maxTextureWidth && height <= caps.maxTextureHeight
        && (format & caps.textureFormats) != 0 && TexelBytes(format) != 0;
}

// Rows are packed without padding, so a 64-texel R5G6B5 row has a pitch of 128 bytes. The texels
// start as zero.
MemoryTexture3D::MemoryTexture3D(int32_t w, int32_t h, uint32_t f)
{
    width = w;
    height = h;
    format = f;
    pitch = w * TexelBytes(f);
    memory.assign(static_cast<size_t>(pitch) * static_cast<size_t>(h), 0);
}

// Hands out the stored texels themselves, not a copy, so writes show in Texel at once, while a
// derived class hears of them only at Unlock. The flags are ignored.
DisplayCode MemoryTexture3D::Lock(uint32_t, void*& texels, int32_t& outPitch)
{
    if (locked)
        return DDERR_SURFACEBUSY;
    locked = true;
    texels = memory.data();
    outPitch = pitch;
    return DD_OK;
}

DisplayCode MemoryTexture3D::Unlock()
{
    if (!locked)
        return DDERR_NOTLOCKED;
    // Cleared before the hook runs, so an override finds the texture unlocked.
    locked = false;
    OnTexelsChanged();
    return DD_OK;
}

// Copies all 256 words, so the caller's array need not outlive the call. Null keeps the present
// palette and reports no change.
void MemoryTexture3D::SetPalette(const uint32_t* argb256)
{
    if (!argb256)
        return;
    std::memcpy(palette, argb256, sizeof palette);
    OnTexelsChanged();
}

// Keeps the locked pointer, so the object may be used only until the surface is unlocked. plain32
// reads bytes, which relies on bytes being declared before it in the class.
SurfacePixels::SurfacePixels(const SurfaceDescription& locked)
    : pixels(static_cast<uint8_t*>(locked.pixels))
    , pitch(locked.pitch)
    , bytes(static_cast<int32_t>(locked.format.bitCount / 8))
    , red(MakeChannel(locked.format.redMask))
    , green(MakeChannel(locked.format.greenMask))
    , blue(MakeChannel(locked.format.blueMask))
    , plain32(bytes == 4 && locked.format.redMask == 0x00FF0000u && locked.format.greenMask == 0x0000FF00u
          && locked.format.blueMask == 0x000000FFu)
{
}

uint32_t SurfacePixels::Read(int32_t x, int32_t y) const
{
    uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * bytes;
    uint32_t raw = 0;
    // A 16-bit pixel fills only the first two bytes of raw; the masks then match because the
    // platform is little-endian.
    std::memcpy(&raw, p, static_cast<size_t>(bytes));
    auto get = [raw](const PixelChannel& c) { return c.bits ? Widen((raw & c.mask) >> c.shift, c.bits) : 0u; };
    return 0xFF000000u | get(red) << 16 | get(green) << 8 | get(blue);
}

void SurfacePixels::Write(int32_t x, int32_t y, uint32_t argb) const
{
    uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * bytes;
    // The reverse of Widen: the top bits of the value are kept. For a 6-bit green at shift 5, 130
    // becomes 32 and is stored as 0x0400; Read turns it back into 130.
    auto put = [](const PixelChannel& c, uint32_t v) {
        return c.bits ? ((c.bits >= 8 ? v << (c.bits - 8) : v >> (8 - c.bits)) << c.shift) & c.mask : 0u;
    };
    uint32_t raw = put(red, (argb >> 16) & 255) | put(green, (argb >> 8) & 255) | put(blue, argb & 255);
    // Only bits no channel claims are set, so with the plain layout this gives the same word as
    // WriteRow's fast path.
    if (bytes == 4)
        raw |= 0xFF000000u & ~(red.mask | green.mask | blue.mask);
    std::memcpy(p, &raw, static_cast<size_t>(bytes));
}

void SurfacePixels::ReadRow(int32_t x, int32_t y, int32_t count, uint32_t* argb) const
{
    if (!plain32) {
        for (int32_t i = 0; i < count; ++i)
            argb[i] = Read(x + i, y);
        return;
    }
    const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 4;
    std::memcpy(argb, p, static_cast<size_t>(count) * 4);
    // The stored top byte may hold anything; forcing it to 255 keeps the result equal to Read's.
    for (int32_t i = 0; i < count; ++i)
        argb[i] |= 0xFF000000u;
}

void SurfacePixels::WriteRow(int32_t x, int32_t y, int32_t count, const uint32_t* argb) const
{
    if (!plain32) {
        for (int32_t i = 0; i < count; ++i)
            Write(x + i, y, argb[i]);
        return;
    }
    uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 4;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t raw = argb[i] | 0xFF000000u;
        std::memcpy(p + static_cast<size_t>(i) * 4, &raw, 4);
    }
}

} // namespace platform
