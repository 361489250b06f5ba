// The PNG reader over every colour type and bit depth, interlaced or not, with and
// without transparency chunks; the PNG writer's round trip, packed for size or for
// speed; damaged files.
#include "ImageLibFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/KilledWriters.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <random>
#include <utility>

using ImageLib::DecodePNGImage;

namespace {

// One row of kCases: a layout that PNG allows. Describe turns it into the text of a failure and
// MakeCase into a whole picture.
struct PngCase {
    int colorType;
    int bitDepth;
    bool transparency; // a tRNS chunk
};

// Names the case in failure messages: grey at depth 4 with transparency, interlaced, reads "colour
// type 0, depth 4, tRNS, interlaced".
std::string Describe(const PngCase& c, bool interlaced)
{
    return "colour type " + std::to_string(c.colorType) + ", depth " + std::to_string(c.bitDepth)
        + (c.transparency ? ", tRNS" : "") + (interlaced ? ", interlaced" : "");
}

// Samples stored for each pixel. The default covers grey and palette pictures, where the one
// sample is a level or an index into the palette.
int ChannelsOf(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Packs samples of `depth` bits, most significant first, 16-bit samples big-endian.
void PutSample(std::vector<uint8_t>& row, size_t& bitPosition, uint32_t value, int depth)
{
    if (depth == 16) {
        // Two whole bytes are written, which works because a row of 16-bit samples keeps
        // bitPosition a multiple of 8.
        row[bitPosition / 8] = static_cast<uint8_t>(value >> 8);
        row[bitPosition / 8 + 1] = static_cast<uint8_t>(value);
    } else {
        // Distance from the sample's place down to the low end of its byte: depth 2 at bit 4 gives
        // 8 - 2 - 4 = 2, so the value 3 sets 0x0C.
        int shift = 8 - depth - static_cast<int>(bitPosition % 8);
        // The OR keeps the samples already in this byte. It needs a row that starts as zeros and a
        // value that fits in `depth` bits, or neighbouring samples would be changed.
        row[bitPosition / 8] |= static_cast<uint8_t>(value << shift);
    }
    bitPosition += static_cast<size_t>(depth);
}

// The 8-bit value a sample of `depth` bits becomes.
uint32_t To8Bits(uint32_t value, int depth)
{
    // The high byte is taken without rounding: 0x12FF becomes 0x12, not 0x13.
    if (depth == 16)
        return value >> 8;
    // Stretches the full range onto 0 to 255: at depth 2 the value 2 gives 2 * 255 / 3 = 170. The
    // division is exact at depths 1, 2, 4 and 8, since 1, 3, 15 and 255 all divide 255.
    return value * 255 / ((1u << depth) - 1);
}

// A picture with varied samples in the file's layout, and the pixels the reader
// should make of it.
PngSpec MakeCase(const PngCase& c, uint32_t width, uint32_t height, bool interlaced, std::vector<uint32_t>& expected)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = c.colorType;
    spec.bitDepth = c.bitDepth;
    spec.interlaced = interlaced;
    const int channels = ChannelsOf(c.colorType);
    // Rows are padded to whole bytes: 13 pixels of one 1-bit sample make (13 + 7) / 8 = 2 bytes.
    const size_t rowBytes = (size_t { width } * channels * c.bitDepth + 7) / 8;
    const uint32_t maximum = (1u << c.bitDepth) - 1;
    spec.rows.assign(rowBytes * height, 0);

    const bool palette = c.colorType == PNG_COLOR_TYPE_PALETTE;
    if (palette) {
        // The palette gets an entry for each index the depth can hold, so no sample points past
        // its end. The casts wrap on purpose: entry 7 has red 259 - 256 = 3.
        for (uint32_t i = 0; i <= maximum; ++i)
            spec.palette.insert(spec.palette.end(), { uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 3) });
        // Alpha is given for only part of a larger palette: at depth 2 there are three values, 0,
        // 60 and 120, and index 3 has none. The reader must treat such an index as opaque.
        if (c.transparency)
            for (uint32_t i = 0; i < (maximum + 1) / 2 + 1 && i <= maximum; ++i)
                spec.transparency.push_back(static_cast<uint8_t>(i * 60));
    }

