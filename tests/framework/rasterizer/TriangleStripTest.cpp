// The strip driver: strip order, flags, conversion to fixed point, clipping by
// hand-worked cases, and what reaches the destination through the real fillers:
// under any clip, inside it, what the whole draw paints.
#include "RecordingFillers.h"

#include "framework/rasterizer/TriangleStrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// Channels run alpha, red, green, blue. All four at 255 is the one value in the flag cases that
// leaves the tint bit clear, so tests use it when tint must not matter.
const FillerColor kWhiteFill { 255, 255, 255, 255 };
// Position and size, not two corners. The recording tests pair this 100 by 100 area with a
// destination of one uint32_t, so they hold only while the installed table entries write no
// pixels.
const RasterClipRect kWideClip { 0, 0, 100, 100 };

// The colour is packed as 0xAARRGGBB. Left out, it is fully transparent black, which matters only
// to tests that draw with vertex colours or read them back.
TriangleVertex V(float x, float y, float u = 0, float v = 0, uint32_t color = 0)
{
    return { x, y, u, v, color };
}

// The expected 16.16 value, cut toward zero and not rounded: 1.25 gives 81920, and a negative
// value with leftover bits moves up toward zero. The argument must stay below 32768 in size, as
// the cast is undefined once the product leaves int32_t.
int32_t FixedOf(float value)
{
    return int32_t(double(value) * 65536.0);
}

bool SamePosition(const FillerVertex& a, const FillerVertex& b)
{
    return a.x == b.x && a.y == b.y;
}

// The second triangle is (1, 3, 2) and not (1, 2, 3), which keeps both turning the same way. With
// these corners the cross product of the first two edges is +100 for (0, 1, 2) and for (1, 3, 2),
// but -100 for (1, 2, 3).
TEST(TriangleStrip, FourVerticesDrawTwoTrianglesWithTheStripsWinding)
{
    RecordingTable table;
    TriangleVertex strip[4] = { V(10, 10), V(20, 10), V(10, 20), V(20, 20) };
    uint32_t pixel = 0;
    RasterizeTriangleStrip(
        kWideClip, kWhiteFill, strip, 4, nullptr, &pixel, 400, PixelFormatCode::Argb8888, false, true);
    ASSERT_EQ(table.Fills().size(), 2u);
    const int order[2][3] = { { 0, 1, 2 }, { 1, 3, 2 } };
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(table.Fills()[t].vertices[i].x, FixedOf(strip[order[t][i]].x)) << t << i;
            EXPECT_EQ(table.Fills()[t].vertices[i].y, FixedOf(strip[order[t][i]].y)) << t << i;
        }
        EXPECT_EQ(table.Fills()[t].destination, &pixel);
        EXPECT_EQ(table.Fills()[t].pitch, 400u);
    }
}

// A strip of n vertices holds n - 2 triangles, so 2 is the largest count that draws nothing. The
// count is signed, and negative values must end the call as well, not turn into a huge unsigned
// loop bound.
TEST(TriangleStrip, FewerThanThreeVerticesDrawNothing)
{
    RecordingTable table;
    TriangleVertex strip[3] = { V(10, 10), V(20, 10), V(10, 20) };
    uint32_t pixel = 0;
    for (int32_t count : { 2, 1, 0, -1, -100 })
        RasterizeTriangleStrip(
            kWideClip, kWhiteFill, strip, count, nullptr, &pixel, 400, PixelFormatCode::Argb8888, false, true);
    EXPECT_TRUE(table.Fills().empty());
}

