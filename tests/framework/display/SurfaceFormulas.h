// What the surface-drawing tests share: the display format as the reference
// arithmetic sees it, and the premultiplied native word of an ARGB pixel.
#pragma once

#include "framework/display/DDInterface.h"

#include <cstdint>
#include <random>
#include <vector>

// The display format as the reference arithmetic sees it.
struct Format {
    uint32_t m[3];
    uint32_t s[3];
    uint32_t w[3];
    bool sixteen;
    bool packed;
    bool is565;
    const int32_t* clamp[3];
};

inline Format FormatOf(const DDInterface& dd)
{
    Format f {};
    f.m[0] = dd.redMask, f.m[1] = dd.greenMask, f.m[2] = dd.blueMask;
    f.s[0] = dd.redShift, f.s[1] = dd.greenShift, f.s[2] = dd.blueShift;
    f.w[0] = dd.redBits, f.w[1] = dd.greenBits, f.w[2] = dd.blueBits;
    f.sixteen = dd.pixelDepth == 16;
    f.packed = f.sixteen && (f.m[1] == 0x07E0 || f.m[1] == 0x03E0);
    f.is565 = f.m[1] == 0x07E0;
    f.clamp[0] = dd.redClamp.data(), f.clamp[1] = dd.greenClamp.data(), f.clamp[2] = dd.blueClamp.data();
    return f;
}

inline uint32_t Component(uint32_t argb, int k)
{
    return (argb >> (16 - 8 * k)) & 0xFF;
}

// The premultiplied native word of an ARGB pixel.
inline uint32_t Native(const Format& f, uint32_t c)
{
    uint32_t a = c >> 24;
    uint32_t n = a << 24;
    for (int k = 0; k < 3; ++k)
        n |= ((((Component(c, k) * (a + 1)) >> 8) >> (8 - f.w[k])) << f.s[k]) & f.m[k];
    return n;
}

// A value as the format's pixel holds it: 16-bit pixels keep the low half.
inline uint32_t Store(const Format& f, uint32_t v)
{
    return f.sixteen ? v & 0xFFFF : v;
}

// A random source of `count` pixels, of every alpha class (clear, whole, 1, 128
// and 254).
inline std::vector<uint32_t> RandomPixels(std::mt19937& random, size_t count)
{
    std::vector<uint32_t> pixels(count);
    const uint32_t alphas[] = { 0, 255, 255, 1, 128, 254 };
    for (size_t i = 0; i < count; ++i) {
        const uint32_t alpha = alphas[random() % 6];
        pixels[i] = (alpha << 24) | (random() & 0xFFFFFF);
    }
    return pixels;
}
