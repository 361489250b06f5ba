// The in-memory image's drawing that needs no resampling: fills, clears, plain and
// antialiased lines, coverage spans, and copying a rectangle of another image in
// the normal or additive mode, with or without a tint. None of these clips:
// Graphics clips first. Each writes the 32-bit pixels and ends in NoteBitsChanged.
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/MemoryImageSource.h"

#include "framework/graphics/BlendMath.h"
#include "framework/graphics/BlitRows.h"
#include "framework/graphics/ImageAppServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

using namespace BlendMath;

namespace {

bool Finite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Runs pixel(d, s) over the source rectangle onto the destination at (x, y);
// pixel writes the new destination word or leaves it.
template <typename Source, typename Pixel>
void ForEachPixel(uint32_t* dest, int destWidth, const Source& source, int sourceWidth, int x, int y,
    const Rect& sourceRect, Pixel pixel)
{
    for (int row = 0; row < sourceRect.height; ++row) {
        uint32_t* d = dest + size_t(y + row) * size_t(destWidth) + size_t(x);
        size_t s = size_t(sourceRect.y + row) * size_t(sourceWidth) + size_t(sourceRect.x);
        for (int col = 0; col < sourceRect.width; ++col)
            pixel(d[col], source.Get(s + size_t(col)));
    }
}

// The source rectangle of 32-bit words and its place on the destination at
// (x, y), as the row kernels take them: one call draws every row.
BlitRows::Block BlockOf(
    uint32_t* dest, int destWidth, const uint32_t* source, int sourceWidth, int x, int y, const Rect& sourceRect)
{
    if (sourceRect.width <= 0 || sourceRect.height <= 0)
        return {};
    return BlitRows::Block { dest + size_t(y) * size_t(destWidth) + size_t(x), destWidth,
        source + size_t(sourceRect.y) * size_t(sourceWidth) + size_t(sourceRect.x), sourceWidth, sourceRect.width,
        sourceRect.height };
}

// Rows at most this wide are drawn whole rather than by the source's alpha runs.
constexpr int kNarrowRow = 64;

// Opaque destination, no tint: the source's alpha runs decide whole runs at once.
// Opaque runs are copied, transparent runs skipped; partial pixels blend with
// their own alpha and the result is opaque.
template <typename Source>
void BlitOpaqueRuns(uint32_t* dest, int destWidth, const Source& source, const uint8_t* runs, int sourceWidth, int x,
    int y, const Rect& sourceRect)
{
    const int width = sourceRect.width;
    for (int row = 0; row < sourceRect.height; ++row) {
        uint32_t* d = dest + size_t(y + row) * size_t(destWidth) + size_t(x);
        size_t s = size_t(sourceRect.y + row) * size_t(sourceWidth) + size_t(sourceRect.x);
        const uint8_t* rowRuns = runs + s;
        int col = 0;
        while (col < width) {
            int run = std::max<int>(rowRuns[col], 1);
            run = std::min(run, width - col);
            uint32_t alpha = A(source.Get(s + size_t(col)));
            if (alpha == 255) {
                if constexpr (std::is_same_v<Source, WordSource>) {
                    std::memcpy(d + col, source.words + s + size_t(col), size_t(run) * sizeof(uint32_t));
                } else {
                    for (int k = 0; k < run; ++k)
                        d[col + k] = source.Get(s + size_t(col + k));
                }
            } else if (alpha != 0) {
                if constexpr (std::is_same_v<Source, WordSource>) {
                    BlitRows::BlendOntoOpaque(d + col, source.words + s + size_t(col), run);
                } else {
                    for (int k = 0; k < run; ++k) {
                        uint32_t sp = source.Get(s + size_t(col + k));
                        uint32_t dp = d[col + k];
                        d[col + k] = 0xFF000000u | MixWords12(dp, sp, A(sp));
                    }
                }
            }
            col += run;
        }
    }
}

// The line stepping shared by the normal and the additive line: a decision value
// on the major axis, stopping as soon as the minor coordinate would leave the
// endpoints' bounding box.
template <typename Plot> void StepLine(double x1, double y1, double x2, double y2, Plot plot)
{
    bool majorX = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    double major1 = majorX ? x1 : y1, minor1 = majorX ? y1 : x1;
    double major2 = majorX ? x2 : y2, minor2 = majorX ? y2 : x2;
    if (major1 > major2) {
        std::swap(major1, major2);
        std::swap(minor1, minor2);
    }
    int step = minor2 >= minor1 ? 1 : -1;
    double minorLow = std::min(minor1, minor2), minorHigh = std::max(minor1, minor2);
    double bigD = std::fabs(major2 - major1);
    double smallD = std::fabs(minor2 - minor1);
    int minor = static_cast<int>(minor1);
    int startMajor = static_cast<int>(major1);
    auto put = [&](int m, int n) {
        if (majorX)
            plot(m, n);
        else
            plot(n, m);
    };
    put(startMajor, minor);
    int decision = static_cast<int>(
        (minor1 - static_cast<int>(minor1)) * static_cast<int>(2 * smallD) + static_cast<int>(2 * smallD - bigD));
    int straight = static_cast<int>(2 * smallD);
    int diagonal = static_cast<int>(2 * (smallD - bigD));
    for (int k = 1;; ++k) {
        int m = static_cast<int>(major1 + k);
        if (m > major2)
            break;
        if (decision < 1) {
            decision += straight;
        } else {
            minor += step;
            decision += diagonal;
            if (minor < minorLow || minor > minorHigh)
                break;
        }
        put(m, minor);
    }
}

// A 16.16 step, held within the int range: endpoints a hair apart on the minor
// axis would otherwise give a step too large to convert.
int FixedStep(double value)
{
    return static_cast<int>(std::clamp(value * 65536, -2147483647.0, 2147483647.0));
}

} // namespace

