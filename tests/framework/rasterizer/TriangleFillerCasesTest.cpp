// Hand-worked cases of the scanline fillers: coverage and the top-left rule,
// sampling, thresholds, blends into each layout, and the faulty corners that
// the fillers mend (an empty blend, a saturating channel, negative channels).
#include "framework/rasterizer/TriangleFillerTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

int32_t Fixed(double value)
{
    return int32_t(std::lround(value * 65536.0));
}

FillerVertex At(double x, double y, double u = 0, double v = 0, uint32_t argb = 0)
{
    return { Fixed(x), Fixed(y), int32_t(((argb >> 24) & 0xFF) << 16), int32_t(((argb >> 16) & 0xFF) << 16),
        int32_t(((argb >> 8) & 0xFF) << 16), int32_t((argb & 0xFF) << 16), Fixed(u), Fixed(v) };
}

template <typename Word> struct Canvas {
    Canvas(int w, int h, Word fill)
        : width(w)
        , height(h)
        , pixels(size_t(w * h), fill)
    {
    }
    Word& at(int x, int y) { return pixels[size_t(y * width + x)]; }
    uint32_t pitch() const { return uint32_t(width * sizeof(Word)); }
    void Fill(int entry, const FillerVertex* v, const FillerTexture& texture = {}, const FillerColor& color = {})
    {
        DefaultTriangleFiller(entry)(v, pixels.data(), pitch(), texture, color, { 0, 0, width, height });
    }
    int width, height;
    std::vector<Word> pixels;
};

const uint32_t kWhite = 0xFFFFFFFF;
const FillerTexture kWhiteTexel { &kWhite, 1, 1 };

// Entry 16: every covered pixel is written with the texel, opaque.
std::vector<std::string> Coverage(FillerVertex a, FillerVertex b, FillerVertex c, int w = 8, int h = 8)
{
    Canvas<uint32_t> canvas(w, h, 0);
    FillerVertex v[3] = { a, b, c };
    canvas.Fill(16, v, kWhiteTexel);
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += canvas.at(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(TriangleFillerCoverage, RightTriangleCoversFourThreeTwoOnePixels)
{
    std::vector<std::string> expected
        = { "####....", "###.....", "##......", "#.......", "........", "........", "........", "........" };
    EXPECT_EQ(Coverage(At(0, 0), At(4, 0), At(0, 4)), expected);
    EXPECT_EQ(Coverage(At(0, 4), At(4, 0), At(0, 0)), expected); // vertex order does not matter
}

TEST(TriangleFillerCoverage, RowsAreCountedFromTheCeilingOfTheTopToBeforeTheCeilingOfTheBottom)
{
    // All three vertices between rows 10 and 11: nothing.
    auto empty = Coverage(At(1, 10.2), At(6, 10.5), At(3, 10.9), 8, 12);
    for (const std::string& row : empty)
        EXPECT_EQ(row, "........");
    // Top exactly on row 10, the rest at 10.5: row 10 is drawn.
    auto one = Coverage(At(1, 10), At(7, 10), At(4, 10.5), 8, 12);
    EXPECT_EQ(one[10], ".######.");
    EXPECT_EQ(one[11], "........");
    // Middle vertex on the long edge: no width, nothing drawn.
    for (const std::string& row : Coverage(At(0, 0), At(2, 2), At(4, 4)))
        EXPECT_EQ(row, "........");
}

TEST(TriangleFillerCoverage, TopAndLeftEdgesAreDrawnBottomAndRightEdgesAreNot)
{
    // The rectangle (2, 1) to (6, 4) split along its diagonal: columns 2..5, rows 1..3.
    Canvas<uint32_t> first(8, 6, 0), second(8, 6, 0);
    FillerVertex upper[3] = { At(2, 1), At(6, 1), At(6, 4) };
    FillerVertex lower[3] = { At(2, 1), At(6, 4), At(2, 4) };
    first.Fill(16, upper, kWhiteTexel);
    second.Fill(16, lower, kWhiteTexel);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            int times = (first.at(x, y) != 0) + (second.at(x, y) != 0);
            EXPECT_EQ(times, inside ? 1 : 0) << x << ", " << y;
        }
    }
}