// Positions are scaled by 65536 alone, while u is first multiplied by the texture width and v by
// its height, giving texel units. Coordinates outside 0 to 1 pass through unwrapped and unclamped:
// u = -0.2 on a width of 3 becomes -39321.
TEST(TriangleStrip, VerticesBecomeSixteenSixteenPixelsTexelsAndChannels)
{
    RecordingTable table;
    // The first colour has four different channel values (128, 64, 32, 16), so a swapped channel
    // shows up in the checks below.
    TriangleVertex strip[3] = { V(1.25f, 2.5f, 0.3f, 0.7f, 0x80402010), V(30.75f, 2.5f, 1.0f, 0.1f, 0xFF00FF00),
        V(1.25f, 40.1f, -0.2f, 1.3f, 0x00000000) };
    uint32_t texels[15] = {};
    // Width 3 and height 5 differ on purpose for the checks: scaling u by the height or v by the
    // width would give other numbers.
    RasterTexture texture { texels, 3, 5, false };
    uint32_t pixel = 0;
    RasterizeTriangleStrip(
        kWideClip, kWhiteFill, strip, 3, &texture, &pixel, 400, PixelFormatCode::Argb8888, false, true);
    ASSERT_EQ(table.Fills().size(), 1u);
    const RecordedFill& fill = table.Fills()[0];
    EXPECT_EQ(fill.texture.texels, texels);
    EXPECT_EQ(fill.texture.width, 3u);
    EXPECT_EQ(fill.texture.texelCount, 15u);
    for (int i = 0; i < 3; ++i) {
        const FillerVertex& f = fill.vertices[i];
        EXPECT_EQ(f.x, FixedOf(strip[i].x));
        EXPECT_EQ(f.y, FixedOf(strip[i].y));
        // The product is formed in double and truncated once at the end. Multiplying in float
        // first would round in between and could land one unit away.
        EXPECT_EQ(f.u, int32_t(double(strip[i].u) * 3 * 65536.0));
        EXPECT_EQ(f.v, int32_t(double(strip[i].v) * 5 * 65536.0));
        // Each channel becomes a whole number with 16 empty fraction bits, so alpha 0x80 is stored
        // as 128 << 16. The largest, 255 << 16, still fits a signed 32-bit value.
        EXPECT_EQ(f.a, int32_t((strip[i].color >> 24) << 16));
        EXPECT_EQ(f.r, int32_t(((strip[i].color >> 16) & 0xFF) << 16));
        EXPECT_EQ(f.g, int32_t(((strip[i].color >> 8) & 0xFF) << 16));
        EXPECT_EQ(f.b, int32_t((strip[i].color & 0xFF) << 16));
    }
    // The literals 3.0 and 65536.0 are doubles, so 0.3f is widened before it is multiplied. The
    // result is 58982, just under nine tenths of a texel.
    EXPECT_EQ(table.Fills()[0].vertices[0].u, int32_t(0.3f * 3.0 * 65536.0));
}

// The expected index is the layout's bits (0x20, 0x40 or 0x60, and none for 8888) plus one bit for
// each flag. The filtered Rgb565 case, for example, is 64 + 16 + 8 + 1 = 89.
TEST(TriangleStrip, FlagsAreWorkedOutFromColourTextureAndLayout)
{
    RecordingTable table;
    TriangleVertex strip[3] = { V(10, 10), V(20, 10), V(10, 20) };
    uint32_t texel = 0xFFFFFFFF;
    RasterTexture opaque { &texel, 1, 1, false };
    RasterTexture translucent { &texel, 1, 1, true };
    uint32_t pixel = 0;
    struct Case {
        FillerColor color;
        const RasterTexture* texture;
        PixelFormatCode format;
        bool bilinear, vertexColors;
        int expected;
    };
    // Any one channel below 255 is enough for the tint bit: alpha 254 sets it in the second case,
    // blue 0 in the third. In the last case there is no texture, so filtering keeps its own bit
    // but does not bring in texture alpha, and the unknown layout counts as 8888, giving index 7.
    const Case cases[] = {
        { kWhiteFill, &opaque, PixelFormatCode::Argb8888, false, false, TFB_TEXTURED },
        { { 254, 255, 255, 255 }, &opaque, PixelFormatCode::Argb8888, false, false, TFB_TEXTURED | TFB_TINT },
        { { 255, 255, 255, 0 }, &opaque, PixelFormatCode::Rgb888, false, false, 0x20 | TFB_TEXTURED | TFB_TINT },
        // Filtered drawing always takes the texture-alpha fillers.
        { kWhiteFill, &opaque, PixelFormatCode::Rgb565, true, false, 0x40 | TFB_TEXTURED | TFB_TEXTURE_ALPHA | 1 },
        { kWhiteFill, &translucent, PixelFormatCode::Rgb555, false, true,
            0x60 | TFB_TEXTURED | TFB_TEXTURE_ALPHA | TFB_VERTEX_COLOR },
        { { 10, 20, 30, 40 }, nullptr, static_cast<PixelFormatCode>(0x1234), true, true,
            TFB_VERTEX_COLOR | TFB_TINT | 1 },
    };
    for (const Case& c : cases) {
        RecordedFills().clear();
        RasterizeTriangleStrip(
            kWideClip, c.color, strip, 3, c.texture, &pixel, 400, c.format, c.bilinear, c.vertexColors);
        ASSERT_EQ(table.Fills().size(), 1u);
        EXPECT_EQ(table.Fills()[0].index, c.expected);
        EXPECT_EQ(table.Fills()[0].color.a, c.color.a);
        EXPECT_EQ(table.Fills()[0].color.b, c.color.b);
    }
}

