// The box blur by running sums: pixel for pixel the mean over the square of
// opaque source pixels (a plain loop over the square is the reference), for
// pictures and destinations of different sizes, radii from negative to far wider
// than the picture, in place; its work does not grow with the radius; and it
// stops at the row where it is told to.
#include "framework/graphics/BoxBlur.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

namespace {

// The blur as a loop over the whole square of every destination pixel.
void ReferenceBlur(const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight,
    std::vector<uint32_t>& destination, int destinationWidth, int destinationHeight, int radius)
{
    for (int x = 0; x < destinationWidth - 1; ++x)
        for (int y = 0; y < destinationHeight - 1; ++y) {
            uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
            for (int64_t dx = -int64_t { radius }; dx <= radius; ++dx)
                for (int64_t dy = -int64_t { radius }; dy <= radius; ++dy) {
                    const int64_t sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= sourceWidth || sy >= sourceHeight)
                        continue;
                    const uint32_t pixel = source[static_cast<size_t>(sy * sourceWidth + sx)];
                    if ((pixel >> 24) == 0)
                        continue;
                    a += pixel >> 24, r += pixel >> 16 & 0xFF, g += pixel >> 8 & 0xFF, b += pixel & 0xFF, ++n;
                }
            if (a != 0)
                destination[static_cast<size_t>(y * destinationWidth + x)]
                    = static_cast<uint32_t>((a / n) << 24 | (r / n) << 16 | (g / n) << 8 | b / n);
        }
}

std::vector<uint32_t> RandomPixels(int width, int height, std::mt19937& random, int transparentOneIn)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (uint32_t& pixel : pixels) {
        pixel = random();
        if (transparentOneIn > 0 && random() % transparentOneIn == 0)
            pixel &= 0x00FFFFFFu;
    }
    return pixels;
}

TEST(BoxBlur, EqualsTheMeanOverTheSquarePixelForPixel)
{
    struct Case {
        int sourceWidth, sourceHeight, destinationWidth, destinationHeight, radius, transparentOneIn;
    };
    const Case cases[] = {
        { 17, 11, 17, 11, 0, 3 }, // radius 0: opaque pixels copied, the others kept
        { 17, 11, 17, 11, 1, 3 }, { 23, 19, 23, 19, 4, 0 },
        { 23, 19, 23, 19, 4, 1 }, // all transparent: nothing written
        { 9, 7, 9, 7, 20, 4 }, // wider than the picture
        { 30, 20, 12, 9, 3, 5 }, // a destination smaller than the source
        { 8, 6, 20, 15, 2, 5 }, // larger: no source beyond its own pixels
        { 8, 6, 20, 15, 9, 0 }, // the square reaches the source from far outside it
        { 1, 9, 3, 9, 2, 0 }, // one column
        { 12, 1, 12, 2, 2, 0 }, // one row
        { 12, 10, 1, 10, 2, 0 }, // a destination of one column is never written
        { 5, 5, 5, 5, -1, 0 }, // a negative radius writes nothing
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " into " << c.destinationWidth
                                          << "x" << c.destinationHeight << " radius " << c.radius);
        const std::vector<uint32_t> source = RandomPixels(c.sourceWidth, c.sourceHeight, random, c.transparentOneIn);
        // The destination's own pixels show where nothing was written.
        const std::vector<uint32_t> before = RandomPixels(c.destinationWidth, c.destinationHeight, random, 0);
        std::vector<uint32_t> expected = before, blurred = before;
        ReferenceBlur(
            source, c.sourceWidth, c.sourceHeight, expected, c.destinationWidth, c.destinationHeight, c.radius);
        EXPECT_TRUE(BoxBlurPixels(source.data(), c.sourceWidth, c.sourceHeight, blurred.data(), c.destinationWidth,
            c.destinationHeight, c.radius));
        EXPECT_EQ(blurred, expected);
    }
}

TEST(BoxBlur, InPlaceBlursThePictureAsItWas)
{
    std::mt19937 random(11);
    const std::vector<uint32_t> picture = RandomPixels(15, 12, random, 4);
    std::vector<uint32_t> expected = picture, inPlace = picture;
    ReferenceBlur(picture, 15, 12, expected, 15, 12, 2);
    BoxBlurPixels(inPlace.data(), 15, 12, inPlace.data(), 15, 12, 2);
    EXPECT_EQ(inPlace, expected);
}

TEST(BoxBlur, TheWorkIsTheSameForAnyRadius)
{
    // Every source pixel is read when it joins the rows summed and when it leaves
    // them: at most twice, at radius 1 as at radius 64 or one past any int. A blur
    // over the square would read (2r + 1)^2 pixels for each one written.
    constexpr int kSide = 160;
    std::mt19937 random(3);
    const std::vector<uint32_t> source = RandomPixels(kSide, kSide, random, 6);
    std::vector<uint32_t> atMost;
    for (int radius : { 0, 1, 6, 64, 1000, INT_MAX }) {
        SCOPED_TRACE(radius);
        std::vector<uint32_t> blurred(source.size());
        BoxBlurWork work;
        EXPECT_TRUE(BoxBlurPixels(source.data(), kSide, kSide, blurred.data(), kSide, kSide, radius, {}, &work));
        EXPECT_LE(work.sourceReads, uint64_t { 2 } * kSide * kSide);
        EXPECT_EQ(work.rowsWritten, kSide - 1);
        if (radius == INT_MAX) {
            // The whole picture is every pixel's square.
            std::vector<uint32_t> whole(source.size());
            BoxBlurPixels(source.data(), kSide, kSide, whole.data(), kSide, kSide, kSide);
            EXPECT_EQ(blurred, whole);
        }
    }
}

TEST(BoxBlur, StopsAtTheRowWhereItIsTold)
{
    constexpr int kWidth = 10, kHeight = 40;
    const std::vector<uint32_t> source(kWidth * kHeight, 0xFF204060u);
    std::vector<uint32_t> blurred(source.size(), 0u);
    int asked = 0;
    BoxBlurWork work;
    EXPECT_FALSE(BoxBlurPixels(
        source.data(), kWidth, kHeight, blurred.data(), kWidth, kHeight, 3, [&] { return ++asked <= 5; }, &work));
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(work.rowsWritten, 5);
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(blurred[static_cast<size_t>(y * kWidth)], y < 5 ? 0xFF204060u : 0u) << y;
    // Asked once a row: a blur told to go on finishes every row.
    asked = 0;
    EXPECT_TRUE(BoxBlurPixels(source.data(), kWidth, kHeight, blurred.data(), kWidth, kHeight, 3, [&] {
        ++asked;
        return true;
    }));
    EXPECT_EQ(asked, kHeight - 1);
}

} // namespace
