// The locked surface of a surface image as its software routines see it: rows of
// 16- or 32-bit pixels, the surface's channel masks, the display's channel widths,
// shifts and clamp tables. Shared by the fills, lines and blitters.
#pragma once

#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"

#include <cstdint>
#include <cstring>

struct SurfacePixels {
    uint8_t* base = nullptr;
    int32_t pitch = 0;
    uint32_t bits = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t mask[3] = {}; // red, green, blue
    int32_t shift[3] = {};
    int32_t channelWidth[3] = {};
    const int32_t* clamp[3] = {};

    uint8_t* Row(int32_t y) const { return base + static_cast<ptrdiff_t>(y) * pitch; }
    uint32_t Get(const uint8_t* p) const
    {
        if (bits == 16) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    void Put(uint8_t* p, uint32_t value) const
    {
        if (bits == 16) {
            uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &value, 4);
        }
    }
    uint32_t BytesPerPixel() const { return bits / 8; }
    // The packed 16-bit forms apply: green mask 0x07E0 (5-6-5) or 0x03E0 (5-5-5).
    bool Packed16() const { return bits == 16 && (mask[1] == 0x07E0 || mask[1] == 0x03E0); }
    bool Is565() const { return mask[1] == 0x07E0; }
};

// The packed 16-bit forms: key, spreads and fold.
inline uint32_t PackedKey(bool is565)
{
    return is565 ? 0x07E0F81Fu : 0x03E07C1Fu;
}
inline uint32_t SpreadPixel(uint32_t p, uint32_t key)
{
    return (p | p << 16) & key;
}
inline uint32_t SpreadNative(uint32_t n, bool is565)
{
    return is565 ? ((n << 16) | (n & 0xF81F)) & 0x07E0F81Fu : ((n << 16) | (n & 0x7C1F)) & 0x03E07C1Fu;
}
inline uint32_t SpreadArgb(uint32_t c, bool is565)
{
    if (is565)
        return ((c & 0xFC00) << 11) + ((c >> 3) & 0x1F) + ((c >> 8) & 0xF800);
    return ((c >> 3) & 0x1F) + ((c >> 9) & 0x7C00) + ((c & 0xF800) << 10);
}
inline uint32_t Fold(uint32_t v)
{
    return v | (v >> 16);
}

// Locks the image's surface and fills `out`; false (and nothing left locked) when
// the lock fails or the surface is neither 16 nor 32 bits deep.
inline bool OpenSurface(DDImage& image, SurfacePixels& out)
{
    if (!image.display || !image.LockSurface())
        return false;
    const platform::SurfaceDescription& d = image.lockDescription;
    if (d.format.bitCount != 16 && d.format.bitCount != 32) {
        image.UnlockSurface();
        return false;
    }
    DDInterface& display = *image.display;
    out.base = static_cast<uint8_t*>(d.pixels);
    out.pitch = d.pitch;
    out.bits = d.format.bitCount;
    out.width = d.width;
    out.height = d.height;
    out.mask[0] = d.format.redMask;
    out.mask[1] = d.format.greenMask;
    out.mask[2] = d.format.blueMask;
    out.shift[0] = display.redShift;
    out.shift[1] = display.greenShift;
    out.shift[2] = display.blueShift;
    out.channelWidth[0] = display.redBits;
    out.channelWidth[1] = display.greenBits;
    out.channelWidth[2] = display.blueBits;
    if (display.redClamp.empty() || display.greenClamp.empty() || display.blueClamp.empty()) {
        image.UnlockSurface();
        return false;
    }
    out.clamp[0] = display.redClamp.data();
    out.clamp[1] = display.greenClamp.data();
    out.clamp[2] = display.blueClamp.data();
    return true;
}
