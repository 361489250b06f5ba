/*
 * Pins down, to the last bit of rounding, the pixels that fills, lines, coverage spans and image
 * draws leave in an image held in memory. Small images are built from known words, drawn on, and
 * compared with values worked out by hand. The first two tests hold the BlendMath table and packed
 * mixes to plain divisions and single-channel mixes, and the last sends random images through the
 * formulas written out in Reference. The destination's alpha flags, the tint and the mode decide
 * which formula applies, so some tests set a flag by hand to reach a path. Random data comes from
 * fixed seeds, so that a failure can be repeated.
 */
#include "TestDoubles.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/BlendMath.h"
#include "framework/graphics/MemoryImage.h"
#include "support/FakeGraphicsApp.h"

#include "PixelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace {

// Adds nothing to PixelTest; it gives these tests a suite name of their own.
class BlitTest : public PixelTest {
protected:
};

TEST_F(BlitTest, CoverageTableMatchesTheDivisionsForEveryAlphaPair)
{
    // The source alpha starts at 1 because the weight divides by the resulting alpha, which is 0
    // when both alphas are 0. From 1 up the divisor is at least 1.
    for (uint32_t da = 0; da < 256; ++da)
        for (uint32_t a = 1; a < 256; ++a) {
            const BlendMath::CoverageEntry& e = BlendMath::Coverage(da, a);
            ASSERT_EQ(e.alpha, da + ((255 - da) * a) / 255) << da << " " << a;
            // The weight is the source's share of the resulting alpha, scaled to 255. For da 0 and
            // a 128 the alpha is 128 and the weight 128 x 255 / 128 = 255: with nothing
            // underneath, the source counts almost whole.
            ASSERT_EQ(e.weight, (a * 255) / (da + ((255 - da) * a) / 255)) << da << " " << a;
        }
}

TEST_F(BlitTest, PackedMixesEqualTheChannelMixes)
{
    using namespace BlendMath;
    // Computes each mix one channel at a time and expects the packed versions to give the same
    // word, with a top byte of 0. The two packed mixes differ in blue alone: the first rounds
    // once, the second rounds each product before adding. ASSERT_EQ returns from the lambda only,
    // so the loops go on after a failure.
    auto check = [](uint32_t x, uint32_t y, uint32_t w) {
        uint32_t one = Pack(0, Mix1(R(x), R(y), w), Mix1(G(x), G(y), w), Mix1(B(x), B(y), w));
        uint32_t mixed = Pack(0, Mix1(R(x), R(y), w), Mix1(G(x), G(y), w), Mix2(B(x), B(y), w));
        ASSERT_EQ(MixWords1(x, y, w), one) << std::hex << x << " " << y << " " << w;
        ASSERT_EQ(MixWords12(x, y, w), mixed) << std::hex << x << " " << y << " " << w;
    };
    // Values at both ends and around the middle, where a carry or borrow between neighbouring
    // packed channels would show. The calls below derive green and blue from the same value, so
    // the three channels of a word differ.
    const uint32_t edges[] = { 0, 1, 2, 127, 128, 129, 254, 255 };
    for (uint32_t w = 0; w <= 255; ++w)
        for (uint32_t x : edges)
            for (uint32_t y : edges)
                check(Word(0, x, 255 - x, x ^ 0x55), Word(0, y, y ^ 0xAA, 255 - y), w);
    RandomGenerator random;
    random.SetSeed(99);
    // The masks keep the top byte clear, as the expected words have 0 there. The weight stays
    // within 0 to 255, the range the table produces.
    for (int i = 0; i < 200000; ++i)
        check(random.Next() & 0xFFFFFF, random.Next() & 0xFFFFFF, random.Next() % 256);
}

