// The JPEG reader (colour, grey, four components, short and damaged files) and the
// JPEG writer's round trip.
#include "ImageLibFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using ImageLib::DecodeJPEGImage;

namespace {

// Four flat 16 × 16 blocks: red, green, blue, grey. Flat blocks survive the
// compression almost exactly, away from the block edges where the sub-sampled
// colour is blended.
const uint32_t kBlockColours[4] = { 0xFFE01010, 0xFF10E010, 0xFF1010E0, 0xFF808080 };

uint32_t BlockColour(int x, int y)
{
    return kBlockColours[(y / 16) * 2 + x / 16];
}

bool InsideBlock(int x, int y)
{
    return x % 16 >= 3 && x % 16 <= 12 && y % 16 >= 3 && y % 16 <= 12;
}

std::vector<uint8_t> BlockSamples()
{
    std::vector<uint8_t> samples;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t c = BlockColour(x, y);
            samples.insert(samples.end(), { uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c) });
        }
    return samples;
}

// Each channel within `tolerance`, alpha exact.
testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance)
{
    if ((actual >> 24) != (expected >> 24))
        return testing::AssertionFailure() << std::hex << actual << " has another alpha than " << expected;
    for (int shift = 0; shift < 24; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return testing::AssertionSuccess();
}

} // namespace

TEST(ImageLibJPEG, ColourFileGivesOpaqueRgbPixels)
{
    auto image = DecodeBytes(DecodeJPEGImage, MakeJPEG(32, 32, 3, BlockSamples()));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 32);
    ASSERT_EQ(image->GetHeight(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (InsideBlock(x, y)) {
                EXPECT_TRUE(Near(image->bits[y * 32 + x], BlockColour(x, y), 3)) << x << "," << y;
            }
}

TEST(ImageLibJPEG, GreyFileGivesEqualChannels)
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < 24 * 8; ++i)
        samples.push_back(static_cast<uint8_t>((i % 24) * 10));
    auto image = DecodeBytes(DecodeJPEGImage, MakeJPEG(24, 8, 1, samples));
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 24 * 8; ++i) {
        uint32_t pixel = image->bits[i];
        uint32_t grey = pixel & 0xFF;
        EXPECT_EQ(pixel, 0xFF000000u | grey * 0x010101u) << i;
        EXPECT_NEAR(static_cast<int>(grey), samples[static_cast<size_t>(i)], 8) << i;
    }
}

TEST(ImageLibJPEG, FourComponentsAreReadAsTheirFirstThree)
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < 8 * 8; ++i)
        samples.insert(samples.end(), { 200, 100, 50, 25 });
    auto image = DecodeBytes(DecodeJPEGImage, MakeJPEG(8, 8, 4, samples));
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(Near(image->bits[i], 0xFFC86432, 2)) << i;
}

TEST(ImageLibJPEG, FileCutAfterItsHeaderStillGivesAPicture)
{
    // A missing end reads as an end-of-image marker: the picture keeps its size.
    Bytes file = MakeJPEG(32, 32, 3, BlockSamples());
    Bytes cut(file.begin(), file.end() - 40);
    auto image = DecodeBytes(DecodeJPEGImage, cut);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 32);
    EXPECT_EQ(image->GetHeight(), 32);
}

TEST(ImageLibJPEG, EmptyDamagedAndOversizeFilesGiveNoPicture)
{
    Bytes file = MakeJPEG(32, 32, 3, BlockSamples());
    std::vector<uint8_t> wideSamples(40000, 128);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c : { Case { "0 bytes", {} }, Case { "start marker only", { 0xFF, 0xD8 } },
             Case { "cut inside the header", Bytes(file.begin(), file.begin() + 30) },
             Case { "not a JPEG", Bytes(100, 0x42) }, Case { "40000 wide", MakeJPEG(40000, 1, 1, wideSamples) } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBytes(DecodeJPEGImage, c.bytes), nullptr);
    }
}