TEST(TriangleStrip, TheClipIsHandedToTheFillersAndTheTrianglesAreNotCutThere)
{
    // Cut at the clip, the triangles' slopes and values would differ with the
    // clip, and a part drawn under a small clip would not match the whole draw.
    RecordingTable table;
    RasterClipRect clip { 0, 0, 50, 50 };
    // The middle vertex is 19 pixels past the clip's right edge, but well within the range of
    // 16.16 numbers, so nothing calls for a cut.
    TriangleVertex strip[3] = { V(10, 10, 0, 0, 0xFF0000FF), V(69, 20, 0, 0, 0x00FF0000), V(10, 30, 0, 0, 0xFF00FF00) };
    uint32_t pixel = 0;
    RasterizeTriangleStrip(
        clip, { 128, 255, 255, 255 }, strip, 3, nullptr, &pixel, 200, PixelFormatCode::Argb8888, false, true);
    ASSERT_EQ(table.Fills().size(), 1u);
    const RecordedFill& fill = table.Fills()[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fill.vertices[i].x, FixedOf(strip[i].x)) << i;
        EXPECT_EQ(fill.vertices[i].y, FixedOf(strip[i].y)) << i;
    }
    // Full red shows the vertex was not replaced by an interpolated one: a cut at x = 50 would
    // have left about 172.
    EXPECT_EQ(fill.vertices[1].r, 255 << 16);
    EXPECT_EQ(fill.clip.x, 0);
    EXPECT_EQ(fill.clip.y, 0);
    EXPECT_EQ(fill.clip.width, 50);
    EXPECT_EQ(fill.clip.height, 50);
}

// Only the limit of the number format cuts a triangle. One vertex outside it crosses two edges,
// which leaves four corners and so two fills, both starting at corner 0.
TEST(TriangleStrip, OneVertexBeyondFixedPointsReachMakesAQuadrilateralDrawnAsAFan)
{
    RecordingTable table;
    // 16.16 fixed point reaches x = 32767; the vertex at 40000 is cut off there.
    RasterClipRect clip { 0, 0, 50, 50 };
    TriangleVertex strip[3]
        = { V(10, 10, 0, 0, 0xFF0000FF), V(40000, 20, 0, 0, 0x00FF0000), V(10, 30, 0, 0, 0xFF00FF00) };
    uint32_t pixel = 0;
    RasterizeTriangleStrip(
        clip, { 128, 255, 255, 255 }, strip, 3, nullptr, &pixel, 200, PixelFormatCode::Argb8888, false, true);
    ASSERT_EQ(table.Fills().size(), 2u);
    const RecordedFill& first = table.Fills()[0];
    const RecordedFill& second = table.Fills()[1];
    // (0, 1, 2) and (0, 2, 3): the shared vertices are handed over unchanged,
    // colours included, so both triangles see the same values there.
    EXPECT_EQ(0, std::memcmp(&first.vertices[0], &second.vertices[0], sizeof(FillerVertex)));
    EXPECT_EQ(0, std::memcmp(&first.vertices[2], &second.vertices[1], sizeof(FillerVertex)));
    // The polygon: (10, 10), cut at x = 32767 on the way out, cut on the way
    // back, (10, 30).
    EXPECT_EQ(first.vertices[0].x, 10 << 16);
    EXPECT_LE(first.vertices[1].x, 32767 << 16);
    // The lower bound keeps the new corner within a pixel of the limit, so a cut made at the
    // clip's right edge, x = 50, would fail here.
    EXPECT_GE(first.vertices[1].x, 32766 << 16);
    EXPECT_LE(first.vertices[2].x, 32767 << 16);
    EXPECT_EQ(second.vertices[2].x, 10 << 16);
    EXPECT_EQ(second.vertices[2].y, 30 << 16);
    // The cut toward (40000, 20) is made from the outside vertex:
    // t = (32767 - 40000) / (10 - 40000).
    float t = (32767.0f - 40000.0f) / (10.0f - 40000.0f);
    // Here t is 7233 / 39990, about 0.181. The min repeats the clamp to the bound, since float
    // rounding in the interpolation could otherwise end slightly beyond 32767.
    EXPECT_EQ(first.vertices[1].x, FixedOf(std::min(40000.0f + (10.0f - 40000.0f) * t, 32767.0f)));
    EXPECT_EQ(first.vertices[1].y, FixedOf(20.0f + (10.0f - 20.0f) * t));
    // Alpha is truncated to a whole number before the shift: 0.181 of the way from 0 to 255 is
    // 46.1, stored as 46 << 16 with no fraction bits.
    EXPECT_EQ(first.vertices[1].a, int32_t(0.0f + t * 255.0f) << 16);
}

