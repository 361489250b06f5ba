// The in-memory image's matrix and textured-triangle drawing, which hand their
// vertices to the triangle rasterizer: placement, texture mapping, the
// destination layout chosen from the alpha flags, vertex colours, the
// rasterizer's edge rule as seen through these calls, and parts drawn under a
// clip that are what the whole draw paints there.
#include "TestDoubles.h"

#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/rasterizer/TriangleFillerTable.h"
#include "support/FakeGraphicsApp.h"

#include "PixelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

class TrianglesTest : public PixelTest {
protected:
    void SetUp() override { InitTriangleFillerTable(); }

    static std::vector<uint32_t> Distinct(int width, int height)
    {
        std::vector<uint32_t> words;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                words.push_back(Word(255, 40 * x + 30, 50 * y + 20, 200 - 20 * (x + y)));
        return words;
    }
    static void DrawMatrix(MemoryImage& dest, MemoryImage& source, float x, float y, const Matrix3x3& matrix,
        const Rect& clip, bool smooth = false, const Color& color = Color::White)
    {
        dest.DrawImageWithMatrix(
            &source, x, y, matrix, clip, color, DrawMode::Normal, Rect(0, 0, source.width, source.height), smooth);
    }
};

TEST_F(TrianglesTest, AnUnscaledMatrixDrawReproducesTheTextureExactly)
{
    // Identity at (4, 4): the 4 x 4 quad spans 1.5 .. 5.5, so it covers the
    // pixels 2 .. 5 (from x - w/2 on) and samples each texel at its centre.
    const std::vector<uint32_t> words = Distinct(4, 4);
    auto source = Make(4, 4, words);
    auto dest = Filled(8, 8, 0xFF000000u);
    const int before = dest->changeCount;
    DrawMatrix(*dest, *source, 4, 4, Matrix3x3(), Rect(0, 0, 8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            ASSERT_EQ(At(*dest, x, y), inside ? words[size_t(y - 2) * 4 + size_t(x - 2)] : 0xFF000000u)
                << x << "," << y;
        }
    EXPECT_EQ(dest->changeCount, before + 1);
    EXPECT_TRUE(source->drawn);
}

TEST_F(TrianglesTest, AClipAsLargeAsTheDrawnSquareKeepsAllOfIt)
{
    // The clip's last column and row are drawn like any other.
    const std::vector<uint32_t> words = Distinct(4, 4);
    auto source = Make(4, 4, words);
    auto dest = Filled(8, 8, 0xFF000000u);
    DrawMatrix(*dest, *source, 4, 4, Matrix3x3(), Rect(2, 2, 4, 4));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            ASSERT_EQ(At(*dest, x, y), inside ? words[size_t(y - 2) * 4 + size_t(x - 2)] : 0xFF000000u)
                << x << "," << y;
        }
}

