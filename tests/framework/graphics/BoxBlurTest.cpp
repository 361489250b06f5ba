// The box blur by running sums: pixel for pixel the mean over the square of
// opaque source pixels (a plain loop over the square is the reference), for
// pictures and destinations of different sizes, radii from negative to far wider
// than the picture, in place; its work does not grow with the radius; and it
// stops at the row where it is told to. Its 32-bit sums and divisions by a
// multiply give the same pixels as 64-bit sums and divisions, and it takes the
// 64-bit way where a square holds too many pixels for 32 bits.
#include "framework/graphics/BoxBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// The blur from a table of sums over every rectangle from the top left corner: a
// second way, whose work does not grow with the radius, for the larger cases.
void ReferenceBlurBySummedTable(const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight,
    std::vector<uint32_t>& destination, int destinationWidth, int destinationHeight, int radius)
{
    const size_t stride = static_cast<size_t>(sourceWidth) + 1;
    std::vector<std::array<uint64_t, 5>> table(stride * (static_cast<size_t>(sourceHeight) + 1));
    for (int y = 0; y < sourceHeight; ++y)
        for (int x = 0; x < sourceWidth; ++x) {
            const uint32_t pixel = source[static_cast<size_t>(y) * sourceWidth + x];
            const bool shown = (pixel >> 24) != 0;
            const uint64_t values[5] = { pixel >> 24, shown ? pixel >> 16 & 0xFF : 0, shown ? pixel >> 8 & 0xFF : 0,
                shown ? pixel & 0xFF : 0, shown ? 1u : 0u };
            for (size_t c = 0; c < 5; ++c)
                table[(y + 1) * stride + x + 1][c] = values[c] + table[y * stride + x + 1][c]
                    + table[(y + 1) * stride + x][c] - table[y * stride + x][c];
        }
    const auto cut = [](int64_t at, int size) { return static_cast<size_t>(std::clamp<int64_t>(at, 0, size)); };
    for (int y = 0; y < destinationHeight - 1; ++y)
        for (int x = 0; x < destinationWidth - 1; ++x) {
            const size_t left = cut(int64_t { x } - radius, sourceWidth),
                         right = cut(int64_t { x } + radius + 1, sourceWidth),
                         top = cut(int64_t { y } - radius, sourceHeight),
                         bottom = cut(int64_t { y } + radius + 1, sourceHeight);
            uint64_t sums[5] = {};
            if (left < right && top < bottom)
                for (size_t c = 0; c < 5; ++c)
                    sums[c] = table[bottom * stride + right][c] - table[top * stride + right][c]
                        - table[bottom * stride + left][c] + table[top * stride + left][c];
            const uint64_t n = sums[4];
            if (n != 0)
                destination[static_cast<size_t>(y) * destinationWidth + x] = static_cast<uint32_t>(
                    (sums[0] / n) << 24 | (sums[1] / n) << 16 | (sums[2] / n) << 8 | sums[3] / n);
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

// The fast blur, the 64-bit one and the summed table agree pixel for pixel: squares cut by every edge, counts changed
// by transparent pixels at every density, destinations of other sizes.
TEST(BoxBlur, ThirtyTwoBitSumsGiveThePixelsOfSixtyFourBitSums)
{
    struct Case {
        int sourceWidth, sourceHeight, destinationWidth, destinationHeight, radius, transparentOneIn;
    };
    const Case cases[] = {
        { 40, 30, 40, 30, 0, 0 }, { 40, 30, 40, 30, 1, 0 },
        { 40, 30, 40, 30, 1, 2 }, // every other pixel transparent: the count changes at every step
        { 61, 47, 61, 47, 6, 7 }, { 61, 47, 61, 47, 6, 1 }, // all transparent
        { 150, 140, 150, 140, 64, 0 }, // the game's largest radius, a square of 129 x 129 inside
        { 150, 140, 150, 140, 64, 9 }, { 20, 150, 20, 150, 64, 3 }, // wider than the picture, not as tall
        { 33, 21, 33, 21, 40, 5 }, // larger than the picture both ways
        { 50, 40, 70, 25, 6, 4 }, // wider and shorter destination
        { 70, 25, 50, 40, 6, 0 }, { 2, 2, 2, 2, 1, 0 }, // the smallest destination written
    };
    std::mt19937 random(19);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << c.sourceWidth << "x" << c.sourceHeight << " into " << c.destinationWidth << "x" << c.destinationHeight
            << " radius " << c.radius << " transparent 1 in " << c.transparentOneIn);
        const std::vector<uint32_t> source = RandomPixels(c.sourceWidth, c.sourceHeight, random, c.transparentOneIn);
        const std::vector<uint32_t> before = RandomPixels(c.destinationWidth, c.destinationHeight, random, 0);
        std::vector<uint32_t> expected = before, fast = before, wide = before;
        ReferenceBlurBySummedTable(
            source, c.sourceWidth, c.sourceHeight, expected, c.destinationWidth, c.destinationHeight, c.radius);
        const double loopCost = static_cast<double>(c.destinationWidth) * c.destinationHeight * (2.0 * c.radius + 1)
            * (2.0 * c.radius + 1);
        if (loopCost < 4e6) {
            // The table agrees with the loop over the square where the loop is quick.
            std::vector<uint32_t> byLoop = before;
            ReferenceBlur(
                source, c.sourceWidth, c.sourceHeight, byLoop, c.destinationWidth, c.destinationHeight, c.radius);
            EXPECT_EQ(byLoop, expected);
        }
        BoxBlurWork fastWork, wideWork;
        EXPECT_TRUE(BoxBlurPixels(source.data(), c.sourceWidth, c.sourceHeight, fast.data(), c.destinationWidth,
            c.destinationHeight, c.radius, {}, &fastWork));
        EXPECT_TRUE(BoxBlurPixelsWide(source.data(), c.sourceWidth, c.sourceHeight, wide.data(), c.destinationWidth,
            c.destinationHeight, c.radius, {}, &wideWork));
        EXPECT_EQ(fast, expected);
        EXPECT_EQ(wide, expected);
        EXPECT_EQ(fastWork.sourceReads, wideWork.sourceReads);
        EXPECT_EQ(fastWork.rowsWritten, wideWork.rowsWritten);
    }
}

