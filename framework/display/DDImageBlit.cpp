// The surface image's blitters in the display's own format: the blended copy with
// its fast, surface-copy, plain-copy and run paths, the additive copy, their
// mirrored twins, and the two entries that choose among Direct3D, the blitters and
// the in-memory drawing. Source pixels come premultiplied in the display's layout
// (the native words) with per-pixel run lengths, so the loops skip transparent
// runs, copy opaque runs and blend only what lies between.
#include "framework/display/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDImageSurface.h"
#include "framework/display/SurfaceRows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace platform;

namespace {

// The source as the blitters read it.
struct BlitSource {
    // Kept so that the copy path can ask for alpha runs when the blit is keyed; an unkeyed copy
    // never requests them.
    MemoryImage* image = nullptr;
    int32_t width = 0;
    // Holds one word per pixel, or the palette's words when indices is set. A row kernel that
    // walks this pointer directly must therefore be skipped for a palettised source.
    const uint32_t* native = nullptr;
    const uint8_t* indices = nullptr; // palettised: one index per pixel

    // The index i counts pixels from the image's top left in both cases; a palettised source takes
    // one extra step through its index byte.
    uint32_t Native(size_t i) const { return indices ? native[indices[i]] : native[i]; }
};

// Edges may touch the image's border, and a rectangle of zero width or height passes, in which
// case the row loops simply do nothing.
bool RectInside(const Rect& r, int32_t width, int32_t height)
{
    // The sums are made in 64 bits because x and width are 32-bit: x = 2147483647 with width = 10
    // would overflow before it could be compared.
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && int64_t(r.x) + r.width <= width
        && int64_t(r.y) + r.height <= height;
}

// The destination rectangle and source rectangle fit their images.
bool FitsBoth(const SurfacePixels& s, int x, int y, const Rect& sourceRect, const MemoryImage& source)
{
    // Nothing here clips. The loops index rows and pixels without further checks, so a rectangle
    // that sticks out by one pixel has to be refused as a whole.
    return RectInside(sourceRect, source.width, source.height)
        && RectInside(Rect(x, y, sourceRect.width, sourceRect.height), s.width, s.height);
}

// The layouts the row kernels know: 32-bit 8-8-8 with red highest, 16-bit 5-6-5.
enum class RowLayout { None, Rgb888, Rgb565 };

// None is not an error: it sends the callers back to their pixel loops, which go by the masks and
// work with other channel orders.
RowLayout LayoutOf(const SurfacePixels& s)
{
    if (s.bits == 32 && s.mask[0] == 0xFF0000 && s.mask[1] == 0xFF00 && s.mask[2] == 0xFF)
        return RowLayout::Rgb888;
    if (s.bits == 16 && s.mask[0] == 0xF800 && s.mask[1] == 0x07E0 && s.mask[2] == 0x1F)
        return RowLayout::Rgb565;
    return RowLayout::None;
}

// The additive kernels also need the display's shifts and widths to match, so
// that its clamp tables stop each channel at its top.
RowLayout AdditiveLayoutOf(const SurfacePixels& s)
{
    // The first row is for 8-8-8, the second for 5-6-5, each in the order of the masks: red,
    // green, blue.
    static constexpr int32_t kShifts[2][3] = { { 16, 8, 0 }, { 11, 5, 0 } };
    static constexpr int32_t kWidths[2][3] = { { 8, 8, 8 }, { 5, 6, 5 } };
    RowLayout layout = LayoutOf(s);
    if (layout == RowLayout::None)
        return layout;
    const int which = layout == RowLayout::Rgb888 ? 0 : 1;
    for (int k = 0; k < 3; ++k)
        if (s.shift[k] != kShifts[which][k] || s.channelWidth[k] != kWidths[which][k])
            return RowLayout::None;
    return layout;
}

// How one blended pixel is made from the destination d and the native word n.
enum class BlendForm { White16Packed, White16, White32, Grey16, Grey32, General };

// Pixels of one depth, read and written through byte pointers.
template <typename P> inline uint32_t Load(const uint8_t* p)
{
    // The copy through memcpy needs no alignment and breaks no aliasing rule; a 16-bit pixel comes
    // back zero-extended, so the masks can be applied to it directly.
    P v;
    std::memcpy(&v, p, sizeof(P));
    return v;
}
template <typename P> inline void Save(uint8_t* p, uint32_t value)
{
    P v = static_cast<P>(value);
    std::memcpy(p, &v, sizeof(P));
}

// Stores the low halves of n words as 16-bit pixels.
void NarrowWords(uint8_t* out, const uint32_t* in, int32_t n)
{
    // Shared by both loops: the vector loop stops at the last whole group of eight and the plain
    // loop finishes the remaining pixels, at most seven after a vector pass.
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        // Sign-extending the low halves lets the signed pack keep them whole.
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
        // The signed pack saturates, so 0x0000F800 (63488) would become 0x7FFF. Shifted left and
        // back arithmetically, the word 0xFF00F800 turns into 0xFFFFF800, which is -2048, fits 16
        // bits and is stored as 0xF800.
        a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + int64_t(i) * 2), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < n; ++i) {
        uint16_t v = static_cast<uint16_t>(in[i]);
        std::memcpy(out + int64_t(i) * 2, &v, 2);
    }
}

