// The surface image's entries for the draws that resample: at a fractional
// position, rotated, stretched (also mirrored), through a matrix, textured
// triangles and coverage spans. Each keeps the dispatch rule: the Direct3D target
// is drawn by the 3-D device; a destination with alpha or transparency, or any
// image while the display runs in 3-D, draws on its memory pixels (the matrix,
// triangle and span draws excepted: those always go to the locked surface);
// everything else draws on its surface in the display's own format.
#include "framework/display/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDImageSurface.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImageResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace platform;

namespace {

// The source pixels as the resampling loops read them: ARGB words, directly or
// through a palette's index bytes.
struct ResampleSource {
    const uint32_t* argb = nullptr;
    const uint32_t* table = nullptr;
    const uint8_t* indices = nullptr;
    const uint32_t* native = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    uint32_t Argb(size_t i) const { return indices ? table[indices[i]] : argb[i]; }
    uint32_t Native(size_t i) const { return indices ? native[indices[i]] : native[i]; }
};

bool MakeArgbSource(MemoryImage& image, ResampleSource& out)
{
    out.width = image.width;
    out.height = image.height;
    if (image.colorTable && image.colorIndices) {
        out.table = image.colorTable.get();
        out.indices = image.colorIndices.get();
        return true;
    }
    out.argb = image.GetPixels();
    return out.argb != nullptr;
}

inline uint32_t Part(uint32_t argb, int k)
{
    return (argb >> (16 - 8 * k)) & 0xFF;
}

int32_t Clamped(const SurfacePixels& s, int k, int64_t index, size_t size)
{
    return s.clamp[k][std::clamp<int64_t>(index, 0, int64_t(size) - 1)];
}

// The span limits of one row of the rotated draw: false when the row is skipped.
bool NarrowAxis(int64_t start, int64_t step, int64_t size, int64_t& first, int64_t& last)
{
    if (step == 0) {
        if (!(start >= 0 && start < (size - 1) * 65536))
            return false;
        return true;
    }
    if (step > 0) {
        if ((start >> 16) >= size - 1)
            return false;
        first = std::max<int64_t>(first, (65536 - start) / step);
        last = std::min<int64_t>(last, (size * 65536 - start - 0x17FFF) / step);
        return true;
    }
    if ((start >> 16) < 0)
        return false;
    first = std::max<int64_t>(first, (size * 65536 - start - 0x27FFF) / step);
    last = std::min<int64_t>(last, (0x7FFF - start) / step);
    return true;
}

// The v axis differs from the u axis only in its last index for a negative step.
bool NarrowV(int64_t start, int64_t step, int64_t size, int64_t& first, int64_t& last)
{
    if (step < 0) {
        if ((start >> 16) < 0)
            return false;
        first = std::max<int64_t>(first, (size * 65536 - start - 0x27FFF) / step);
        last = std::min<int64_t>(last, -(start / step));
        return true;
    }
    return NarrowAxis(start, step, size, first, last);
}

// One bilinear sample onto the destination pixel d.
uint32_t RotatedPixel(const SurfacePixels& s, const size_t clampSize[3], const ResampleSource& src, size_t index00,
    uint32_t u, uint32_t v, uint32_t d, const Color& color, DrawMode mode)
{
    const uint32_t p00 = src.Argb(index00), p10 = src.Argb(index00 + 1);
    const uint32_t p01 = src.Argb(index00 + size_t(src.width)), p11 = src.Argb(index00 + size_t(src.width) + 1);
    const uint32_t fx = (u & 0xFFFE) + 1, fy = (v & 0xFFFE) + 1;
    uint32_t w00 = ((((65536 - fx) * (65536 - fy)) >> 16) * (p00 >> 24)) >> 16;
    uint32_t w10 = (((fx * (65536 - fy)) >> 16) * (p10 >> 24)) >> 16;
    uint32_t w01 = ((((65536 - fx) * fy) >> 16) * (p01 >> 24)) >> 16;
    uint32_t w11 = (((fx * fy) >> 16) * (p11 >> 24)) >> 16;
    const bool white = color.IsWhite();
    const uint32_t A = uint32_t(color.alpha);
    if (!white && mode == DrawMode::Normal) {
        w00 = (w00 * A) >> 8;
        w10 = (w10 * A) >> 8;
        w01 = (w01 * A) >> 8;
        w11 = (w11 * A) >> 8;
    }
    const uint32_t D = 256 - (w00 + w10 + w01 + w11);
    uint32_t sum[3];
    for (int k = 0; k < 3; ++k)
        sum[k] = Part(p00, k) * w00 + Part(p10, k) * w10 + Part(p01, k) * w01 + Part(p11, k) * w11;

    if (mode != DrawMode::Normal) {
        const uint32_t comp[3] = { uint32_t(color.red), uint32_t(color.green), uint32_t(color.blue) };
        uint32_t result = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t f = A * comp[k] / 255;
            const uint32_t w = uint32_t(s.channelWidth[k]);
            const uint32_t amount = k == 0 ? ((sum[k] >> (16 - w)) * f) >> 8 : (sum[k] * f) >> (24 - w);
            result |= uint32_t(Clamped(s, k, int64_t(amount) + ((d & s.mask[k]) >> s.shift[k]), clampSize[k]))
                << s.shift[k];
        }
        return result;
    }
    if (white) {
        if (s.Packed16() && RgbOrderFlag) {
            const bool is565 = s.Is565();
            const uint32_t key = PackedKey(is565);
            const uint32_t C = ((sum[0] >> 8) << 16) | ((sum[1] >> 8) << 8) | (sum[2] >> 8);
            return Fold(((((D >> 3) * SpreadPixel(d, key)) >> 5) & key) + SpreadArgb(C, is565)) & 0xFFFF;
        }
        if (s.bits == 32 && RgbOrderFlag) {
            uint32_t result = 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t shift = uint32_t(16 - 8 * k);
                result |= ((((sum[k] >> 8) << 8) + ((d >> shift) & 0xFF) * D) >> 8) << shift;
            }
            return result;
        }
        uint32_t result = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t w = uint32_t(s.channelWidth[k]), m = s.mask[k];
            result += ((sum[k] >> (16 - w)) << s.shift[k]) + ((((d & m) * D) >> 8) & m);
        }
        return result;
    }
    const uint32_t comp[3] = { uint32_t(color.red), uint32_t(color.green), uint32_t(color.blue) };
    uint32_t result = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t w = uint32_t(s.channelWidth[k]), m = s.mask[k];
        const uint32_t part = k == 2 ? (((sum[k] >> 8) * (comp[k] + 1)) >> (16 - w)) << s.shift[k]
                                     : ((sum[k] * (comp[k] + 1)) >> (24 - w)) << s.shift[k];
        result += part + ((((d & m) * D) >> 8) & m);
    }
    return result;
}