    // A fixed seed makes the same picture on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto nextSample = [&] {
        seed = seed * 1103515245 + 12345;
        // The upper half of the seed is used because the low bits of this kind of generator repeat
        // after a few steps. The mask keeps the sample within the depth.
        return (seed >> 16) & maximum;
    };
    // A few pixels repeat the transparent colour of a grey or RGB picture.
    uint32_t transparentGrey = maximum / 3;
    // Derived from the maximum, so that the values fit any depth: at depth 8 the grey is 85 and
    // the RGB colour 127, 63, 255.
    uint32_t transparentRgb[3] = { maximum / 2, maximum / 4, maximum };
    if (c.transparency && !palette) {
        // Palette pictures carry their transparency as a list of alphas instead, filled above.
        spec.greyTransparency = true;
        spec.transparentGrey = static_cast<uint16_t>(transparentGrey);
        for (int i = 0; i < 3; ++i)
            spec.transparentRgb[i] = static_cast<uint16_t>(transparentRgb[i]);
    }

    // Callers pass the same vector for several pictures, so the pixels of the last one must go
    // first.
    expected.clear();
    for (uint32_t y = 0; y < height; ++y) {
        // A new row of zeros each time, because PutSample only adds bits at the small depths.
        std::vector<uint8_t> row(rowBytes, 0);
        // Counts across the whole row and not per pixel, so that pixels smaller than a byte share
        // one.
        size_t bit = 0;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t s[4];
            for (int k = 0; k < channels; ++k)
                s[k] = nextSample();
            // Every third diagonal is given the transparent colour, since random samples would
            // hardly ever hit it at 16 bits. The samples are drawn first all the same, so the
            // generator advances alike with and without transparency.
            if (c.transparency && !palette && (x + y) % 3 == 0) {
                if (channels == 1)
                    s[0] = transparentGrey;
                else
                    for (int k = 0; k < 3; ++k)
                        s[k] = transparentRgb[k];
            }
            for (int k = 0; k < channels; ++k)
                PutSample(row, bit, s[k], c.bitDepth);

            // Alpha stays 255 unless an alpha sample, a palette alpha or the transparent colour
            // changes it below.
            uint32_t red, green, blue, alpha = 255;
            if (palette) {
                // The palette is a flat list of red, green and blue bytes: index 2 starts at byte
                // 6.
                red = spec.palette[s[0] * 3];
                green = spec.palette[s[0] * 3 + 1];
                blue = spec.palette[s[0] * 3 + 2];
                if (s[0] < spec.transparency.size())
                    alpha = spec.transparency[s[0]];
            } else if (channels <= 2) {
                red = green = blue = To8Bits(s[0], c.bitDepth);
                // The sample is compared at its full depth. At 16 bits the transparent grey is
                // 0x5555; 0x5556 shrinks to the same 0x55 but must stay opaque. Comparing the
                // value and not the position also catches samples that match by chance.
                if (channels == 2)
                    alpha = To8Bits(s[1], c.bitDepth);
                else if (c.transparency && s[0] == transparentGrey)
                    alpha = 0;
            } else {
                red = To8Bits(s[0], c.bitDepth);
                green = To8Bits(s[1], c.bitDepth);
                blue = To8Bits(s[2], c.bitDepth);
                // All three samples must match, again at full depth; a pixel that shares only one
                // or two of them keeps its alpha of 255.
                if (channels == 4)
                    alpha = To8Bits(s[3], c.bitDepth);
                else if (c.transparency && s[0] == transparentRgb[0] && s[1] == transparentRgb[1]
                    && s[2] == transparentRgb[2])
                    alpha = 0;
            }
            // One 0xAARRGGBB word for each pixel, row by row from the top, the order in which the
            // tests compare it with PixelsOf.
            expected.push_back(alpha << 24 | red << 16 | green << 8 | blue);
        }
        std::copy(row.begin(), row.end(), spec.rows.begin() + static_cast<long>(y * rowBytes));
    }
    return spec;
}