// The per-blit constants and the arithmetic for one pixel. The form is a template argument of
// Opaque and Blend, so the choice is made once for the blit and not for each pixel; the form
// passed must be the one MakeBlender stored.
struct Blender {
    uint32_t mask[3] = {};
    uint32_t key = 0;
    bool is565 = true;
    BlendForm form = BlendForm::General;
    // The tint's channels already multiplied by its alpha, each 0 to 255 for colour components in
    // that range. The white forms do not read them.
    uint32_t factor[3] = { 255, 255, 255 }; // fr, fg, fb
    uint32_t colorAlpha = 255;

    // An opaque native word over anything (colour white, or colour alpha 255).
    template <BlendForm Form> uint32_t Opaque(uint32_t n) const
    {
        if constexpr (Form == BlendForm::White16Packed || Form == BlendForm::White16 || Form == BlendForm::White32) {
            // The alpha byte is still in the word; a 16-bit Save cuts it off, and a 32-bit one
            // stores it in the pixel's top byte.
            return n;
        } else if constexpr (Form == BlendForm::Grey16) {
            // The factor is cut to five bits so that one multiplication can serve the spread
            // channels together: a factor of 128 becomes 16, and 16 / 32 halves each channel.
            return Fold(((SpreadNative(n, is565) * (factor[0] >> 3)) >> 5) & key);
        } else if constexpr (Form == BlendForm::Grey32) {
            // Red and blue share one multiplication because eight empty bits lie between them and
            // 255 * 255 = 65025 stays below 65536. With factor 128, 0xFF8040 gives red 127, green
            // 64 and blue 32, which is 0x7F4020.
            return ((((n & 0xFF00FF) * factor[0]) >> 8) & 0xFF00FF) | ((((n & 0xFF00) * factor[0]) >> 8) & 0xFF00);
        } else {
            uint32_t result = 0;
            for (int k = 0; k < 3; ++k)
                result += (((n & mask[k]) * factor[k]) >> 8) & mask[k];
            return result;
        }
    }

    // The source is premultiplied, so its colour is added without being scaled by its own alpha;
    // the destination alone is reduced by what the source covers.
    template <BlendForm Form> uint32_t Blend(uint32_t d, uint32_t n) const
    {
        const uint32_t a = n >> 24;
        if constexpr (Form == BlendForm::White16Packed) {
            // The destination's weight is cut to 0 to 32 parts of 32: alpha 128 gives 16, or half,
            // and alpha 255 gives 0. The alpha byte that n carries into the sum lies above the 16
            // bits that are stored.
            return Fold(((((256 - a) >> 3) * SpreadPixel(d, key)) >> 5) & key) + n;
        } else if constexpr (Form == BlendForm::White16) {
            // Starting from n and adding one scaled channel at a time works for any 16-bit masks,
            // where the packed form depends on the spread layout.
            uint32_t result = n;
            for (int k = 0; k < 3; ++k)
                result += (((d & mask[k]) * (256 - a)) >> 8) & mask[k];
            return result;
        } else if constexpr (Form == BlendForm::White32) {
            // With alpha 128, a source channel of 128 over 200 gives 128 + (200 * 128 >> 8) = 228.
            // No channel carries into the next as long as the source channel is not above its
            // alpha, which premultiplying ensures.
            return n + ((((d & 0xFF00FF) * (256 - a)) >> 8) & 0xFF00FF) + ((((d & 0xFF00) * (256 - a)) >> 8) & 0xFF00);
        } else {
            // The destination's weight under a tint, from the product of both alphas: 128 with a
            // colour alpha of 128 gives 128 * 128 / 255 = 64, so D is 192. It runs from 256
            // (untouched) down to 1.
            const uint32_t D = 256 - a * colorAlpha / 255;
            if constexpr (Form == BlendForm::Grey16) {
                return Fold(((SpreadNative(n, is565) * (factor[0] >> 3) + SpreadPixel(d, key) * (D >> 3)) >> 5) & key);
            } else if constexpr (Form == BlendForm::Grey32) {
                // Both products are added before the shift, so the fraction is dropped once for
                // the sum. Shifting each product first could make a channel one lower.
                return ((((d & 0xFF00FF) * D + (n & 0xFF00FF) * factor[0]) >> 8) & 0xFF00FF)
                    | ((((d & 0xFF00) * D + (n & 0xFF00) * factor[0]) >> 8) & 0xFF00);
            } else {
                uint32_t result = 0;
                for (int k = 0; k < 3; ++k)
                    result += (((d & mask[k]) * D + (n & mask[k]) * factor[k]) >> 8) & mask[k];
                return result;
            }
        }
    }
};

// The cheapest form that suits the colour and the surface is picked here; RunPath then turns it
// into template arguments.
Blender MakeBlender(const SurfacePixels& s, const Color& color)
{
    Blender b;
    for (int k = 0; k < 3; ++k)
        b.mask[k] = s.mask[k];
    b.is565 = s.Is565();
    b.key = PackedKey(b.is565);
    // White returns early and leaves the factors and colorAlpha at their default of 255. Surfaces
    // that are not 16-bit are handled as four-byte pixels.
    if (color.IsWhite()) {
        b.form = s.Packed16() ? BlendForm::White16Packed : s.bits == 16 ? BlendForm::White16 : BlendForm::White32;
        return b;
    }
    uint32_t A = static_cast<uint32_t>(color.alpha);
    b.colorAlpha = A;
    // Alpha is folded in once here: red 255 at alpha 128 gives 255 * 128 / 255 = 128. The division
    // truncates.
    b.factor[0] = A * static_cast<uint32_t>(color.red) / 255;
    b.factor[1] = A * static_cast<uint32_t>(color.green) / 255;
    b.factor[2] = A * static_cast<uint32_t>(color.blue) / 255;
    // The factors are compared, not the colour's own channels, so a coloured tint can count as
    // grey when its alpha is low: red 200, green 100 and blue 50 at alpha 1 all come to 0.
    bool grey = b.factor[0] == b.factor[1] && b.factor[1] == b.factor[2];
    if (grey && s.Packed16())
        b.form = BlendForm::Grey16;
    else if (grey && s.bits == 32)
        b.form = BlendForm::Grey32;
    else
        b.form = BlendForm::General;
    return b;
}