// One pixel of the nearest-pixel stretch from the native word n onto d.
inline uint32_t StretchPixel(const SurfacePixels& s, const size_t clampSize[3], uint32_t d, uint32_t n,
    const Color& color, DrawMode mode, bool& write)
{
    const bool white = color.IsWhite();
    const uint32_t A = uint32_t(color.alpha);
    const uint32_t comp[3] = { uint32_t(color.red), uint32_t(color.green), uint32_t(color.blue) };
    uint32_t result = 0;
    if (mode == DrawMode::Normal) {
        const uint32_t a = n >> 24;
        if (white) {
            write = a != 0;
            result = n;
            for (int k = 0; k < 3; ++k)
                result += (((d & s.mask[k]) * (256 - a)) >> 8) & s.mask[k];
            return s.bits == 16 ? result & 0xFFFF : result;
        }
        const uint32_t S = a * A / 255;
        write = S != 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t m = s.mask[k];
            const uint64_t f = A * comp[k] / 255;
            result += uint32_t((((uint64_t(d & m) * (256 - S) + uint64_t(n & m) * f) >> 8)) & m);
        }
        return result;
    }
    write = n != 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t m = s.mask[k], sh = uint32_t(s.shift[k]);
        int64_t index;
        if (white)
            index = ((d & m) + (n & m)) >> sh;
        else
            index = ((d & m) >> sh) + ((((n & m) >> sh) * (A * comp[k] / 255)) >> 8);
        result |= uint32_t(Clamped(s, k, index, clampSize[k])) << sh;
    }
    return result;
}