TEST(TriangleFillerCoverage, TrianglesSharingAnEdgeDrawEachPixelOnce)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> coordinate(0, 31 << 16);
    for (int trial = 0; trial < 300; ++trial) {
        // A quadrilateral cut along the diagonal p0-p2.
        FillerVertex p[4];
        for (FillerVertex& vertex : p) {
            vertex = {};
            vertex.x = trial % 3 ? coordinate(random) : coordinate(random) & ~0xFFFF; // some on whole pixels
            vertex.y = trial % 2 ? coordinate(random) : coordinate(random) & ~0xFFFF;
        }
        // Keep p1 and p3 on opposite sides of the diagonal so the two halves do not overlap.
        auto side = [&](const FillerVertex& q) {
            return (int64_t(p[2].x) - p[0].x) * (int64_t(q.y) - p[0].y)
                - (int64_t(p[2].y) - p[0].y) * (int64_t(q.x) - p[0].x);
        };
        if ((side(p[1]) > 0) == (side(p[3]) > 0))
            continue;
        Canvas<uint32_t> a(32, 32, 0), b(32, 32, 0);
        FillerVertex t1[3] = { p[0], p[1], p[2] };
        FillerVertex t2[3] = { p[2], p[3], p[0] };
        a.Fill(16, t1, kWhiteTexel);
        b.Fill(16, t2, kWhiteTexel);
        for (size_t i = 0; i < a.pixels.size(); ++i)
            ASSERT_FALSE(a.pixels[i] && b.pixels[i]) << "trial " << trial << " pixel " << i << " drawn twice";
    }
}

// A 4 x 4 texture drawn one to one, corners at -0.5 and 3.5 as the matrix
// drawing places them: every sample falls on a texel centre.
Canvas<uint32_t> DrawFourByFour(int entry, const uint32_t* texels)
{
    Canvas<uint32_t> canvas(4, 4, 0);
    FillerTexture texture { texels, 4, 16 };
    FillerVertex a[3] = { At(-0.5, -0.5, 0, 0), At(3.5, -0.5, 4, 0), At(-0.5, 3.5, 0, 4) };
    FillerVertex b[3] = { At(3.5, -0.5, 4, 0), At(3.5, 3.5, 4, 4), At(-0.5, 3.5, 0, 4) };
    canvas.Fill(entry, a, texture);
    canvas.Fill(entry, b, texture);
    return canvas;
}

TEST(TriangleFillerSampling, FourByFourTextureDrawnOneToOne)
{
    uint32_t texels[16];
    for (int i = 0; i < 16; ++i)
        texels[i] = 0xFF000000u | uint32_t(i * 0x0F0B07 + 0x102030);
    Canvas<uint32_t> point = DrawFourByFour(16, texels);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(point.pixels[size_t(i)], texels[i]) << i;

    // Bilinear (as the driver draws it, with texture alpha): the texel under the
    // pixel weighs 254, its neighbours nothing, and 254 is written opaque.
    Canvas<uint32_t> filtered = DrawFourByFour(25, texels);
    for (int i = 0; i < 16; ++i) {
        uint32_t t = texels[i];
        uint32_t expected = 0xFF000000u | ((((t >> 16) & 0xFF) * 254 >> 8) << 16)
            | ((((t >> 8) & 0xFF) * 254 >> 8) << 8) | ((t & 0xFF) * 254 >> 8);
        EXPECT_EQ(filtered.pixels[size_t(i)], expected) << i;
    }
}