// Transparency is set only for types without an alpha channel, because PNG forbids a tRNS chunk
// beside one. MakeCase counts on this when it overwrites one sample or three.
const PngCase kCases[] = {
    { PNG_COLOR_TYPE_GRAY, 1, false },
    { PNG_COLOR_TYPE_GRAY, 2, false },
    { PNG_COLOR_TYPE_GRAY, 4, true },
    { PNG_COLOR_TYPE_GRAY, 8, false },
    { PNG_COLOR_TYPE_GRAY, 8, true },
    { PNG_COLOR_TYPE_GRAY, 16, false },
    { PNG_COLOR_TYPE_GRAY, 16, true },
    { PNG_COLOR_TYPE_GRAY_ALPHA, 8, false },
    { PNG_COLOR_TYPE_GRAY_ALPHA, 16, false },
    { PNG_COLOR_TYPE_RGB, 8, false },
    { PNG_COLOR_TYPE_RGB, 8, true },
    { PNG_COLOR_TYPE_RGB, 16, false },
    { PNG_COLOR_TYPE_RGB, 16, true },
    { PNG_COLOR_TYPE_RGB_ALPHA, 8, false },
    { PNG_COLOR_TYPE_RGB_ALPHA, 16, false },
    { PNG_COLOR_TYPE_PALETTE, 1, false },
    { PNG_COLOR_TYPE_PALETTE, 2, true },
    { PNG_COLOR_TYPE_PALETTE, 4, false },
    { PNG_COLOR_TYPE_PALETTE, 8, false },
    { PNG_COLOR_TYPE_PALETTE, 8, true },
};

} // namespace

TEST(ImageLibPNG, EveryColourTypeAndDepthGivesFourByteArgb)
{
    for (const PngCase& c : kCases) {
        for (bool interlaced : { false, true }) {
            // All the cases share the assertions below, so the trace is what tells which of them
            // failed.
            SCOPED_TRACE(Describe(c, interlaced));
            std::vector<uint32_t> expected;
            // 13 × 11 reaches every pass of the interlacing with partial blocks.
            Bytes file = MakePNG(MakeCase(c, 13, 11, interlaced, expected));
            auto image = DecodeBytes(DecodePNGImage, file);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), 13);
            EXPECT_EQ(image->GetHeight(), 11);
            EXPECT_EQ(PixelsOf(*image), expected);
        }
    }
}

// In Adam7 interlacing a 1 × 1 picture has pixels in the first pass only, and a 2 × 2 one in
// passes 1, 6 and 7. At 3 × 3, passes 2 and 3 are still empty. An empty pass has no rows in the
// file, so a reader that expected some would lose its place.
TEST(ImageLibPNG, TinyInterlacedPicturesWithEmptyPasses)
{
    for (uint32_t side : { 1u, 2u, 3u }) {
        SCOPED_TRACE(side);
        std::vector<uint32_t> expected;
        Bytes file = MakePNG(MakeCase({ PNG_COLOR_TYPE_RGB_ALPHA, 8, false }, side, side, true, expected));
        auto image = DecodeBytes(DecodePNGImage, file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(PixelsOf(*image), expected);
    }
}

TEST(ImageLibPNG, OversizePicturesAreRefused)
{
    std::vector<uint32_t> expected;
    // One bit per pixel keeps the file small: this row is 4096 bytes. The picture is complete, so
    // its width alone, one above the largest side, is what gets it refused.
    Bytes wide = MakePNG(MakeCase({ PNG_COLOR_TYPE_GRAY, 1, false }, 32768, 1, false, expected));
    EXPECT_EQ(DecodeBytes(DecodePNGImage, wide), nullptr);
    Bytes tall = MakePNG(MakeCase({ PNG_COLOR_TYPE_GRAY, 1, false }, 1, 40000, false, expected));
    EXPECT_EQ(DecodeBytes(DecodePNGImage, tall), nullptr);
    // The largest side accepted, one less than the width refused above. MakeCase has refilled
    // `expected`, so it holds this picture's pixels.
    Bytes largest = MakePNG(MakeCase({ PNG_COLOR_TYPE_GRAY, 1, false }, 32767, 1, false, expected));
    auto image = DecodeBytes(DecodePNGImage, largest);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelsOf(*image), expected);
}

