// The in-memory image's drawing that resamples its source: the quick and the
// filtered stretch, the rotation (which also draws at fractional positions), and
// the matrix and textured-triangle drawing, which the triangle rasterizer does.
// Unlike the blitters these clip to the clip rectangle themselves; they also
// refuse source rectangles that reach outside the source image, so that nothing
// is ever read outside it.
#include "framework/graphics/MemoryImageResample.h"

#include "framework/graphics/BlendMath.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/MemoryImageSource.h"
#include "framework/rasterizer/TriangleStrip.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

using namespace BlendMath;

namespace {

// A source rectangle that lies wholly inside the source image and is not empty.
bool SourceInside(const Image& source, const Rect& s)
{
    if (s.x < 0 || s.y < 0 || s.width <= 0 || s.height <= 0)
        return false;
    return int64_t(s.x) + s.width <= source.width && int64_t(s.y) + s.height <= source.height;
}

bool Finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// A clip handed in is narrowed to the image, so that no caller's clip can lead
// the drawing outside it.
Rect ClipToImage(const Rect& clip, int width, int height)
{
    return Rect::Intersection(clip, Rect(0, 0, width, height));
}

// Rounds toward zero as a cast does, saturating far outside the range instead of
// leaving it undefined; not-a-number reads as 0.
int64_t TruncateToInt64(double value)
{
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (!(value == value))
        return 0;
    return int64_t(std::clamp(value, -kLimit, kLimit));
}

// The index (int) v, held to 0 .. size - 1.
int HeldIndex(double v, int size)
{
    if (!(v >= 1))
        return 0;
    if (v >= size - 1)
        return size - 1;
    return int(v);
}

// ---- Rotation ----

// Narrows the columns start .. end of one row to those whose sample, at
// position + column x step in 16.16, lies with its next neighbour inside
// 0 .. size - 1. False when the row has no such column. The constants make the
// truncating divisions err toward the inside (0x17FFF and 0x27FFF); the first
// column of an unrotated draw falls outside the lower limit, which is intended.
bool NarrowSpan(int64_t position, int64_t step, int64_t size, int64_t& start, int64_t& end)
{
    const int64_t limit = size << 16;
    if (step >= 1) {
        if ((position >> 16) >= size - 1)
            return false;
        start = std::max(start, (65536 - position) / step);
        end = std::min(end, (limit - position - 98303) / step);
    } else if (step <= -1) {
        if ((position >> 16) < 0)
            return false;
        int64_t first = (limit - position - 163839) / step;
        if (first >= 0)
            start = std::max(start, first);
        end = std::min(end, (32767 - position) / step);
    } else if (!(position >= 0 && position < limit - 65536)) {
        return false;
    }
    return true;
}

struct RotationTint {
    ColorBytes color;
    uint32_t scaled[3]; // additive: each of red, green, blue times alpha / 255
};

// One bilinear sample at (u, v) in 16.16 (relative to the source rectangle,
// whose top-left texel is at `base`), blended into d. The four texel weights
// carry the texels' alphas (and, tinted in the normal mode, the tint's alpha).
template <bool Additive, bool Tinted, typename Texels>
inline void RotatedPixel(uint32_t& d, const Texels& texels, size_t base, size_t pitch, int64_t u, int64_t v,
    const RotationTint& tint, const uint8_t* table)
{
    const size_t i = base + size_t(v >> 16) * pitch + size_t(u >> 16);
    const uint32_t t00 = texels.Get(i), t10 = texels.Get(i + 1);
    const uint32_t t01 = texels.Get(i + pitch), t11 = texels.Get(i + pitch + 1);
    // Never 0 or 65536, so that every product below fits in 32 bits.
    const uint32_t fu = (uint32_t(u) & 0xFFFE) + 1;
    const uint32_t fv = (uint32_t(v) & 0xFFFE) + 1;
    uint32_t w00 = ((((65536 - fu) * (65536 - fv)) >> 16) * A(t00)) >> 16;
    uint32_t w10 = (((fu * (65536 - fv)) >> 16) * A(t10)) >> 16;
    uint32_t w01 = ((((65536 - fu) * fv) >> 16) * A(t01)) >> 16;
    uint32_t w11 = (((fu * fv) >> 16) * A(t11)) >> 16;
    if constexpr (Tinted && !Additive) {
        w00 = (w00 * tint.color.a) >> 8;
        w10 = (w10 * tint.color.a) >> 8;
        w01 = (w01 * tint.color.a) >> 8;
        w11 = (w11 * tint.color.a) >> 8;
    }
    const uint32_t coverage = w00 + w10 + w01 + w11;
    if (coverage == 0)
        return;
    const uint32_t sumR = R(t00) * w00 + R(t10) * w10 + R(t01) * w01 + R(t11) * w11;
    const uint32_t sumG = G(t00) * w00 + G(t10) * w10 + G(t01) * w01 + G(t11) * w11;
    const uint32_t sumB = B(t00) * w00 + B(t10) * w10 + B(t01) * w01 + B(t11) * w11;

    if constexpr (Additive) {
        uint32_t xr, xg, xb;
        if constexpr (Tinted) {
            xr = ((sumR >> 8) * tint.scaled[0]) >> 8;
            xg = (sumG * tint.scaled[1]) >> 16;
            xb = (sumB * tint.scaled[2]) >> 16;
        } else {
            xr = sumR >> 8;
            xg = sumG >> 8;
            xb = sumB >> 8;
        }
        d = (d & 0xFF000000u) | (uint32_t(table[R(d) + xr]) << 16) | (uint32_t(table[G(d) + xg]) << 8)
            | uint32_t(table[B(d) + xb]);
    } else {
        uint32_t sr, sg, sb;
        if constexpr (Tinted) {
            sr = (sumR * (tint.color.r + 1)) >> 16;
            sg = ((sumG >> 8) * (tint.color.g + 1)) >> 8;
            sb = ((sumB >> 8) * (tint.color.b + 1)) >> 8;
        } else {
            sr = sumR >> 8;
            sg = sumG >> 8;
            sb = sumB >> 8;
        }
        if (coverage >= 251) {
            d = Pack(255, sr, sg, sb);
            return;
        }
        // Source over on premultiplied values, divided back by the new alpha.
        const uint32_t da = A(d);
        const uint32_t k = 256 - coverage;
        const uint32_t n = ((256 - da) * k) >> 8;
        const uint32_t divisor = 256 - n;
        auto channel = [&](uint32_t dc, uint32_t sc) { return (((dc * da) >> 8) * k + 256 * sc) / divisor; };
        d = Pack(255 - n, channel(R(d), sr), channel(G(d), sg), channel(B(d), sb));
    }
}

struct RotationSetup {
    RectD bounds; // the turned box cut to the clip
    int boxLeft; // the first column of the uncut box
    Rect sourceRect;
    float x, y, centreX, centreY;
    double cosine, sine;
};

// Rows and columns are stepped from the uncut box's first column and cover
// every pixel the cut box touches; each row then keeps the columns whose samples
// lie inside the source. So a pixel's sample does not depend on where a clip
// cuts the box, and a part painted again matches the same part of a whole paint.
template <bool Additive, bool Tinted, typename Texels>
void RotateRows(uint32_t* dest, int destWidth, const Texels& texels, int sourceWidth, const RotationSetup& setup,
    const RotationTint& tint, const uint8_t* table)
{
    const int left = setup.boxLeft;
    const int top = int(std::floor(setup.bounds.y));
    const int rows = int(std::ceil(setup.bounds.y + setup.bounds.height)) - top;
    const int64_t first = int64_t(std::floor(setup.bounds.x)) - left;
    const int64_t last = int64_t(std::ceil(setup.bounds.x + setup.bounds.width)) - left - 1;
    const int64_t du = int64_t(setup.cosine * 65536);
    const int64_t dv = int64_t(setup.sine * 65536);
    const int64_t w = setup.sourceRect.width, h = setup.sourceRect.height;
    const size_t pitch = size_t(sourceWidth);
    const size_t base = size_t(setup.sourceRect.y) * pitch + size_t(setup.sourceRect.x);

    for (int row = 0; row < rows; ++row) {
        const double dX = double(left) - setup.centreX - setup.x;
        const double dY = double(top + row) - setup.centreY - setup.y;
        const int64_t uRow = TruncateToInt64((dX * setup.cosine - dY * setup.sine + setup.centreX) * 65536);
        const int64_t vRow = TruncateToInt64((dX * setup.sine + dY * setup.cosine + setup.centreY) * 65536);
        int64_t start = first, end = last;
        if (!NarrowSpan(uRow, du, w, start, end) || !NarrowSpan(vRow, dv, h, start, end) || start > end)
            continue;
        int64_t u = uRow + start * du, v = vRow + start * dv;
        uint32_t* d = dest + size_t(top + row) * size_t(destWidth);
        for (int64_t col = start; col <= end; ++col, u += du, v += dv)
            RotatedPixel<Additive, Tinted>(d[left + col], texels, base, pitch, u, v, tint, table);
    }
}

// ---- Filtered stretch ----

// Four channel sums in the order blue, green, red, alpha.
struct Sums {
    uint32_t b = 0, g = 0, r = 0, a = 0;
};

inline void AddTexel(Sums& s, uint32_t texel, uint32_t weight)
{
    s.b += B(texel) * weight;
    s.g += G(texel) * weight;
    s.r += R(texel) * weight;
    s.a += A(texel) * weight;
}

inline void AddSums(Sums& s, const Sums& from, uint32_t weight)
{
    s.b += from.b * weight;
    s.g += from.g * weight;
    s.r += from.r * weight;
    s.a += from.a * weight;
}

// Where one destination column or row samples when growing: the two neighbours
// and the first one's weight out of `full`.
struct LinearTap {
    int first;
    int second;
    uint32_t weight;
};

// Growing taps for outputs `from` .. `to` - 1 of `count` that sample from
// `origin` on in steps over the box's cells first .. last: the step is that of
// all `count` outputs, whichever of them are asked for. A part of less than one
// cell would step backwards and weigh a cell by more than full; the sample
// position is held to the box.
std::vector<LinearTap> GrowingTaps(
    int64_t count, int64_t from, int64_t to, double origin, double partSize, int first, int last, uint32_t full)
{
    std::vector<LinearTap> taps(static_cast<size_t>(to - from));
    const double step = count == 1 ? partSize : (partSize - 1) / double(count - 1);
    for (int64_t j = from; j < to; ++j) {
        double p = std::clamp(origin + double(j) * step, double(first), double(last));
        int i = int(p);
        uint32_t weight = uint32_t((1 - (p - i)) * full);
        taps[size_t(j - from)] = { i, i == last ? i : i + 1, std::min(weight, full) };
    }
    return taps;
}

// Where one box cell lands when shrinking: up to two output slots (buffer
// columns or rows, margin included) and their weights; a slot of -1 is none.
struct BoxTap {
    int64_t first = -1;
    uint32_t firstWeight = 0;
    int64_t second = -1;
    uint32_t secondWeight = 0;
};

// Cell c of the box covers s = 1 + offset + c x k to s + k in slots (k < 1, so
// at most two slots); a cell reaching outside 0 .. slotCount - 1, which only a
// part outside the box could ask for, is left out.
std::vector<BoxTap> ShrinkingTaps(int cells, double offset, double k, double slotCount, uint32_t full)
{
    std::vector<BoxTap> taps(static_cast<size_t>(cells));
    auto inSlots = [&](double s) { return s >= 0 && s < slotCount; };
    for (int c = 0; c < cells; ++c) {
        const double s = 1 + offset + c * k;
        if (!inSlots(s) || !(s + k < slotCount))
            continue;
        const int64_t a = int64_t(std::floor(s));
        const int64_t b = int64_t(std::floor(s + k));
        BoxTap& tap = taps[size_t(c)];
        if (a == b) {
            tap.first = a;
            tap.firstWeight = uint32_t(k * full);
        } else {
            tap.first = a;
            tap.firstWeight = uint32_t((b - s) * full);
            tap.second = b;
            tap.secondWeight = uint32_t((s + k - b) * full);
        }
    }
    return taps;
}

// The cells whose slots fall in from .. to - 1: first .. last (none when
// first > last). The slots grow with the cells.
std::pair<int, int> CellsForSlots(const std::vector<BoxTap>& taps, int64_t from, int64_t to)
{
    int first = int(taps.size()), last = -1;
    for (size_t c = 0; c < taps.size(); ++c) {
        const BoxTap& tap = taps[c];
        if ((tap.first >= from && tap.first < to) || (tap.second >= from && tap.second < to)) {
            first = std::min(first, int(c));
            last = int(c);
        }
    }
    return { first, last };
}

// The filtered stretch of the part of the source onto a destination of
// full.width x full.height pixels; only its columns and rows in `wanted` are
// worked out, each from the whole stretch's taps, so a pixel comes out the same
// whatever else is drawn with it. Pixel (x, y) of the destination lands at
// out[(y + shiftY) x outWidth + x + shiftX].
template <typename Texels>
void StretchFilteredFrom(uint32_t* out, int outWidth, int shiftX, int shiftY, const Texels& texels, int sourceWidth,
    const Rect& full, const Rect& wanted, const RectD& part, int boxX, int boxY, int boxWidth, int boxHeight)
{
    const int dw = wanted.width, dh = wanted.height;
    const int64_t c0 = int64_t(wanted.x) - full.x, r0 = int64_t(wanted.y) - full.y;
    const size_t columns = size_t(dw) + 4;

    // The box rows that the wanted rows are made of.
    const bool growingDown = full.height >= part.height;
    std::vector<LinearTap> downTaps;
    std::vector<BoxTap> shrinkDownTaps;
    int rowFirst = 0, rowLast = -1;
    if (growingDown) {
        downTaps = GrowingTaps(full.height, r0, r0 + dh, part.y - boxY, part.height, 0, boxHeight - 1, 256);
        rowFirst = boxHeight;
        for (const LinearTap& tap : downTaps) {
            rowFirst = std::min(rowFirst, std::min(tap.first, tap.second));
            rowLast = std::max(rowLast, std::max(tap.first, tap.second));
        }
    } else {
        const double k = full.height / part.height;
        shrinkDownTaps = ShrinkingTaps(boxHeight, (boxY - part.y) * k, k, double(full.height) + 4, 256);
        std::tie(rowFirst, rowLast) = CellsForSlots(shrinkDownTaps, r0 + 1, r0 + dh + 1);
    }
    if (rowFirst > rowLast)
        return;
    const int rows = rowLast - rowFirst + 1;

    // Column and row 1 hold wanted column and row 0; the margins take the edges
    // of partly covered cells.
    std::vector<Sums> across(size_t(rows) * columns);
    std::vector<Sums> down((size_t(dh) + 4) * columns);

    // Across each box row, 257 to a whole texel.
    if (full.width >= part.width) {
        const std::vector<LinearTap> taps
            = GrowingTaps(full.width, c0, c0 + dw, part.x, part.width, boxX, boxX + boxWidth - 1, 257);
        for (int row = 0; row < rows; ++row) {
            const size_t texelRow = size_t(boxY + rowFirst + row) * size_t(sourceWidth);
            Sums* sums = &across[size_t(row) * columns];
            for (int j = 0; j < dw; ++j) {
                const LinearTap& tap = taps[size_t(j)];
                AddTexel(sums[j + 1], texels.Get(texelRow + size_t(tap.first)), tap.weight);
                AddTexel(sums[j + 1], texels.Get(texelRow + size_t(tap.second)), 257 - tap.weight);
            }
        }
    } else {
        const double k = full.width / part.width;
        const std::vector<BoxTap> taps = ShrinkingTaps(boxWidth, (boxX - part.x) * k, k, double(full.width) + 4, 257);
        const auto [cellFirst, cellLast] = CellsForSlots(taps, c0 + 1, c0 + dw + 1);
        const auto local = [&](int64_t slot) { return slot - c0; };
        const auto inside = [&](int64_t slot) { return slot >= 1 && slot <= dw; };
        for (int row = 0; row < rows; ++row) {
            const size_t texelRow = size_t(boxY + rowFirst + row) * size_t(sourceWidth) + size_t(boxX);
            Sums* sums = &across[size_t(row) * columns];
            for (int c = cellFirst; c <= cellLast; ++c) {
                const BoxTap& tap = taps[size_t(c)];
                const uint32_t texel = texels.Get(texelRow + size_t(c));
                if (tap.first >= 0 && inside(local(tap.first)))
                    AddTexel(sums[local(tap.first)], texel, tap.firstWeight);
                if (tap.second >= 0 && inside(local(tap.second)))
                    AddTexel(sums[local(tap.second)], texel, tap.secondWeight);
            }
        }
    }

    // Down each column, 256 to a whole row.
    if (growingDown) {
        for (int j = 0; j < dh; ++j) {
            const LinearTap& tap = downTaps[size_t(j)];
            const Sums* first = &across[size_t(tap.first - rowFirst) * columns];
            const Sums* second = &across[size_t(tap.second - rowFirst) * columns];
            Sums* sums = &down[size_t(j + 1) * columns];
            for (size_t col = 1; col <= size_t(dw); ++col) {
                AddSums(sums[col], first[col], tap.weight);
                AddSums(sums[col], second[col], 256 - tap.weight);
            }
        }
    } else {
        for (int c = rowFirst; c <= rowLast; ++c) {
            const BoxTap& tap = shrinkDownTaps[size_t(c)];
            const Sums* from = &across[size_t(c - rowFirst) * columns];
            for (int64_t slot : { tap.first, tap.second }) {
                const int64_t row = slot - r0;
                if (slot < 0 || row < 1 || row > dh)
                    continue;
                const uint32_t weight = slot == tap.first ? tap.firstWeight : tap.secondWeight;
                for (size_t col = 1; col <= size_t(dw); ++col)
                    AddSums(down[size_t(row) * columns + col], from[col], weight);
            }
        }
    }

    // A whole opaque texel weighs 257 x 256, so the upper 16 bits are the
    // averaged channels and the coverage.
    for (int row = 0; row < dh; ++row) {
        const Sums* sums = &down[size_t(row + 1) * columns + 1];
        uint32_t* d = out + size_t(wanted.y + shiftY + row) * size_t(outWidth) + size_t(wanted.x + shiftX);
        for (int j = 0; j < dw; ++j) {
            const Sums& s = sums[j];
            const uint32_t coverage = std::min<uint32_t>(s.a >> 16, 255);
            if (coverage == 0)
                continue;
            auto mix = [&](uint32_t dc, uint32_t sum) {
                return ((dc * (256 - coverage)) >> 8) + ((std::min<uint32_t>(sum >> 16, 255) * coverage) >> 8);
            };
            const uint32_t dp = d[j];
            d[j] = Pack(CoverageAlpha(A(dp), coverage), mix(R(dp), s.r), mix(G(dp), s.g), mix(B(dp), s.b));
        }
    }
}

// ---- Rasterizer hand-over ----

FillerColor FillerColorOf(const Color& color)
{
    ColorBytes c = BytesOf(color);
    return { int32_t(c.a), int32_t(c.r), int32_t(c.g), int32_t(c.b) };
}

RasterTexture TextureOf(MemoryImage& source)
{
    source.UpdateAlphaFlags();
    return { source.GetPixels(), source.width, source.height, source.hasAlpha || source.hasTransparency };
}

RasterClipRect RasterClipOf(const Rect& clip, const SoftwareTarget& target)
{
    Rect r = ClipToImage(clip, target.width, target.height);
    return { r.x, r.y, r.width, r.height };
}

SoftwareTarget TargetOf(MemoryImage& image)
{
    SoftwareTarget target;
    target.pixels = image.GetPixels();
    target.pitch = uint32_t(image.width) * 4;
    target.width = image.width;
    target.height = image.height;
    // An image whose flags are fixed as opaque takes the fillers that ignore and
    // write the alpha byte as 0xFF.
    target.format = image.fixedAlphaFlags && !image.hasTransparency && !image.hasAlpha ? PixelFormatCode::Rgb888
                                                                                       : PixelFormatCode::Argb8888;
    return target;
}

// The turned corners' extent, in the float arithmetic the draws use.
RectD TurnedBox(float x, float y, const Rect& sourceRect, float centreX, float centreY, double angle)
{
    const float a = float(angle);
    const float c = std::cos(a), s = std::sin(a);
    const float w = float(sourceRect.width), h = float(sourceRect.height);
    const float cornersX[4] = { 0, w, w, 0 };
    const float cornersY[4] = { 0, 0, h, h };
    double minX = 10000000, minY = 10000000, maxX = -10000000, maxY = -10000000;
    for (int i = 0; i < 4; ++i) {
        const float dx = cornersX[i] - centreX, dy = cornersY[i] - centreY;
        const float X = x + centreX + dx * c + dy * s;
        const float Y = y + centreY + dy * c - dx * s;
        minX = std::min<double>(minX, X);
        maxX = std::max<double>(maxX, X);
        minY = std::min<double>(minY, Y);
        maxY = std::max<double>(maxY, Y);
    }
    return RectD(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

bool GetRotatedDrawBounds(float x, float y, const Rect& sourceRect, const Rect& clip, RectD& bounds, float centreX,
    float centreY, double angle)
{
    RectD box = RectD::Intersection(TurnedBox(x, y, sourceRect, centreX, centreY, angle), RectD(clip));
    if (!(box.width > 0 && box.height > 0))
        return false;
    bounds = box;
    return true;
}

int RotatedBoxLeft(float x, float y, const Rect& sourceRect, float centreX, float centreY, double angle)
{
    const double left = TurnedBox(x, y, sourceRect, centreX, centreY, angle).x;
    return int(std::floor(std::clamp(left, -1e9, 1e9)));
}

namespace {

bool ClipStretch(
    const Rect& destRect, Rect& clippedDest, const Rect& sourceRect, const Rect& clip, RectD& sourcePart, bool mirrored)
{
    clippedDest = Rect::Intersection(clip, destRect);
    const double sx = double(sourceRect.width) / destRect.width;
    const double sy = double(sourceRect.height) / destRect.height;
    const double offsetX = mirrored ? double(destRect.x) + destRect.width - clippedDest.x - clippedDest.width
                                    : double(clippedDest.x) - destRect.x;
    sourcePart.x = sx * offsetX + sourceRect.x;
    sourcePart.y = sy * (double(clippedDest.y) - destRect.y) + sourceRect.y;
    sourcePart.width = sourceRect.width + sx * (double(clippedDest.width) - destRect.width);
    sourcePart.height = sourceRect.height + sy * (double(clippedDest.height) - destRect.height);
    return sourcePart.width > 0 && sourcePart.height > 0;
}

} // namespace

bool ClipStretchRects(
    const Rect& destRect, Rect& clippedDest, const Rect& sourceRect, const Rect& clip, RectD& sourcePart)
{
    return ClipStretch(destRect, clippedDest, sourceRect, clip, sourcePart, false);
}

bool ClipStretchRectsMirrored(
    const Rect& destRect, Rect& clippedDest, const Rect& sourceRect, const Rect& clip, RectD& sourcePart)
{
    return ClipStretch(destRect, clippedDest, sourceRect, clip, sourcePart, true);
}

void StretchImageQuick(
    Image* sourceImage, MemoryImage* dest, const Rect& clipped, const RectD& part, const Color& color)
{
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    const bool drawable = source && source->width > 0 && source->height > 0 && !clipped.IsEmpty()
        && Rect::Intersection(clipped, Rect(0, 0, dest->width, dest->height)) == clipped
        && Finite(part.x, part.y, part.width, part.height);
    if (drawable) {
        uint32_t* out = dest->GetPixels();
        const uint32_t* in = source->GetPixels();
        const int sourceWidth = source->width;

        // Repeated addition, as the positions are meant to accumulate; each index
        // is held inside the source image.
        std::vector<int> columns(static_cast<size_t>(clipped.width));
        const double stepX = part.width / clipped.width;
        double sx = part.x;
        for (int& column : columns) {
            column = HeldIndex(sx, source->width);
            sx += stepX;
        }
        const double stepY = part.height / clipped.height;
        double sy = part.y;

        const ColorBytes t = BytesOf(color);
        const bool white = color.IsWhite();
        const bool grey = t.r == t.g && t.g == t.b;
        for (int row = 0; row < clipped.height; ++row, sy += stepY) {
            const uint32_t* s = in + size_t(HeldIndex(sy, source->height)) * size_t(sourceWidth);
            uint32_t* d = out + size_t(clipped.y + row) * size_t(dest->width) + size_t(clipped.x);
            if (white) {
                for (size_t j = 0; j < columns.size(); ++j)
                    BlendWhite(d[j], s[columns[j]]);
            } else if (grey) {
                for (size_t j = 0; j < columns.size(); ++j)
                    BlendGrey(d[j], s[columns[j]], t.r, t.a);
            } else {
                for (size_t j = 0; j < columns.size(); ++j)
                    BlendTinted(d[j], s[columns[j]], t);
            }
        }
    }
    dest->NoteBitsChanged();
}

void StretchImageFiltered(MemoryImage* dest, Image* sourceImage, const Rect& destRect, const Rect& sourceRect,
    const Rect& clippedDest, int shiftX, int shiftY)
{
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || destRect.width <= 0 || destRect.height <= 0 || sourceRect.width <= 0 || sourceRect.height <= 0
        || clippedDest.IsEmpty() || Rect::Intersection(clippedDest, destRect) != clippedDest)
        return;
    const Rect written(clippedDest.x + shiftX, clippedDest.y + shiftY, clippedDest.width, clippedDest.height);
    if (Rect::Intersection(written, Rect(0, 0, dest->width, dest->height)) != written)
        return;

    // The box of whole texels that the source rectangle covers, cut to the
    // source image.
    const int left = std::max(sourceRect.x, 0), top = std::max(sourceRect.y, 0);
    const int right = int(std::min<int64_t>(int64_t(sourceRect.x) + sourceRect.width, source->width));
    const int bottom = int(std::min<int64_t>(int64_t(sourceRect.y) + sourceRect.height, source->height));
    if (right - left < 1 || bottom - top < 1)
        return;
    const RectD part(sourceRect.x, sourceRect.y, sourceRect.width, sourceRect.height);

    uint32_t* out = dest->GetPixels();
    const int destWidth = dest->width;
    WithSource(source, [&](const auto& texels) {
        StretchFilteredFrom(out, destWidth, shiftX, shiftY, texels, source->width, destRect, clippedDest, part, left,
            top, right - left, bottom - top);
    });
    dest->NoteBitsChanged();
}

void DrawImageMatrixSoftware(const SoftwareTarget& target, Image* sourceImage, float x, float y,
    const Matrix3x3& matrix, const Rect& clip, const Color& color, const Rect& sourceRect, bool smooth)
{
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source)
        return;
    const RasterTexture texture = TextureOf(*source);
    const float w = float(sourceRect.width), h = float(sourceRect.height);
    const float sx = float(sourceRect.x), sy = float(sourceRect.y);
    const float tw = float(source->width), th = float(source->height);
    const float uLeft = sx / tw, uRight = (sx + w) / tw;
    const float vTop = sy / th, vBottom = (sy + h) / th;
    TriangleVertex quad[4] = {
        { -w / 2, -h / 2, uLeft, vTop, 0xFFFFFFFFu },
        { w / 2, -h / 2, uRight, vTop, 0xFFFFFFFFu },
        { -w / 2, h / 2, uLeft, vBottom, 0xFFFFFFFFu },
        { w / 2, h / 2, uRight, vBottom, 0xFFFFFFFFu },
    };
    // The quad's centre lands half a pixel up and left of the position, so that
    // an unscaled source covers whole pixels.
    const float moveX = x - 0.5f, moveY = y - 0.5f;
    for (TriangleVertex& vertex : quad) {
        const float in[3] = { vertex.x, vertex.y, 1 };
        float out[3];
        matrix.TransformVector(in, out);
        vertex.x = out[0] + moveX;
        vertex.y = out[1] + moveY;
    }
    RasterizeTriangleStrip(RasterClipOf(clip, target), FillerColorOf(color), quad, 4, &texture, target.pixels,
        target.pitch, target.format, smooth, false);
}

void DrawTrianglesSoftware(const SoftwareTarget& target, Image* sourceImage, const TriangleVertex* vertices,
    int triangleCount, const Rect& clip, const Color& color, float offsetX, float offsetY, bool smooth)
{
    if (!vertices || triangleCount <= 0)
        return;
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    RasterTexture texture;
    if (source)
        texture = TextureOf(*source);
    const RasterClipRect rasterClip = RasterClipOf(clip, target);
    const FillerColor fillerColor = FillerColorOf(color);
    for (int t = 0; t < triangleCount; ++t) {
        TriangleVertex triangle[3];
        bool vertexColors = false;
        for (int i = 0; i < 3; ++i) {
            triangle[i] = vertices[size_t(t) * 3 + size_t(i)];
            triangle[i].x += offsetX;
            triangle[i].y += offsetY;
            vertexColors = vertexColors || triangle[i].color != 0;
        }
        RasterizeTriangleStrip(rasterClip, fillerColor, triangle, 3, source ? &texture : nullptr, target.pixels,
            target.pitch, target.format, smooth, vertexColors);
    }
}

void MemoryImage::DrawImageRotated(Image* sourceImage, float x, float y, const Rect& sourceRect, const Rect& clip,
    const Color& color, DrawMode mode, double angle, float centreX, float centreY)
{
    sourceImage->drawn = true;
    if (!Finite(x, y, centreX, centreY) || !std::isfinite(angle))
        return;
    RotationSetup setup;
    if (!GetRotatedDrawBounds(
            x, y, sourceRect, ClipToImage(clip, width, height), setup.bounds, centreX, centreY, angle))
        return;
    setup.boxLeft = RotatedBoxLeft(x, y, sourceRect, centreX, centreY, angle);
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || !SourceInside(*source, sourceRect))
        return;
    setup.sourceRect = sourceRect;
    setup.x = x;
    setup.y = y;
    setup.centreX = centreX;
    setup.centreY = centreY;
    setup.cosine = std::cos(angle);
    setup.sine = std::sin(angle);