TEST_F(BlitTest, FillsAndCoverageMatchTheWrittenArithmetic)
{
    RandomGenerator random;
    random.SetSeed(7);
    std::vector<uint32_t> words;
    // About a third of the pixels are made opaque; the rest take a random alpha, so both common
    // and odd destination alphas are met.
    for (int i = 0; i < 64 * 4; ++i)
        words.push_back(((random.Next() % 3 == 0 ? 255 : random.Next() & 0xFF) << 24) | (random.Next() & 0xFFFFFF));
    std::vector<uint8_t> coverage;
    for (int i = 0; i < 64 * 4; ++i)
        coverage.push_back(uint8_t(random.Next()));
    for (int trial = 0; trial < 20; ++trial) {
        Color color(
            int(random.Next() & 0xFF), int(random.Next() & 0xFF), int(random.Next() & 0xFF), int(random.Next() % 256));
        // A random alpha would seldom be 255, so the first trial forces it to make sure the direct
        // store is tried.
        if (trial == 0)
            color.alpha = 255;
        auto fill = Make(64, 4, words);
        fill->FillRect(Rect(0, 0, 64, 4), color, DrawMode::Normal);
        auto spans = Make(64, 4, words);
        std::vector<Span> rows;
        for (int y = 0; y < 4; ++y)
            rows.push_back({ y, 0, 64 });
        // The coverage map starts at (0, 0) with a pitch of 64, the image width, so one index i
        // serves the pixels, the words and the map.
        spans->FillSpansWithCoverage(rows.data(), 4, color, DrawMode::Normal, coverage.data(), 0, 0, 64, nullptr);
        for (int i = 0; i < 64 * 4; ++i) {
            uint32_t d = words[size_t(i)];
            // The expected blend for one pixel at source alpha a. Returning early on 0 keeps the
            // destination word as it is and also avoids dividing by na, which would be 0 over a
            // transparent pixel.
            auto cover = [&](uint32_t a) {
                if (a == 0)
                    return d;
                uint32_t da = d >> 24, na = da + ((255 - da) * a) / 255, w = (a * 255) / na;
                auto mix = [&](int shift, int c) { return (((d >> shift) & 0xFF) * (256 - w) + uint32_t(c) * w) >> 8; };
                return Word(na, mix(16, color.red), mix(8, color.green), mix(0, color.blue));
            };
            // An opaque fill stores the colour itself. Sent through the blend it would get weight
            // 255 of 256, and white over black would come out as 254.
            uint32_t filled = color.alpha == 255 ? color.ToARGB() : cover(uint32_t(color.alpha));
            ASSERT_EQ(fill->pixels[size_t(i)], filled) << trial << " " << i;
            // Adding 1 to the coverage before the shift lets 255 keep the alpha whole: (255 x 256)
            // >> 8 = 255. Coverage 0 gives (255 x 1) >> 8 = 0. Spans have no direct store, so even
            // an opaque colour at full coverage goes through the blend.
            ASSERT_EQ(spans->pixels[size_t(i)], cover((uint32_t(color.alpha) * (coverage[size_t(i)] + 1u)) >> 8))
                << trial << " " << i;
        }
    }
}

TEST_F(BlitTest, FillRectOpaqueStoresTheColourWhateverTheMode)
{
    // Adding would give 110, 120, 130 over this grey, so the additive pass shows that an opaque
    // fill ignores the mode. The two neighbours checked show that the fill stays inside its
    // rectangle.
    for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
        auto image = Filled(4, 3, Word(255, 100, 100, 100));
        image->FillRect(Rect(1, 1, 2, 1), Color(10, 20, 30, 255), mode);
        EXPECT_EQ(At(*image, 1, 1), Word(255, 10, 20, 30));
        EXPECT_EQ(At(*image, 2, 1), Word(255, 10, 20, 30));
        EXPECT_EQ(At(*image, 0, 1), Word(255, 100, 100, 100));
        EXPECT_EQ(At(*image, 1, 0), Word(255, 100, 100, 100));
    }
}

TEST_F(BlitTest, FillRectBlendsPartialAlpha)
{
    // Alpha 128 over opaque white: na 255, w 128, each channel (255 x 128 + c x 128) >> 8.
    auto image = Filled(1, 1, 0xFFFFFFFF);
    image->FillRect(Rect(0, 0, 1, 1), Color(10, 20, 30, 128), DrawMode::Normal);
    EXPECT_EQ(At(*image, 0, 0), Word(255, 132, 137, 142));

    // Over a transparent pixel the colour is taken almost whole: na 128, w 255.
    auto clear = Filled(1, 1, 0);
    // The colour keeps 255 of 256 parts and the destination adds 0: (200 x 255) >> 8 = 199, and
    // likewise 99 and 49.
    clear->FillRect(Rect(0, 0, 1, 1), Color(200, 100, 50, 128), DrawMode::Normal);
    EXPECT_EQ(At(*clear, 0, 0), Word(128, 199, 99, 49));

    // Alpha 0 changes nothing, not even fully transparent pixels.
    auto untouched = Make(2, 1, { 0x00123456, 0xFF654321 });
    untouched->FillRect(Rect(0, 0, 2, 1), Color(255, 255, 255, 0), DrawMode::Normal);
    EXPECT_EQ(At(*untouched, 0, 0), 0x00123456u);
    EXPECT_EQ(At(*untouched, 1, 0), 0xFF654321u);
}