TEST(ImageLibPNG, DamagedFilesGiveNoPicture)
{
    std::vector<uint32_t> expected;
    Bytes file = MakePNG(MakeCase({ PNG_COLOR_TYPE_RGB, 8, false }, 16, 16, false, expected));
    Bytes corruptData = file;
    // The closing IEND chunk takes 12 bytes and the data chunk's CRC the 4 before it, so the 20th
    // byte from the end is among the last of the data.
    corruptData.at(corruptData.size() - 20) ^= 0x55; // inside the image data: its CRC fails
    Bytes badSignature = file;
    badSignature[1] = 'X';
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The signature is 8 bytes long. A cut at 20 leaves the header chunk's length, type and width
    // but not its height. Cutting 30 from the end takes IEND, the CRC and the last 14 bytes of
    // data.
    for (const Case& c : { Case { "empty", {} }, Case { "signature only", Bytes(file.begin(), file.begin() + 8) },
             Case { "cut inside the header", Bytes(file.begin(), file.begin() + 20) },
             Case { "cut inside the data", Bytes(file.begin(), file.end() - 30) }, Case { "corrupt data", corruptData },
             Case { "not a PNG", badSignature } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBytes(DecodePNGImage, c.bytes), nullptr);
    }
}

TEST(ImageLibPNG, WrittenPicturesReadBackWithAlpha)
{
    ImageLib::Image image;
    ASSERT_TRUE(image.Allocate(7, 5));
    // Gives every channel changing values, alpha included: pixel 0 is 0x5A000000 and pixel 1 is
    // 0x5D050301. Colours under partial alpha must come back exactly, so a writer that multiplied
    // them by alpha would fail.
    for (int i = 0; i < 35; ++i)
        image.bits[i] = static_cast<uint32_t>(i * 0x07050301u) ^ 0x5A000000u;
    Bytes file;
    ASSERT_TRUE(ImageLib::EncodePNGImage(image, file));
    // 8 bits per channel, colour type RGB with alpha, not interlaced.
    ASSERT_GT(file.size(), 29u);
    // The signature takes 8 bytes, the IHDR chunk's length and type 8, width and height 8, which
    // puts the depth at byte 24. Compression and filter methods lie between the colour type and
    // the interlace byte at 28.
    EXPECT_EQ(file[24], 8);
    EXPECT_EQ(file[25], PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(file[28], PNG_INTERLACE_NONE);
    auto read = DecodeBytes(DecodePNGImage, file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(PixelsOf(*read), PixelsOf(image));
}

TEST(ImageLibPNG, BothPackingsReadBackTheSamePixels)
{
    // The two top bits of a zlib stream's flag byte (after its method byte) tell
    // its level: 0 for the fastest, 2 for the default.
    const auto zlibLevelBits = [](const Bytes& file) -> int {
        // Steps from chunk to chunk after the signature. A chunk is 4 bytes of length, 4 of type,
        // the data and 4 of CRC, so the 13 bytes of IHDR data take `at` from 8 to 33.
        for (size_t at = 8; at + 12 <= file.size();) {
            const size_t length = size_t { file[at] } << 24 | size_t { file[at + 1] } << 16
                | size_t { file[at + 2] } << 8 | file[at + 3];
            // Only the first IDAT chunk matters, as the zlib stream begins there. Its data starts
            // at `at + 8`, so the flag byte is at `at + 9`.
            if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 8), "IDAT"))
                return file[at + 9] >> 6;
            at += 12 + length;
        }
        // Matches neither of the expected levels, so a file without image data fails the
        // comparison.
        return -1;
    };
    std::mt19937 random(5);
    struct Picture {
        const char* name;
        int width, height;
        bool noise;
    };
    for (const Picture& p : { Picture { "smooth", 300, 200, false }, Picture { "noise", 37, 23, true },
             Picture { "one pixel", 1, 1, true } }) {
        ImageLib::Image image;
        ASSERT_TRUE(image.Allocate(static_cast<size_t>(p.width), static_cast<size_t>(p.height)));
        // The smooth picture changes colour every 3 columns and every 2 rows. At 300 × 200 both
        // quotients stop at 99, so neither spills into the next channel.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                image.bits[static_cast<size_t>(y) * p.width + x] = p.noise
                    ? static_cast<uint32_t>(random())
                    : 0xFF000000u | static_cast<uint32_t>(x / 3) << 16 | static_cast<uint32_t>(y / 2) << 8 | 0x40u;
        // Each packing is paired with the level bits its stream must show. Without that check the
        // test would pass even if the packing were ignored, since the pixels are the same either
        // way.
        for (auto [packing, levelBits] :
            { std::pair { ImageLib::PNGPacking::Smallest, 2 }, std::pair { ImageLib::PNGPacking::Fastest, 0 } }) {
            SCOPED_TRACE(::testing::Message() << p.name << (levelBits == 0 ? ", fastest" : ", smallest"));
            Bytes file;
            ASSERT_TRUE(ImageLib::EncodePNGImage(image, file, packing));
            EXPECT_EQ(zlibLevelBits(file), levelBits);
            auto read = DecodeBytes(DecodePNGImage, file);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(PixelsOf(*read), PixelsOf(image));
        }
    }
}

