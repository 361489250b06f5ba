// The surface image's fills and lines in the display's own format: blended and
// additive rectangles, one-pixel lines stepped on double end points, and the
// antialiased line. Integer arithmetic throughout; a 16-bit result is stored as
// its low half.
#include "framework/display/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDImageSurface.h"
#include "framework/display/SurfaceRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The rectangle cut to the surface (callers clip already; this keeps a stray
// rectangle from writing outside the surface).
Rect CutToSurface(const Rect& rect, const SurfacePixels& s)
{
    return Rect::Intersection(rect, Rect(0, 0, s.width, s.height));
}

// Channel 0 is red, 1 is green and any other index is blue, the order in which the callers index
// mask, shift and channelWidth.
uint32_t ChannelValue(const Color& color, int channel)
{
    return static_cast<uint32_t>(channel == 0 ? color.red : channel == 1 ? color.green : color.blue);
}

// The additive amount of each channel: (A x c / 255) >> (8 - w).
void AdditiveAmounts(const SurfacePixels& s, const Color& color, uint32_t amount[3])
{
    uint32_t a = static_cast<uint32_t>(color.alpha);
    for (int k = 0; k < 3; ++k) {
        // With alpha 128 and red 200 on a 5-bit channel, v is 25600 / 255 = 100 and the amount 100
        // >> 3 = 12. A channel wider than 8 bits gives a negative down and shifts left instead.
        uint32_t v = a * ChannelValue(color, k) / 255;
        int32_t down = 8 - s.channelWidth[k];
        amount[k] = down >= 0 ? v >> down : v << -down;
    }
}

// The channel's sum goes through a clamp table and not straight into the pixel, since two 5-bit
// values can reach 62 and would carry into the next field. The table must therefore be long enough
// for the largest amount plus the largest channel value. Bits outside the three masks come out as
// 0.
uint32_t AddPixel(const SurfacePixels& s, uint32_t d, const uint32_t amount[3])
{
    uint32_t result = 0;
    for (int k = 0; k < 3; ++k)
        result |= static_cast<uint32_t>(s.clamp[k][amount[k] + ((d & s.mask[k]) >> s.shift[k])]) << s.shift[k];
    return result;
}

// The pixel operations of the one-pixel lines.
struct LinePlot {
    // Held by reference, so a plot must not outlive the SurfacePixels it was built from, nor be
    // used after the surface is unlocked.
    const SurfacePixels& s;
    // Tested before opaque, so value, inverse and opaque have no effect on an additive plot.
    bool additive;
    bool opaque;
    uint32_t value; // opaque colour, or the source part P
    uint32_t inverse; // 256 - A
    uint32_t amount[3]; // additive amounts

    void operator()(int32_t x, int32_t y) const
    {
        // This is where lines are clipped: WalkLine knows nothing of the surface and hands over
        // positions outside it.
        if (x < 0 || y < 0 || x >= s.width || y >= s.height)
            return;
        uint8_t* p = s.Row(y) + static_cast<ptrdiff_t>(x) * s.BytesPerPixel();
        if (additive) {
            s.Put(p, AddPixel(s, s.Get(p), amount));
            return;
        }
        if (opaque) {
            s.Put(p, value);
            return;
        }
        uint32_t d = s.Get(p);
        // The source part is already scaled, so only the destination is multiplied here, in place
        // under its mask, with half a mask added for rounding. A blue byte of 200 with inverse 128
        // gives (25600 + 127) >> 8 = 100. The same half mask in the source part keeps the two
        // parts together within the field.
        uint32_t result = value;
        for (int k = 0; k < 3; ++k)
            result += (((d & s.mask[k]) * inverse + (s.mask[k] >> 1)) >> 8) & s.mask[k];
        s.Put(p, result);
    }
};