void MemoryImage::FillRect(const Rect& rect, const Color& color, DrawMode)
{
    // The draw mode is not consulted: an additive fill is drawn as a normal fill.
    uint32_t* out = GetPixels();
    ColorBytes c = BytesOf(color);
    if (c.a == 255) {
        uint32_t word = color.ToARGB();
        for (int row = 0; row < rect.height; ++row) {
            uint32_t* d = out + size_t(rect.y + row) * size_t(width) + size_t(rect.x);
            std::fill(d, d + std::max(rect.width, 0), word);
        }
    } else if (c.a != 0 && rect.width > 0 && rect.height > 0) {
        BlitRows::CoverRows(BlitRows::Block { out + size_t(rect.y) * size_t(width) + size_t(rect.x), width, nullptr, 0,
                                rect.width, rect.height },
            c, c.a);
    }
    NoteBitsChanged();
}

void MemoryImage::ClearRect(const Rect& rect)
{
    uint32_t* out = GetPixels();
    for (int row = 0; row < rect.height; ++row) {
        uint32_t* d = out + size_t(rect.y + row) * size_t(width) + size_t(rect.x);
        std::fill(d, d + std::max(rect.width, 0), 0u);
    }
    NoteBitsChanged();
}

namespace {

// Horizontal and vertical lines are fills; true when the line was one.
bool FillStraightLine(Image& image, double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    // Endpoints that are not numbers have no pixels; they are taken as drawn.
    if (!Finite(x1, y1, x2, y2))
        return true;
    if (y1 == y2) {
        int x = static_cast<int>(std::min(x1, x2));
        image.FillRect(
            Rect(x, static_cast<int>(y1), static_cast<int>(std::max(x1, x2)) - x + 1, static_cast<int>(y2 - y1 + 1)),
            color, mode);
        return true;
    }
    if (x1 == x2) {
        int y = static_cast<int>(std::min(y1, y2));
        image.FillRect(Rect(static_cast<int>(x1), y, 1, static_cast<int>(std::max(y1, y2)) - y + 1), color, mode);
        return true;
    }
    return false;
}

} // namespace

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    // A line of alpha 0 is not drawn: its pixels would keep their colour but
    // be made opaque.
    if (color.alpha == 0)
        return;
    // A straight additive line is therefore drawn as a normal fill, while a
    // slanted one adds.
    if (FillStraightLine(*this, x1, y1, x2, y2, color, mode))
        return;
    if (mode == DrawMode::Normal)
        DrawLineNormal(x1, y1, x2, y2, color);
    else if (mode == DrawMode::Additive)
        DrawLineAdditive(x1, y1, x2, y2, color);
    NoteBitsChanged();
}