void ClampSizes(const DDInterface& display, size_t out[3])
{
    out[0] = display.redClamp.size();
    out[1] = display.greenClamp.size();
    out[2] = display.blueClamp.size();
}

// One row of a picture drawn at its own size in white onto 8-8-8 pixels: the
// stretch's arithmetic (whole pixels copied, clear ones skipped, the rest laid
// over the destination's channels scaled by 256 - alpha), with red and blue
// scaled in one multiply (blue's product stays below red's bits).
template <typename NativeAt> void WhiteRow888(uint32_t* to, int32_t count, NativeAt native)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t n = native(i), a = n >> 24;
        if (a == 0)
            continue;
        if (a == 255) {
            to[i] = n;
            continue;
        }
        const uint32_t d = to[i], keep = 256 - a;
        to[i] = n + ((((d & 0xFF00FFu) * keep) >> 8) & 0xFF00FFu) + ((((d & 0xFF00u) * keep) >> 8) & 0xFF00u);
    }
}

// The same row faded or tinted (Normal mode, a colour other than white): each
// channel is (d * (256 - S) + n * f) / 256 with S = a * A / 255 and
// f = A * channel / 255, cut to the channel's eight bits.
template <typename NativeAt>
void TintedRow888(uint32_t* to, int32_t count, NativeAt native, uint32_t A, const uint32_t f[3])
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t n = native(i), S = (n >> 24) * A / 255;
        if (S == 0)
            continue;
        const uint32_t d = to[i], keep = 256 - S;
        uint32_t result = 0;
        for (uint32_t k = 0, shift = 16; k < 3; ++k, shift -= 8)
            result |= ((((d >> shift) & 0xFF) * keep + ((n >> shift) & 0xFF) * f[k]) >> 8 & 0xFF) << shift;
        to[i] = result;
    }
}

// A picture drawn at its own size, every pixel inside it: the stretch's pixels,
// row by row without its stepping and holding. False when this draw is not one.
bool SameSizeStretch(const SurfacePixels& s, const size_t clampSize[3], const ResampleSource& src, const Rect& R,
    const RectD& Q, const Color& color, DrawMode mode)
{
    if (Q.width != R.width || Q.height != R.height || Q.x != std::floor(Q.x) || Q.y != std::floor(Q.y) || Q.x < 0
        || Q.y < 0 || Q.x + Q.width > src.width || Q.y + Q.height > src.height)
        return false;
    const int32_t left = std::max(R.x, 0), right = std::min(R.x + R.width, s.width);
    const int32_t top = std::max(R.y, 0), bottom = std::min(R.y + R.height, s.height);
    if (left >= right || top >= bottom)
        return true;
    const bool rgb888 = s.bits == 32 && s.mask[0] == 0xFF0000u && s.mask[1] == 0xFF00u && s.mask[2] == 0xFFu;
    const bool white = color.IsWhite();
    const uint32_t A = uint32_t(color.alpha);
    const uint32_t f[3]
        = { A * uint32_t(color.red) / 255, A * uint32_t(color.green) / 255, A * uint32_t(color.blue) / 255 };
    const int32_t count = right - left;
    for (int32_t y = top; y < bottom; ++y) {
        const size_t first = size_t(Q.y + (y - R.y)) * size_t(src.width) + size_t(Q.x + (left - R.x));
        uint8_t* line = s.Row(y) + int64_t(left) * s.BytesPerPixel();
        if (rgb888 && mode == DrawMode::Normal) {
            auto* to = reinterpret_cast<uint32_t*>(line);
            if (src.indices) {
                const uint8_t* index = src.indices + first;
                auto native = [&](int32_t i) { return src.native[index[i]]; };
                white ? WhiteRow888(to, count, native) : TintedRow888(to, count, native, A, f);
            } else {
                const uint32_t* words = src.native + first;
                auto native = [words](int32_t i) { return words[i]; };
                white ? WhiteRow888(to, count, native) : TintedRow888(to, count, native, A, f);
            }
            continue;
        }
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* p = line + int64_t(i) * s.BytesPerPixel();
            bool write = false;
            const uint32_t value
                = StretchPixel(s, clampSize, s.Get(p), src.Native(first + size_t(i)), color, mode, write);
            if (write)
                s.Put(p, value);
        }
    }
    return true;
}