// The vertex passes the limit by 11 in x and by 9 in y. Removing it leaves five corners: the two
// other vertices, one point on x = 32767, the corner (32767, 32767) itself, and one point on y =
// 32767 near x = 32760. A fan over five corners is three triangles.
TEST(TriangleStrip, ACornerCanLeaveAPentagon)
{
    RecordingTable table;
    // The right and bottom edges are 32700 + 67 = 32767, so the clip reaches exactly to the limit
    // and the triangle overlaps it.
    RasterClipRect clip { 32700, 32700, 67, 67 };
    // The middle vertex lies beyond the corner (32767, 32767) of what fixed
    // point can address.
    TriangleVertex strip[3] = { V(32758, 32753), V(32778, 32776), V(32752, 32763) };
    uint32_t pixel = 0;
    RasterizeTriangleStrip(clip, kWhiteFill, strip, 3, nullptr, &pixel, 80, PixelFormatCode::Argb8888, false, true);
    ASSERT_EQ(table.Fills().size(), 3u);
    for (const RecordedFill& fill : table.Fills()) {
        // Every triangle of the fan starts at the same polygon corner. Only positions are
        // compared, as that is all this check needs.
        EXPECT_TRUE(SamePosition(fill.vertices[0], table.Fills()[0].vertices[0]));
        for (const FillerVertex& v : fill.vertices) {
            EXPECT_LE(v.x, 32767 << 16);
            EXPECT_LE(v.y, 32767 << 16);
        }
    }
}

TEST(TriangleStrip, TrianglesOutsideTheClipAreSkippedAndTheStripGoesOn)
{
    RecordingTable table;
    RasterClipRect clip { 0, 0, 20, 20 };
    // Triangle 0 lies left of the clip; triangle 1 (1, 3, 2) reaches inside.
    TriangleVertex strip[4] = { V(-30, 0), V(-10, 0), V(-30, 10), V(15, 10) };
    uint32_t pixel = 0;
    RasterizeTriangleStrip(clip, kWhiteFill, strip, 4, nullptr, &pixel, 80, PixelFormatCode::Argb8888, false, true);
    ASSERT_EQ(table.Fills().size(), 1u);
    // Vertex 1 of the recorded fill is strip vertex 3, which shows that the surviving fill is the
    // second triangle with its order (1, 3, 2) kept after the skip.
    EXPECT_EQ(table.Fills()[0].vertices[1].x, 15 << 16);

    // A triangle whose right edge is the clip's left edge covers none of its
    // pixels (nor does one below its bottom edge), and is skipped too.
    RecordedFills().clear();
    TriangleVertex touching[3] = { V(-5, 2), V(0, 2), V(-5, 9) };
    RasterizeTriangleStrip(clip, kWhiteFill, touching, 3, nullptr, &pixel, 80, PixelFormatCode::Argb8888, false, true);
    TriangleVertex below[3] = { V(2, 20), V(9, 20), V(2, 29) };
    RasterizeTriangleStrip(clip, kWhiteFill, below, 3, nullptr, &pixel, 80, PixelFormatCode::Argb8888, false, true);
    EXPECT_TRUE(table.Fills().empty());

    // An empty clip rectangle draws nothing at all.
    RecordedFills().clear();
    // The same strip would draw here if the clip had any width: the point (5, 8) lies inside its
    // second triangle.
    RasterizeTriangleStrip(
        { 5, 5, 0, 10 }, kWhiteFill, strip, 4, nullptr, &pixel, 80, PixelFormatCode::Argb8888, false, true);
    EXPECT_TRUE(table.Fills().empty());
}