void MemoryImage::DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color)
{
    if (!Finite(x1, y1, x2, y2))
        return;
    uint32_t* out = GetPixels();
    ColorBytes c = BytesOf(color);
    auto plot = [&](int x, int y, auto blend) {
        // The stepping stays inside the endpoints' box, which the caller clipped;
        // the test only guards against a caller that did not.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint32_t& d = out[size_t(y) * size_t(width) + size_t(x)];
        d = blend(d);
    };
    if (c.a == 255) {
        // Opaque lines scale by 255/256 with rounding: white stores 254.
        uint32_t word = Pack(255, (c.r * 255 + 127) >> 8, (c.g * 255 + 127) >> 8, (c.b * 255 + 127) >> 8);
        StepLine(x1, y1, x2, y2, [&](int x, int y) { plot(x, y, [&](uint32_t) { return word; }); });
    } else {
        uint32_t a = c.a;
        uint32_t pr = (((c.r * a + 128) >> 8) * 255 + 127) >> 8;
        uint32_t pg = (((c.g * a + 128) >> 8) * 255 + 127) >> 8;
        uint32_t pb = (((c.b * a + 128) >> 8) * 255 + 127) >> 8;
        StepLine(x1, y1, x2, y2, [&](int x, int y) {
            plot(x, y, [&](uint32_t d) {
                return Pack(255, ((R(d) * (256 - a) + 127) >> 8) + pr, ((G(d) * (256 - a) + 127) >> 8) + pg,
                    ((B(d) * (256 - a) + 127) >> 8) + pb);
            });
        });
    }
}

void MemoryImage::DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color)
{
    if (!Finite(x1, y1, x2, y2))
        return;
    uint32_t* out = GetPixels();
    const uint8_t* table = ImageAppServices::SaturationTable(app);
    ColorBytes c = BytesOf(color);
    uint32_t xr = (c.r * c.a) / 255, xg = (c.g * c.a) / 255, xb = (c.b * c.a) / 255;
    StepLine(x1, y1, x2, y2, [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint32_t& d = out[size_t(y) * size_t(width) + size_t(x)];
        AddChannels(d, xr, xg, xb, table);
        d |= 0xFF000000u;
    });
}

void MemoryImage::DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    if (!FillStraightLine(*this, x1, y1, x2, y2, color, mode) && mode == DrawMode::Normal)
        DrawLineSmooth(x1, y1, x2, y2, color);
    NoteBitsChanged();
}