TEST(TriangleFillerSampling, BilinearLeftOfColumnZeroReadsTheRowAbove)
{
    // A 2 x 2 texture; the pixel at x = 0 samples a quarter texel from the left
    // edge, so its left neighbours come from column -1: in row 1 that is the
    // last texel of row 0, in row 0 it lies before the texture and reads 0.
    const uint32_t texels[4] = { 0xFF000000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF };
    FillerTexture texture { texels, 2, 4 };
    Canvas<uint32_t> canvas(2, 2, 0);
    auto sampleAt = [&](double u, double v) {
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0u);
        // A triangle covering pixel (0, 0) with a constant texture position.
        FillerVertex tri[3] = { At(0, 0, u, v), At(2, 0, u, v), At(0, 2, u, v) };
        canvas.Fill(25, tri, texture);
        return canvas.at(0, 0);
    };
    // On the centre of row 1 (fv forced to 1) a quarter texel right of the
    // edge: weights 63 for texel 1 (red, the end of row 0) and 191 for texel 2
    // (blue), alpha 254: written opaque.
    EXPECT_EQ(sampleAt(0.25, 1.5), 0xFF3E00BEu);
    // In row 0 column -1 lies before the texture and reads 0: only texel 0
    // (black) weighs 191, and over a transparent pixel alpha 191 blends to
    // alpha 190, black.
    EXPECT_EQ(sampleAt(0.25, 0.5), 0xBE000000u);
}

TEST(TriangleFillerThresholds, TexelAlphaEightSkipsNineBlends240IsOpaque)
{
    for (int entry : { 24, 56 }) {
        for (uint32_t alpha : { 8u, 9u, 239u, 240u }) {
            uint32_t texel = alpha << 24 | 0xC08040;
            Canvas<uint32_t> canvas(2, 2, 0xFF204060);
            FillerVertex v[3] = { At(0, 0, 0.5, 0.5), At(2, 0, 0.5, 0.5), At(0, 2, 0.5, 0.5) };
            canvas.Fill(entry, v, FillerTexture { &texel, 1, 1 });
            uint32_t got = canvas.at(0, 0);
            if (alpha == 8) {
                EXPECT_EQ(got, 0xFF204060u) << entry;
            } else if (alpha >= 240) {
                EXPECT_EQ(got, 0xFFC08040u) << entry;
            } else {
                // Over an opaque pixel both blends come to the same sums here.
                auto channel = [&](uint32_t s, uint32_t d) {
                    if (entry == 24)
                        return (((s * alpha) >> 8) * 256 + ((d * 255) >> 8) * (256 - alpha)) / 256;
                    return ((s * alpha) >> 8) + ((d * (255 - alpha)) >> 8);
                };
                uint32_t expected
                    = 0xFF000000u | channel(0xC0, 0x20) << 16 | channel(0x80, 0x40) << 8 | channel(0x40, 0x60);
                EXPECT_EQ(got, expected) << entry << " alpha " << alpha;
            }
        }
    }
}

TEST(TriangleFillerThresholds, UntexturedAlphaEightSkipsAbove240IsOpaque)
{
    struct Case {
        int32_t alpha16;
        uint32_t expected;
    };
    const uint32_t d = 0xFF000000;
    const Case cases[] = {
        { 8 << 16, d }, // exactly 8.0: skipped
        { (8 << 16) + 1, 0xFF000000u | ((200u * 8) >> 8) << 16 }, // just above: blended with k = 8
        { 240 << 16, 0xFF000000u | ((200u * 240) >> 8) << 16 }, // exactly 240.0: blended
        { (240 << 16) + 1, 0xFFC80000u }, // just above: opaque
    };
    for (const Case& c : cases) {
        for (int entry : { 4, 12, 5 }) {
            Canvas<uint32_t> canvas(2, 2, d);
            FillerVertex v[3] = { At(0, 0), At(2, 0), At(0, 2) };
            for (FillerVertex& vertex : v) {
                vertex.a = c.alpha16;
                vertex.r = 200 << 16;
            }
            canvas.Fill(entry, v);
            EXPECT_EQ(canvas.at(0, 0), c.expected) << std::hex << c.alpha16;
        }
    }
}