// The Bresenham walk on double end points.
template <typename Plot> void WalkLine(double x1, double y1, double x2, double y2, const Plot& plot)
{
    // Non-finite end points could not be cast to integers below. Nothing is drawn, yet the callers
    // still unlock and return true.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    const double minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    // A tie goes to y, so an exact diagonal is stepped along y.
    const bool alongY = std::fabs(x2 - x1) <= std::fabs(y2 - y1);
    double majorStart = alongY ? y1 : x1, majorEnd = alongY ? y2 : x2;
    double minorStart = alongY ? x1 : y1, minorEnd = alongY ? x2 : y2;
    // The walk runs upward on the major axis. Both coordinates are swapped together, and the minor
    // step's sign is taken afterwards, because the swap turns it round.
    if (majorEnd - majorStart < 0) {
        std::swap(majorStart, majorEnd);
        std::swap(minorStart, minorEnd);
    }
    const int32_t step = minorEnd - minorStart < 0 ? -1 : 1;
    const double dM = std::fabs(majorEnd - majorStart);
    const double dm = std::fabs(minorEnd - minorStart);
    const double minMinor = alongY ? minX : minY, maxMinor = alongY ? maxX : maxY;
    const double minMajor = alongY ? minY : minX, maxMajor = alongY ? maxY : maxX;
    auto draw = [&](int64_t minor, int64_t major) {
        if (alongY)
            plot(static_cast<int32_t>(minor), static_cast<int32_t>(major));
        else
            plot(static_cast<int32_t>(major), static_cast<int32_t>(minor));
    };
    int64_t minor = static_cast<int64_t>(std::trunc(minorStart));
    draw(minor, static_cast<int64_t>(std::trunc(majorStart)));
    // The part of the minor start lost by truncation is put back into the first error term, so
    // lines starting within the same pixel can step at different places.
    const double f = minorStart - std::trunc(minorStart);
    const double twoMinor = std::trunc(2 * dm);
    double e = std::trunc(f * twoMinor + std::trunc(2 * dm - dM));
    const double fall = std::trunc(2 * (dm - dM));
    // From (0,0) to (4,2), twoMinor is 4, e starts at 0 and fall is -4. The walk draws (0,0),
    // (1,0), (2,1), (3,1), (4,2). For a line of no length the first k already lies past majorEnd,
    // which leaves the single pixel drawn above.
    for (int64_t k = static_cast<int64_t>(std::trunc(majorStart + 1)); static_cast<double>(k) <= majorEnd; ++k) {
        if (e < 1) {
            e += twoMinor;
        } else {
            minor += step;
            double m = static_cast<double>(minor), j = static_cast<double>(k);
            // With fractional end points a minor step can leave the box they span; the line ends
            // there, without drawing that pixel.
            if (m < minMinor || m > maxMinor || j < minMajor || j > maxMajor)
                return;
            e += fall;
        }
        draw(minor, k);
    }
}

// With each channel one byte of the low three, the partial fill's per-channel
// scaling is (c x inverse) >> 8 for every byte; the colour's part is added to
// the whole word, as the per-pixel form does. Returns how many pixels it did.
int32_t ScaleBytes(uint8_t* p, int32_t n, uint32_t inverse, uint32_t part)
{
    // Without SSE2 this stays 0 and the caller's per-pixel loop does the whole row.
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The inverse is at most 256, and 255 x 256 = 65280 still fits an unsigned 16-bit lane, so the
    // low half of the product is the whole product.
    const __m128i scale = _mm_set1_epi16(static_cast<short>(inverse));
    const __m128i channels = _mm_set1_epi32(0x00FFFFFF);
    const __m128i add = _mm_set1_epi32(static_cast<int>(part));
    // Up to three pixels are left at the end of a row for the caller.
    for (; i + 4 <= n; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(p + ptrdiff_t(i) * 4);
        // The top byte is cleared first because the per-pixel form drops it too; both must store
        // the same word.
        __m128i d = _mm_and_si128(_mm_loadu_si128(at), channels);
        __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), scale), 8);
        __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), scale), 8);
        _mm_storeu_si128(at, _mm_add_epi32(_mm_packus_epi16(low, high), add));
    }
#else
    (void)p;
    (void)n;
    (void)inverse;
    (void)part;
#endif
    return i;
}

} // namespace

