#include "GameAppTestSupport.h"

#include "game/app/ImagePixels.h"

#include <gtest/gtest.h>

namespace {

using gametest::MakeImage;
using gametest::PixelsOf;
using Pixels = std::vector<uint32_t>;

// Counts the change notifications, which must come once per call.
class CountingImage : public MemoryImage {
public:
    CountingImage(int width, int height, const Pixels& pixels)
        : MemoryImage(nullptr)
    {
        SetSize(width, height);
        std::copy(pixels.begin(), pixels.end(), GetPixels());
        notes = 0;
    }
    void NoteBitsChanged() override
    {
        ++notes;
        MemoryImage::NoteBitsChanged();
    }
    int notes = 0;
};

TEST(ImagePixels, SetImageAlphaKeepsFaintPixelsOnRequest)
{
    const Pixels start = { 0x00112233, 0x0A112233, 0x0B112233, 0xFF112233 };
    struct Case {
        uint8_t alpha;
        bool keepFaint;
        Pixels expected;
        int notes;
    };
    const Case cases[] = {
        { 5, true, start, 0 }, // too faint a request: nothing at all
        { 200, true, { 0x00112233, 0x0A112233, 0xC8112233, 0xC8112233 }, 1 },
        { 200, false, { 0xC8112233, 0xC8112233, 0xC8112233, 0xC8112233 }, 1 },
    };
    for (const Case& c : cases) {
        CountingImage image(2, 2, start);
        SetImageAlpha(&image, c.alpha, c.keepFaint);
        EXPECT_EQ(PixelsOf(image), c.expected) << int(c.alpha) << c.keepFaint;
        EXPECT_EQ(image.notes, c.notes);
    }
}

TEST(ImagePixels, FillAndSinglePixels)
{
    CountingImage image(2, 2, {});
    FillImage(&image, 0x80, 1, 2, 3);
    EXPECT_EQ(PixelsOf(image), Pixels(4, 0x80010203));

    SetImagePixel(&image, 1, 1, 0xFFABCDEF, false);
    SetImagePixel(&image, 2, 0, 0xFFFFFFFF, true); // x = width: outside
    SetImagePixel(&image, 0, -1, 0xFFFFFFFF, true);
    EXPECT_EQ(PixelsOf(image), (Pixels { 0x80010203, 0x80010203, 0x80010203, 0xFFABCDEF }));
    EXPECT_EQ(image.notes, 1);
    SetImagePixel(&image, 0, 0, 0, true);
    EXPECT_EQ(image.notes, 2);

    uint32_t value = 7;
    EXPECT_FALSE(GetOpaquePixel(&image, 0, 0, &value)); // transparent, yet read
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(GetOpaquePixel(&image, 1, 1, &value));
    EXPECT_EQ(value, 0xFFABCDEFu);
    value = 7;
    EXPECT_FALSE(GetOpaquePixel(&image, 2, 1, &value));
    EXPECT_FALSE(GetOpaquePixel(&image, -1, 0, &value));
    EXPECT_EQ(value, 7u);
}

TEST(ImagePixels, BlurAveragesOpaqueNeighboursAndSparesTheLastRowAndColumn)
{
    // 3 x 3 source; the centre column transparent.
    const Pixels source = {
        0xFF0A0000, 0x00FFFFFF, 0xFF140000, //
        0xFF1E0000, 0x00FFFFFF, 0xFF280000, //
        0x80000064, 0x00FFFFFF, 0xFF000000, //
    };
    const uint32_t mark = 0x12345678;
    {
        auto from = MakeImage(3, 3, source);
        auto into = MakeImage(3, 3, Pixels(9, mark));
        BlurImage(into.get(), from.get(), 0);
        // Radius 0 copies opaque pixels, leaves transparent places and the last
        // row and column alone.
        EXPECT_EQ(PixelsOf(*into), (Pixels { 0xFF0A0000, mark, mark, 0xFF1E0000, mark, mark, mark, mark, mark }));
    }
    {
        auto from = MakeImage(3, 3, source);
        auto into = MakeImage(3, 3, Pixels(9, mark));
        BlurImage(into.get(), from.get(), 1);
        // (0,0): four opaque of the window, red (10+30)/2... (0,0) sees (0,0),(0,1)
        // only: red 0x0A and 0x1E average to 0x14.
        const uint32_t topLeft = 0xFF140000;
        // (1,0) sees (0,0),(2,0),(0,1),(2,1): red (10+20+30+40)/4 = 25.
        const uint32_t topMiddle = 0xFF190000;
        // (0,1) sees (0,0),(0,1),(0,2): alpha (255*2+128)/3, red 40/3, blue 100/3.
        const uint32_t middleLeft = (638u / 3) << 24 | (40u / 3) << 16 | 100u / 3;
        // (1,1) sees all six opaque: alpha (255*5+128)/6, red 100/6, blue 100/6.
        const uint32_t centre = (1403u / 6) << 24 | (100u / 6) << 16 | 100u / 6;
        EXPECT_EQ(PixelsOf(*into), (Pixels { topLeft, topMiddle, mark, middleLeft, centre, mark, mark, mark, mark }));
    }
    {
        // A smaller source adds nothing where it has no pixels.
        auto from = MakeImage(1, 1, { 0xFF000001 });
        auto into = MakeImage(3, 3, Pixels(9, mark));
        BlurImage(into.get(), from.get(), 0);
        EXPECT_EQ(PixelsOf(*into), (Pixels { 0xFF000001, mark, mark, mark, mark, mark, mark, mark, mark }));
    }
}

TEST(ImagePixels, AdditiveMergeCapsChannelsWhereBothAreOpaqueEnough)
{
    auto into = MakeImage(2, 2, { 0xFF640A0A, 0xFF640A0A, 0x7C640A0A, 0xFF640A0A });
    auto from = MakeImage(2, 2, { 0x7DC80A14, 0x7CC80A14, 0xFFC80A14, 0xFFC80A14 });
    AddImageAdditive(into.get(), from.get(), 0, 0);
    EXPECT_EQ(PixelsOf(*into), (Pixels { 0xFFFF141E, 0xFF640A0A, 0x7C640A0A, 0xFFFF141E }));

    // Offsets that reach outside the destination touch only what overlaps.
    auto small = MakeImage(2, 1, { 0xFF010101, 0xFF010101 });
    auto one = MakeImage(1, 1, { 0xFF000000 });
    AddImageAdditive(small.get(), one.get(), 1, 0);
    AddImageAdditive(small.get(), one.get(), 2, 0);
    AddImageAdditive(small.get(), one.get(), -1, 0);
    AddImageAdditive(small.get(), MakeImage(1, 1, { 0xFF020202 }).get(), 1, 0);
    EXPECT_EQ(PixelsOf(*small), (Pixels { 0xFF010101, 0xFF030303 }));
}

} // namespace