// The lowest pixel of a span of length pixels that starts at out and goes left
// when mirrored.
inline uint8_t* SpanOf(uint8_t* out, int32_t length, bool mirrored, size_t size)
{
    // A mirrored blit holds out at the span's rightmost pixel, but the kernels take the lowest
    // address and a flag. For four 16-bit pixels the start lies 3 * 2 = 6 bytes to the left.
    return mirrored ? out - int64_t(length - 1) * int64_t(size) : out;
}

// Whether a row kernel makes the form's opaque copies or blends in this layout:
// the untinted forms' copies and blends, and the general form's blends.
template <typename P, BlendForm Form> bool RowsFor(RowLayout layout, const Blender& blender, bool opaque)
{
    if constexpr (sizeof(P) == 4) {
        if (layout != RowLayout::Rgb888)
            return false;
        // A grey tint is the general blend with three equal factors: the native
        // words are premultiplied (no channel above the alpha), so each
        // channel's sum stays below 2^16 and the packed pair gives the same.
        return Form == BlendForm::White32 || ((Form == BlendForm::General || Form == BlendForm::Grey32) && !opaque);
    } else {
        if (layout != RowLayout::Rgb565 || !blender.is565)
            return false;
        // Grey16 stays with the pixel loop: its factors are cut to five bits while the general
        // form keeps eight, so the two round differently. A factor of 7 is 0 in the first and 7 /
        // 256 in the second.
        return Form == BlendForm::White16Packed || (Form == BlendForm::General && !opaque);
    }
}

// The row kernel RowsFor chose, on one span.
template <typename P, BlendForm Form>
void Rows(uint8_t* span, const uint32_t* n, int32_t length, bool mirrored, const Blender& blender, bool opaque)
{
    // The surface rows are aligned for their pixels.
    P* d = reinterpret_cast<P*>(span);
    // Call this only after RowsFor has agreed for the same form and opaque flag. The last branch
    // of each depth takes whatever form is left, so a form RowsFor refuses would be drawn with the
    // wrong arithmetic.
    if constexpr (sizeof(P) == 4) {
        if (opaque)
            SurfaceRows::Copy32(d, n, length, mirrored);
        else if constexpr (Form == BlendForm::White32)
            SurfaceRows::BlendWhite32(d, n, length, mirrored);
        else
            SurfaceRows::BlendTinted32(d, n, length, mirrored, blender.factor, blender.colorAlpha);
    } else {
        if (opaque)
            SurfaceRows::Copy565(d, n, length, mirrored);
        else if constexpr (Form == BlendForm::White16Packed)
            SurfaceRows::BlendWhite565(d, n, length, mirrored);
        else
            SurfaceRows::BlendTinted565(d, n, length, mirrored, blender.factor, blender.colorAlpha);
    }
}

// The run path of the blended blitters, left to right or mirrored: transparent
// runs are stepped over, opaque runs written without reading the destination.
template <typename P, BlendForm Form>
void RunPathOf(const SurfacePixels& s, const BlitSource& src, const uint8_t* runs, int x, int y, const Rect& sourceRect,
    const Blender& blender, bool opaqueCopies, bool mirrored)
{
    // Mirroring turns round the destination alone: the source is read left to right in both cases,
    // so the same run lengths serve both.
    const ptrdiff_t step = mirrored ? -ptrdiff_t(sizeof(P)) : ptrdiff_t(sizeof(P));
    const RowLayout layout = LayoutOf(s);
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        // A mirrored row starts at its last pixel, x + width - 1, and works back to x.
        uint8_t* out = s.Row(y + r) + (mirrored ? int64_t(x) + sourceRect.width - 1 : int64_t(x)) * int64_t(sizeof(P));
        size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
        for (int32_t i = 0; i < sourceRect.width;) {
            // The lookup may start in the middle of a run, so an entry must count from its own
            // pixel. At least 1 keeps the loop moving on a zero entry, and the cap stops at the
            // rectangle's edge: a run of 200 with 30 pixels left is drawn as 30.
            int32_t length = std::min<int32_t>(std::max<int32_t>(runs[index], 1), sourceRect.width - i);
            uint32_t n = src.Native(index);
            // The first pixel's alpha decides for the whole run, so a run must never mix clear,
            // partly covered and opaque pixels. Below 0x01000000 means alpha 0.
            if (n < 0x01000000) {
                // A transparent run.
            } else if (n >= 0xFF000000 && opaqueCopies) {
                uint8_t* p = out;
                // The kernels walk the native words in sequence, which a palettised source does
                // not have; it goes to the loop below, which looks each index up.
                if (RowsFor<P, Form>(layout, blender, true) && !src.indices) {
                    Rows<P, Form>(
                        SpanOf(out, length, mirrored, sizeof(P)), src.native + index, length, mirrored, blender, true);
                    i += length;
                    index += size_t(length);
                    out += step * length;
                    continue;
                }
                // Reached when the surface's layout is not one the kernels know. A mirrored span
                // cannot be copied in one block because its pixels have to be reversed.
                if constexpr (Form == BlendForm::White32) {
                    // Opaque 32-bit native words are the pixels themselves.
                    if (!mirrored && !src.indices) {
                        std::memcpy(p, src.native + index, size_t(length) * 4);
                        i += length;
                        index += size_t(length);
                        out += step * length;
                        continue;
                    }
                }
                for (int32_t j = 0; j < length; ++j, p += step)
                    Save<P>(p, blender.Opaque<Form>(src.Native(index + size_t(j))));
            } else if (RowsFor<P, Form>(layout, blender, false) && !src.indices) {
                Rows<P, Form>(
                    SpanOf(out, length, mirrored, sizeof(P)), src.native + index, length, mirrored, blender, false);
            } else {
                uint8_t* p = out;
                for (int32_t j = 0; j < length; ++j, p += step)
                    Save<P>(p, blender.Blend<Form>(Load<P>(p), src.Native(index + size_t(j))));
            }
            // All three positions must move together, for skipped runs as well; the opaque
            // branches that continue early have already made the same steps.
            i += length;
            index += size_t(length);
            out += step * length;
        }
    }
}