    uint32_t* out = GetPixels();
    const uint8_t* table = ImageAppServices::SaturationTable(app);
    RotationTint tint;
    tint.color = BytesOf(color);
    for (int i = 0; i < 3; ++i) {
        const uint32_t channel = i == 0 ? tint.color.r : i == 1 ? tint.color.g : tint.color.b;
        tint.scaled[i] = (channel * tint.color.a) / 255;
    }
    const bool tinted = !color.IsWhite();
    const bool additive = mode != DrawMode::Normal;
    const int destWidth = width;
    WithSource(source, [&](const auto& texels) {
        const int sw = source->width;
        if (additive) {
            if (tinted)
                RotateRows<true, true>(out, destWidth, texels, sw, setup, tint, table);
            else
                RotateRows<true, false>(out, destWidth, texels, sw, setup, tint, table);
        } else {
            if (tinted)
                RotateRows<false, true>(out, destWidth, texels, sw, setup, tint, table);
            else
                RotateRows<false, false>(out, destWidth, texels, sw, setup, tint, table);
        }
    });
    NoteBitsChanged();
}

void MemoryImage::DrawImageStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
    const Color& color, DrawMode, bool quickStretch)
{
    // The draw mode is not used: both forms draw in the normal mode.
    source->drawn = true;
    // The filtered form takes no colour, yet a colour of alpha 0 hides the
    // picture on every other path (and the drawing state skips such draws), so
    // here too it changes no pixel.
    if (color.alpha == 0 || !SourceInside(*source, sourceRect))
        return;
    Rect clipped;
    RectD part;
    if (!ClipStretchRects(destRect, clipped, sourceRect, ClipToImage(clip, width, height), part))
        return;
    if (quickStretch)
        StretchImageQuick(source, this, clipped, part, color);
    else
        StretchImageFiltered(this, source, destRect, sourceRect, clipped);
}

void MemoryImage::DrawImageWithMatrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
    const Color& color, DrawMode, const Rect& sourceRect, bool smooth)
{
    source->drawn = true;
    if (!dynamic_cast<MemoryImage*>(source))
        return;
    DrawImageMatrixSoftware(TargetOf(*this), source, x, y, matrix, clip, color, sourceRect, smooth);
    NoteBitsChanged();
}

void MemoryImage::DrawTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount,
    const Rect& clip, const Color& color, DrawMode, float offsetX, float offsetY, bool smooth)
{
    if (source)
        source->drawn = true;
    DrawTrianglesSoftware(TargetOf(*this), source, vertices, triangleCount, clip, color, offsetX, offsetY, smooth);
    NoteBitsChanged();
}