void MemoryImage::DrawLineSmooth(double x1, double y1, double x2, double y2, const Color& color)
{
    if (!Finite(x1, y1, x2, y2))
        return;
    uint32_t* out = GetPixels();
    ColorBytes c = BytesOf(color);
    auto cover = [&](int x, int y, uint32_t coverage) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint32_t a = c.a == 255 ? coverage : (coverage * (c.a + 1)) >> 8;
        if (a == 0)
            return;
        uint32_t& d = out[size_t(y) * size_t(width) + size_t(x)];
        d = CoverWithColor(d, c, a);
    };

    // A two-pixel-wide coverage line in 16.16 fixed point, drawn from the upper
    // endpoint down.
    if (static_cast<int>(y1) > static_cast<int>(y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int column = static_cast<int>(x1), row = static_cast<int>(y1);
    int lastColumn = static_cast<int>(x2), lastRow = static_cast<int>(y2);
    int step = lastColumn >= column ? 1 : -1;
    int dx = std::abs(lastColumn - column);
    int dy = lastRow - row;
    int b = static_cast<int>(std::fabs(y1 - row) * std::fabs(x1 - column) * 65536);
    cover(column, row, 255 - ((b >> 8) & 255));

    if (dx < dy) {
        int slope = FixedStep(std::fabs(x2 - x1) / (y2 - y1));
        for (int i = 0; i < dy - 1; ++i) {
            b += slope;
            if (b >= 65536) {
                column += step;
                b &= 0xFFFF;
            }
            ++row;
            int v = (b >> 8) & 255;
            cover(column, row, uint32_t(255 - v));
            int neighbour = column + step;
            if (neighbour >= 0 && neighbour < width)
                cover(neighbour, row, uint32_t(v));
        }
    } else {
        int slope = FixedStep((y2 - y1) / std::fabs(x2 - x1));
        for (int i = 0; i < dx - 1; ++i) {
            b += slope;
            if (b >= 65536) {
                ++row;
                b &= 0xFFFF;
            }
            column += step;
            int v = (b >> 8) & 255;
            cover(column, row, uint32_t(255 - v));
            if (row < height - 1)
                cover(column, row + 1, uint32_t(v));
        }
    }
    cover(lastColumn, lastRow, uint32_t(255 - ((b >> 8) & 255)));
}

void MemoryImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode,
    const uint8_t* coverage, int mapLeft, int mapTop, int mapPitch, const void*)
{
    uint32_t* out = GetPixels();
    ColorBytes c = BytesOf(color);
    for (int i = 0; i < count; ++i) {
        const Span& span = spans[i];
        uint32_t* d = out + size_t(span.y) * size_t(width) + size_t(span.x);
        const uint8_t* map = coverage + ptrdiff_t(span.y - mapTop) * mapPitch + (span.x - mapLeft);
        for (int k = 0; k < span.width; ++k) {
            uint32_t a = (c.a * (uint32_t(map[k]) + 1)) >> 8;
            if (a > 0)
                d[k] = CoverWithColor(d[k], c, a);
        }
    }
    NoteBitsChanged();
}

void MemoryImage::DrawImageAt(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode)
{
    source->drawn = true;
    if (mode == DrawMode::Normal)
        BlitNormal(source, x, y, sourceRect, color);
    else if (mode == DrawMode::Additive)
        BlitAdditive(source, x, y, sourceRect, color);
}

