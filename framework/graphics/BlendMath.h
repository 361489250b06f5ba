// The integer blend arithmetic of the software blitters, on channels of words
// that are not premultiplied. Divisions truncate. The two mixes are what packed
// arithmetic gives: red and blue are computed together in one word masked with
// 0x00FF00FF and green alone; where the red-blue pair is shifted before it is
// added, blue rounds separately (Mix2) while red and green round once (Mix1).
// These roundings are intended and are kept bit for bit.
#pragma once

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

} // namespace BlendMath
