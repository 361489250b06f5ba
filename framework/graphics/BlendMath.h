// The integer blend arithmetic of the software blitters, on channels of words
// that are not premultiplied. Divisions truncate. The two mixes are what packed
// arithmetic gives: red and blue are computed together in one word masked with
// 0x00FF00FF and green alone; where the red-blue pair is shifted before it is
// added, blue rounds separately (Mix2) while red and green round once (Mix1).
// These roundings are intended and are kept bit for bit.
#pragma once

#include "framework/graphics/Color.h"

#include <array>
#include <cstdint>

namespace BlendMath {

// The destination alpha after covering a pixel of alpha da with alpha a.
constexpr uint32_t CoverageAlpha(uint32_t da, uint32_t a)
{
    return da + ((255 - da) * a) / 255;
}

// How much of the source colour the covered pixel takes (0..255); a must be > 0.
constexpr uint32_t Weight(uint32_t da, uint32_t a)
{
    return (a * 255) / CoverageAlpha(da, a);
}

// Single-rounded mix.
constexpr uint32_t Mix1(uint32_t x, uint32_t y, uint32_t w)
{
    return (x * (256 - w) + y * w) >> 8;
}

// Double-rounded mix.
constexpr uint32_t Mix2(uint32_t x, uint32_t y, uint32_t w)
{
    return ((x * (256 - w)) >> 8) + ((y * w) >> 8);
}

// CoverageAlpha and Weight for every (da, a), so that the per-pixel division by a
// variable becomes a lookup; index (da << 8) | a. Entries with a = 0 hold
// (da, 0) and are never used for blending.
struct CoverageEntry {
    uint8_t alpha;
    uint8_t weight;
};
extern const std::array<CoverageEntry, 256 * 256> kCoverageTable;

inline const CoverageEntry& Coverage(uint32_t da, uint32_t a)
{
    return kCoverageTable[(da << 8) | a];
}

// Packed forms of the mixes on whole words, red and blue as one pair and green
// alone; they give exactly the per-channel results above (the pair's products
// stay within their 16-bit halves). MixWords1 rounds every channel once;
// MixWords12 shifts the pair before adding, so blue rounds twice.
constexpr uint32_t MixWords1(uint32_t x, uint32_t y, uint32_t w)
{
    uint32_t rb = (((x & 0x00FF00FF) * (256 - w) + (y & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
    uint32_t g = (((x & 0x0000FF00) * (256 - w) + (y & 0x0000FF00) * w) >> 8) & 0x0000FF00;
    return rb | g;
}
constexpr uint32_t MixWords12(uint32_t x, uint32_t y, uint32_t w)
{
    uint32_t rb = ((((x & 0x00FF00FF) * (256 - w)) >> 8) + (((y & 0x00FF00FF) * w) >> 8)) & 0x00FF00FF;
    uint32_t g = (((x & 0x0000FF00) * (256 - w) + (y & 0x0000FF00) * w) >> 8) & 0x0000FF00;
    return rb | g;
}

constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// ---- Channels of a packed 0xAARRGGBB word and of a drawing colour ----

// The blitters read a colour through its packed form, as the packed arithmetic
// does.
struct ColorBytes {
    uint32_t a, r, g, b;
    uint32_t rgb; // the colour channels in place, alpha 0
};

inline ColorBytes BytesOf(const Color& color)
{
    uint32_t packed = color.ToARGB();
    return { packed >> 24, (packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF, packed & 0xFFFFFF };
}

constexpr uint32_t A(uint32_t word)
{
    return word >> 24;
}
constexpr uint32_t R(uint32_t word)
{
    return (word >> 16) & 0xFF;
}
constexpr uint32_t G(uint32_t word)
{
    return (word >> 8) & 0xFF;
}
constexpr uint32_t B(uint32_t word)
{
    return word & 0xFF;
}

// ---- The normal blit's blends of one source pixel onto any destination, shared
// by the blit and the quick stretch ----

// The untinted blend onto any destination.
inline void BlendWhite(uint32_t& d, uint32_t s)
{
    uint32_t sa = A(s);
    if (sa == 0)
        return;
    const CoverageEntry& cover = Coverage(A(d), sa);
    d = (uint32_t(cover.alpha) << 24) | MixWords12(d, s, cover.weight);
}

// A grey tint (red = green = blue = t): red and blue scale the source first and
// mix as a pair; green folds the tint into its single rounding.
inline void BlendGrey(uint32_t& d, uint32_t s, uint32_t t, uint32_t ta)
{
    uint32_t a = (A(s) * ta) / 255;
    if (a == 0)
        return;
    const CoverageEntry& cover = Coverage(A(d), a);
    uint32_t w = cover.weight;
    uint32_t r = Mix1(R(d), (R(s) * t) >> 8, w);
    uint32_t b = Mix2(B(d), (B(s) * t) >> 8, w);
    uint32_t g = (((G(s) * w * t) >> 8) + G(d) * (256 - w)) >> 8;
    d = Pack(cover.alpha, r, g, b);
}

inline void BlendTinted(uint32_t& d, uint32_t s, const ColorBytes& t)
{
    uint32_t a = (A(s) * t.a) / 255;
    if (a == 0)
        return;
    const CoverageEntry& cover = Coverage(A(d), a);
    uint32_t w = cover.weight;
    uint32_t r = (R(s) * w * t.r + R(d) * (256 - w) * 256) >> 16;
    uint32_t g = (((G(s) * w * t.g) >> 8) + G(d) * (256 - w)) >> 8;
    uint32_t b = ((B(s) * w * t.b) >> 16) + ((B(d) * (256 - w)) >> 8);
    d = Pack(cover.alpha, r, g, b);
}

// A pixel covered by the colour c with weight a > 0.
inline uint32_t CoverWithColor(uint32_t d, const ColorBytes& c, uint32_t a)
{
    const CoverageEntry& cover = Coverage(A(d), a);
    return (uint32_t(cover.alpha) << 24) | MixWords1(d, c.rgb, cover.weight);
}

// The additive blend: each channel adds x_c through the saturation table and the
// destination keeps its alpha.
inline void AddChannels(uint32_t& d, uint32_t xr, uint32_t xg, uint32_t xb, const uint8_t* table)
{
    d = (d & 0xFF000000u) | (uint32_t(table[R(d) + xr]) << 16) | (uint32_t(table[G(d) + xg]) << 8)
        | uint32_t(table[B(d) + xb]);
}

} // namespace BlendMath