void MemoryImage::DrawImageAtFloat(
    Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color, DrawMode mode)
{
    // A float position is drawn with the rotation's bilinear sampling and its own
    // clipping.
    source->drawn = true;
    DrawImageRotated(source, x, y, sourceRect, clip, color, mode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::BlitNormal(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source)
        return;
    uint32_t* dest = GetPixels();
    const int sourceWidth = source->width;
    WithSource(source, [&](const auto& from) {
        if constexpr (std::is_same_v<std::decay_t<decltype(from)>, WordSource>) {
            // Narrow sprites (the game's are 32 pixels) cost less drawn whole
            // row by row than run by run.
            if (!hasAlpha && !hasTransparency && color.IsWhite() && sourceRect.width <= kNarrowRow) {
                BlitRows::DrawOntoOpaqueRows(BlockOf(dest, width, from.words, sourceWidth, x, y, sourceRect));
                return;
            }
        }
        if (!hasAlpha && !hasTransparency && color.IsWhite()) {
            const uint8_t* runs = source->GetAlphaRuns();
            BlitOpaqueRuns(dest, width, from, runs, sourceWidth, x, y, sourceRect);
        } else if constexpr (std::is_same_v<std::decay_t<decltype(from)>, WordSource>) {
            if (color.IsWhite()) {
                BlitRows::BlendWhiteRows(BlockOf(dest, width, from.words, sourceWidth, x, y, sourceRect));
                return;
            }
            ColorBytes t = BytesOf(color);
            if (t.r != t.g || t.g != t.b) {
                BlitRows::BlendTintedRows(BlockOf(dest, width, from.words, sourceWidth, x, y, sourceRect), t);
                return;
            }
            BlitRows::BlendGreyRows(BlockOf(dest, width, from.words, sourceWidth, x, y, sourceRect), t.r, t.a);
        } else if (color.IsWhite()) {
            ForEachPixel(
                dest, width, from, sourceWidth, x, y, sourceRect, [](uint32_t& d, uint32_t s) { BlendWhite(d, s); });
        } else {
            ColorBytes t = BytesOf(color);
            if (t.r == t.g && t.g == t.b) {
                ForEachPixel(dest, width, from, sourceWidth, x, y, sourceRect,
                    [&](uint32_t& d, uint32_t s) { BlendGrey(d, s, t.r, t.a); });
            } else {
                ForEachPixel(dest, width, from, sourceWidth, x, y, sourceRect,
                    [&](uint32_t& d, uint32_t s) { BlendTinted(d, s, t); });
            }
        }
    });
    NoteBitsChanged();
}

void MemoryImage::BlitAdditive(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source)
        return;
    uint32_t* dest = GetPixels();
    const uint8_t* table = ImageAppServices::SaturationTable(app);
    const int sourceWidth = source->width;
    // The source's has-alpha flag as it stands: a source with transparency but no
    // partial alpha adds the colour of its transparent pixels too.
    const bool sourceAlpha = source->hasAlpha;
    WithSource(source, [&](const auto& from) {
        if constexpr (std::is_same_v<std::decay_t<decltype(from)>, WordSource>) {
            if (BlitRows::AddsPlainly(table)) {
                if (color.IsWhite()) {
                    BlitRows::AddWhiteRows(
                        BlockOf(dest, width, from.words, sourceWidth, x, y, sourceRect), sourceAlpha);
                } else {
                    ColorBytes t = BytesOf(color);
                    uint32_t tr = (t.r * t.a) / 255, tg = (t.g * t.a) / 255, tb = (t.b * t.a) / 255;
                    BlitRows::AddTintedRows(
                        BlockOf(dest, width, from.words, sourceWidth, x, y, sourceRect), sourceAlpha, tr, tg, tb);
                }
                return;
            }
        }
        if (color.IsWhite()) {
            if (sourceAlpha) {
                ForEachPixel(dest, width, from, sourceWidth, x, y, sourceRect, [&](uint32_t& d, uint32_t s) {
                    uint32_t sa = A(s);
                    AddChannels(d, (R(s) * sa) >> 8, (G(s) * sa) >> 8, (B(s) * sa) >> 8, table);
                });
            } else {
                ForEachPixel(dest, width, from, sourceWidth, x, y, sourceRect,
                    [&](uint32_t& d, uint32_t s) { AddChannels(d, R(s), G(s), B(s), table); });
            }
            return;
        }
        ColorBytes t = BytesOf(color);
        uint32_t tr = (t.r * t.a) / 255, tg = (t.g * t.a) / 255, tb = (t.b * t.a) / 255;
        if (sourceAlpha) {
            ForEachPixel(dest, width, from, sourceWidth, x, y, sourceRect, [&](uint32_t& d, uint32_t s) {
                uint32_t sa = A(s);
                AddChannels(d, (R(s) * tr * sa) >> 16, (G(s) * tg * sa) >> 16, (((B(s) * tb) >> 8) * sa) >> 8, table);
            });
        } else {
            ForEachPixel(dest, width, from, sourceWidth, x, y, sourceRect, [&](uint32_t& d, uint32_t s) {
                AddChannels(d, (R(s) * tr) >> 8, (G(s) * tg) >> 8, (B(s) * tb) >> 8, table);
            });
        }
    });
    NoteBitsChanged();
}
