// The one scanline skeleton that every triangle filler is made from. A filler is
// this template instantiated for a destination layout and a set of member rules
// (which attributes it interpolates, how it samples, when it skips, writes opaque
// or blends, and with what coverage); the rules are compile-time constants, so
// each filler's pixel loop carries only its own work and tests no flag.
#pragma once

#include "framework/rasterizer/RasterTypes.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace scanline {

enum class Layout : uint8_t { Argb8888, Rgb888, Rgb565, Rgb555 };

// When a pixel is left unchanged before anything else is done.
enum class Skip : uint8_t {
    Never,
    SampleAlphaAtMost8, // texel alpha (point) or filtered alpha (bilinear) at most 8
    VertexAlphaAtMost8, // interpolated 16.16 alpha at most 8.0
};

// When a pixel is written opaque instead of blended.
enum class Opaque : uint8_t {
    Always,
    CoverageAtLeast240, // the coverage k is 240 or more
    VertexAlphaAbove240, // interpolated 16.16 alpha above 240.0
};

// The coverage k of a blended pixel.
enum class Coverage : uint8_t {
    None, // never blended
    VertexAlpha, // integer part of the interpolated alpha
    SampleAlpha, // texel or filtered alpha
    SampleTimesModulatorAlpha, // (sample alpha x modulating alpha) >> 8
    ModulatorAlphaScaled, // (modulating alpha x 255) >> 8
};

// What multiplies the sampled colour, and which alpha is the modulating alpha.
enum class Modulator : uint8_t {
    None,
    Tint, // the drawing colour and its alpha
    Vertex, // the interpolated vertex colour and alpha
    VertexTintedTwice, // vertex colour of pre-tinted vertices, tinted once more per pixel
};

struct MemberRules {
    bool draws = false; // false: the no-op filler
    bool textured = false; // interpolates u, v and samples the texture
    bool bilinear = false; // filtered sampling, premultiplied source
    bool vertexColor = false; // interpolates a, r, g, b
    bool pretint = false; // multiplies its copies of the vertex colours by the tint first
    Skip skip = Skip::Never;
    Opaque opaque = Opaque::Always;
    Coverage coverage = Coverage::None;
    Modulator modulator = Modulator::None;
};

// ---- fixed-point helpers --------------------------------------------------
// Products wrap in 64 bits rather than overflow: for triangles that fit 16.16
// they are exact, and for absurd slivers only the attribute values suffer,
// because every span is also held inside the vertices' own bounds.

inline int64_t Ceil16(int32_t value)
{
    return (int64_t(value) + 0xFFFF) >> 16;
}

inline int64_t Reciprocal(int64_t difference)
{
    return (int64_t(1) << 48) / difference;
}

// High 32 bits of the 64-bit product: a per-row or per-pixel slope.
inline int32_t Step(int64_t delta, int64_t reciprocal)
{
    return int32_t(uint32_t((uint64_t(delta) * uint64_t(reciprocal)) >> 32));
}

// (a x b) >> 16 kept to 32 bits.
inline int32_t Scale(int32_t a, int64_t b)
{
    return int32_t(uint32_t((uint64_t(int64_t(a)) * uint64_t(b)) >> 16));
}

