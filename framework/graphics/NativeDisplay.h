// The display's pixel format: depth, and for red, green and blue a mask, a width
// in bits and a shift (the bit position of the channel's lowest bit). All zero
// until a display is made; the display object derives from it, and the in-memory
// image reads it to convert colours to and from the display's layout.
#pragma once

#include <cstdint>

struct NativeDisplay {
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

    static constexpr NativeDisplay Argb8888()
    {
        return NativeDisplay { 32, 0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 16, 8, 0 };
    }
    static constexpr NativeDisplay Rgb565() { return NativeDisplay { 16, 0xF800, 0x07E0, 0x001F, 5, 6, 5, 11, 5, 0 }; }
};