// The nearest-pixel stretch of the source part Q onto the clipped destination R,
// walked right to left when mirrored. The surface is open.
// R is the part of destRect the clip leaves and Q the part of sourceRect it
// shows. Each pixel's sample is stepped from the corner of the whole picture,
// not from the corner of the part: a picture cut by a clip shows, in the part,
// the very pixels its whole draw shows there.
void NearestStretch(const SurfacePixels& s, const DDInterface& display, MemoryImage& source, const Rect& destRect,
    const Rect& sourceRect, const Rect& R, const RectD& Q, const Color& color, DrawMode mode, bool mirrored)
{
    ResampleSource src;
    src.width = source.width;
    src.height = source.height;
    src.native = source.GetNativeColors(display);
    if (source.colorTable && source.colorIndices)
        src.indices = source.colorIndices.get();
    if (!src.native || src.width <= 0 || src.height <= 0 || R.width <= 0 || R.height <= 0)
        return;
    size_t clampSize[3];
    ClampSizes(display, clampSize);
    if (!mirrored && SameSizeStretch(s, clampSize, src, R, Q, color, mode))
        return;
    const int64_t stepX = int64_t(double(sourceRect.width) * 65536.0 / destRect.width);
    const int64_t stepY = int64_t(double(sourceRect.height) * 65536.0 / destRect.height);
    // How many whole-picture pixels lie before the part's first one.
    const int64_t skippedX
        = mirrored ? int64_t(destRect.x) + destRect.width - R.x - R.width : int64_t(R.x) - destRect.x;
    const int64_t skippedY = int64_t(R.y) - destRect.y;
    const int64_t firstX = int64_t(double(sourceRect.x) * 65536.0) + skippedX * stepX;
    int64_t sy = int64_t(double(sourceRect.y) * 65536.0) + skippedY * stepY;
    // On 8-8-8 pixels in Normal mode the rows take the same arithmetic as a
    // draw at its own size (WhiteRow888, TintedRow888), from the columns each
    // destination pixel samples, worked out once for every row.
    const bool rgb888 = s.bits == 32 && s.mask[0] == 0xFF0000u && s.mask[1] == 0xFF00u && s.mask[2] == 0xFFu;
    std::vector<uint32_t> columns;
    int32_t spanFirst = 0, spanCount = 0;
    if (rgb888 && mode == DrawMode::Normal) {
        // The destination pixels inside the surface: i from iFirst to iLast.
        int32_t iFirst = 0, iLast = R.width - 1;
        if (mirrored) {
            iFirst = std::max(iFirst, R.x + R.width - s.width);
            iLast = std::min(iLast, R.x + R.width - 1);
        } else {
            iFirst = std::max(iFirst, -R.x);
            iLast = std::min(iLast, s.width - 1 - R.x);
        }
        if (iFirst > iLast)
            return;
        spanCount = iLast - iFirst + 1;
        spanFirst = mirrored ? R.x + R.width - 1 - iLast : R.x + iFirst;
        columns.resize(size_t(spanCount));
        for (int32_t i = iFirst; i <= iLast; ++i) {
            const int32_t x = mirrored ? R.x + R.width - 1 - i : R.x + i;
            columns[size_t(x - spanFirst)]
                = uint32_t(std::clamp<int64_t>((firstX + i * stepX) >> 16, 0, src.width - 1));
        }
    }
    const bool white = color.IsWhite();
    const uint32_t A = uint32_t(color.alpha);
    const uint32_t f[3]
        = { A * uint32_t(color.red) / 255, A * uint32_t(color.green) / 255, A * uint32_t(color.blue) / 255 };
    for (int32_t r = 0; r < R.height; ++r, sy += stepY) {
        const int32_t y = R.y + r;
        if (y < 0 || y >= s.height)
            continue;
        // Sample positions are held inside the source image.
        const int64_t row = std::clamp<int64_t>(sy >> 16, 0, src.height - 1);
        uint8_t* line = s.Row(y);
        if (!columns.empty()) {
            auto* to = reinterpret_cast<uint32_t*>(line) + spanFirst;
            const size_t rowStart = size_t(row) * size_t(src.width);
            const uint32_t* column = columns.data();
            if (src.indices) {
                const uint8_t* index = src.indices + rowStart;
                auto native = [&](int32_t i) { return src.native[index[column[i]]]; };
                white ? WhiteRow888(to, spanCount, native) : TintedRow888(to, spanCount, native, A, f);
            } else {
                const uint32_t* words = src.native + rowStart;
                auto native = [words, column](int32_t i) { return words[column[i]]; };
                white ? WhiteRow888(to, spanCount, native) : TintedRow888(to, spanCount, native, A, f);
            }
            continue;
        }
        int64_t sx = firstX;
        for (int32_t i = 0; i < R.width; ++i, sx += stepX) {
            const int32_t x = mirrored ? R.x + R.width - 1 - i : R.x + i;
            if (x < 0 || x >= s.width)
                continue;
            const int64_t column = std::clamp<int64_t>(sx >> 16, 0, src.width - 1);
            const uint32_t n = src.Native(size_t(row) * size_t(src.width) + size_t(column));
            uint8_t* p = line + int64_t(x) * s.BytesPerPixel();
            bool write = false;
            const uint32_t value = StretchPixel(s, clampSize, s.Get(p), n, color, mode, write);
            if (write)
                s.Put(p, value);
        }
    }
}

