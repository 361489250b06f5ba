// The display's pixel format: depth, and for red, green and blue a mask, a width
// in bits and a shift (the bit position of the channel's lowest bit). All zero
// until a display is made; the display object derives from it, and the in-memory
// image reads it to convert colours to and from the display's layout.
#pragma once

#include <cstdint>

class NativeDisplay {
public:
    NativeDisplay() = default;
    NativeDisplay(const NativeDisplay&) = default;
    NativeDisplay& operator=(const NativeDisplay&) = default;
    virtual ~NativeDisplay() = default;

    int32_t pixelDepth = 0;
    int32_t redMask = 0;
    int32_t greenMask = 0;
    int32_t blueMask = 0;
    int32_t redBits = 0;
    int32_t greenBits = 0;
    int32_t blueBits = 0;
    int32_t redShift = 0;
    int32_t greenShift = 0;
    int32_t blueShift = 0;

    // The format of masks at a depth: each width and shift taken from its mask.
    static NativeDisplay FromMasks(int32_t depth, uint32_t red, uint32_t green, uint32_t blue);
    static NativeDisplay Argb8888() { return FromMasks(32, 0xFF0000, 0xFF00, 0xFF); }
    static NativeDisplay Rgb565() { return FromMasks(16, 0xF800, 0x07E0, 0x001F); }
    static NativeDisplay Rgb555() { return FromMasks(16, 0x7C00, 0x03E0, 0x001F); }

    // The lowest set bit of a mask, and the highest set bit minus it plus 1 (0 and
    // 0 for an empty mask).
    static int32_t MaskShift(uint32_t mask);
    static int32_t MaskWidth(uint32_t mask);
};