TEST(TriangleFillerBlend, HalfCoverageIntoOpaqueAndTransparentArgb)
{
    auto draw = [](uint32_t destination) {
        Canvas<uint32_t> canvas(2, 2, destination);
        FillerVertex v[3] = { At(0, 0, 0, 0, 0x80C86432), At(2, 0, 0, 0, 0x80C86432), At(0, 2, 0, 0, 0x80C86432) };
        canvas.Fill(4, v);
        return canvas.at(0, 0);
    };
    // Into an opaque pixel: alpha 255, channels (((S*128)>>8)*256 + ((D*255)>>8)*128) / 256.
    auto opaque = [](uint32_t s, uint32_t d) { return ((((s * 128) >> 8) * 256) + ((d * 255) >> 8) * 128) / 256; };
    EXPECT_EQ(draw(0xFF102030), 0xFF000000u | opaque(0xC8, 0x10) << 16 | opaque(0x64, 0x20) << 8 | opaque(0x32, 0x30));
    // Into a transparent pixel: alpha 127, channels ((S*128)>>8)*2.
    EXPECT_EQ(draw(0x00102030),
        0x7F000000u | ((0xC8u * 128) >> 8) * 2 << 16 | ((0x64u * 128) >> 8) * 2 << 8 | ((0x32u * 128) >> 8) * 2);
    // Into 0x888 the destination alpha is ignored.
    Canvas<uint32_t> rgb(2, 2, 0x00102030);
    FillerVertex v[3] = { At(0, 0, 0, 0, 0x80C86432), At(2, 0, 0, 0, 0x80C86432), At(0, 2, 0, 0, 0x80C86432) };
    rgb.Fill(36, v);
    auto plain = [](uint32_t s, uint32_t d) { return ((s * 128) >> 8) + ((d * 127) >> 8); };
    EXPECT_EQ(rgb.at(0, 0), 0xFF000000u | plain(0xC8, 0x10) << 16 | plain(0x64, 0x20) << 8 | plain(0x32, 0x30));
}

TEST(TriangleFillerBlend, NoCoverageOverATransparentPixelLeavesIt)
{
    // The tinted members have no lower bound on k: a tint alpha of 0 or 1 gives
    // k = 0, and over a pixel of alpha 0 the blend's divisor would be 0.
    for (int entry : { 18, 19, 26, 27, 22, 30 }) {
        for (int32_t tintAlpha : { 0, 1 }) {
            Canvas<uint32_t> canvas(2, 2, 0x00336699);
            FillerVertex v[3] = { At(0, 0, 0.5, 0.5, kWhite), At(2, 0, 0.5, 0.5, kWhite), At(0, 2, 0.5, 0.5, kWhite) };
            canvas.Fill(entry, v, kWhiteTexel, FillerColor { tintAlpha, 255, 255, 255 });
            EXPECT_EQ(canvas.at(0, 0), 0x00336699u) << "entry " << entry << " tint alpha " << tintAlpha;
        }
    }
    // Over an opaque pixel a tint alpha of 1 (k = 0 as well) still blends as
    // usual; a tint alpha of 0 covers nothing and leaves the pixel.
    Canvas<uint32_t> canvas(2, 2, 0xFF336699);
    FillerVertex v[3] = { At(0, 0, 0.5, 0.5), At(2, 0, 0.5, 0.5), At(0, 2, 0.5, 0.5) };
    canvas.Fill(18, v, kWhiteTexel, FillerColor { 1, 255, 255, 255 });
    auto keep = [](uint32_t d) { return (((d * 255) >> 8) * 256) / 255; };
    EXPECT_EQ(canvas.at(0, 0), 0xFE000000u | keep(0x33) << 16 | keep(0x66) << 8 | keep(0x99));
    Canvas<uint32_t> untouched(2, 2, 0xFF336699);
    untouched.Fill(18, v, kWhiteTexel, FillerColor { 0, 255, 255, 255 });
    EXPECT_EQ(untouched.at(0, 0), 0xFF336699u);
}