void RunPath(const SurfacePixels& s, const BlitSource& src, const uint8_t* runs, int x, int y, const Rect& sourceRect,
    const Color& color, bool mirrored)
{
    const Blender blender = MakeBlender(s, color);
    // A tint with alpha 255 changes an opaque pixel's colour but leaves it opaque, so the
    // destination need not be read. At alpha 200 the same pixel has to be blended.
    const bool opaqueCopies = color.IsWhite() || color.alpha == 255;
    auto run = [&]<typename P, BlendForm Form>() {
        RunPathOf<P, Form>(s, src, runs, x, y, sourceRect, blender, opaqueCopies, mirrored);
    };
    // Only the general form needs this; the other forms already fix the pixel size by their names'
    // depth.
    const bool sixteen = s.bits == 16;
    switch (blender.form) {
    case BlendForm::White16Packed:
        run.template operator()<uint16_t, BlendForm::White16Packed>();
        break;
    case BlendForm::White16:
        run.template operator()<uint16_t, BlendForm::White16>();
        break;
    case BlendForm::White32:
        run.template operator()<uint32_t, BlendForm::White32>();
        break;
    case BlendForm::Grey16:
        run.template operator()<uint16_t, BlendForm::Grey16>();
        break;
    case BlendForm::Grey32:
        run.template operator()<uint32_t, BlendForm::Grey32>();
        break;
    default:
        if (sixteen)
            run.template operator()<uint16_t, BlendForm::General>();
        else
            run.template operator()<uint32_t, BlendForm::General>();
        break;
    }
}

// The additive blitters.
template <typename P, bool White>
void AdditivePathOf(const SurfacePixels& s, const BlitSource& src, const uint8_t* runs, int x, int y,
    const Rect& sourceRect, const uint32_t factor[3], bool mirrored)
{
    // Works as in the blended run path: negative for a mirrored row, with the source still read
    // forwards.
    const ptrdiff_t step = mirrored ? -ptrdiff_t(sizeof(P)) : ptrdiff_t(sizeof(P));
    const uint32_t m0 = s.mask[0], m1 = s.mask[1], m2 = s.mask[2];
    const uint32_t s0 = uint32_t(s.shift[0]), s1 = uint32_t(s.shift[1]), s2 = uint32_t(s.shift[2]);
    // The tables are indexed by the sum of two channel values, so they must reach twice the
    // channel's top: 31 + 31 = 62 for five bits, 255 + 255 = 510 for eight.
    const int32_t *t0 = s.clamp[0], *t1 = s.clamp[1], *t2 = s.clamp[2];
    const uint32_t f0 = factor[0], f1 = factor[1], f2 = factor[2];
    const RowLayout layout = AdditiveLayoutOf(s);
    // White adds the masked channels first and shifts once. A tint brings each channel down to its
    // own range before scaling: destination 200, source 100 and factor 128 look up 200 + (100 *
    // 128 >> 8) = 250. The result holds the three colour channels and no alpha.
    auto add = [&](uint32_t d, uint32_t n) -> uint32_t {
        if constexpr (White)
            return uint32_t(t0[((d & m0) + (n & m0)) >> s0]) << s0 | uint32_t(t1[((d & m1) + (n & m1)) >> s1]) << s1
                | uint32_t(t2[((d & m2) + (n & m2)) >> s2]) << s2;
        else
            return uint32_t(t0[((d & m0) >> s0) + ((((n & m0) >> s0) * f0) >> 8)]) << s0
                | uint32_t(t1[((d & m1) >> s1) + ((((n & m1) >> s1) * f1) >> 8)]) << s1
                | uint32_t(t2[((d & m2) >> s2) + ((((n & m2) >> s2) * f2) >> 8)]) << s2;
    };
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        uint8_t* out = s.Row(y + r) + (mirrored ? int64_t(x) + sourceRect.width - 1 : int64_t(x)) * int64_t(sizeof(P));
        size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
        // Rows of the surface lie a page or more apart, where the processor's
        // own prefetching stops: the next row is asked for while this one is
        // drawn.
        if (r + 1 < sourceRect.height) {
            // Counted from the left edge even for a mirrored blit, because both directions touch
            // the same bytes. The step is 64 bytes, and the 1 announces a write.
            const uint8_t* next = s.Row(y + r + 1) + int64_t(x) * int64_t(sizeof(P));
            for (int64_t i = 0; i < int64_t(sourceRect.width) * int64_t(sizeof(P)); i += 64)
                __builtin_prefetch(next + i, 1);
        }
        for (int32_t i = 0; i < sourceRect.width;) {
            int32_t length = std::min<int32_t>(std::max<int32_t>(runs[index], 1), sourceRect.width - i);
            // Alpha is ignored here: a pixel whose 24 colour bits are zero adds nothing, so its
            // run can be skipped. As in the blended path, the first pixel speaks for the whole
            // run.
            if ((src.Native(index) & 0xFFFFFF) && layout != RowLayout::None && !src.indices) {
                P* span = reinterpret_cast<P*>(SpanOf(out, length, mirrored, sizeof(P)));
                if constexpr (sizeof(P) == 4)
                    SurfaceRows::Add32(span, src.native + index, length, mirrored, White ? nullptr : factor);
                else
                    SurfaceRows::Add565(span, src.native + index, length, mirrored, White ? nullptr : factor);
            } else if (src.Native(index) & 0xFFFFFF) {
                uint8_t* p = out;
                for (int32_t j = 0; j < length; ++j, p += step)
                    Save<P>(p, add(Load<P>(p), src.Native(index + size_t(j))));
            }
            i += length;
            index += size_t(length);
            out += step * length;
        }
    }
}