bool PixelFormatOf(const SurfacePixels& s, PixelFormatCode& out)
{
    if (s.bits == 32) {
        out = PixelFormatCode::Rgb888;
        return true;
    }
    if (s.mask[0] == 0xF800 && s.mask[1] == 0x07E0 && s.mask[2] == 0x001F) {
        out = PixelFormatCode::Rgb565;
        return true;
    }
    if (s.mask[0] == 0x7C00 && s.mask[1] == 0x03E0 && s.mask[2] == 0x001F) {
        out = PixelFormatCode::Rgb555;
        return true;
    }
    // Other 16-bit layouts have no rasterizer format: nothing is drawn there.
    return false;
}

SoftwareTarget TargetOf(const SurfacePixels& s, PixelFormatCode format)
{
    SoftwareTarget t;
    t.pixels = s.base;
    t.pitch = uint32_t(s.pitch);
    t.width = s.width;
    t.height = s.height;
    t.format = format;
    return t;
}

// The clipped stretch maps each destination pixel onto one whole source pixel,
// one to one.
bool SameSizeCopy(const Rect& R, const RectD& Q)
{
    return Q.width == R.width && Q.height == R.height && Q.x == std::floor(Q.x) && Q.y == std::floor(Q.y) && Q.x >= 0
        && Q.y >= 0 && Q.x < (1 << 30) && Q.y < (1 << 30);
}

} // namespace

void DDImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode,
    const uint8_t* coverage, int mapLeft, int mapTop, int mapPitch, const void* unused)
{
    if (count <= 0 || !spans)
        return;
    if (IsD3DTarget()) {
        int32_t left = spans[0].x, top = spans[0].y, right = left, bottom = top;
        for (int i = 0; i < count; ++i) {
            left = std::min(left, spans[i].x);
            right = std::max(right, spans[i].x + spans[i].width - 1);
            top = std::min(top, spans[i].y);
            bottom = std::max(bottom, spans[i].y);
        }
        if (right < left)
            return;
        std::vector<Span> moved(spans, spans + count);
        for (Span& span : moved) {
            span.x -= left;
            span.y -= top;
        }
        MemoryImage box(app);
        box.SetSize(right - left + 1, bottom - top + 1);
        box.FillSpansWithCoverage(
            moved.data(), count, color, mode, coverage, mapLeft - left, mapTop - top, mapPitch, unused);
        DrawImageAt(&box, left, top, Rect(0, 0, box.width, box.height), Color::White, mode);
        return;
    }
    SurfacePixels s;
    if (!OpenSurface(*this, s))
        return;
    const uint32_t comp[3] = { uint32_t(color.red), uint32_t(color.green), uint32_t(color.blue) };
    uint64_t part[3];
    for (int k = 0; k < 3; ++k)
        part[k] = ((uint64_t(s.mask[k]) * comp[k]) >> 8) & s.mask[k];
    const uint32_t A = uint32_t(color.alpha);
    for (int i = 0; i < count; ++i) {
        const Span& span = spans[i];
        if (span.y < 0 || span.y >= s.height)
            continue;
        uint8_t* line = s.Row(span.y);
        const uint8_t* cover = coverage + (ptrdiff_t(span.y) - mapTop) * mapPitch - mapLeft;
        for (int32_t j = 0; j < span.width; ++j) {
            const int32_t x = span.x + j;
            if (x < 0 || x >= s.width)
                continue;
            const uint32_t W = ((uint32_t(cover[x]) + 1) * A) >> 8;
            uint8_t* p = line + int64_t(x) * s.BytesPerPixel();
            const uint32_t d = s.Get(p);
            uint32_t result = 0;
            for (int k = 0; k < 3; ++k)
                result += uint32_t(((part[k] * W + uint64_t(d & s.mask[k]) * (256 - W)) >> 8) & s.mask[k]);
            s.Put(p, result);
        }
    }
    UnlockSurface();
    DiscardMemoryBits();
}