inline int32_t Add(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Slope and gradient rounding can carry an interpolated channel a few units
// outside 0..255.0; a value below 0 must not become bright or opaque.
inline uint32_t ClampChannel(int32_t value)
{
    return value < 0 ? 0u : value > 0xFF0000 ? 0xFF0000u : uint32_t(value);
}

inline int32_t ClampByte(int32_t value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// ---- sampling -------------------------------------------------------------

struct Sample {
    uint32_t c[3]; // red, green, blue (premultiplied for bilinear)
    uint32_t alpha;
};

inline uint32_t Texel(const FillerTexture& texture, uint32_t index)
{
    return index < texture.texelCount ? texture.texels[index] : 0u;
}

inline Sample SamplePoint(const FillerTexture& texture, int32_t u, int32_t v)
{
    uint32_t texel = Texel(texture, (uint32_t(v) >> 16) * texture.width + (uint32_t(u) >> 16));
    return { { (texel >> 16) & 0xFF, (texel >> 8) & 0xFF, texel & 0xFF }, texel >> 24 };
}

// Texel centres sit half a texel in; the four neighbours are weighted by their
// own alpha, so the colour comes out premultiplied. The fractions are made odd
// so that no weight reaches 0x10000 and every product fits 32 bits.
inline Sample SampleBilinear(const FillerTexture& texture, int32_t u, int32_t v)
{
    int32_t su = Add(u, -0x8000);
    int32_t sv = Add(v, -0x8000);
    uint32_t fu = (uint32_t(su) & 0xFFFE) + 1;
    uint32_t fv = (uint32_t(sv) & 0xFFFE) + 1;
    uint32_t index = uint32_t(sv >> 16) * texture.width + uint32_t(su >> 16);
    uint32_t t00 = Texel(texture, index);
    uint32_t t10 = Texel(texture, index + 1);
    uint32_t t01 = Texel(texture, index + texture.width);
    uint32_t t11 = Texel(texture, index + texture.width + 1);
    uint32_t w00 = ((t00 >> 24) * (((0x10000 - fu) * (0x10000 - fv)) >> 16)) >> 16;
    uint32_t w10 = ((t10 >> 24) * (((0x10000 - fv) * fu) >> 16)) >> 16;
    uint32_t w01 = ((t01 >> 24) * (((0x10000 - fu) * fv) >> 16)) >> 16;
    uint32_t w11 = ((t11 >> 24) * ((fv * fu) >> 16)) >> 16;
    Sample s;
    for (int i = 0; i < 3; ++i) {
        int shift = 16 - 8 * i;
        s.c[i] = (((t00 >> shift) & 0xFF) * w00 + ((t10 >> shift) & 0xFF) * w10 + ((t01 >> shift) & 0xFF) * w01
                     + ((t11 >> shift) & 0xFF) * w11)
            >> 8;
    }
    s.alpha = w00 + w10 + w01 + w11;
    return s;
}

// ---- writing --------------------------------------------------------------

template <Layout L>
using PixelWord = std::conditional_t<L == Layout::Argb8888 || L == Layout::Rgb888, uint32_t, uint16_t>;

template <Layout L> inline PixelWord<L> Pack(const uint32_t* c)
{
    if constexpr (L == Layout::Rgb565)
        return uint16_t(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
    else if constexpr (L == Layout::Rgb555)
        return uint16_t(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
    else
        return 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
}

// Blends the per-channel source terms (already multiplied by their coverage)
// with coverage k into the pixel.
template <Layout L> inline void Blend(PixelWord<L>* pixel, const uint32_t* source, uint32_t k)
{
    uint32_t d = *pixel;
    if constexpr (L == Layout::Argb8888) {
        // The destination's alpha takes part; the result alpha is n - 1.
        uint32_t da = d >> 24;
        uint32_t n = 256 - (((256 - da) * (256 - k)) >> 8);
        if (n == 0)
            return; // nothing covers a fully transparent pixel: it stays as it is
        uint32_t out = (n - 1) << 24;
        for (int i = 0; i < 3; ++i) {
            int shift = 16 - 8 * i;
            uint32_t dc = (d >> shift) & 0xFF;
            // The premultiplied source terms of the filtered members can exceed
            // what k allows by a unit over a nearly transparent pixel; the
            // channel saturates instead of spilling into its neighbour.
            out |= std::min(255u, (source[i] * 256 + ((dc * da) >> 8) * (256 - k)) / n) << shift;
        }
        *pixel = out;
    } else if constexpr (L == Layout::Rgb888) {
        // Red and blue in one word: neither can carry into the next channel.
        uint32_t w = 255 - k;
        uint32_t rb = (((d & 0xFF00FF) * w) >> 8) & 0xFF00FF;
        uint32_t g = (((d & 0xFF00) * w) >> 8) & 0xFF00;
        *pixel = 0xFF000000u | (rb + ((source[0] << 16) | source[2])) | (g + (source[1] << 8));
    } else {
        constexpr uint32_t kRedBlue = L == Layout::Rgb565 ? 0xF81F : 0x7C1F;
        constexpr uint32_t kGreen = L == Layout::Rgb565 ? 0x07E0 : 0x03E0;
        uint32_t w = (255 - k) >> 3;
        uint32_t kept = ((((d & kRedBlue) * w) >> 5) & kRedBlue) | ((((d & kGreen) * w) >> 5) & kGreen);
        *pixel = PixelWord<L>(kept + Pack<L>(source));
    }
}

template <Layout L> inline void WriteOpaque(PixelWord<L>* pixel, const uint32_t* color)
{
    *pixel = Pack<L>(color);
}

// ---- the per-pixel stage ----------------------------------------------------

struct Tint {
    uint32_t c[3]; // red, green, blue
    uint32_t a;
};

// Attribute slots: colour channels first (a, r, g, b), then u, v.
template <MemberRules R> struct Slots {
    static constexpr int kColor = R.vertexColor ? 4 : 0;
    static constexpr int kTexture = R.textured ? 2 : 0;
    static constexpr int kCount = kColor + kTexture;
    static constexpr int kU = kColor;
    static constexpr int kV = kColor + 1;
};

template <Layout L, MemberRules R>
inline void ShadePixel(PixelWord<L>* pixel, const int32_t* q, const FillerTexture& texture, const Tint& tint)
{
    using S = Slots<R>;
    if constexpr (!R.textured) {
        uint32_t alpha16 = ClampChannel(q[0]);
        if (alpha16 <= 0x80000)
            return;
        uint32_t c[3] = { ClampChannel(q[1]) >> 16, ClampChannel(q[2]) >> 16, ClampChannel(q[3]) >> 16 };
        if (alpha16 > 0xF00000) {
            WriteOpaque<L>(pixel, c);
            return;
        }
        uint32_t k = alpha16 >> 16;
        uint32_t source[3] = { (c[0] * k) >> 8, (c[1] * k) >> 8, (c[2] * k) >> 8 };
        Blend<L>(pixel, source, k);
    } else {
        Sample s;
        if constexpr (R.bilinear)
            s = SampleBilinear(texture, q[S::kU], q[S::kV]);
        else
            s = SamplePoint(texture, q[S::kU], q[S::kV]);
        if constexpr (R.skip == Skip::SampleAlphaAtMost8) {
            if (s.alpha <= 8)
                return;
        }

        uint32_t ma = 0;
        if constexpr (R.modulator == Modulator::Tint) {
            for (int i = 0; i < 3; ++i)
                s.c[i] = (s.c[i] * tint.c[i]) >> 8;
            ma = tint.a;
        } else if constexpr (R.modulator == Modulator::Vertex) {
            for (int i = 0; i < 3; ++i)
                s.c[i] = (s.c[i] * (ClampChannel(q[1 + i]) >> 16)) >> 8;
            ma = ClampChannel(q[0]) >> 16;
        } else if constexpr (R.modulator == Modulator::VertexTintedTwice) {
            for (int i = 0; i < 3; ++i)
                s.c[i] = (s.c[i] * ((ClampChannel(q[1 + i]) * tint.c[i]) >> 24)) >> 8;
            ma = (ClampChannel(q[0]) * tint.a) >> 24;
        }

        uint32_t k = 0;
        if constexpr (R.coverage == Coverage::SampleAlpha)
            k = s.alpha;
        else if constexpr (R.coverage == Coverage::SampleTimesModulatorAlpha)
            k = (s.alpha * ma) >> 8;
        else if constexpr (R.coverage == Coverage::ModulatorAlphaScaled)
            k = (ma * 255) >> 8;

        bool opaque = true;
        if constexpr (R.opaque == Opaque::CoverageAtLeast240)
            opaque = k >= 240;

        if constexpr (R.bilinear) {
            // The filtered colour already carries the texel alphas: only the
            // modulating alpha is multiplied in, opaque or not.
            if constexpr (R.modulator != Modulator::None) {
                for (int i = 0; i < 3; ++i)
                    s.c[i] = (s.c[i] * ma) >> 8;
            }
            if (opaque)
                WriteOpaque<L>(pixel, s.c);
            else
                Blend<L>(pixel, s.c, k);
        } else {
            if (opaque) {
                WriteOpaque<L>(pixel, s.c);
            } else {
                uint32_t source[3] = { (s.c[0] * k) >> 8, (s.c[1] * k) >> 8, (s.c[2] * k) >> 8 };
                Blend<L>(pixel, source, k);
            }
        }
    }
}

// ---- the triangle walker ----------------------------------------------------

// Pixels outside the clip rectangle are passed over, never written: the walk,
// the slopes and every attribute at a pixel are those of the whole triangle, so
// a triangle drawn in parts under different clips paints each pixel as the whole
// triangle does.
template <Layout L, MemberRules R>
void FillTriangle(const FillerVertex* vertices, void* destination, uint32_t pitch, const FillerTexture& texture,
    const FillerColor& color, const RasterClipRect& clip)
{
    if constexpr (!R.draws) {
        (void)vertices, (void)destination, (void)pitch, (void)texture, (void)color, (void)clip;
        return;
    } else {
        using S = Slots<R>;
        constexpr int kCount = S::kCount;
        constexpr int kSlots = kCount > 0 ? kCount : 1;

        Tint tint { { uint32_t(ClampByte(color.r)), uint32_t(ClampByte(color.g)), uint32_t(ClampByte(color.b)) },
            uint32_t(ClampByte(color.a)) };
        // A tint of alpha 0 covers no pixel, so the triangle changes none. The
        // blends would otherwise still take their share off the destination:
        // with a coverage of 0 the 0x888 and 16-bit blends keep 255 / 256 of
        // each channel (a unit less) and the 0x8888 blend lowers the alpha by one.
        if constexpr (R.modulator == Modulator::Tint || R.modulator == Modulator::VertexTintedTwice || R.pretint) {
            if (tint.a == 0)
                return;
        }

        // Own copies: the caller's vertices are shared by every triangle of a fan.
        struct Vertex {
            int32_t x, y;
            int32_t q[kSlots];
        } t[3];
        for (int i = 0; i < 3; ++i) {
            const FillerVertex& in = vertices[i];
            t[i].x = in.x;
            t[i].y = in.y;
            if constexpr (S::kColor) {
                int32_t channels[4] = { in.a, in.r, in.g, in.b };
                const uint32_t factors[4] = { tint.a, tint.c[0], tint.c[1], tint.c[2] };
                for (int c = 0; c < 4; ++c)
                    t[i].q[c] = R.pretint ? int32_t((int64_t(channels[c]) * factors[c]) >> 8) : channels[c];
            }
            if constexpr (S::kTexture) {
                t[i].q[S::kU] = in.u;
                t[i].q[S::kV] = in.v;
            }
        }

        // Stable sort by y: top, middle, bottom.
        if (t[0].y > t[1].y)
            std::swap(t[0], t[1]);
        if (t[1].y > t[2].y)
            std::swap(t[1], t[2]);
        if (t[0].y > t[1].y)
            std::swap(t[0], t[1]);
        const Vertex& top = t[0];
        const Vertex& middle = t[1];
        const Vertex& bottom = t[2];

        const int64_t firstRow = Ceil16(top.y);
        const int64_t middleRow = Ceil16(middle.y);
        const int64_t endRow = Ceil16(bottom.y);
        if (firstRow == endRow)
            return;

        // Long edge, top to bottom.
        const int64_t longReciprocal = Reciprocal(int64_t(bottom.y) - top.y);
        const int32_t dxLong = Step(int64_t(bottom.x) - top.x, longReciprocal);
        int32_t dqLong[kSlots] = {};
        for (int i = 0; i < kCount; ++i)
            dqLong[i] = Step(int64_t(bottom.q[i]) - top.q[i], longReciprocal);

        const int64_t middleDy = int64_t(middle.y) - top.y;
        const int32_t xMiddle = Add(top.x, Scale(dxLong, middleDy));
        if (xMiddle == middle.x)
            return;

        // Gradients along x, the same over the whole triangle.
        const int64_t widthReciprocal = Reciprocal(int64_t(middle.x) - xMiddle);
        int32_t gq[kSlots] = {};
        for (int i = 0; i < kCount; ++i)
            gq[i] = Step(int64_t(middle.q[i]) - Add(top.q[i], Scale(dqLong[i], middleDy)), widthReciprocal);
        const bool longIsLeft = xMiddle < middle.x;

        // No span leaves the vertices' own columns, whatever the slopes did, nor
        // the clip's.
        const int64_t minColumn = std::max<int64_t>(Ceil16(std::min({ t[0].x, t[1].x, t[2].x })), clip.x);
        const int64_t maxColumn
            = std::min<int64_t>(Ceil16(std::max({ t[0].x, t[1].x, t[2].x })), int64_t(clip.x) + clip.width);
        const int64_t clipTop = clip.y;
        const int64_t clipBottom = int64_t(clip.y) + clip.height;

        const int64_t prestep = (firstRow << 16) - top.y;
        int32_t xLong = Add(top.x, Scale(dxLong, prestep));
        int32_t qLong[kSlots] = {};
        for (int i = 0; i < kCount; ++i)
            qLong[i] = Add(top.q[i], Scale(dqLong[i], prestep));

        using Word = PixelWord<L>;
        const intptr_t rowStep = intptr_t(pitch / sizeof(Word));
        Word* const base = static_cast<Word*>(destination);
        int64_t rowIndex = firstRow;

        // Rows outside the clip are stepped over at once: n steps of a 32-bit
        // sum wrap as n additions do, so the rows inside see the same values.
        auto pass = [&](int64_t rows, int32_t& xShort, int32_t dxShort) {
            const uint32_t n = uint32_t(rows);
            xLong = Add(xLong, int32_t(uint32_t(dxLong) * n));
            for (int i = 0; i < kCount; ++i)
                qLong[i] = Add(qLong[i], int32_t(uint32_t(dqLong[i]) * n));
            xShort = Add(xShort, int32_t(uint32_t(dxShort) * n));
            rowIndex += rows;
        };
        auto walk = [&](int64_t rows, int32_t xShort, int32_t dxShort) {
            const int64_t above = std::clamp<int64_t>(clipTop - rowIndex, 0, rows);
            const int64_t inside = std::clamp<int64_t>(clipBottom - rowIndex - above, 0, rows - above);
            pass(above, xShort, dxShort);
            for (int64_t row = 0; row < inside; ++row) {
                int64_t begin = Ceil16(longIsLeft ? xLong : xShort);
                int64_t end = Ceil16(longIsLeft ? xShort : xLong);
                begin = std::max(begin, minColumn);
                end = std::min(end, maxColumn);
                if (end > begin) {
                    int32_t q[kSlots] = {};
                    const int64_t offset = (begin << 16) - xLong;
                    for (int i = 0; i < kCount; ++i)
                        q[i] = Add(qLong[i], Scale(gq[i], offset));
                    Word* pixel = base + rowIndex * rowStep + begin;
                    for (int64_t n = end - begin; n > 0; --n, ++pixel) {
                        ShadePixel<L, R>(pixel, q, texture, tint);
                        for (int i = 0; i < kCount; ++i)
                            q[i] = Add(q[i], gq[i]);
                    }
                }
                pass(1, xShort, dxShort);
            }
            pass(rows - above - inside, xShort, dxShort);
        };

        if (middleRow > firstRow) {
            const int32_t dxShort = Step(int64_t(middle.x) - top.x, Reciprocal(middleDy));
            walk(middleRow - firstRow, Add(top.x, Scale(dxShort, prestep)), dxShort);
        }
        if (endRow > middleRow) {
            const int32_t dxShort = Step(int64_t(bottom.x) - middle.x, Reciprocal(int64_t(bottom.y) - middle.y));
            const int64_t middlePrestep = (middleRow << 16) - middle.y;
            walk(endRow - middleRow, Add(middle.x, Scale(dxShort, middlePrestep)), dxShort);
        }
    }
}

} // namespace scanline