TEST_F(TrianglesTest, ATurnedAndScaledDrawClippedToAPartPaintsThereWhatTheWholeDrawPaints)
{
    // A cel of a picture, scaled then turned and placed at a fractional point,
    // as a swimming fish is drawn, through the drawing context; a repaint of a
    // part of the screen clips it anywhere. Translucent and opaque destinations
    // (the two 32-bit layouts), point sampled and filtered, tinted or not.
    const int celWidth = 40, celHeight = 26;
    std::vector<uint32_t> sheet(size_t(celWidth * 2 * celHeight));
    for (size_t i = 0; i < sheet.size(); ++i)
        sheet[i]
            = uint32_t(i % 5 == 0 ? 0 : 50 + i * 11 % 206) << 24 | (uint32_t(i * 0x050301u + 0x204060u) & 0xFFFFFF);
    auto source = Make(celWidth * 2, celHeight, sheet);
    struct Case {
        float angle, scale, x, y;
        Rect part;
    };
    std::vector<Case> cases = {
        { 0.31f, 1.6f, 690.5f, 330.25f, Rect(652, 291, 60, 92) },
        { -0.42f, 1.25f, 700, 320, Rect(676, 281, 38, 79) },
        { 2.9f, 1.1f, 697.75f, 309.5f, Rect(678, 269, 38, 81) },
        { 1.2f, 0.7f, 694.2f, 258.6f, Rect(679, 243, 31, 31) },
        { 0, 1, 700, 300, Rect(690, 290, 10, 10) },
    };
    std::mt19937 random(21);
    for (int i = 0; i < 40; ++i) {
        Case c;
        c.angle = float(random() % 6283) / 1000.0f - 3.1415f;
        c.scale = 0.4f + float(random() % 160) / 100.0f;
        c.x = 640 + float(random() % 8000) / 100.0f;
        c.y = 250 + float(random() % 10000) / 100.0f;
        c.part = Rect(int(c.x) - 40 + int(random() % 60), int(c.y) - 40 + int(random() % 60), 1 + int(random() % 50),
            1 + int(random() % 50));
        cases.push_back(c);
    }
    for (bool opaque : { false, true }) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            const auto draw = [&](const Rect& clip) {
                auto screen = Filled(800, 400, opaque ? 0xFF1A5A82u : 0xC01A5A82u);
                if (opaque) {
                    screen->fixedAlphaFlags = true;
                    screen->hasAlpha = false;
                    screen->hasTransparency = false;
                }
                Graphics g(screen.get());
                g.ReplaceClipRect(clip.x, clip.y, clip.width, clip.height);
                g.SetSmoothTransforms(k % 2 == 1);
                if (k % 3 != 0) {
                    g.SetTintImages(true);
                    g.SetColor(Color(250, 240, 200, 170));
                }
                AffineTransform transform;
                transform.Scale(c.scale, c.scale);
                transform.RotateRadians(c.angle);
                g.DrawImagePartTransformedAtFloat(
                    source.get(), transform, Rect(celWidth, 0, celWidth, celHeight), c.x, c.y);
                return Words(*screen);
            };
            const std::vector<uint32_t> whole = draw(Rect(0, 0, 800, 400));
            const std::vector<uint32_t> part = draw(c.part);
            const std::vector<uint32_t> untouched = draw(Rect(0, 0, 0, 0));
            for (int y = 0; y < 400; ++y)
                for (int x = 600; x < 800; ++x) {
                    const size_t at = size_t(y) * 800 + size_t(x);
                    const bool inside
                        = x >= c.part.x && x < c.part.x + c.part.width && y >= c.part.y && y < c.part.y + c.part.height;
                    ASSERT_EQ(part[at], inside ? whole[at] : untouched[at])
                        << "case " << k << (opaque ? " opaque" : " translucent") << " at " << x << "," << y << " part "
                        << c.part.x << "," << c.part.y << " " << c.part.width << "x" << c.part.height;
                }
        }
    }
}

TEST_F(TrianglesTest, SmoothMatrixDrawWeighsEachTexelCentre)
{
    // Bilinear sampling at a texel centre forces both fractions to 1/65536: the
    // texel weighs (255 x 65534) >> 16 = 254, which is opaque (>= 240), and each
    // channel becomes (c x 254) >> 8.
    const std::vector<uint32_t> words = Distinct(4, 4);
    auto source = Make(4, 4, words);
    auto dest = Filled(8, 8, 0xFF000000u);
    DrawMatrix(*dest, *source, 4, 4, Matrix3x3(), Rect(0, 0, 8, 8), true);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) {
            uint32_t s = words[size_t(y - 2) * 4 + size_t(x - 2)];
            ASSERT_EQ(At(*dest, x, y), Word(255, R(s) * 254 >> 8, G(s) * 254 >> 8, B(s) * 254 >> 8)) << x << "," << y;
        }
}