// With nothing to cut, the output list points at the caller's own vertices and takes none from the
// pool. Those vertices must therefore outlive the list, and a null pointer marks its end.
TEST(TriangleStripClipping, AVertexOnTheBoundIsInsideAndKeepsItsValues)
{
    ClipVertexPool pool;
    TriangleVertex a = V(0, 0, 0.25f, 0.5f, 0x11223344), b = V(10, 0), c = V(0, 10);
    const TriangleVertex* out[kClipListCapacity];
    // The bounds come as minimum x, maximum x, minimum y, maximum y. The vertices b and c lie
    // exactly on the maximum bounds, so this also checks that a bound counts as inside.
    int32_t n = ClipTriangleToRect(&a, &b, &c, out, 0, 10, 0, 10, pool);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0], &a);
    EXPECT_EQ(out[1], &b);
    EXPECT_EQ(out[2], &c);
    EXPECT_EQ(out[3], nullptr);
    EXPECT_EQ(pool.count, 0);

    // The stages pass a vertex on the bound and cut the edge that leaves.
    TriangleVertex outside = V(-4, 2);
    // A stage takes a null-terminated list and treats it as a closed polygon, so the edge from the
    // last vertex back to the first is examined too.
    const TriangleVertex* in[4] = { &a, &outside, &c, nullptr };
    const TriangleVertex* stage[kClipListCapacity];
    // Both edges to the outside vertex start on the bound: each is still cut,
    // at t = 1, repeating the point it starts from.
    ASSERT_EQ(ClipAgainstMinX(in, stage, 0, pool), 4);
    EXPECT_EQ(stage[0], &a);
    EXPECT_EQ(stage[1]->x, 0.0f);
    EXPECT_EQ(stage[1]->y, 0.0f);
    EXPECT_EQ(stage[2]->x, 0.0f);
    EXPECT_EQ(stage[2]->y, 10.0f);
    EXPECT_EQ(stage[3], &c);
    EXPECT_EQ(stage[4], nullptr);
    // One pool entry for each cut, even though both new vertices repeat points that were already
    // there.
    EXPECT_EQ(pool.count, 2);
}

// Starting from the outside vertex fixes the direction of the interpolation, so an edge gives the
// same cut whichever way round the polygon it is walked. Here t = (0 + 1) / (1 + 1) = 0.5, and
// 127.5 becomes 127 in every channel that runs between 0 and 255.
TEST(TriangleStripClipping, CutVertexInterpolatesFromTheOutsideVertexAndTruncatesColours)
{
    TriangleVertex outside = V(-1, 2, 0, 1, 0xFF0000FF);
    TriangleVertex inside = V(1, 4, 1, 0, 0x00FF0000);
    TriangleVertex cut;
    CutEdgeAtX(outside, inside, 0, cut);
    EXPECT_EQ(cut.x, 0.0f);
    EXPECT_EQ(cut.y, 3.0f);
    EXPECT_EQ(cut.u, 0.5f);
    EXPECT_EQ(cut.v, 0.5f);
    EXPECT_EQ(cut.color, 0x7F7F007Fu); // alpha 127, red 127, green 0, blue 127

    TriangleVertex above = V(5, -2, 0, 0, 0), below = V(5, 2, 0, 0, 0xFFFFFFFF);
    CutEdgeAtY(above, below, 0, cut);
    EXPECT_EQ(cut.y, 0.0f);
    EXPECT_EQ(cut.color, 0x7F7F7F7Fu);
}

// The real fillers behind the driver.
class StripDrawing : public ::testing::Test {
protected:
    // Dispatch goes through one global table, and other tests replace its entries. Refilling it
    // before each test keeps the results independent of the order in which tests run.
    void SetUp() override { InitTriangleFillerTable(); }
};