bool DDImage::FillRectNormal(const Rect& rect, const Color& color)
{
    SurfacePixels s;
    // noReadBack is tested first, so a refused fill does not open the surface. A successful open
    // must be matched by the UnlockSurface at the end.
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    const Rect area = CutToSurface(rect, s);
    const bool sixteen = s.bits == 16;
    const uint32_t a = static_cast<uint32_t>(color.alpha);
    const uint32_t bytes = s.BytesPerPixel();
    if (a == 255) {
        uint32_t value = 0;
        for (int k = 0; k < 3; ++k) {
            uint32_t c = ChannelValue(color, k);
            // In 16 bits c + 1 lets 255 reach the full field: 0x1F x 256 >> 8 = 31. In 32 bits c
            // is used as it is.
            value |= ((s.mask[k] * (sixteen ? c + 1 : c)) >> 8) & s.mask[k];
        }
        // Every row is stored whole from the pixel's repeated pattern, without
        // reading anything back.
        const uint32_t pattern = sixteen ? (value & 0xFFFF) * 0x10001u : value;
        // The size test must come before the cast, as a negative width would turn into a huge
        // size_t. A 16-bit value such as 0xF800 is passed as 0xF800F800, two pixels to a word.
        if (area.width > 0 && area.height > 0)
            SurfaceRows::FillRows(s.Row(area.y) + static_cast<ptrdiff_t>(area.x) * bytes, s.pitch, area.height,
                size_t(area.width) * bytes, pattern);
    } else {
        const uint32_t k = sixteen ? 128 : 127;
        uint32_t part = 0;
        for (int c = 0; c < 3; ++c)
            part += ((s.mask[c] * (((a * ChannelValue(color, c) + k) >> 8) + 1)) >> 8) & s.mask[c];
        const uint32_t inverse = 256 - a;
        auto byteField = [](uint32_t m) { return m == 0xFF || m == 0xFF00 || m == 0xFF0000; };
        // The union test makes the three byte masks distinct. Their order does not matter, since
        // part already has its channels in place.
        const bool bytesFields = !sixteen && byteField(s.mask[0]) && byteField(s.mask[1]) && byteField(s.mask[2])
            && (s.mask[0] | s.mask[1] | s.mask[2]) == 0xFFFFFF;
        const bool is565 = sixteen && s.mask[0] == 0xF800 && s.mask[1] == 0x07E0 && s.mask[2] == 0x1F;
        for (int32_t y = area.y; y < area.y + area.height; ++y) {
            uint8_t* p = s.Row(y) + static_cast<ptrdiff_t>(area.x) * bytes;
            int32_t x = 0;
            if (bytesFields)
                x = ScaleBytes(p, area.width, inverse, part);
            else if (is565) {
                // The surface rows are aligned for their pixels.
                SurfaceRows::Scale565(reinterpret_cast<uint16_t*>(p), area.width, inverse, part);
                // The call above covers the whole row, so the per-pixel loop below has nothing
                // left to do.
                x = area.width;
            }
            p += static_cast<ptrdiff_t>(x) * bytes;
            for (; x < area.width; ++x, p += bytes) {
                uint32_t d = s.Get(p);
                uint32_t result = part;
                // In 16 bits a whole mask is added before the shift, so an inverse of 256 returns
                // the channel unchanged and 31 at inverse 128 gives 3999 >> 8 = 15. The byte path
                // in ScaleBytes matches the 32-bit form, which adds nothing; change both together.
                for (int c = 0; c < 3; ++c)
                    result += (((d & s.mask[c]) * inverse + (sixteen ? s.mask[c] : 0)) >> 8) & s.mask[c];
                s.Put(p, result);
            }
        }
    }
    UnlockSurface();
    return true;
}

bool DDImage::FillRectAdditive(const Rect& rect, const Color& color)
{
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    const Rect area = CutToSurface(rect, s);
    uint32_t amount[3];
    // The amounts depend on the format and the colour alone, so one computation serves the whole
    // rectangle.
    AdditiveAmounts(s, color, amount);
    const uint32_t bytes = s.BytesPerPixel();
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        uint8_t* p = s.Row(y) + static_cast<ptrdiff_t>(area.x) * bytes;
        for (int32_t x = 0; x < area.width; ++x, p += bytes)
            s.Put(p, AddPixel(s, s.Get(p), amount));
    }
    UnlockSurface();
    return true;
}

bool DDImage::DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color)
{
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    const uint32_t a = static_cast<uint32_t>(color.alpha);
    LinePlot plot { s, false, a == 255, 0, 256 - a, {} };
    for (int k = 0; k < 3; ++k) {
        uint32_t c = ChannelValue(color, k);
        uint32_t m = s.mask[k];
        // Both forms round with half a mask, not with FillRectNormal's c + 1, so change neither in
        // the belief that they share arithmetic. For 200 on a 5-bit field the opaque form gives
        // (6200 + 15) >> 8 = 24.
        if (plot.opaque)
            plot.value |= ((c * m + (m >> 1)) >> 8) & m;
        else
            plot.value += (((((a * c + 128) >> 8) * m) + (m >> 1)) >> 8) & m;
    }
    WalkLine(x1, y1, x2, y2, plot);
    UnlockSurface();
    return true;
}