void AdditivePath(const SurfacePixels& s, const BlitSource& src, const uint8_t* runs, int x, int y,
    const Rect& sourceRect, const Color& color, bool mirrored)
{
    const uint32_t A = static_cast<uint32_t>(color.alpha);
    const uint32_t factor[3] = { A * static_cast<uint32_t>(color.red) / 255,
        A * static_cast<uint32_t>(color.green) / 255, A * static_cast<uint32_t>(color.blue) / 255 };
    // White has its own version because a factor of 255 is not neutral: 255 * 255 >> 8 is 254, so
    // an untinted image would come out slightly darker.
    const bool white = color.IsWhite();
    if (s.bits == 16)
        (white ? AdditivePathOf<uint16_t, true> : AdditivePathOf<uint16_t, false>)(s, src, runs, x, y, sourceRect,
            factor, mirrored);
    else
        (white ? AdditivePathOf<uint32_t, true> : AdditivePathOf<uint32_t, false>)(s, src, runs, x, y, sourceRect,
            factor, mirrored);
}

// The fast path: straight from the source's ARGB words, no caches.
enum class FastForm { Packed16, Plain16, Ordered32, Plain32 };

// Blends straight, not premultiplied, ARGB colours, so the source is scaled by its alpha here.
// Either argb is set, or table and indices are; the other route's pointers are null.
template <typename P, FastForm Form>
void FastPathOf(const SurfacePixels& s, const uint32_t* argb, const uint32_t* table, const uint8_t* indices,
    int32_t sourceWidth, int x, int y, const Rect& sourceRect)
{
    const bool is565 = s.Is565();
    const uint32_t key = PackedKey(is565);
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        uint8_t* p = s.Row(y + r) + int64_t(x) * int64_t(sizeof(P));
        size_t index = size_t(sourceRect.y + r) * size_t(sourceWidth) + size_t(sourceRect.x);
        if constexpr (Form == FastForm::Ordered32) {
            // The kernel reads argb, which is null for a palettised source; that one goes through
            // the pixel loop below.
            if (!indices) {
                SurfaceRows::Fast32(reinterpret_cast<uint32_t*>(p), argb + index, sourceRect.width);
                continue;
            }
        } else if constexpr (Form == FastForm::Packed16) {
            if (!indices && is565) {
                SurfaceRows::Fast565(reinterpret_cast<uint16_t*>(p), argb + index, sourceRect.width);
                continue;
            }
        }
        for (int32_t i = 0; i < sourceRect.width; ++i, ++index, p += sizeof(P)) {
            const uint32_t c = indices ? table[indices[index]] : argb[index];
            const uint32_t ca = c >> 24;
            const uint32_t d = Load<P>(p);
            uint32_t result = 0;
            if constexpr (Form == FastForm::Packed16) {
                uint32_t sd = SpreadPixel(d, key);
                // Alpha is cut to five bits, so 128 becomes 16 and moves the pixel halfway. The
                // difference may be negative; it wraps as an unsigned number, and adding sd and
                // masking with key brings the channels back.
                result = Fold((sd + (((c >> 27) * (SpreadArgb(c, is565) - sd)) >> 5)) & key);
            } else if constexpr (Form == FastForm::Ordered32) {
                // Moves each channel from d towards c by ca / 256, in wrapping unsigned
                // arithmetic. With blue alone, 200 towards 100 at alpha 128 is 200 - 50 = 150; the
                // masks discard what the wrap leaves above the channel.
                result = (((d & 0xFF00FF) + ((((c & 0xFF00FF) - (d & 0xFF00FF)) * ca) >> 8)) & 0xFF00FF)
                    | (((d & 0xFF00) + ((((c & 0xFF00) - (d & 0xFF00)) * ca) >> 8)) & 0xFF00);
            } else {
                for (int k = 0; k < 3; ++k) {
                    const uint32_t m = s.mask[k];
                    const uint32_t v = (c >> (16 - 8 * k)) & 0xFF;
                    // The order of multiplying keeps both depths within 32 bits. For 16-bit masks
                    // 255 * 255 * 0xF800 still fits, so the shift can wait; with 0xFF0000 it would
                    // overflow, so v * ca is shifted down first. The m >> 1 added next is a small
                    // upward rounding.
                    const uint32_t part = Form == FastForm::Plain16 ? (v * ca * m) >> 8 : ((v * ca) >> 8) * m;
                    result += (((d & m) * (256 - ca) + part + (m >> 1)) >> 8) & m;
                }
            }
            Save<P>(p, result);
        }
    }
}

