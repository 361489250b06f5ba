// The TGA reader: 32-bit top-left files only, and nothing from a short file.
#include "ImageLibFixtures.h"

#include <gtest/gtest.h>

using ImageLib::DecodeTGAImage;

TEST(ImageLibTGA, ThirtyTwoBitTopLeftPixelsAreTakenUnchanged)
{
    // The alphas vary, and 0x000000FF has a colour under zero alpha: the reader must neither clear
    // nor blend it.
    std::vector<uint32_t> pixels = { 0x80FF0000, 0xFF00FF00, 0x000000FF, 0x12345678, 0xFFFFFFFF, 0x00000000 };
    auto image = DecodeBytes(DecodeTGAImage, MakeTGA(3, 2, pixels));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(PixelsOf(*image), pixels);
}

TEST(ImageLibTGA, OtherDepthsAndOriginsGiveNoPicture)
{
    struct Case {
        uint8_t depth, descriptor;
    };
    // The accepted form is depth 32 with descriptor 0x28: bit 5 for the top-left origin and 8 as
    // the count of alpha bits. Each case departs from it in one field: 0x08 lacks the origin bit,
    // 0x20 the alpha bits.
    for (Case c : { Case { 24, 0x28 }, Case { 32, 0x08 }, Case { 32, 0x20 }, Case { 16, 0x28 } }) {
        SCOPED_TRACE(testing::Message() << "depth " << int(c.depth) << " descriptor " << int(c.descriptor));
        EXPECT_EQ(DecodeBytes(DecodeTGAImage, MakeTGA(1, 1, { 0xFFFFFFFF }, c.depth, c.descriptor)), nullptr);
    }
}

TEST(ImageLibTGA, TruncatedHeaderOrPixelsGiveNoPicture)
{
    Bytes file = MakeTGA(2, 2, { 1, 2, 3, 4 });
    // The file is an 18-byte header and 16 bytes of pixels. The lengths give no header, part of
    // one, a header without pixels, and all but the last byte.
    for (size_t length : { size_t { 0 }, size_t { 10 }, size_t { 17 }, size_t { 18 }, file.size() - 1 }) {
        SCOPED_TRACE(length);
        EXPECT_EQ(DecodeBytes(DecodeTGAImage, Bytes(file.begin(), file.begin() + static_cast<long>(length))), nullptr);
    }
}

TEST(ImageLibTGA, OversizeDeclarationIsRefusedBeforeReading)
{
    // 40000 × 1 with enough bytes to fill it: refused for its width alone.
    Bytes file = MakeTGA(40000, 1, std::vector<uint32_t>(40000, 0xFF102030));
    EXPECT_EQ(DecodeBytes(DecodeTGAImage, file), nullptr);
    // The largest accepted side.
    Bytes wide = MakeTGA(32767, 1, std::vector<uint32_t>(32767, 0xFF102030));
    auto image = DecodeBytes(DecodeTGAImage, wide);
    ASSERT_NE(image, nullptr);
    // The last pixel of the row shows that it was read to its end.
    EXPECT_EQ(image->bits[32766], 0xFF102030u);
}

TEST(ImageLibTGA, ExtraBytesAfterThePixelsAreIgnored)
{
    Bytes file = MakeTGA(1, 1, { 0xAABBCCDD }) + Bytes { 1, 2, 3 };
    auto image = DecodeBytes(DecodeTGAImage, file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bits[0], 0xAABBCCDDu);
}