TEST(TriangleFillerBlend, FilteredSourceOverATransparentPixelSaturatesInsteadOfSpilling)
{
    // Opaque white sampled on its centre: 254 in each channel and in alpha. With
    // vertex alpha 2 the source term is 1 but k is only 1, so over alpha 0 the
    // channel would come to 256 and carry into its neighbour.
    for (int entry : { 21, 29 }) {
        Canvas<uint32_t> canvas(2, 2, 0x00000000);
        FillerVertex v[3]
            = { At(0, 0, 0.5, 0.5, 0x02FFFFFF), At(2, 0, 0.5, 0.5, 0x02FFFFFF), At(0, 2, 0.5, 0.5, 0x02FFFFFF) };
        canvas.Fill(entry, v, kWhiteTexel);
        // Entry 29 has k = (254 * 2) >> 8 = 1 as well.
        EXPECT_EQ(canvas.at(0, 0), 0x00FFFFFFu) << entry;
    }
}

TEST(TriangleFillerBlend, ChannelsSlightlyBelowZeroCountAsZero)
{
    // Rounding can leave an interpolated channel a few units below 0; such a
    // pixel is transparent and dark, never opaque or bright. Every layout,
    // including the 0x555 members.
    for (int entry : { 4, 36, 68, 100 }) {
        bool wide = entry < 64;
        FillerVertex transparent[3] = { At(0, 0), At(2, 0), At(0, 2) };
        for (FillerVertex& vertex : transparent) {
            vertex.a = -3;
            vertex.r = 255 << 16;
        }
        FillerVertex dark[3] = { At(0, 0), At(2, 0), At(0, 2) };
        for (FillerVertex& vertex : dark) {
            vertex.a = 255 << 16;
            vertex.r = -2;
            vertex.g = -1;
        }
        if (wide) {
            Canvas<uint32_t> canvas(2, 2, 0xFF123456);
            canvas.Fill(entry, transparent);
            EXPECT_EQ(canvas.at(0, 0), 0xFF123456u) << entry;
            canvas.Fill(entry, dark);
            EXPECT_EQ(canvas.at(0, 0), 0xFF000000u) << entry;
        } else {
            Canvas<uint16_t> canvas(2, 2, 0x1234);
            canvas.Fill(entry, transparent);
            EXPECT_EQ(canvas.at(0, 0), 0x1234u) << entry;
            canvas.Fill(entry, dark);
            EXPECT_EQ(canvas.at(0, 0), 0u) << entry;
        }
    }
}

TEST(TriangleFillerSixteenBit, OpaqueWritesPackTheTopBits)
{
    struct Case {
        int entry;
        uint32_t texel;
        uint16_t expected;
    };
    const Case cases[] = {
        { 80, 0xFFFFFFFF, 0xFFFF },
        { 112, 0xFFFFFFFF, 0x7FFF },
        { 80, 0xFF080408, 0x0821 },
        { 112, 0xFF080808, 0x0421 },
        { 88, 0xF0FF0000, 0xF800 }, // texture alpha 240: opaque
        { 120, 0xFF00FF00, 0x03E0 },
    };
    for (const Case& c : cases) {
        Canvas<uint16_t> canvas(2, 2, 0x8000);
        FillerVertex v[3] = { At(0, 0, 0.5, 0.5), At(2, 0, 0.5, 0.5), At(0, 2, 0.5, 0.5) };
        canvas.Fill(c.entry, v, FillerTexture { &c.texel, 1, 1 });
        EXPECT_EQ(canvas.at(0, 0), c.expected) << c.entry;
    }
    // A texel index past the end reads as black: opaque black without texture
    // alpha, left alone with it.
    for (int entry : { 80, 112, 88, 120 }) {
        Canvas<uint16_t> canvas(2, 2, 0x1234);
        FillerVertex v[3] = { At(0, 0, 5, 5), At(2, 0, 5, 5), At(0, 2, 5, 5) };
        canvas.Fill(entry, v, kWhiteTexel);
        EXPECT_EQ(canvas.at(0, 0), (entry & 8) ? 0x1234 : 0) << entry;
    }
}