void DDImage::DrawImageAtFloat(
    Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color, DrawMode mode)
{
    if (IsD3DTarget()) {
        if (source)
            source->drawn = true;
        auto* memorySource = dynamic_cast<MemoryImage*>(source);
        if (!memorySource)
            return;
        // Inside the clip a whole-pixel position draws unfiltered, anything else
        // filtered and clipped.
        bool whole = x == std::floor(x) && y == std::floor(y);
        Rect covered(static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y)), sourceRect.width + 1,
            sourceRect.height + 1);
        if (Rect::Intersection(covered, clip) == covered)
            display->d3dInterface->DrawImage(memorySource, x, y, sourceRect, color, mode, !whole);
        else
            display->d3dInterface->DrawImageClippedF(memorySource, x, y, sourceRect, clip, color, mode);
        return;
    }
    DrawImageRotated(source, x, y, sourceRect, clip, color, mode, 0.0, 0.0f, 0.0f);
}

void DDImage::DrawImageRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
    const Color& color, DrawMode mode, double angle, float centreX, float centreY)
{
    if (source)
        source->drawn = true;
    if (noReadBack)
        return;
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        if (auto* memorySource = dynamic_cast<MemoryImage*>(source))
            display->d3dInterface->DrawImageRotated(
                memorySource, x, y, clip, color, mode, centreX, centreY, sourceRect, angle);
        return;
    }
    if (!DrawsOnSurface()) {
        MemoryImage::DrawImageRotated(source, x, y, sourceRect, clip, color, mode, angle, centreX, centreY);
        return;
    }
    RectD bounds;
    auto* memorySource = dynamic_cast<MemoryImage*>(source);
    if (!memorySource || !GetRotatedDrawBounds(x, y, sourceRect, clip, bounds, centreX, centreY, angle))
        return;
    memorySource->UpdateAlphaFlags();
    ResampleSource src;
    if (!MakeArgbSource(*memorySource, src))
        return;
    const int64_t w = sourceRect.width, h = sourceRect.height;
    if (w < 2 || h < 2 || sourceRect.x < 0 || sourceRect.y < 0 || sourceRect.x + w > src.width
        || sourceRect.y + h > src.height)
        return;
    SurfacePixels s;
    if (!OpenSurface(*this, s))
        return;
    size_t clampSize[3];
    ClampSizes(*display, clampSize);
    const double c = std::cos(angle), sn = std::sin(angle);
    const int64_t du = int64_t(c * 65536.0), dv = int64_t(sn * 65536.0);
    // As in the in-memory draw: samples step from the uncut box's first column
    // and every pixel the cut box touches is tried, so the clip only chooses
    // which pixels are drawn, never what they are.
    const int32_t left = RotatedBoxLeft(x, y, sourceRect, centreX, centreY, angle);
    const int32_t top = int32_t(std::floor(bounds.y));
    const int64_t firstColumn = int64_t(std::floor(bounds.x)) - left;
    const int64_t lastColumn = int64_t(std::ceil(bounds.x + bounds.width)) - left - 1;
    const int32_t rows = int32_t(std::ceil(bounds.y + bounds.height)) - top;
    const size_t origin = size_t(sourceRect.y) * size_t(src.width) + size_t(sourceRect.x);
    for (int32_t k = 0; k < rows; ++k) {
        const int32_t row = top + k;
        const float dx = float(left) - centreX - x;
        const float dy = float(row) - centreY - y;
        const int64_t ustart = int64_t((dx * c - dy * sn + centreX) * 65536.0);
        const int64_t vstart = int64_t((dx * sn + dy * c + centreY) * 65536.0);
        int64_t first = firstColumn, last = lastColumn;
        if (!NarrowAxis(ustart, du, w, first, last) || !NarrowV(vstart, dv, h, first, last) || first > last)
            continue;
        if (row < 0 || row >= s.height)
            continue;
        uint8_t* line = s.Row(row);
        for (int64_t i = first; i <= last; ++i) {
            const int64_t u = ustart + i * du, v = vstart + i * dv;
            const int64_t column = left + i;
            // The limits keep every neighbourhood inside the source rect; this
            // holds them there also for positions far outside any screen.
            if ((u >> 16) < 0 || (u >> 16) >= w - 1 || (v >> 16) < 0 || (v >> 16) >= h - 1 || column < 0
                || column >= s.width)
                continue;
            const size_t index = origin + size_t(v >> 16) * size_t(src.width) + size_t(u >> 16);
            uint8_t* p = line + column * s.BytesPerPixel();
            s.Put(p, RotatedPixel(s, clampSize, src, index, uint32_t(u), uint32_t(v), s.Get(p), color, mode));
        }
    }
    UnlockSurface();
    DiscardMemoryBits();
}