TEST_F(TrianglesTest, AQuarterTurnMatrixTurnsTheTexture)
{
    // Rows (cos, sin), (-sin, cos) take (x, y) to (y, -x): the top-right texel
    // goes to the top-left, the top-left to the bottom-left.
    const uint32_t a = 0xFFFF0000u, b = 0xFF00FF00u, c = 0xFF0000FFu, d = 0xFFFFFFFFu;
    auto source = Make(2, 2, { a, b, c, d });
    auto dest = Filled(8, 8, 0);
    Matrix3x3 turn;
    turn.Rotate(std::numbers::pi_v<float> / 2);
    DrawMatrix(*dest, *source, 4, 4, turn, Rect(0, 0, 8, 8));
    EXPECT_EQ(At(*dest, 3, 3), b);
    EXPECT_EQ(At(*dest, 4, 3), d);
    EXPECT_EQ(At(*dest, 3, 4), a);
    EXPECT_EQ(At(*dest, 4, 4), c);
    EXPECT_EQ(At(*dest, 2, 3), 0u);
}

TEST_F(TrianglesTest, ForcedOpaqueDestinationsTakeTheLayoutWithoutAlpha)
{
    // A texel of alpha 128 blends with k = 128, source term (c x 128) >> 8 =
    // (100, 50, 25). Into a destination with alpha (transparent black) the blend
    // divides by the new alpha: n = 128, so 2 x (100, 50, 25) with alpha 127.
    // Into one whose flags are fixed as opaque the alpha byte is ignored and
    // written 0xFF: (100, 50, 25) + 0.
    auto source = Filled(2, 2, Word(128, 200, 100, 50));
    auto withAlpha = Filled(4, 4, 0);
    DrawMatrix(*withAlpha, *source, 2, 2, Matrix3x3(), Rect(0, 0, 4, 4));
    EXPECT_EQ(At(*withAlpha, 1, 1), Word(127, 200, 100, 50));

    auto opaque = Filled(4, 4, 0);
    opaque->ForceAlphaFlags(false, false);
    DrawMatrix(*opaque, *source, 2, 2, Matrix3x3(), Rect(0, 0, 4, 4));
    EXPECT_EQ(At(*opaque, 1, 1), Word(255, 100, 50, 25));
    EXPECT_EQ(At(*opaque, 0, 0), 0u);
}

TEST_F(TrianglesTest, MatrixDrawOfAForeignSourceDrawsNothing)
{
    RecordingImage foreign(4, 4);
    auto dest = Filled(8, 8, 0);
    const int before = dest->changeCount;
    dest->DrawImageWithMatrix(
        &foreign, 4, 4, Matrix3x3(), Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, Rect(0, 0, 4, 4), false);
    EXPECT_EQ(dest->changeCount, before);
    EXPECT_TRUE(foreign.drawn);
}