void FastPath(const SurfacePixels& s, const uint32_t* argb, const uint32_t* table, const uint8_t* indices,
    int32_t sourceWidth, int x, int y, const Rect& sourceRect)
{
    if (s.bits == 16) {
        // The packed and ordered forms take red to be the highest channel without looking at the
        // masks, so they are chosen only when the flag says so; the plain forms place each channel
        // by its mask.
        if (s.Packed16() && RgbOrderFlag)
            FastPathOf<uint16_t, FastForm::Packed16>(s, argb, table, indices, sourceWidth, x, y, sourceRect);
        else
            FastPathOf<uint16_t, FastForm::Plain16>(s, argb, table, indices, sourceWidth, x, y, sourceRect);
    } else if (RgbOrderFlag) {
        FastPathOf<uint32_t, FastForm::Ordered32>(s, argb, table, indices, sourceWidth, x, y, sourceRect);
    } else {
        FastPathOf<uint32_t, FastForm::Plain32>(s, argb, table, indices, sourceWidth, x, y, sourceRect);
    }
}

// Stores the native words of a run of palette indices. 32-bit: from the table
// made ready once for the blit; 16-bit: eight indices read at once and their
// words stored four at a time.
template <typename P>
void LookUpRun(uint8_t* out, const uint8_t* indices, const SurfaceRows::Palette32& palette, int32_t length)
{
    if constexpr (sizeof(P) == 4) {
        SurfaceRows::LookUp32(reinterpret_cast<uint32_t*>(out), indices, palette, length);
    } else {
        const uint32_t* table = palette.table;
        int32_t j = 0;
        // The first index is the lowest byte of the 64-bit word only on a little-endian machine.
        // Elsewhere this loop does not run and the one below does all the work.
        for (; std::endian::native == std::endian::little && j + 8 <= length; j += 8) {
            uint64_t eight;
            std::memcpy(&eight, indices + j, 8);
            // The cast to P drops the alpha and other high bits before the words are joined; left
            // in, they would spill into the neighbouring pixel.
            auto word = [&](int k) { return uint64_t(P(table[(eight >> (8 * k)) & 0xFF])); };
            for (int k = 0; k < 8; k += 4) {
                // The lowest 16 bits land at the lowest address, so word(k) becomes the leftmost
                // of the four pixels.
                const uint64_t four = word(k) | word(k + 1) << 16 | word(k + 2) << 32 | word(k + 3) << 48;
                std::memcpy(out + 2 * (j + k), &four, 8);
            }
        }
        for (; j < length; ++j)
            Save<P>(out + int64_t(j) * 2, table[indices[j]]);
    }
}

// The copy path: native words only, skipping transparent ones.
template <typename P>
void CopyPathOf(const SurfacePixels& s, const BlitSource& src, int x, int y, const Rect& sourceRect, bool keyed)
{
    if (sizeof(P) == 4 && !src.indices) {
        // 32-bit native words are the pixels themselves: whole rows, or, with
        // transparent pixels, the visible runs are copied as they stand.
        const uint8_t* runs = keyed ? src.image->GetAlphaRuns() : nullptr;
        for (int32_t r = 0; r < sourceRect.height; ++r) {
            uint8_t* out = s.Row(y + r) + int64_t(x) * 4;
            size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
            if (!runs) {
                std::memcpy(out, src.native + index, size_t(sourceRect.width) * 4);
                continue;
            }
            for (int32_t i = 0; i < sourceRect.width;) {
                int32_t length = std::min<int32_t>(std::max<int32_t>(runs[index], 1), sourceRect.width - i);
                // Alpha 1 and above counts as visible. The pixel is stored without blending, so
                // this path suits sources whose pixels are either clear or opaque.
                if (src.native[index] >= 0x01000000)
                    std::memcpy(out + int64_t(i) * 4, src.native + index, size_t(length) * 4);
                i += length;
                index += size_t(length);
            }
        }
        return;
    }
    if (sizeof(P) == 2 && !src.indices) {
        // 16-bit words are the native words' low halves: whole rows, or the
        // visible runs, narrowed as they are copied.
        const uint8_t* runs = keyed ? src.image->GetAlphaRuns() : nullptr;
        for (int32_t r = 0; r < sourceRect.height; ++r) {
            uint8_t* out = s.Row(y + r) + int64_t(x) * 2;
            size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
            if (!runs) {
                // Without a run map the whole row is treated as one visible run.
                NarrowWords(out, src.native + index, sourceRect.width);
                continue;
            }
            for (int32_t i = 0; i < sourceRect.width;) {
                int32_t length = std::min<int32_t>(std::max<int32_t>(runs[index], 1), sourceRect.width - i);
                if (src.native[index] >= 0x01000000)
                    NarrowWords(out + int64_t(i) * 2, src.native + index, length);
                i += length;
                index += size_t(length);
            }
        }
        return;
    }
    if (src.indices) {
        // Palettised: each visible run looked up in the native table, one index
        // a pixel; the clear runs are skipped whole.
        const uint8_t* runs = keyed ? src.image->GetAlphaRuns() : nullptr;
        // Built once, outside the row loop. The flag is false for 16-bit surfaces, where LookUpRun
        // reads nothing but the palette's plain table.
        const SurfaceRows::Palette32 palette(src.native, sizeof(P) == 4);
        for (int32_t r = 0; r < sourceRect.height; ++r) {
            uint8_t* out = s.Row(y + r) + int64_t(x) * int64_t(sizeof(P));
            size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
            if (!runs) {
                LookUpRun<P>(out, src.indices + index, palette, sourceRect.width);
                continue;
            }
            for (int32_t i = 0; i < sourceRect.width;) {
                int32_t length = std::min<int32_t>(std::max<int32_t>(runs[index], 1), sourceRect.width - i);
                if (src.Native(index) >= 0x01000000)
                    LookUpRun<P>(out + int64_t(i) * int64_t(sizeof(P)), src.indices + index, palette, length);
                i += length;
                index += size_t(length);
            }
        }
        return;
    }
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        uint8_t* p = s.Row(y + r) + int64_t(x) * int64_t(sizeof(P));
        size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
        if (keyed) {
            for (int32_t i = 0; i < sourceRect.width; ++i, ++index, p += sizeof(P)) {
                uint32_t n = src.Native(index);
                if (n >= 0x01000000)
                    Save<P>(p, n);
            }
        } else {
            for (int32_t i = 0; i < sourceRect.width; ++i, ++index, p += sizeof(P))
                Save<P>(p, src.Native(index));
        }
    }
}