bool DDImage::DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color)
{
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    LinePlot plot { s, true, false, 0, 0, {} };
    // The plot starts with zero amounts, which would add nothing, so they must be filled in before
    // the walk.
    AdditiveAmounts(s, color, plot.amount);
    WalkLine(x1, y1, x2, y2, plot);
    UnlockSurface();
    return true;
}

bool DDImage::DrawLineAntialiasedNormal(double x1, double y1, double x2, double y2, const Color& color)
{
    // Unlike the other two lines, this one reports non-finite end points as not drawn, before the
    // surface is opened.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    SurfacePixels s;
    if (!OpenSurface(*this, s))
        return false;
    uint32_t converted = 0;
    for (int k = 0; k < 3; ++k)
        converted |= ((s.mask[k] * ChannelValue(color, k)) >> 8) & s.mask[k];
    const uint32_t alpha = static_cast<uint32_t>(color.alpha);
    const bool packed = s.Packed16();
    const uint32_t key = PackedKey(s.Is565());
    // The colour is repeated in both halves of a word and cut by the key, so that one
    // multiplication scales its three channels at once.
    const uint32_t spread = (converted | converted << 16) & key;

    auto blend = [&](int32_t x, int32_t y, uint32_t weight) {
        if (x < 0 || y < 0 || x >= s.width || y >= s.height)
            return;
        // Using alpha + 1 makes the shift by 8 nearly exact: alpha 127 turns weight 200 into 128 x
        // 200 >> 8 = 100.
        if (alpha < 255)
            weight = ((alpha + 1) * weight) >> 8;
        uint8_t* p = s.Row(y) + static_cast<ptrdiff_t>(x) * s.BytesPerPixel();
        uint32_t d = s.Get(p);
        uint32_t result = 0;
        if (s.bits == 32) {
            for (int k = 0; k < 3; ++k) {
                uint32_t sh = static_cast<uint32_t>(s.shift[k]);
                uint32_t cv = (converted >> sh) & 0xFF, dv = (d >> sh) & 0xFF;
                result |= (((cv * weight + dv * (256 - weight)) >> 8) & 0xFF) << sh;
            }
        } else if (packed) {
            // The packed form has 32 weight steps. The two factors add up to 32 or 31 (weight 200
            // gives 25 and 7, weight 201 gives 25 and 6), so the sum cannot overflow a field.
            result = Fold(((spread * (weight >> 3)) >> 5) & key)
                + Fold(((SpreadPixel(d, key) * ((256 - weight) >> 3)) >> 5) & key);
        } else {
            for (int k = 0; k < 3; ++k)
                result |= (((d & s.mask[k]) * (256 - weight) + (converted & s.mask[k]) * weight) >> 8) & s.mask[k];
        }
        s.Put(p, result);
    };

    int64_t ax = static_cast<int64_t>(std::trunc(x1)), ay = static_cast<int64_t>(std::trunc(y1));
    int64_t bx = static_cast<int64_t>(std::trunc(x2)), by = static_cast<int64_t>(std::trunc(y2));
    double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
    // The ends are ordered by their truncated y, which makes dy zero or more. The fractional ends
    // must be swapped along with them, as the slope and the starting fraction come from those.
    if (by < ay) {
        std::swap(ax, bx);
        std::swap(ay, by);
        std::swap(fx1, fx2);
        std::swap(fy1, fy2);
    }
    const int64_t dx = bx - ax, dy = by - ay;
    // Here a tie goes to x, the opposite of WalkLine.
    const bool alongY = std::llabs(dx) < dy;
    const int32_t minorStep = alongY ? (dx < 0 ? -1 : 1) : 1;
    const int64_t majorLength = alongY ? dy : std::llabs(dx);
    const int32_t majorStep = alongY ? 1 : (dx < 0 ? -1 : 1);
    // The minor movement per major step as a 16.16 fraction: from (0,0) to (8,2) it is 2 / 8 x
    // 65536 = 16384.
    uint32_t advance = 0;
    if (alongY && fy2 != fy1)
        advance = static_cast<uint32_t>(std::fabs(fx2 - fx1) / (fy2 - fy1) * 65536.0);
    else if (!alongY && fx2 != fx1)
        advance = static_cast<uint32_t>((fy2 - fy1) / std::fabs(fx2 - fx1) * 65536.0);
    uint32_t accumulator
        = static_cast<uint32_t>(std::fabs(fy1 - std::trunc(fy1)) * std::fabs(fx1 - std::trunc(fx1)) * 65536.0);
    // The accumulator's top eight fraction bits say how far the line has moved toward the next
    // minor pixel. At 16384 that is 64, so the main pixel gets 191 and its neighbour the remaining
    // 64.
    auto weightOf = [&]() { return 255 - ((accumulator >> 8) & 0xFF); };

    int64_t major = alongY ? ay : ax, minor = alongY ? ax : ay;
    auto at = [&](int64_t ma, int64_t mi, uint32_t weight) {
        if (alongY)
            blend(static_cast<int32_t>(mi), static_cast<int32_t>(ma), weight);
        else
            blend(static_cast<int32_t>(ma), static_cast<int32_t>(mi), weight);
    };
    at(major, minor, weightOf());
    // The first pixel is drawn above and the last below, so the loop makes majorLength - 1 steps.
    // In the (0,0) to (8,2) example the fourth step brings the accumulator to 65536: minor becomes
    // 1, the fraction 0, and (4,1) gets weight 255.
    for (int64_t i = 0; i + 1 < majorLength; ++i) {
        accumulator += advance;
        if (accumulator >= 0x10000) {
            minor += minorStep;
            accumulator &= 0xFFFF;
        }
        major += majorStep;
        uint32_t weight = weightOf();
        at(major, minor, weight);
        at(major, minor + minorStep, 255 - weight);
    }
    // The end goes to its own truncated position, not to where the steps arrived, with the weight
    // left by the last step.
    blend(static_cast<int32_t>(bx), static_cast<int32_t>(by), weightOf());
    UnlockSurface();
    return true;
}