TEST_F(TrianglesTest, AClipBeyondTheDestinationIsNarrowedToIt)
{
    auto source = Filled(4, 4, 0xFFFFFFFFu);
    auto dest = Filled(6, 6, 0);
    Matrix3x3 big;
    big.Scale(8, 8);
    DrawMatrix(*dest, *source, 3, 3, big, Rect(-50, -50, 200, 200));
    // Narrowed to the 6 x 6 image, all of which the picture covers.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(*dest, x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST_F(TrianglesTest, TrianglesAreMovedByTheOffsetAndUntexturedWithoutAnImage)
{
    // The right triangle (0, 0), (4, 0), (0, 4) covers rows of 4, 3, 2 and 1
    // pixels; opaque vertex colours are written as they are.
    TriangleVertex triangle[3]
        = { { 0, 0, 0, 0, 0xFF102030u }, { 4, 0, 0, 0, 0xFF102030u }, { 0, 4, 0, 0, 0xFF102030u } };
    auto dest = Filled(8, 8, 0);
    dest->DrawTexturedTriangles(nullptr, triangle, 1, Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, 2, 1, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = y >= 1 && y < 5 && x >= 2 && x < 2 + 4 - (y - 1);
            ASSERT_EQ(At(*dest, x, y), inside ? 0xFF102030u : 0u) << x << "," << y;
        }

    // Without an image and without vertex colours nothing is drawn, yet the
    // change is counted; a foreign image draws untextured as well.
    TriangleVertex plain[3] = { { 0, 0, 0, 0, 0 }, { 4, 0, 0, 0, 0 }, { 0, 4, 0, 0, 0 } };
    auto empty = Filled(8, 8, 0);
    const int before = empty->changeCount;
    empty->DrawTexturedTriangles(nullptr, plain, 1, Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, 0, 0, false);
    EXPECT_EQ(Words(*empty), std::vector<uint32_t>(64, 0u));
    EXPECT_EQ(empty->changeCount, before + 1);

    RecordingImage foreign(4, 4);
    auto viaForeign = Filled(8, 8, 0);
    viaForeign->DrawTexturedTriangles(
        &foreign, triangle, 1, Rect(0, 0, 8, 8), Color::White, DrawMode::Normal, 2, 1, false);
    EXPECT_EQ(Words(*viaForeign), Words(*dest));
    EXPECT_TRUE(foreign.drawn);
}

TEST_F(TrianglesTest, VertexColoursTurnOnPerTriangle)
{
    auto white = Filled(4, 4, 0xFFFFFFFFu);
    // Two triangles making the square 0 .. 4: the first with all colours 0 (no
    // vertex colours: the texel itself), the second with opaque white colours
    // (modulated: (255 x 255) >> 8 = 254).
    TriangleVertex square[6] = {
        { 0, 0, 0, 0, 0 },
        { 4, 0, 1, 0, 0 },
        { 0, 4, 0, 1, 0 },
        { 4, 0, 1, 0, 0xFFFFFFFFu },
        { 4, 4, 1, 1, 0xFFFFFFFFu },
        { 0, 4, 0, 1, 0xFFFFFFFFu },
    };
    auto dest = Filled(6, 6, 0xFF000000u);
    dest->DrawTexturedTriangles(white.get(), square, 2, Rect(0, 0, 6, 6), Color::White, DrawMode::Normal, 0, 0, false);
    EXPECT_EQ(At(*dest, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(*dest, 3, 3), Word(255, 254, 254, 254));
    EXPECT_TRUE(white->drawn);

    // One opaque white vertex among zeros: the zero vertices count as transparent
    // black, so the triangle fades toward them.
    TriangleVertex fading[3] = { { 0, 0, 0, 0, 0 }, { 5, 0, 1, 0, 0xFFFFFFFFu }, { 0, 5, 0, 1, 0 } };
    auto faded = Filled(6, 6, 0xFF000000u);
    faded->DrawTexturedTriangles(white.get(), fading, 1, Rect(0, 0, 6, 6), Color::White, DrawMode::Normal, 0, 0, false);
    EXPECT_EQ(R(At(*faded, 0, 0)), 0u);
    EXPECT_GT(R(At(*faded, 4, 0)), 150u);
    EXPECT_LT(R(At(*faded, 0, 3)), R(At(*faded, 3, 0)));
}

TEST_F(TrianglesTest, GraphicsMatrixDrawUsesItsSmoothFlagAndTranslation)
{
    const std::vector<uint32_t> words = Distinct(4, 4);
    auto source = Make(4, 4, words);
    auto viaGraphics = Filled(10, 10, 0xFF000000u);
    Graphics g(viaGraphics.get());
    g.Translate(1, 2);
    g.SetSmoothTransforms(true);
    g.DrawImageWithMatrix(source.get(), Matrix3x3(), Rect(0, 0, 4, 4), 3, 3);
    auto direct = Filled(10, 10, 0xFF000000u);
    DrawMatrix(*direct, *source, 4, 5, Matrix3x3(), Rect(0, 0, 10, 10), true);
    EXPECT_EQ(Words(*viaGraphics), Words(*direct));
    EXPECT_EQ(At(*direct, 2, 3), Word(255, R(words[0]) * 254 >> 8, G(words[0]) * 254 >> 8, B(words[0]) * 254 >> 8));
}

} // namespace