void DDImage::DrawImageStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
    const Color& color, DrawMode mode, bool quickStretch)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        if (auto* memorySource = dynamic_cast<MemoryImage*>(source))
            display->d3dInterface->DrawImageStretched(
                memorySource, destRect, sourceRect, clip, color, mode, quickStretch, false);
        return;
    }
    if (!display)
        return;
    Rect R;
    RectD Q;
    if (!ClipStretchRects(destRect, R, sourceRect, clip, Q))
        return;
    if (quickStretch) {
        // The surface's blit copies a part at its own size; a true stretch maps
        // the part it is handed, so a stretch cut by a clip would sample other
        // source pixels than the whole draw does. The stretch below works every
        // pixel out from the whole picture's place.
        auto* surfaceSource = dynamic_cast<DDImage*>(source);
        if (surfaceSource && color.IsWhite() && mode == DrawMode::Normal && SameSizeCopy(R, Q)) {
            surfaceSource->UpdateAlphaFlags();
            std::shared_ptr<DisplaySurface> from = surfaceSource->hasAlpha ? nullptr : surfaceSource->GetSurface();
            std::shared_ptr<DisplaySurface> target = from ? GetSurface() : nullptr;
            if (from && target) {
                if (lockCount > 0)
                    target->Unlock();
                PixelRect to { R.x, R.y, R.x + R.width, R.y + R.height };
                PixelRect part { int32_t(Q.x), int32_t(Q.y), int32_t(Q.x + Q.width), int32_t(Q.y + Q.height) };
                target->Blt(
                    &to, from.get(), &part, BLT_WAIT | (surfaceSource->hasTransparency ? uint32_t { BLT_KEYSRC } : 0u));
                bool relocked = lockCount == 0 || !DisplayFailed(target->Lock(LOCK_WAIT, lockDescription));
                if (relocked)
                    DiscardMemoryBits();
                return;
            }
        }
        // A picture drawn at its own size in white: the stretch copies its whole
        // pixels and skips its clear ones, as the plain blit does at a fraction
        // of the cost. Its partly transparent pixels are laid over 32-bit
        // pixels as the blit's alpha runs lay them (both keep the destination's
        // channels scaled by 256 - alpha, added to the premultiplied source);
        // in 16 bits the blit rounds them differently, and there such a
        // picture stays on the stretch, as do tints and adding. (A surface
        // image's blit leaves the top byte of 32-bit pixels clear.)
        // The stretch reads a surface image with partly transparent pixels from
        // its memory pixels, as the runs do.
        auto* plainSource = dynamic_cast<MemoryImage*>(source);
        if (blitSameSizeStretches && plainSource && mode == DrawMode::Normal && color.IsWhite() && SameSizeCopy(R, Q)
            && !hasAlpha && !hasTransparency && !display->is3D) {
            plainSource->UpdateAlphaFlags();
            const Rect part(int(Q.x), int(Q.y), R.width, R.height);
            if (!surfaceSource && !plainSource->hasAlpha && BlitNormal(source, R.x, R.y, part, color)) {
                AfterSurfaceDraw(true);
                return;
            }
            if (plainSource->hasAlpha && display->pixelDepth == 32
                && BlitWhiteThroughRuns(plainSource, R.x, R.y, part)) {
                AfterSurfaceDraw(true);
                return;
            }
        }
        auto* memorySource = dynamic_cast<MemoryImage*>(source);
        SurfacePixels s;
        if (!memorySource || !OpenSurface(*this, s))
            return;
        NearestStretch(s, *display, *memorySource, destRect, sourceRect, R, Q, color, mode, false);
        UnlockSurface();
        DiscardMemoryBits();
        return;
    }
    if (!DrawsOnSurface()) {
        MemoryImage::DrawImageStretched(source, destRect, sourceRect, clip, color, mode, false);
        return;
    }
    if (!dynamic_cast<MemoryImage*>(source))
        return;
    // Only the part on the surface is filtered and laid there.
    const Rect shown = Rect::Intersection(R, Rect(0, 0, width, height));
    if (shown.IsEmpty())
        return;
    MemoryImage filtered(app);
    filtered.SetSize(shown.width, shown.height);
    StretchImageFiltered(&filtered, source, destRect, sourceRect, shown, -shown.x, -shown.y);
    DrawImageAt(&filtered, shown.x, shown.y, Rect(0, 0, shown.width, shown.height), color, mode);
}