bool DDImage::DrawTextOnSurface(const std::vector<TextCoveragePass>& passes, int width, int height, const Rect& clip)
{
    // True is returned here and when the surface cannot be opened, although nothing is drawn.
    if (!GetSurface())
        return true;
    // The frame's 3-D scene is closed before the surface is written behind it.
    if (display && display->GetScreenImage() == this && display->is3D && display->d3dInterface)
        display->d3dInterface->EndDraw();
    SurfacePixels s;
    if (!OpenSurface(*this, s))
        return true;
    const Rect bounds = CutToSurface(clip, s);
    const uint32_t bytes = s.BytesPerPixel();
    uint32_t top[3];
    // The largest value of each channel, 31 for 5 bits. A channel of width 0 gives 0, which the
    // division below has to test for.
    for (int c = 0; c < 3; ++c)
        top[c] = (1u << s.channelWidth[c]) - 1;
    // Passes are laid in their order, and a later one blends over what earlier ones left.
    for (const TextCoveragePass& pass : passes) {
        const Rect area = Rect::Intersection(bounds, Rect(pass.left, pass.top, width, height));
        for (int32_t y = area.y; y < area.y + area.height; ++y) {
            // Coverage is one byte per pixel in rows of the unclipped width, so the clipped part
            // has to be skipped: with pass.left 10 and area.x 12, reading starts at the row's
            // third byte.
            const uint8_t* coverage = pass.coverage + size_t(y - pass.top) * width + (area.x - pass.left);
            uint8_t* p = s.Row(y) + static_cast<ptrdiff_t>(area.x) * bytes;
            for (int32_t x = 0; x < area.width; ++x, p += bytes) {
                const uint32_t amount = coverage[x];
                if (amount == 0)
                    continue;
                const uint32_t d = s.Get(p);
                // Bits that belong to no channel are carried over unchanged.
                uint32_t result = d & ~(s.mask[0] | s.mask[1] | s.mask[2]);
                for (int c = 0; c < 3; ++c) {
                    // The channel as 8 bits, moved toward the text colour by the
                    // coverage, and back to the surface's width.
                    const uint32_t value = top[c] ? ((d & s.mask[c]) >> s.shift[c]) * 255 / top[c] : 0;
                    // A 5-bit 16 widens to 131; text value 255 at coverage 128 mixes to 49404 /
                    // 255 = 193, which returns to 5 bits as 23. The added 127 rounds to nearest.
                    const uint32_t mixed = (pass.rgb[c] * amount + value * (255 - amount) + 127) / 255;
                    result |= ((mixed * top[c] + 127) / 255) << s.shift[c] & s.mask[c];
                }
                s.Put(p, result);
            }
        }
    }
    UnlockSurface();
    // The surface has changed, so pixels held in memory would no longer match it.
    DiscardMemoryBits();
    return true;
}