TEST(ImageLibPNG, PictureWithoutPixelsIsNotWritten)
{
    ImageLib::Image empty;
    // Filled beforehand, to show that a refused picture empties the buffer instead of leaving
    // older bytes in it.
    Bytes file { 1, 2, 3 };
    EXPECT_FALSE(ImageLib::EncodePNGImage(empty, file));
    EXPECT_TRUE(file.empty());
}

namespace {

// A picture of seeded noise: it hardly compresses, so writing it takes a while.
void FillWithNoise(ImageLib::Image& image, int side, unsigned seed)
{
    // A fatal assertion is allowed only in a function returning void, and it leaves this helper
    // alone, not the test that called it.
    ASSERT_TRUE(image.Allocate(side, side));
    std::mt19937 noise(seed);
    for (int i = 0; i < side * side; ++i)
        image.bits[i] = static_cast<uint32_t>(noise());
}

} // namespace

// A writer killed at any moment leaves the old screenshot or a new one, never a mix.
TEST(ImageLibPNG, KilledWritersLeaveAWholeFile)
{
    TempFolder temp;
    const std::string path = temp / "image1.png";
    // Different seeds give different pixels, so the files can be told apart by their bytes.
    ImageLib::Image small, first, second;
    FillWithNoise(small, 8, 1);
    FillWithNoise(first, 160, 2);
    FillWithNoise(second, 160, 3);
    ASSERT_TRUE(ImageLib::WritePNGImage(path, small));
    // The complete contents the path may hold: first the small picture already there, then both
    // replacements. The comparison counts on the writer giving the same bytes each time for the
    // same picture.
    std::vector<std::string> wholeFiles { temp.Read("image1.png") };
    for (const ImageLib::Image* image : { &first, &second }) {
        ASSERT_TRUE(ImageLib::WritePNGImage(temp / "scratch.png", *image));
        wholeFiles.push_back(temp.Read("scratch.png"));
    }

    // Odd and even trials write different pictures, so a write often replaces a file other than
    // its own.
    const KillTrialOutcome outcome = RunKillTrials(
        path, [&](int i) { ImageLib::WritePNGImage(path, i % 2 ? second : first); }, wholeFiles, 100, 20261214);
    EXPECT_EQ(outcome.fault, "");
    // Without this the test would also pass if no writer ever got as far as replacing the file.
    EXPECT_GT(outcome.newFiles, 0);
}

// A full disk or a read-only folder fails the write and keeps the pictures already saved.
TEST(ImageLibPNG, AnUnwritableFolderKeepsThePicturesSaved)
{
    TempFolder temp;
    ImageLib::Image saved, next;
    FillWithNoise(saved, 8, 1);
    FillWithNoise(next, 64, 2);
    ASSERT_TRUE(ImageLib::WritePNGImage(temp / "image1.png", saved));
    const std::string before = temp.Read("image1.png");
    // Returns the fault as text, empty when all is well, so that the same check can run under the
    // size limit and be handed to RunWithReadOnlyFolder. The second write is tried only once the
    // first has failed, as it must.
    auto tryWriting = [&]() -> std::string {
        if (ImageLib::WritePNGImage(temp / "image1.png", next) || ImageLib::WritePNGImage(temp / "image2.png", next))
            return "a write was reported done";
        if (temp.Read("image1.png") != before)
            return "the saved picture changed";
        return "";
    };
    {
        // Leaves room for a file the size of the saved one but not for 64 × 64 pixels of noise, so
        // the write breaks off partway. The block lifts the limit before the next check.
        ScopedFileSizeLimit limit(before.size() + 16);
        EXPECT_EQ(tryWriting(), "");
    }
    EXPECT_EQ(RunWithReadOnlyFolder(temp.Path(), tryWriting), "");
    // Counts every entry, so a temporary file left by a failed write would show up beside
    // image1.png.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1); // nothing else left
}