TEST_F(StripDrawing, EveryColumnAndRowOfTheClipIsDrawnAndNothingOutside)
{
    const int w = 10, h = 8;
    std::vector<uint32_t> pixels(w * h, 0);
    uint32_t white = 0xFFFFFFFF;
    RasterTexture texture { &white, 1, 1, false };
    // The slanted edge follows x + y = 200, far beyond the 10 by 8 picture, so the clip alone
    // decides which pixels change. The texture coordinates are constant and hit the single white
    // texel, so a drawn pixel is never 0.
    TriangleVertex big[3] = { V(-100, -100, 0.5f, 0.5f), V(300, -100, 0.5f, 0.5f), V(-100, 300, 0.5f, 0.5f) };
    RasterizeTriangleStrip(
        { 1, 1, 6, 4 }, kWhiteFill, big, 3, &texture, pixels.data(), w * 4, PixelFormatCode::Argb8888, false, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(pixels[size_t(y * w + x)] != 0, x >= 1 && x < 7 && y >= 1 && y < 5) << x << ", " << y;
}

TEST_F(StripDrawing, APartDrawnUnderAClipIsTheWholeDrawThere)
{
    // A picture turned and scaled about a fractional place, as a swimming fish
    // is drawn; a repaint of a part clips it anywhere, also through its middle.
    // Inside the part, every pixel is what the whole draw paints; outside it,
    // nothing changes. On every layout, point sampled and filtered, tinted or not.
    const int w = 760, h = 400;
    const int tw = 46, th = 30;
    std::vector<uint32_t> texels(size_t(tw * th));
    // Every seventh texel is fully transparent; the others have alpha from 60 to 255, and texel
    // 15, for example, is opaque (60 + 195). Blending therefore depends on the background, and a
    // texel picked one place off is likely to show.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i]
            = uint32_t(i % 7 == 0 ? 0 : 60 + i * 13 % 196) << 24 | (uint32_t(i * 0x030507u + 0x406080u) & 0xFFFFFF);
    const RasterTexture texture { texels.data(), tw, th, true };
    struct Case {
        float angle, scale, x, y;
        RasterClipRect part;
    };
    std::vector<Case> cases = {
        // Parts a repaint of the menu in a window was seen to leave a seam in.
        { 0.31f, 1.6f, 690.5f, 330.25f, { 652, 291, 60, 92 } },
        { -0.42f, 1.25f, 700, 320, { 676, 281, 38, 79 } },
        { 2.9f, 1.1f, 697.75f, 309.5f, { 678, 269, 38, 81 } },
        { 1.2f, 0.7f, 694.2f, 258.6f, { 679, 243, 31, 31 } },
        // A quarter turn, no turn, a half turn: edges on pixel boundaries.
        { 0, 1, 40, 40, { 30, 30, 10, 10 } },
        { 1.5707964f, 1, 40.5f, 40.5f, { 33, 20, 7, 40 } },
        { 3.1415927f, 2, 60, 60.5f, { 50, 40, 1, 30 } },
        { 0.001f, 0.5f, 80.25f, 20.75f, { 70, 15, 11, 1 } },
    };
    // The seed is fixed and the engine's output is set by the standard, so the same 60 cases run
    // everywhere. Plain remainders are used because the results of the library's distributions
    // differ between implementations.
    std::mt19937 random(5);
    for (int i = 0; i < 60; ++i) {
        Case c;
        c.angle = float(random() % 6283) / 1000.0f - 3.1415f;
        c.scale = 0.4f + float(random() % 160) / 100.0f;
        c.x = 60 + float(random() % 60000) / 100.0f;
        c.y = 60 + float(random() % 24000) / 100.0f;
        // The ranges keep each part within the picture: its right edge is at most 659 + 19 + 50 =
        // 728 of 760, and its bottom at most 299 + 19 + 50 = 368 of 400. The row comparison below
        // relies on that for its byte offsets.
        c.part = { int(c.x) - 40 + int(random() % 60), int(c.y) - 40 + int(random() % 60), 1 + int(random() % 50),
            1 + int(random() % 50) };
        cases.push_back(c);
    }
    const PixelFormatCode layouts[]
        = { PixelFormatCode::Argb8888, PixelFormatCode::Rgb888, PixelFormatCode::Rgb565, PixelFormatCode::Rgb555 };
    for (PixelFormatCode layout : layouts) {
        const bool sixteen = layout == PixelFormatCode::Rgb565 || layout == PixelFormatCode::Rgb555;
        const uint32_t pitch = uint32_t(w) * (sixteen ? 2 : 4);
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            // Filtering follows k modulo 2 and tint follows k modulo 3, so the four pairings all
            // occur within k = 0 to 3, the cases that must also paint something.
            const bool bilinear = k % 2 == 1;
            const FillerColor tint = k % 3 == 0 ? kWhiteFill : FillerColor { 150, 250, 240, 200 };
            // The quad as the matrix draw builds it: centred half a pixel up and
            // left of the place.
            const float cs = std::cos(c.angle) * c.scale, sn = std::sin(c.angle) * c.scale;
            // Each row is x, y, u, v around the picture's centre. The order top left, top right,
            // bottom left, bottom right is what a four-vertex strip needs to cover the quad.
            const float corners[4][4] = { { -tw / 2.0f, -th / 2.0f, 0, 0 }, { tw / 2.0f, -th / 2.0f, 1, 0 },
                { -tw / 2.0f, th / 2.0f, 0, 1 }, { tw / 2.0f, th / 2.0f, 1, 1 } };
            TriangleVertex quad[4];
            for (int v = 0; v < 4; ++v)
                quad[v] = V(cs * corners[v][0] - sn * corners[v][1] + c.x - 0.5f,
                    sn * corners[v][0] + cs * corners[v][1] + c.y - 0.5f, corners[v][2], corners[v][3]);
            // The background changes from byte to byte, so a stray write stands out where a flat
            // colour might hide it. Both draws start from identical copies, which blending needs
            // to give equal results.
            std::vector<uint8_t> background(size_t(pitch) * h);
            for (size_t b = 0; b < background.size(); ++b)
                background[b] = uint8_t(b * 37 + b / pitch * 11);
            std::vector<uint8_t> whole = background, part = background;
            RasterizeTriangleStrip(
                { 0, 0, w, h }, tint, quad, 4, &texture, whole.data(), pitch, layout, bilinear, false);
            RasterizeTriangleStrip(c.part, tint, quad, 4, &texture, part.data(), pitch, layout, bilinear, false);
            // Row by row: inside the part as the whole draw, the rest untouched.
            const size_t bytes = sixteen ? 2 : 4;
            // Offsets are in bytes, not pixels, because one loop serves the 16-bit and the 32-bit
            // layouts.
            const size_t partLeft = size_t(c.part.x) * bytes, partRight = size_t(c.part.x + c.part.width) * bytes;
            bool painted = false;
            for (int y = 0; y < h; ++y) {
                const size_t row = size_t(y) * pitch;
                const bool rowInside = y >= c.part.y && y < c.part.y + c.part.height;
                const std::vector<uint8_t>& middle = rowInside ? whole : background;
                // Three spans per row: left of the part, the part, and right of it. The outer two
                // must still be background; the middle is compared with the whole draw, or with
                // the background on rows above and below the part.
                const bool same = std::equal(part.data() + row, part.data() + row + partLeft, background.data() + row)
                    && std::equal(
                        part.data() + row + partLeft, part.data() + row + partRight, middle.data() + row + partLeft)
                    && std::equal(
                        part.data() + row + partRight, part.data() + row + pitch, background.data() + row + partRight);
                ASSERT_TRUE(same) << "layout " << std::hex << int(layout) << std::dec << " case " << k << " row " << y
                                  << (rowInside ? " through" : " outside") << " the part " << c.part.x << ","
                                  << c.part.y << " " << c.part.width << "x" << c.part.height;
                painted = painted
                    || (rowInside
                        && !std::equal(whole.data() + row + partLeft, whole.data() + row + partRight,
                            background.data() + row + partLeft));
            }
            // Two draws that paint nothing would also compare equal. The first four cases must
            // change at least one byte in their part; the random ones are exempt, as their part
            // may miss the picture.
            if (k < 4) {
                EXPECT_TRUE(painted) << "case " << k << " paints nothing in its part";
            }
        }
    }
}