void CopyPath(const SurfacePixels& s, const BlitSource& src, int x, int y, const Rect& sourceRect, bool keyed)
{
    if (s.bits == 16)
        CopyPathOf<uint16_t>(s, src, x, y, sourceRect, keyed);
    else
        CopyPathOf<uint32_t>(s, src, x, y, sourceRect, keyed);
}

// The result owns nothing: its pointers belong to the image and its caches, so it should be used
// for the current blit and not kept.
BlitSource MakeSource(MemoryImage& image, const NativeDisplay& display)
{
    BlitSource src;
    src.image = &image;
    src.width = image.width;
    src.native = image.GetNativeColors(display);
    // With a colour table, the native words are the palette's and must be reached through these
    // indices.
    src.indices = image.colorTable ? image.colorIndices.get() : nullptr;
    return src;
}

} // namespace

// One DirectDraw copy from the source's surface; an outer lock of this image is
// let go around it and taken again, its count unchanged.
static bool SurfaceCopy(DDImage& dest, DDImage& source, int x, int y, const Rect& sourceRect)
{
    std::shared_ptr<DisplaySurface> target = dest.GetSurface();
    if (!target || !source.surface)
        return false;
    // DirectDraw refuses to blit to a surface while it is locked, so the lock has to be let go
    // first.
    if (dest.lockCount > 0)
        target->Unlock();
    // The right and bottom edges are exclusive: x = 10 with width 5 gives 10 to 15.
    PixelRect to { x, y, x + sourceRect.width, y + sourceRect.height };
    PixelRect from { sourceRect.x, sourceRect.y, sourceRect.x + sourceRect.width, sourceRect.y + sourceRect.height };
    // The source's colour key is applied only when it has transparent pixels; otherwise the
    // rectangle is copied whole.
    target->Blt(&to, source.surface.get(), &from, BLT_WAIT | (source.hasTransparency ? uint32_t { BLT_KEYSRC } : 0u));
    // The description is filled in anew, since a surface's memory may lie elsewhere after it has
    // been unlocked.
    if (dest.lockCount > 0)
        target->Lock(LOCK_WAIT, dest.lockDescription);
    return true;
}

namespace {

// The run-map blits: the source's alpha flags brought up to date, the surface
// locked, and the drawing done when both rectangles fit. False (nothing drawn, so
// nothing may be discarded) when the surface cannot be locked.
template <typename Draw>
bool BlitThroughRuns(DDImage& target, Image* sourceImage, int x, int y, const Rect& sourceRect, Draw draw)
{
    if (sourceImage)
        sourceImage->drawn = true;
    // A null image or one that is not held in memory ends up null here and is turned away before
    // the surface is locked.
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || !target.display)
        return false;
    source->UpdateAlphaFlags();
    SurfacePixels s;
    // noReadBack is tested first, so such a target is never locked. Once OpenSurface has
    // succeeded, the UnlockSurface below must be reached.
    if (target.noReadBack || !OpenSurface(target, s))
        return false;
    // Rectangles that do not fit draw nothing, yet the result is still true; BlitNormal returns
    // false in that case.
    if (FitsBoth(s, x, y, sourceRect, *source))
        draw(s, MakeSource(*source, *target.display), *source);
    target.UnlockSurface();
    return true;
}

} // namespace