TEST(BoxBlur, TheMultiplyDividesExactlyForEveryCountBelowTheLimit)
{
    // The error of the multiply grows with the sum and the count: every quotient
    // is tried at the largest sum giving it (remainder count - 1) and at the
    // smallest, for the small counts, those just below the limit and a spread
    // between.
    std::vector<uint32_t> counts;
    for (uint32_t count = 1; count <= 3000; ++count)
        counts.push_back(count);
    for (uint32_t count = kBoxBlurCountLimit - 3000; count < kBoxBlurCountLimit; ++count)
        counts.push_back(count);
    for (uint32_t count = 4096; count < kBoxBlurCountLimit; count = count * 3 / 2 + 1)
        counts.push_back(count);
    int wrong = 0;
    for (uint32_t count : counts) {
        const uint64_t multiplier = BoxBlurMultiplier(count);
        for (uint32_t quotient = 0; quotient <= 255; ++quotient) {
            const uint32_t lowest = quotient * count;
            const uint32_t highest = quotient == 255 ? lowest : lowest + count - 1;
            for (uint32_t sum : { lowest, highest })
                if (BoxBlurQuotient(sum, multiplier) != sum / count && ++wrong <= 5)
                    ADD_FAILURE() << sum << " / " << count << " gave " << BoxBlurQuotient(sum, multiplier);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(BoxBlur, SquaresTooLargeForThirtyTwoBitsSumInSixtyFour)
{
    // A white picture of 4400 x 4400 pixels, every sixteenth of them transparent
    // (which adds nothing to a square), blurred into a destination of 3 x 3:
    // the whole picture is every pixel's square, its 18 million white pixels sum
    // past 2^32 in each channel, and the mean is white again. Sums kept in 32
    // bits would wrap and give a dark grey.
    constexpr int kSide = 4400, kWritten = 3;
    std::vector<uint32_t> source(static_cast<size_t>(kSide) * kSide, 0xFFFFFFFFu);
    for (size_t i = 0; i < source.size(); i += 16)
        source[i] = 0x00123456u;
    for (int radius : { kSide, INT_MAX }) {
        SCOPED_TRACE(radius);
        std::vector<uint32_t> blurred(kWritten * kWritten, 0u);
        EXPECT_TRUE(BoxBlurPixels(source.data(), kSide, kSide, blurred.data(), kWritten, kWritten, radius));
        // The last row and column are never written.
        EXPECT_EQ(
            blurred, std::vector<uint32_t>({ 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0 }));
    }
}

} // namespace