// The half-pixel shift puts pixel x at texel coordinate x + 0.5, the middle of texel x, so point
// sampling copies the texture one to one. The buffer has a fifth column and row that must keep
// their old value, which catches a quad drawn one pixel too wide or too tall.
TEST_F(StripDrawing, FourByFourTextureAsTheMatrixDrawingPlacesIt)
{
    uint32_t texels[16];
    // The largest product, 0x010203 * 202, stays below 24 bits, so the texels have different
    // colours and each keeps alpha 255.
    for (int i = 0; i < 16; ++i)
        texels[i] = 0xFF000000u | uint32_t(0x010203 * (i * 13 + 7));
    RasterTexture texture { texels, 4, 4, false };
    TriangleVertex quad[4] = { V(-0.5f, -0.5f, 0, 0), V(3.5f, -0.5f, 1, 0), V(-0.5f, 3.5f, 0, 1), V(3.5f, 3.5f, 1, 1) };
    for (bool bilinear : { false, true }) {
        std::vector<uint32_t> pixels(25, 0x12345678);
        RasterizeTriangleStrip({ 0, 0, 5, 5 }, kWhiteFill, quad, 4, &texture, pixels.data(), 20,
            PixelFormatCode::Argb8888, bilinear, false);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                uint32_t got = pixels[size_t(y * 5 + x)];
                if (x == 4 || y == 4) {
                    EXPECT_EQ(got, 0x12345678u);
                    continue;
                }
                uint32_t t = texels[y * 4 + x];
                // Filtering at texel centres does not return the texel unchanged: each colour
                // channel is scaled by 254 / 256 and truncated, so 255 becomes 253 and 200 becomes
                // 198, while the alpha written is 255.
                uint32_t expected = bilinear ? 0xFF000000u | ((((t >> 16) & 0xFF) * 254 >> 8) << 16)
                        | ((((t >> 8) & 0xFF) * 254 >> 8) << 8) | ((t & 0xFF) * 254 >> 8)
                                             : t;
                EXPECT_EQ(got, expected) << x << ", " << y << (bilinear ? " bilinear" : "");
            }
        }
    }
}