bool DDImage::BlitNormal(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    if (sourceImage)
        sourceImage->drawn = true;
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || !display)
        return false;
    // Must come before hasAlpha and hasTransparency are read, because those flags choose the path
    // below.
    source->UpdateAlphaFlags();
    auto* surfaceSource = dynamic_cast<DDImage*>(source);
    bool sourceHasSurface = surfaceSource && surfaceSource->surface;

    // The surface copy can neither blend nor tint, so it needs a white colour and a source without
    // partial alpha. A source wanted in video memory is not copied this way to a target that is
    // not, but goes through the pixel paths.
    if (!(source->fastBlitHint && !sourceHasSurface && !noReadBack && color.IsWhite()) && !source->hasAlpha
        && color.IsWhite() && sourceHasSurface && (wantsVideoMemory || !surfaceSource->wantsVideoMemory)) {
        // No surface is open yet, so the image's own size is used for the check.
        if (!RectInside(sourceRect, source->width, source->height)
            || !RectInside(Rect(x, y, sourceRect.width, sourceRect.height), width, height))
            return false;
        return SurfaceCopy(*this, *surfaceSource, x, y, sourceRect);
    }
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    if (!FitsBoth(s, x, y, sourceRect, *source)) {
        UnlockSurface();
        return false;
    }
    // This path takes the ARGB colours as they are, so it needs neither native words nor run
    // lengths to be built. It handles partial alpha itself but cannot tint.
    if (source->fastBlitHint && !sourceHasSurface && color.IsWhite()) {
        const uint32_t* table = source->colorTable ? source->colorTable.get() : nullptr;
        const uint8_t* indices = table ? source->colorIndices.get() : nullptr;
        const uint32_t* argb = table ? nullptr : source->GetPixels();
        if (argb || (table && indices))
            FastPath(s, argb, table, indices, source->width, x, y, sourceRect);
    } else if (!source->hasAlpha && color.IsWhite()) {
        BlitSource src = MakeSource(*source, *display);
        CopyPath(s, src, x, y, sourceRect, source->hasTransparency);
    } else {
        BlitSource src = MakeSource(*source, *display);
        RunPath(s, src, source->GetAlphaRuns(), x, y, sourceRect, color, false);
    }
    UnlockSurface();
    return true;
}

bool DDImage::BlitWhiteThroughRuns(MemoryImage* source, int x, int y, const Rect& sourceRect)
{
    // Unlike the other blits, this one takes the blended run path whatever the source's flags say,
    // even when a plain copy or the fast path would do.
    if (!source || !display)
        return false;
    source->drawn = true;
    source->UpdateAlphaFlags();
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    // Kept in a variable because the surface has to be unlocked before returning, whether or not
    // anything was drawn.
    const bool fits = FitsBoth(s, x, y, sourceRect, *source);
    if (fits)
        RunPath(s, MakeSource(*source, *display), source->GetAlphaRuns(), x, y, sourceRect, Color::White, false);
    UnlockSurface();
    return fits;
}

bool DDImage::BlitMirroredNormal(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    // The runs are asked for inside the callback, so they are not fetched for a blit that fails to
    // lock or does not fit.
    return BlitThroughRuns(
        *this, sourceImage, x, y, sourceRect, [&](SurfacePixels& s, BlitSource src, MemoryImage& source) {
            RunPath(s, src, source.GetAlphaRuns(), x, y, sourceRect, color, true);
        });
}

bool DDImage::BlitAdditive(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    return BlitThroughRuns(
        *this, sourceImage, x, y, sourceRect, [&](SurfacePixels& s, BlitSource src, MemoryImage& source) {
            // The additive runs follow black and not alpha, and they are made for a given display.
            // Dereferencing display is allowed here because BlitThroughRuns has already rejected a
            // null one.
            AdditivePath(s, src, source.GetAdditiveRuns(*display), x, y, sourceRect, color, false);
        });
}

bool DDImage::BlitMirroredAdditive(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    return BlitThroughRuns(
        *this, sourceImage, x, y, sourceRect, [&](SurfacePixels& s, BlitSource src, MemoryImage& source) {
            AdditivePath(s, src, source.GetAdditiveRuns(*display), x, y, sourceRect, color, true);
        });
}

void DDImage::DrawImageAt(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode)
{
    if (source)
        source->drawn = true;
    // Refreshes the target's own flags, which decide further down whether its surface may be drawn
    // on directly.
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        auto* surfaceSource = dynamic_cast<DDImage*>(source);
        // An opaque, untinted normal draw needs no blending, so a surface copy replaces the
        // Direct3D drawing.
        if (surfaceSource && surfaceSource->surface && mode == DrawMode::Normal && color.IsWhite()
            && !surfaceSource->hasAlpha)
            SurfaceCopy(*this, *surfaceSource, x, y, sourceRect);
        else if (auto* memorySource = dynamic_cast<MemoryImage*>(source))
            display->d3dInterface->DrawImage(
                memorySource, static_cast<float>(x), static_cast<float>(y), sourceRect, color, mode, false);
        return;
    }
    bool cursorArea = display && (this == display->oldCursorImage || this == display->newCursorImage);
    // The blitters work out three colour channels and no destination alpha, so a target with alpha
    // or transparency is drawn in memory. On a 3D display the two cursor images are the exception
    // that still goes through the surface.
    if (display && !hasAlpha && !hasTransparency && (!display->is3D || cursorArea)) {
        // Stays false for a failed blit or another mode, which tells AfterSurfaceDraw that the
        // surface was not changed.
        bool drew = false;
        if (mode == DrawMode::Normal)
            drew = BlitNormal(source, x, y, sourceRect, color);
        else if (mode == DrawMode::Additive)
            drew = BlitAdditive(source, x, y, sourceRect, color);
        AfterSurfaceDraw(drew);
        return;
    }
    MemoryImage::DrawImageAt(source, x, y, sourceRect, color, mode);
}

void DDImage::DrawImageMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode)
{
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        if (auto* memorySource = dynamic_cast<MemoryImage*>(source))
            display->d3dInterface->DrawImageMirrored(
                memorySource, static_cast<float>(x), static_cast<float>(y), sourceRect, color, mode);
        return;
    }
    // The in-memory image has no mirrored copy to fall back on.
    bool drew = false;
    // Modes other than these two draw nothing, and drew stays false for the call below.
    if (mode == DrawMode::Normal)
        drew = BlitMirroredNormal(source, x, y, sourceRect, color);
    else if (mode == DrawMode::Additive)
        drew = BlitMirroredAdditive(source, x, y, sourceRect, color);
    AfterSurfaceDraw(drew);
}