TEST_F(BlitTest, ClearRectStoresZero)
{
    auto image = Filled(3, 1, 0xFFFFFFFF);
    // Clearing writes the whole word, alpha included, with no blending. The pixel at x 0 lies
    // outside the rectangle and stays white.
    image->ClearRect(Rect(1, 0, 2, 1));
    EXPECT_EQ(At(*image, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(*image, 1, 0), 0u);
    EXPECT_EQ(At(*image, 2, 0), 0u);
}

TEST_F(BlitTest, StraightLinesAreFills)
{
    RecordingImage probe(20, 20);
    auto image = Filled(10, 10, 0xFF000000);
    // Both end points belong to the line, so x 2 to 7 is six pixels.
    image->DrawLine(2, 5, 7, 5, Color(0, 255, 0, 255), DrawMode::Normal);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(At(*image, x, 5), x >= 2 && x <= 7 ? 0xFF00FF00u : 0xFF000000u) << x;
    // Given from the bottom up, this line must still cover y 1 to 4. The green pixel at (3, 5) is
    // left from the first line, just past its end.
    image->DrawLine(3, 4, 3, 1, Color(0, 0, 255, 255), DrawMode::Normal);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(At(*image, 3, y), y >= 1 && y <= 4 ? 0xFF0000FFu : (y == 5 ? 0xFF00FF00u : 0xFF000000u)) << y;

    // An additive straight line is a normal fill: it replaces rather than adds.
    auto red = Filled(4, 1, 0xFFFF0000);
    // Adding green to red would give yellow, 0xFFFFFF00.
    red->DrawLine(0, 0, 3, 0, Color(0, 255, 0, 255), DrawMode::Additive);
    EXPECT_EQ(At(*red, 1, 0), 0xFF00FF00u);
}

TEST_F(BlitTest, SlantedLinesStepByTheDecisionValue)
{
    struct Case {
        double x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    };
    // The first two cases are one line drawn from either end and must light the same pixels. At x
    // 1 and x 3 its true y is 0.5 and 1.5, and both ties take the smaller y. The third is steep
    // and lights one pixel per row; the fourth runs upwards.
    const Case cases[] = {
        { 0, 0, 4, 2, { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 } } },
        { 4, 2, 0, 0, { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 4, 2 } } },
        { 0, 0, 1, 3, { { 0, 0 }, { 0, 1 }, { 1, 2 }, { 1, 3 } } },
        { 0, 3, 3, 0, { { 0, 3 }, { 1, 2 }, { 2, 1 }, { 3, 0 } } },
    };
    for (const Case& c : cases) {
        auto image = Filled(6, 6, 0xFF000000);
        image->DrawLine(c.x1, c.y1, c.x2, c.y2, Color::White, DrawMode::Normal);
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                if (At(*image, x, y) != 0xFF000000u)
                    lit.push_back({ x, y });
        // The scan goes row by row while pairs sort by x first, so both lists are sorted to
        // compare them as sets.
        std::sort(lit.begin(), lit.end());
        auto expected = c.pixels;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lit, expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(BlitTest, LineColoursPremultiplyRoundAndSaturate)
{
    // Opaque white stores 254, not 255.
    auto white = Filled(3, 3, 0xFF000000);
    white->DrawLine(0, 0, 2, 1, Color::White, DrawMode::Normal);
    EXPECT_EQ(At(*white, 0, 0), Word(255, 254, 254, 254));

    // Partial alpha premultiplies the colour first and the result is opaque.
    auto blend = Filled(3, 3, Word(255, 0, 0, 255));
    // Red becomes 200 x 128 / 255 = 100 and green 50, both over 0. Blue has nothing to add and
    // keeps about half of its 255.
    blend->DrawLine(0, 0, 2, 1, Color(200, 100, 0, 128), DrawMode::Normal);
    EXPECT_EQ(At(*blend, 0, 0), Word(255, 100, 50, 127));

    // Additive adds colour x alpha / 255 and saturates.
    auto black = Filled(3, 3, 0x00000000);
    // The destination's alpha is 0 here, yet the result has 255: additive lines make the pixel
    // opaque, whereas additive image draws keep the destination's alpha.
    black->DrawLine(0, 0, 2, 1, Color(200, 100, 50, 255), DrawMode::Additive);
    EXPECT_EQ(At(*black, 0, 0), Word(255, 200, 100, 50));
    auto bright = Filled(3, 3, Word(255, 100, 200, 250));
    // Each channel would reach 300 (100 + 200, 200 + 100, 250 + 50) and has to stop at 255 without
    // carrying into its neighbour.
    bright->DrawLine(0, 0, 2, 1, Color(200, 100, 50, 255), DrawMode::Additive);
    EXPECT_EQ(At(*bright, 0, 0), Word(255, 255, 255, 255));

    // Other modes draw nothing.
    auto other = Filled(3, 3, 0xFF000000);
    other->DrawLine(0, 0, 2, 1, Color::White, static_cast<DrawMode>(2));
    EXPECT_EQ(At(*other, 0, 0), 0xFF000000u);
}

TEST_F(BlitTest, AntialiasedLineSpreadsCoverageOverTwoPixels)
{
    auto image = Filled(6, 3, 0xFF000000);
    image->DrawLineAntialiased(0, 0, 4, 1, Color::White, DrawMode::Normal);
    // Coverage c over opaque black gives (255 x c) >> 8 per channel.
    auto grey = [](uint32_t c) {
        uint32_t v = (255 * c) >> 8;
        return Word(255, v, v, v);
    };
    EXPECT_EQ(At(*image, 0, 0), grey(255));
    // The line falls a quarter of a pixel per column, so at x 1 the fraction v is 64: the lower
    // pixel takes v and the upper one 255 - v = 191. The columns at x 2 and 3 follow with v 128
    // and 192.
    EXPECT_EQ(At(*image, 1, 0), grey(191));
    EXPECT_EQ(At(*image, 1, 1), grey(64));
    EXPECT_EQ(At(*image, 2, 0), grey(127));
    EXPECT_EQ(At(*image, 2, 1), grey(128));
    EXPECT_EQ(At(*image, 3, 0), grey(63));
    EXPECT_EQ(At(*image, 3, 1), grey(192));
    EXPECT_EQ(At(*image, 4, 1), grey(63)); // the last pixel takes 255 - v of the last step
    EXPECT_EQ(At(*image, 4, 0), 0xFF000000u);
    EXPECT_EQ(At(*image, 0, 2), 0xFF000000u);

    auto additive = Filled(6, 3, 0xFF000000);
    int before = additive->changeCount;
    additive->DrawLineAntialiased(0, 0, 4, 1, Color::White, DrawMode::Additive);
    EXPECT_EQ(At(*additive, 0, 0), 0xFF000000u); // slanted lines only in the normal mode
    // The call counts as one change although no pixel differs. An image draw in an unknown mode,
    // tested further down, leaves the count alone.
    EXPECT_EQ(additive->changeCount, before + 1);
}

TEST_F(BlitTest, LinesWithNearlyEqualOrUnusableEndpointsStayInBounds)
{
    // Clipped endpoints can lie a hair apart; the 16.16 step must not overflow.
    auto image = Filled(4, 4, 0xFF000000);
    // The x values differ by a ten-millionth and the y values by 0.6. Their quotient is about six
    // million, far beyond what a 16.16 number in 32 bits can hold. The second call swaps the axes
    // to try the same with y.
    image->DrawLineAntialiased(1.2, 1.3, 1.2000001, 1.9, Color::White, DrawMode::Normal);
    image->DrawLineAntialiased(1.3, 1.2, 1.9, 1.2000001, Color::White, DrawMode::Normal);
    EXPECT_NE(At(*image, 1, 1), 0xFF000000u);
    // No pixel is compared after the NaN calls; they pass by returning.
    image->DrawLine(0.5, 0.5, std::nan(""), 3, Color::White, DrawMode::Normal);
    image->DrawLineAntialiased(0.5, 0.5, std::nan(""), 3, Color::White, DrawMode::Normal);
    image->DrawLine(std::nan(""), 2, 3, 2, Color::White, DrawMode::Normal);
}

TEST_F(BlitTest, CoverageSpansWeightTheAlphaPerPixel)
{
    auto image = Filled(5, 2, 0xFF000000);
    // A pixel (x, y) reads entry y x 3 + (x - 1), so (3, 0) takes the 128 and (2, 1) takes entry
    // 4.
    const uint8_t map[] = { 0, 255, 128, 7, 7, 7 }; // top-left at (1, 0), pitch 3
    // A span is given as row, first x and length: x 1 to 3 on row 0, then the single pixel x 2 on
    // row 1.
    const Span spans[] = { { 0, 1, 3 }, { 1, 2, 1 } };
    image->FillSpansWithCoverage(spans, 2, Color::White, DrawMode::Normal, map, 1, 0, 3, nullptr);
    EXPECT_EQ(At(*image, 1, 0), 0xFF000000u); // coverage 0: weight (255 x 1) >> 8 = 0
    EXPECT_EQ(At(*image, 2, 0), Word(255, 254, 254, 254)); // coverage 255: weight 255
    EXPECT_EQ(At(*image, 3, 0), Word(255, 127, 127, 127)); // coverage 128: weight 128
    EXPECT_EQ(At(*image, 4, 0), 0xFF000000u);
    // Coverage 7 at (2, 1): weight (255 x 8) >> 8 = 7.
    EXPECT_EQ(At(*image, 2, 1), Word(255, 6, 6, 6));
}

TEST_F(BlitTest, OpaqueDestinationCopiesOpaqueRunsExactly)
{
    auto dest = Filled(4, 2, 0xFF000000);
    dest->ForceAlphaFlags(false, false);
    auto source = Make(3, 1, { 0xFF123456, 0x00FFFFFF, 0xFFABCDEF });
    dest->DrawImageAt(source.get(), 1, 1, Rect(0, 0, 3, 1), Color::White, DrawMode::Normal);
    // The opaque pixel has to arrive unchanged. A blend at weight 255 over black would turn its
    // red 0x12 into (18 x 255) >> 8 = 17.
    EXPECT_EQ(At(*dest, 1, 1), 0xFF123456u);
    EXPECT_EQ(At(*dest, 2, 1), 0xFF000000u); // transparent: skipped
    EXPECT_EQ(At(*dest, 3, 1), 0xFFABCDEFu);
    EXPECT_TRUE(source->drawn);
}

TEST_F(BlitTest, BlueRoundsSeparatelyFromRedAndGreen)
{
    // White at alpha 128 over opaque white: red and green round once to 255, blue
    // rounds each half down and ends at 254. Both the run path and the white path
    // keep it.
    for (bool opaqueFlags : { true, false }) {
        auto dest = Filled(1, 1, 0xFFFFFFFF);
        // Raising the flag changes the path, not the pixel. Over alpha 255 the weight is 128 x 255
        // / 255 = 128, the same as the source alpha, so both paths must reach the same word.
        if (!opaqueFlags)
            dest->hasAlpha = true;
        auto source = Make(1, 1, { 0x80FFFFFF });
        dest->DrawImageAt(source.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
        EXPECT_EQ(At(*dest, 0, 0), Word(255, 255, 255, 254)) << opaqueFlags;
    }
}

TEST_F(BlitTest, WhitePathRunsWhenTheDestinationMayBeTransparent)
{
    auto opaque = Filled(1, 1, 0xFF000000);
    opaque->hasAlpha = true; // flags are read as they stand
    auto white = Make(1, 1, { 0xFFFFFFFF });
    opaque->DrawImageAt(white.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    // With the flag raised the white source is blended at weight 255 rather than copied, which
    // costs one level: (255 x 255) >> 8 = 254.
    EXPECT_EQ(At(*opaque, 0, 0), Word(255, 254, 254, 254));

    // Alpha 128 onto alpha 0: na 128, w 255, one 256th of the destination stays.
    auto clear = Filled(1, 1, Word(0, 10, 10, 10));
    auto half = Make(1, 1, { Word(128, 200, 100, 50) });
    clear->DrawImageAt(half.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    EXPECT_EQ(At(*clear, 0, 0), Word(128, 199, 99, 49));

    // A fully transparent source changes nothing on either path.
    for (bool opaqueFlags : { true, false }) {
        auto dest = Filled(1, 1, 0xFF336699);
        // Here hasTransparency is the flag raised, where the cases above raise hasAlpha.
        dest->hasTransparency = !opaqueFlags;
        auto none = Make(1, 1, { 0x00FFFFFF });
        dest->DrawImageAt(none.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
        EXPECT_EQ(At(*dest, 0, 0), 0xFF336699u);
    }
}

TEST_F(BlitTest, TintsScaleTheSource)
{
    auto source = Make(1, 1, { Word(255, 200, 100, 50) });
    auto grey = Filled(1, 1, 0xFF000000);
    // Red is scaled by the tint first, (200 x 128) >> 8 = 100, and then weighted, (100 x 255) >> 8
    // = 99. The two roundings are why it is not 100.
    grey->DrawImageAt(source.get(), 0, 0, Rect(0, 0, 1, 1), Color(128, 128, 128, 255), DrawMode::Normal);
    EXPECT_EQ(At(*grey, 0, 0), Word(255, 99, 49, 24));

    auto tinted = Filled(1, 1, 0xFF000000);
    // A tint with unequal channels multiplies red by tint and weight before one shift: (200 x 255
    // x 255) >> 16 = 198. Blue has tint 0 and disappears.
    tinted->DrawImageAt(source.get(), 0, 0, Rect(0, 0, 1, 1), Color(255, 128, 0, 255), DrawMode::Normal);
    EXPECT_EQ(At(*tinted, 0, 0), Word(255, 198, 49, 0));

    // White with a lower alpha is a grey tint: a = 255 x 128 / 255 = 128.
    auto faded = Filled(1, 1, 0xFF000000);
    faded->DrawImageAt(source.get(), 0, 0, Rect(0, 0, 1, 1), Color(255, 255, 255, 128), DrawMode::Normal);
    EXPECT_EQ(At(*faded, 0, 0), Word(255, 99, 49, 24));

    // A tint alpha that makes a = 0 leaves the pixel.
    auto skipped = Filled(1, 1, 0xFF000000);
    // 1 x 200 / 255 rounds down to 0, so the pixel is skipped as if it were transparent.
    auto faint = Make(1, 1, { Word(1, 200, 100, 50) });
    skipped->DrawImageAt(faint.get(), 0, 0, Rect(0, 0, 1, 1), Color(255, 0, 0, 200), DrawMode::Normal);
    EXPECT_EQ(At(*skipped, 0, 0), 0xFF000000u);
}

TEST_F(BlitTest, AdditiveBlitsSaturateAndKeepTheDestinationAlpha)
{
    // An alpha of 77 is neither 0 nor 255, so keeping it cannot be confused with storing either of
    // those.
    auto dest = Filled(1, 1, Word(77, 200, 200, 200));
    auto white = Make(1, 1, { 0xFFFFFFFF });
    dest->DrawImageAt(white.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Additive);
    EXPECT_EQ(At(*dest, 0, 0), Word(77, 255, 255, 255));

    // With partial alpha in the source the colour is weighted by it.
    auto withAlpha = Make(2, 1, { Word(128, 200, 100, 50), 0xFF000000 });
    auto black = Filled(1, 1, 0xFF000000);
    black->DrawImageAt(withAlpha.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Additive);
    EXPECT_EQ(At(*black, 0, 0), Word(255, 100, 50, 25));

    // Without partial alpha, transparent pixels add their colour too.
    auto cutout = Make(2, 1, { Word(0, 10, 20, 30), 0xFF000000 });
    EXPECT_TRUE(cutout->hasTransparency);
    auto grey = Filled(1, 1, Word(255, 1, 1, 1));
    grey->DrawImageAt(cutout.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Additive);
    EXPECT_EQ(At(*grey, 0, 0), Word(255, 11, 21, 31));

    // Tinted: t' = t x alpha / 255 first.
    auto tintDest = Filled(1, 1, 0xFF000000);
    auto opaque = Make(1, 1, { Word(255, 200, 100, 50) });
    tintDest->DrawImageAt(opaque.get(), 0, 0, Rect(0, 0, 1, 1), Color(255, 128, 64, 128), DrawMode::Additive);
    // t' = (128, 64, 32): (200 x 128) >> 8, (100 x 64) >> 8, (50 x 32) >> 8.
    EXPECT_EQ(At(*tintDest, 0, 0), Word(255, 100, 25, 6));
}

TEST_F(BlitTest, UnknownModesAndForeignSourcesDrawNothing)
{
    auto dest = Filled(2, 2, 0xFF000000);
    auto source = Make(1, 1, { 0xFFFFFFFF });
    // Builds the run cache before the draw, so that its survival afterwards can show that nothing
    // was invalidated.
    dest->GetAlphaRuns();
    int before = dest->changeCount;
    dest->DrawImageAt(source.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, static_cast<DrawMode>(2));
    EXPECT_EQ(At(*dest, 0, 0), 0xFF000000u);
    EXPECT_EQ(dest->changeCount, before);
    EXPECT_TRUE(dest->alphaRuns); // caches kept

    RecordingImage foreign(1, 1);
    dest->DrawImageAt(&foreign, 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    dest->DrawImageAt(&foreign, 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Additive);
    EXPECT_EQ(dest->changeCount, before);
    // The source is marked as drawn even though the destination took nothing from it.
    EXPECT_TRUE(foreign.drawn);

    // Mirrored draws are the display image's alone.
    dest->DrawImageMirrored(source.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DrawMode::Normal);
    dest->DrawImageStretchedMirrored(
        source.get(), Rect(0, 0, 2, 2), Rect(0, 0, 1, 1), Rect(0, 0, 2, 2), Color::White, DrawMode::Normal, true);
    EXPECT_EQ(dest->changeCount, before);
}

// The blend arithmetic written out with plain divisions, as a reference for the
// blitters' table-driven paths.
struct Reference {
    // Alpha after the blend: an opaque destination stays 255, and a transparent one takes a. The
    // result is never below a, so the weight derived from it is at most 255 and 256 - w stays
    // positive.
    static uint32_t na(uint32_t da, uint32_t a) { return da + ((255 - da) * a) / 255; }
    // Needs a of at least 1, which the callers ensure by returning first on 0. For da 128 and a
    // 128, na is 128 + 63 = 191 and the weight 32640 / 191 = 170.
    static uint32_t w(uint32_t da, uint32_t a) { return (a * 255) / na(da, a); }
    static uint32_t m1(uint32_t x, uint32_t y, uint32_t w) { return (x * (256 - w) + y * w) >> 8; }
    // Rounds each product down by itself, so it can end one below m1. For 255 and 255 at weight
    // 128, m1 gives 255 and this gives 127 + 127 = 254.
    static uint32_t m2(uint32_t x, uint32_t y, uint32_t w) { return ((x * (256 - w)) >> 8) + ((y * w) >> 8); }
    static uint32_t ch(uint32_t v, int shift) { return (v >> shift) & 0xFF; }

    // opaqueDest names the path the image's flags select, not the alpha of d. The shifts differ
    // between channels on purpose: the comparison is exact, so merging or moving one breaks it.
    static uint32_t Normal(uint32_t d, uint32_t s, const Color& c, bool opaqueDest)
    {
        uint32_t da = d >> 24, sa = s >> 24;
        uint32_t dr = ch(d, 16), dg = ch(d, 8), db = ch(d, 0), sr = ch(s, 16), sg = ch(s, 8), sb = ch(s, 0);
        if (c.IsWhite()) {
            if (sa == 0)
                return d;
            // An opaque source pixel is copied whole. Otherwise the source alpha itself is the
            // weight and the result's alpha is 255, with no division.
            if (opaqueDest)
                return sa == 255 ? s : Word(255, m1(dr, sr, sa), m1(dg, sg, sa), m2(db, sb, sa));
            uint32_t ww = w(da, sa);
            return Word(na(da, sa), m1(dr, sr, ww), m1(dg, sg, ww), m2(db, sb, ww));
        }
        uint32_t a = (sa * uint32_t(c.alpha)) / 255;
        if (a == 0)
            return d;
        uint32_t ww = w(da, a);
        uint32_t tr = uint32_t(c.red), tg = uint32_t(c.green), tb = uint32_t(c.blue);
        // With a grey tint, red and blue are scaled and rounded before weighting, while green
        // multiplies by weight and tint first. For source 3, tint 128 and weight 255 over 0, red
        // gives (384 >> 8) x 255 >> 8 = 0 and green 97920 >> 16 = 1.
        if (c.red == c.green && c.green == c.blue)
            return Word(na(da, a), m1(dr, (sr * tr) >> 8, ww), (((sg * ww * tr) >> 8) + dg * (256 - ww)) >> 8,
                m2(db, (sb * tr) >> 8, ww));
        // Red sums both products at full precision and shifts once by 16; green drops 8 bits of
        // the source product early; blue rounds source and destination apart. The largest sums
        // stay under 2^25, so 32 bits are enough.
        return Word(na(da, a), (sr * ww * tr + dr * (256 - ww) * 256) >> 16,
            (((sg * ww * tg) >> 8) + dg * (256 - ww)) >> 8, ((sb * ww * tb) >> 16) + ((db * (256 - ww)) >> 8));
    }

    // sourceAlpha is the flag of the whole source image. Where it is set, even an opaque pixel is
    // weighted and loses a level, (255 x 255) >> 8 = 254; where it is clear, the alpha byte is not
    // used.
    static uint32_t Additive(uint32_t d, uint32_t s, const Color& c, bool sourceAlpha)
    {
        uint32_t sa = s >> 24, sr = ch(s, 16), sg = ch(s, 8), sb = ch(s, 0);
        uint32_t xr, xg, xb;
        if (c.IsWhite()) {
            xr = sourceAlpha ? (sr * sa) >> 8 : sr;
            xg = sourceAlpha ? (sg * sa) >> 8 : sg;
            xb = sourceAlpha ? (sb * sa) >> 8 : sb;
        } else {
            // The tint's alpha is folded into its colour first, rounding down. Red and green then
            // multiply by the source alpha before a single shift, while blue shifts after each
            // product.
            uint32_t tr = uint32_t(c.red * c.alpha) / 255, tg = uint32_t(c.green * c.alpha) / 255,
                     tb = uint32_t(c.blue * c.alpha) / 255;
            xr = sourceAlpha ? (sr * tr * sa) >> 16 : (sr * tr) >> 8;
            xg = sourceAlpha ? (sg * tg * sa) >> 16 : (sg * tg) >> 8;
            xb = sourceAlpha ? (((sb * tb) >> 8) * sa) >> 8 : (sb * tb) >> 8;
        }
        auto sat = [](uint32_t v) { return v > 255 ? 255u : v; };
        return Word(d >> 24, sat(ch(d, 16) + xr), sat(ch(d, 8) + xg), sat(ch(d, 0) + xb));
    }
};

TEST_F(BlitTest, EveryPathMatchesTheWrittenArithmeticOnRandomImages)
{
    RandomGenerator random;
    random.SetSeed(1234);
    // With mixed alpha, a quarter of the words are transparent, a quarter opaque and the rest
    // random, so that skipping, copying and blending all occur often.
    auto randomWord = [&](bool mixedAlpha) {
        uint32_t alphaPick = random.Next() % 4;
        uint32_t alpha = !mixedAlpha ? 255 : alphaPick == 0 ? 0 : alphaPick == 1 ? 255 : random.Next() & 0xFF;
        return (alpha << 24) | (random.Next() & 0xFFFFFF);
    };
    // One colour for each branch of Reference: plain white, white with a lower alpha, a grey, and
    // two uneven tints, the last with an alpha low enough to round faint pixels to nothing.
    const Color colors[] = { Color::White, Color(255, 255, 255, 100), Color(90, 90, 90, 255), Color(250, 10, 128, 255),
        Color(3, 200, 77, 31) };
    const int w = 37, h = 9;
    for (bool palette : { false, true })
        for (bool opaqueDest : { true, false })
            for (const Color& color : colors)
                for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
                    std::vector<uint32_t> sourceWords, destWords, swatch;
                    // Drawing the source from 64 words keeps its number of distinct colours small
                    // enough for the palette conversion asserted below.
                    for (int i = 0; i < 64; ++i)
                        swatch.push_back(randomWord(true));
                    for (int i = 0; i < w * h; ++i) {
                        // Long runs of equal alpha, then noise, so that the run map has both.
                        sourceWords.push_back(palette ? swatch[random.Next() % 64]
                                                      : (i % 50 < 20 ? 0xFF000000 | uint32_t(i) : randomWord(true)));
                        destWords.push_back(randomWord(!opaqueDest));
                    }
                    auto source = Make(w, h, sourceWords);
                    if (palette) {
                        ASSERT_TRUE(source->ConvertToPalette());
                    }
                    auto dest = Make(w, h, destWords);
                    // Lands on x 5 to 34 and y 1 to 6, inside the 37 x 9 destination, so nothing
                    // is clipped and a border remains that must stay untouched.
                    const Rect part(3, 2, 30, 6);
                    dest->DrawImageAt(source.get(), 5, 1, part, color, mode);
                    ASSERT_EQ(source->colorTable != nullptr, palette); // the source keeps its form
                    // The copying path needs all three: an opaque destination, a plain white tint
                    // and the normal mode. Any other combination is expected to follow the general
                    // formulas.
                    bool runPath = opaqueDest && color.IsWhite() && mode == DrawMode::Normal;
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            uint32_t d = destWords[size_t(y * w + x)];
                            // Maps a destination pixel back to the source: (5, 1) comes from (3,
                            // 2). Outside the drawn area these can be negative, so the range test
                            // below has to come before the lookup.
                            int sx = x - 5 + part.x, sy = y - 1 + part.y;
                            if (x >= 5 && x < 5 + part.width && y >= 1 && y < 1 + part.height) {
                                // The expected colour comes from the original words even for a
                                // palette source, so the conversion must keep each colour exactly.
                                uint32_t s = sourceWords[size_t(sy * w + sx)];
                                d = mode == DrawMode::Normal ? Reference::Normal(d, s, color, runPath)
                                                             : Reference::Additive(d, s, color, source->hasAlpha);
                            }
                            ASSERT_EQ(At(*dest, x, y), d)
                                << "palette " << palette << " opaque " << opaqueDest << " mode " << int(mode)
                                << " colour " << color.red << "," << color.alpha << " at " << x << "," << y;
                        }
                    }
                }
}

} // namespace