void DDImage::DrawImageStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
    const Color& color, DrawMode mode, bool quickStretch)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        if (auto* memorySource = dynamic_cast<MemoryImage*>(source))
            display->d3dInterface->DrawImageStretched(
                memorySource, destRect, sourceRect, clip, color, mode, quickStretch, true);
        return;
    }
    if (!display)
        return;
    // Always the nearest-pixel stretch: the in-memory image has no mirrored
    // stretch to filter with.
    Rect R;
    RectD Q;
    auto* memorySource = dynamic_cast<MemoryImage*>(source);
    if (!memorySource || !ClipStretchRectsMirrored(destRect, R, sourceRect, clip, Q))
        return;
    SurfacePixels s;
    if (!OpenSurface(*this, s))
        return;
    NearestStretch(s, *display, *memorySource, destRect, sourceRect, R, Q, color, mode, true);
    UnlockSurface();
    DiscardMemoryBits();
}

void DDImage::DrawImageWithMatrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
    const Color& color, DrawMode mode, const Rect& sourceRect, bool smooth)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        if (auto* memorySource = dynamic_cast<MemoryImage*>(source))
            display->d3dInterface->DrawImageWithMatrix(
                memorySource, &clip, color, mode, sourceRect, matrix, smooth, x, y, true);
        return;
    }
    if (!display)
        return;
    // Software matrix draws always blend, whatever the draw mode.
    SurfacePixels s;
    if (!OpenSurface(*this, s))
        return;
    PixelFormatCode format;
    const bool drew = PixelFormatOf(s, format);
    if (drew)
        DrawImageMatrixSoftware(TargetOf(s, format), source, x, y, matrix, clip, color, sourceRect, smooth);
    UnlockSurface();
    AfterSurfaceDraw(drew);
}

void DDImage::DrawTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
    const Color& color, DrawMode mode, float offsetX, float offsetY, bool smooth)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        if (auto* memorySource = dynamic_cast<MemoryImage*>(source))
            display->d3dInterface->DrawTexturedTriangles(
                vertices, triangleCount, color, mode, memorySource, offsetX, offsetY, smooth);
        return;
    }
    if (!display)
        return;
    SurfacePixels s;
    if (!OpenSurface(*this, s))
        return;
    PixelFormatCode format;
    const bool drew = PixelFormatOf(s, format);
    if (drew)
        DrawTrianglesSoftware(
            TargetOf(s, format), source, vertices, triangleCount, clip, color, offsetX, offsetY, smooth);
    UnlockSurface();
    AfterSurfaceDraw(drew);
}