TEST(TriangleFillerSixteenBit, BlendsScaleTheDestinationByWholeThirtySeconds)
{
    // Black texels at alpha 239 and 9 over white: only the scaled destination
    // remains, by 2/32 and by 30/32.
    for (auto [alpha, keep] : { std::pair { 239u, 2u }, std::pair { 9u, 30u } }) {
        uint32_t texel = alpha << 24;
        Canvas<uint16_t> rgb565(2, 2, 0xFFFF), rgb555(2, 2, 0xFFFF);
        FillerVertex v[3] = { At(0, 0, 0.5, 0.5), At(2, 0, 0.5, 0.5), At(0, 2, 0.5, 0.5) };
        rgb565.Fill(88, v, FillerTexture { &texel, 1, 1 });
        rgb555.Fill(120, v, FillerTexture { &texel, 1, 1 });
        uint32_t five = (31 * keep) >> 5, six = (63 * keep) >> 5;
        EXPECT_EQ(rgb565.at(0, 0), five << 11 | six << 5 | five) << alpha;
        // Bit 15 of 0x555 is never written, whatever it held.
        EXPECT_EQ(rgb555.at(0, 0), five << 10 | five << 5 | five) << alpha;
    }
}

TEST(TriangleFillerTint, TexturedVertexColourAndTintTintOnceOrTwiceByBlock)
{
    // White texel, white opaque vertices, tint (128, 128, 128, 128) over black.
    FillerVertex v[3] = { At(0, 0, 0.5, 0.5, kWhite), At(2, 0, 0.5, 0.5, kWhite), At(0, 2, 0.5, 0.5, kWhite) };
    const FillerColor tint { 128, 128, 128, 128 };
    // The vertices become 127.5; the 32-bit members tint each pixel once more:
    // m = e = 63, k = (63 * 255) >> 8 = 62, C = (255 * 63) >> 8 = 62, source (62 * 62) >> 8 = 15.
    Canvas<uint32_t> argb(2, 2, 0xFF000000);
    argb.Fill(22, v, kWhiteTexel, tint);
    EXPECT_EQ(argb.at(0, 0), 0xFF0F0F0Fu);
    // The 0x565 member without texture alpha works the same way: 15 >> 3 = 1, 15 >> 2 = 3.
    Canvas<uint16_t> rgb565(2, 2, 0);
    rgb565.Fill(86, v, kWhiteTexel, tint);
    EXPECT_EQ(rgb565.at(0, 0), 1 << 11 | 3 << 5 | 1);
    // The 0x555 members and the 0x565 ones with texture alpha use the tinted
    // vertices as they are: v = 127, A = (127 * 255) >> 8 = 126, m = 126,
    // field (126 * 126) >> 11 = 7 (green of 0x565 >> 10 = 15).
    Canvas<uint16_t> rgb555(2, 2, 0);
    rgb555.Fill(118, v, kWhiteTexel, tint);
    EXPECT_EQ(rgb555.at(0, 0), 7 << 10 | 7 << 5 | 7);
    Canvas<uint16_t> alpha565(2, 2, 0);
    alpha565.Fill(94, v, kWhiteTexel, tint); // texture alpha: A = (127 * 255) >> 8 = 126 as well
    EXPECT_EQ(alpha565.at(0, 0), 7 << 11 | 15 << 5 | 7);
}

} // namespace