TEST(ImageLibJPEG, ProgressiveFilesAreReadUpToTheBoundOfScans)
{
    const Bytes progressive = MakeJPEG(32, 32, 3, BlockSamples(), 100, true);
    auto image = DecodeBytes(DecodeJPEGImage, progressive);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(Near(image->bits[8 * 32 + 8], BlockColour(8, 8), 3));

    // libjpeg's progression has 10 scans in colour; the first repeated up to the
    // bound still reads, one more is refused.
    const size_t ownScans = 10;
    EXPECT_NE(
        DecodeBytes(DecodeJPEGImage, RepeatFirstJpegScan(progressive, ImageLib::kMaxJpegScans - ownScans)), nullptr);
    EXPECT_EQ(DecodeBytes(DecodeJPEGImage, RepeatFirstJpegScan(progressive, ImageLib::kMaxJpegScans - ownScans + 1)),
        nullptr);

    // A file of many more scans is refused when the first scan past the bound
    // begins, without reading on to its end.
    const Bytes many = RepeatFirstJpegScan(progressive, 50 * ImageLib::kMaxJpegScans);
    ImageLib::MemoryByteSource source(many.data(), many.size());
    EXPECT_EQ(DecodeJPEGImage(source), nullptr);
    EXPECT_LT(source.Tell(), many.size() / 10);
}

TEST(ImageLibJPEG, WrittenPicturesReadBackOpaque)
{
    ImageLib::Image image;
    ASSERT_TRUE(image.Allocate(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.bits[y * 32 + x] = (BlockColour(x, y) & 0x00FFFFFF) | uint32_t(x * 8) << 24;
    Bytes file;
    ASSERT_TRUE(ImageLib::EncodeJPEGImage(image, file));
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xD9);
    auto read = DecodeBytes(DecodeJPEGImage, file);
    ASSERT_NE(read, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (InsideBlock(x, y)) {
                EXPECT_TRUE(Near(read->bits[y * 32 + x], BlockColour(x, y), 8)) << x << "," << y;
            }
}

TEST(ImageLibJPEG, PictureWithoutPixelsIsNotWritten)
{
    ImageLib::Image empty;
    Bytes file { 1 };
    EXPECT_FALSE(ImageLib::EncodeJPEGImage(empty, file));
    EXPECT_TRUE(file.empty());
}

// The decode's work is counted as it runs, a pass over the picture's pixels for
// each scan taken in: a progressive file's every scan, a refused file's scans up
// to its refusal, a stopped decode's up to its stop.
TEST(ImageLibJPEG, TheWorkCountedIsEveryScanTheDecodeRan)
{
    std::vector<uint8_t> grey(64 * 64);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 37);
    const Bytes baseline = MakeJPEG(64, 64, 1, grey, 90);
    const Bytes progressive = MakeJPEG(64, 64, 1, grey, 90, true);
    const uint64_t pixels = 64 * 64, lastRows = 8 * 64; // the last scan's last row of blocks may go uncounted
    const struct {
        const char* what;
        Bytes file;
        bool stops;
        uint64_t least, most;
        bool gives;
    } cases[] = {
        { "baseline: one scan", baseline, false, pixels - lastRows, pixels, true },
        // libjpeg's progression in grey: 6 scans.
        { "progressive: 6 scans", progressive, false, 6 * pixels - lastRows, 6 * pixels, true },
        // 6 + 95 scans: refused as the 101st begins, after 100 passes.
        { "refused at its 101st scan", RepeatFirstJpegScan(progressive, 95), false, 100 * pixels, 100 * pixels, false },
        // Stopped within its third scan or so: far fewer than its 100 passes.
        { "stopped", RepeatFirstJpegScan(progressive, 94), true, 1, 4 * pixels, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int questions = 0;
        ImageLib::ScopedDecodeLimits limits(nullptr, [&] { return c.stops && ++questions > 20; });
        const uint64_t before = ImageLib::ThreadReadTotals().work;
        const bool gave = DecodeBytes(DecodeJPEGImage, c.file) != nullptr;
        const uint64_t work = ImageLib::ThreadReadTotals().work - before;
        EXPECT_EQ(gave, c.gives);
        EXPECT_GE(work, c.least);
        EXPECT_LE(work, c.most);
    }
}