TEST_F(StripDrawing, UntexturedWithoutVertexColoursDrawsNothingEvenTinted)
{
    std::vector<uint32_t> pixels(100, 0xAABBCCDD);
    TriangleVertex strip[3] = { V(0, 0, 0, 0, 0xFFFFFFFF), V(9, 0, 0, 0, 0xFFFFFFFF), V(0, 9, 0, 0, 0xFFFFFFFF) };
    RasterizeTriangleStrip({ 0, 0, 10, 10 }, { 255, 200, 0, 0 }, strip, 3, nullptr, pixels.data(), 40,
        PixelFormatCode::Argb8888, false, false);
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0xAABBCCDDu);
    // The same strip and tint with vertex colours switched on now paints, which shows that the
    // missing vertex colour kept the first draw blank.
    RasterizeTriangleStrip({ 0, 0, 10, 10 }, { 255, 200, 0, 0 }, strip, 3, nullptr, pixels.data(), 40,
        PixelFormatCode::Argb8888, false, true);
    EXPECT_EQ(pixels[0], 0xFFC70000u); // vertex colours times the tint: (255 * 200) >> 8 = 199
}

// Converting such a float to an integer is undefined in C++, so the driver has to deal with these
// values before fixed point. The test asks only that no pixel outside the clip changes; whether
// anything is drawn inside is left open.
TEST_F(StripDrawing, CoordinatesThatAreNotNumbersOrHugeStayInsideTheClip)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int w = 16, h = 12;
    const RasterClipRect clip { 3, 2, 8, 6 };
    uint32_t white = 0xFFFFFFFF;
    RasterTexture texture { &white, 1, 1, true };
    // The bad values sit in positions in most strips, and only in texture coordinates in the
    // fifth. The last strip has four vertices, so its second triangle is tried too, and 3e9 is
    // beyond int32_t even before scaling.
    const std::vector<std::vector<TriangleVertex>> strips = {
        { V(nan, 5), V(8, 3), V(4, 7) },
        { V(4, 4), V(inf, 5), V(5, 9) },
        { V(-inf, -inf), V(inf, 3), V(5, inf) },
        { V(-1e30f, 4), V(1e30f, 5), V(6, 1e30f) },
        { V(4, 4, nan, 1e30f), V(9, 4, -1e30f, inf), V(4, 8, 0, -inf) },
        { V(3e9f, -3e9f), V(-3e9f, 3e9f), V(3e9f, 3e9f), V(-3e9f, -3e9f) },
    };
    for (const auto& strip : strips) {
        std::vector<uint32_t> pixels(w * h, 0);
        RasterizeTriangleStrip(clip, kWhiteFill, strip.data(), int32_t(strip.size()), &texture, pixels.data(), w * 4,
            PixelFormatCode::Argb8888, true, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels[size_t(y * w + x)] != 0) {
                    EXPECT_TRUE(x >= 3 && x < 11 && y >= 2 && y < 8) << x << ", " << y;
                }
    }
}

// The threads share only the filler table, which SetUp fills before they start and the draws
// merely read. Each has its own texels, strip and destination.
TEST_F(StripDrawing, SeparateCallsMayRunOnSeparateThreads)
{
    // Each call owns its clipping scratch: two threads clipping at once draw
    // what each would draw alone.
    auto draw = [](int seed, std::vector<uint32_t>& pixels) {
        uint32_t texels[4] = { 0xFFFF0000, 0x80FFFFFF, 0xFF00FF00, 0x400000FF };
        RasterTexture texture { texels, 2, 2, true };
        // The 400 draws blend into the same buffer without clearing it, so one wrong draw can
        // still be visible at the end. The seed shifts the sequence of shapes: s starts at 8 for
        // seed 1 and at 16 for seed 2, so the threads work on different triangles.
        for (int i = 0; i < 400; ++i) {
            float s = float((seed * 31 + i * 7) % 23);
            TriangleVertex strip[4] = { V(-5 + s, -3, 0, 0, 0xFF808080), V(30 - s, 2 + s, 1, 0, 0x80FFFFFF),
                V(2, 25 - s, 0, 1, 0xFFFFFFFF), V(28, 28, 1, 1, 0x40FF00FF) };
            RasterizeTriangleStrip({ 1, 1, 20, 20 }, { 200, 255, 128, 255 }, strip, 4, &texture, pixels.data(), 24 * 4,
                PixelFormatCode::Argb8888, i % 2 == 0, true);
        }
    };
    std::vector<uint32_t> alone1(24 * 24, 0), alone2(24 * 24, 0), together1(24 * 24, 0), together2(24 * 24, 0);
    draw(1, alone1);
    draw(2, alone2);
    std::thread first([&] { draw(1, together1); });
    std::thread second([&] { draw(2, together2); });
    // Both joins must come before the comparison, as the threads write to these vectors by
    // reference. Destroying a std::thread that is still joinable would also end the program.
    first.join();
    second.join();
    EXPECT_EQ(alone1, together1);
    EXPECT_EQ(alone2, together2);
}

} // namespace
