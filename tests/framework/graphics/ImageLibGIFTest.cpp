// The GIF reader: header and extensions, colour tables, transparency, interlacing,
// the LZW decompressor, early ends, and malformed files.
#include "ImageLibFixtures.h"

#include <gtest/gtest.h>

using ImageLib::DecodeGIFImage;

namespace {

// Red, green, blue, white.
const GifTable kFourColours { { 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF } };
// The ARGB form of kFourColours, entry for entry: index 2 is blue, 0xFF0000FF. Both lists must
// keep the same order, as expected pixels come from this one and the files' colour tables from the
// other.
const uint32_t kOpaque[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };

// Puts together a whole one-frame file: header with the four-colour global table, the extensions,
// the image descriptor, the data, the trailer. The minimum code size is fixed at 2, so indices
// must stay within 0 to 3. Extensions land directly before the descriptor, where a graphic control
// applies to this frame.
Bytes SimpleGif(const char* version, int16_t width, int16_t height, const std::vector<uint8_t>& indices,
    const Bytes& extensions = {}, bool interlaced = false)
{
    return GifHeader(version, static_cast<uint16_t>(width), static_cast<uint16_t>(height), &kFourColours) + extensions
        + GifDescriptor(width, height, nullptr, interlaced) + GifImageData(indices, 2) + Bytes { ';' };
}

std::vector<uint32_t> Colours(const std::vector<uint8_t>& indices)
{
    std::vector<uint32_t> out;
    // No range check is made here: an index above 3 would read past kOpaque, so tests with larger
    // indices work out their expected pixels themselves.
    for (uint8_t index : indices)
        out.push_back(kOpaque[index]);
    return out;
}

// Codes of the given values with the widths the reader expects when every code
// after the first adds a table entry (no clear codes in between).
std::vector<std::pair<int, int>> CodesWithReaderWidths(int minimumCodeSize, const std::vector<int>& codes)
{
    std::vector<std::pair<int, int>> out;
    // Codes start one bit wider than the pixels to make room for the clear and end codes. For a
    // minimum code size of 2 that gives three-bit codes, mask 7 and, with 4 and 5 taken, 6 as the
    // first free entry.
    int size = minimumCodeSize + 1;
    int mask = (1 << size) - 1;
    int next = (1 << minimumCodeSize) + 2;
    bool first = true;
    for (int code : codes) {
        out.push_back({ code, size });
        // The clear code itself still goes out at the width in force before it, hence the push
        // above; the reset counts from the code after it.
        if (code == (1 << minimumCodeSize)) {
            size = minimumCodeSize + 1;
            mask = (1 << size) - 1;
            next = (1 << minimumCodeSize) + 2;
            first = true;
            continue;
        }
        // The first code after a clear has no string before it to extend, so it adds no entry and
        // leaves `next` alone.
        if (first) {
            first = false;
            continue;
        }
        ++next;
        // The width grows once the next free entry no longer fits. With size 2 and codes 4, 0, 1,
        // 2, 3, code 1 moves `next` to 7 and code 2 to 8; 8 & 7 is 0, so code 3 takes four bits.
        // At 4096 the width stays at twelve bits, the widest a GIF code may be.
        if ((next & mask) == 0 && next < 4096) {
            ++size;
            mask = 2 * mask + 1;
        }
    }
    return out;
}

} // namespace

// The opening run of zeros shows the self-defining case: after index 0, the string 0, 0 becomes
// entry 6 just as code 6 arrives. The reader has to build it from the previous string and that
// string's own first index.
TEST(ImageLibGIF, DecodesBothVersionsWithRepeatsAndRuns)
{
    // Runs and repeated pairs make the decompressor use table strings, including a
    // code that is defined by its own use.
    std::vector<uint8_t> indices = { 0, 0, 0, 0, 0, 0, 1, 2, 1, 2, 1, 2, 1, 2, 3, 3, 3, 0, 1, 2, 3, 0, 1, 2, 3, 3, 3, 3,
        3, 3, 3, 3, 2, 2, 1, 0 };
    for (const char* version : { "GIF87a", "GIF89a" }) {
        SCOPED_TRACE(version);
        auto image = DecodeBytes(DecodeGIFImage, SimpleGif(version, 6, 6, indices));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), 6);
        EXPECT_EQ(image->GetHeight(), 6);
        EXPECT_EQ(PixelsOf(*image), Colours(indices));
    }
}

TEST(ImageLibGIF, LargePictureCrossesCodeWidthsAndClearCodes)
{
    // 200 × 100 of a pattern that fills the code table more than once.
    std::vector<uint8_t> indices;
    // The multiplier spreads neighbouring values and the slow i / 13 term shifts the pattern, so
    // that rows do not simply repeat one another.
    for (int i = 0; i < 200 * 100; ++i)
        indices.push_back(static_cast<uint8_t>((i * 7 + i / 13) % 256));
    GifTable table;
    // Each channel follows the index differently, so swapped channels or a shifted index change
    // the colour.
    for (int i = 0; i < 256; ++i)
        table.rgb.insert(table.rgb.end(), { uint8_t(i), uint8_t(255 - i), uint8_t(i / 2) });
    Bytes file = GifHeader("GIF89a", 200, 100, &table) + GifDescriptor(200, 100, nullptr, false)
        + GifImageData(indices, 8) + Bytes { ';' };
    auto image = DecodeBytes(DecodeGIFImage, file);
    ASSERT_NE(image, nullptr);
    for (size_t i = 0; i < indices.size(); ++i) {
        uint32_t v = indices[i];
        // Index 200 must give 0xFFC83764: red 200, green 55, blue 100. The ASSERT stops at the
        // first wrong pixel instead of reporting up to 20 000 of them.
        ASSERT_EQ(image->bits[i], 0xFF000000u | v << 16 | (255 - v) << 8 | v / 2) << "pixel " << i;
    }
}

TEST(ImageLibGIF, TransparentIndexGivesZeroOnlyWhenItsBitIsSet)
{
    std::vector<uint8_t> indices = { 0, 1, 2, 3, 2, 1 };
    auto transparent = DecodeBytes(DecodeGIFImage, SimpleGif("GIF89a", 3, 2, indices, GifGraphicControl(true, 2)));
    ASSERT_NE(transparent, nullptr);
    // A transparent pixel is 0 in all four channels: index 2 loses its blue as well as its alpha.
    EXPECT_EQ(PixelsOf(*transparent), (std::vector<uint32_t> { kOpaque[0], kOpaque[1], 0, kOpaque[3], 0, kOpaque[1] }));

    // The control block still names index 2 but its transparency flag is clear, so the index alone
    // must change nothing.
    auto opaque = DecodeBytes(DecodeGIFImage, SimpleGif("GIF89a", 3, 2, indices, GifGraphicControl(false, 2)));
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(PixelsOf(*opaque), Colours(indices));
}

TEST(ImageLibGIF, ExtensionsAndStrayBytesBeforeTheImageAreSkipped)
{
    Bytes comment = { '!', 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0 };
    // The last sub-block is length 3, data 1, 0, 0, then the terminator. The zeros inside the data
    // mean that a reader must step by the lengths; stopping at the first zero byte would end the
    // extension too soon.
    Bytes looping = { '!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0 };
    Bytes unknown = { '!', 0x01, 2, 9, 9, 1, 7, 0 };
    // Neither byte is '!', ',' or ';', so they start no block and have to be passed over one at a
    // time.
    Bytes stray = { 0x00, 0x55 };
    // A graphic control extension with a second sub-block after its four bytes.
    Bytes longControl = { '!', 0xF9, 4, 1, 0, 0, 3, 2, 0xAA, 0xBB, 0 };
    std::vector<uint8_t> indices = { 3, 2, 1, 0 };
    auto image = DecodeBytes(
        DecodeGIFImage, SimpleGif("GIF89a", 2, 2, indices, comment + stray + looping + unknown + longControl));
    ASSERT_NE(image, nullptr);
    // Index 3 comes out as 0 because longControl marks it transparent: its first four bytes count
    // although another sub-block follows them.
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { 0, kOpaque[2], kOpaque[1], kOpaque[0] }));
}

TEST(ImageLibGIF, InterlacedRowsArriveInFourPasses)
{
    // Height 10: the data's rows land on rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. Each data
    // row is one index, cycling through the table.
    const int order[10] = { 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 };
    // The passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2, which gives the order
    // above for ten rows.
    std::vector<uint8_t> indices;
    for (int dataRow = 0; dataRow < 10; ++dataRow)
        indices.insert(indices.end(), 3, static_cast<uint8_t>(dataRow % 4));
    auto image = DecodeBytes(DecodeGIFImage, SimpleGif("GIF89a", 3, 10, indices, {}, true));
    ASSERT_NE(image, nullptr);
    // Data row 3, the first of the third pass, holds index 3 and must fill bits 6 to 8, the white
    // row 2 of the picture.
    for (int dataRow = 0; dataRow < 10; ++dataRow)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(image->bits[order[dataRow] * 3 + x], kOpaque[dataRow % 4]) << "data row " << dataRow;
}

TEST(ImageLibGIF, InterlacedPicturesShorterThanAPass)
{
    // At these heights some passes have no rows: a height of 3 skips the pass that starts at row 4
    // but still needs rows 2 and 1. The reader must step over empty passes without writing below
    // the picture. One index fills the data, so a row left out shows as 0.
    for (int height : { 1, 2, 3, 5 }) {
        SCOPED_TRACE(height);
        std::vector<uint8_t> indices(static_cast<size_t>(height), 1);
        auto image
            = DecodeBytes(DecodeGIFImage, SimpleGif("GIF89a", 1, static_cast<int16_t>(height), indices, {}, true));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(PixelsOf(*image), std::vector<uint32_t>(static_cast<size_t>(height), kOpaque[1]));
    }
}

TEST(ImageLibGIF, OnlyTheFirstFrameIsDecoded)
{
    GifTable blackWhite { { 0, 0, 0, 0xFF, 0xFF, 0xFF } };
    // The second frame has its own table and makes index 0 transparent. Were it decoded over the
    // first, the pixels would be 0 and white instead of blue and white.
    Bytes file = GifHeader("GIF89a", 2, 1, &kFourColours) + GifGraphicControl(false, 0)
        + GifDescriptor(2, 1, nullptr, false) + GifImageData({ 2, 3 }, 2) + GifGraphicControl(true, 0)
        + GifDescriptor(2, 1, &blackWhite, false) + GifImageData({ 0, 1 }, 2) + Bytes { ';' };
    auto image = DecodeBytes(DecodeGIFImage, file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { kOpaque[2], kOpaque[3] }));

    // Nothing after the first image's data is read: a second frame cut short does
    // not matter.
    Bytes cut(file.begin(), file.end() - 6);
    auto first = DecodeBytes(DecodeGIFImage, cut);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PixelsOf(*first), (std::vector<uint32_t> { kOpaque[2], kOpaque[3] }));
}

TEST(ImageLibGIF, LocalColourTableReplacesTheGlobalOne)
{
    GifTable local { { 1, 2, 3, 4, 5, 6 } };
    Bytes file = GifHeader("GIF87a", 2, 1, &kFourColours) + GifDescriptor(2, 1, &local, false)
        + GifImageData({ 1, 0 }, 2) + Bytes { ';' };
    auto image = DecodeBytes(DecodeGIFImage, file);
    ASSERT_NE(image, nullptr);
    // Through the global table the same indices would give green and red, so these values can come
    // from the local one alone.
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { 0xFF040506, 0xFF010203 }));
}

TEST(ImageLibGIF, IndexBeyondTheColourTableIsTransparent)
{
    GifTable twoColours { { 9, 9, 9, 7, 7, 7 } };
    Bytes file = GifHeader("GIF89a", 4, 1, &twoColours) + GifDescriptor(4, 1, nullptr, false)
        + GifImageData({ 0, 3, 1, 2 }, 2) + Bytes { ';' };
    // A minimum code size of 2 can express indices up to 3, while the table holds two entries.
    // Indices 2 and 3 must therefore be checked against the table's length before the lookup.
    auto image = DecodeBytes(DecodeGIFImage, file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { 0xFF090909, 0, 0xFF070707, 0 }));
}

TEST(ImageLibGIF, DataEndingEarlyKeepsWhatWasDecoded)
{
    // Four pixels in exactly two bytes, then the sub-blocks end: the rest stays
    // transparent black.
    Bytes data = GifRawCodes(2, CodesWithReaderWidths(2, { 4, 0, 1, 2, 3 }));
    // The five codes take 3, 3, 3, 3 and 4 bits, 16 in all. No trailer follows, so the reader also
    // meets the end of the file here.
    Bytes file = GifHeader("GIF89a", 3, 2, &kFourColours) + GifDescriptor(3, 2, nullptr, false) + data;
    auto image = DecodeBytes(DecodeGIFImage, file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { kOpaque[0], kOpaque[1], kOpaque[2], kOpaque[3], 0, 0 }));

    // The file itself ends inside the next sub-block (the five codes fill exactly two
    // bytes, so no padding bits make codes of their own).
    Bytes cut = GifHeader("GIF89a", 3, 2, &kFourColours) + GifDescriptor(3, 2, nullptr, false)
        + GifRawCodes(2, CodesWithReaderWidths(2, { 4, 0, 1, 2, 3 }), false) + Bytes { 5, 0xAB };
    // The last sub-block announces five bytes and one follows. The four finished pixels are kept;
    // the file is not refused for its broken end.
    auto partial = DecodeBytes(DecodeGIFImage, cut);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(PixelsOf(*partial), (std::vector<uint32_t> { kOpaque[0], kOpaque[1], kOpaque[2], kOpaque[3], 0, 0 }));
}

TEST(ImageLibGIF, EndCodeAndUndefinedCodeEndTheDecoding)
{
    // clear, 1, end: one pixel. clear, 1, 7 (beyond the next entry, 6): one pixel.
    for (int last : { 5, 7 }) {
        SCOPED_TRACE(last);
        // The final 2 is bait: if decoding went on past the end code or the undefined code, the
        // second pixel would be blue instead of 0. Code 6 in place of 7 would be legal, as the
        // entry being defined at that moment.
        Bytes file = GifHeader("GIF89a", 2, 1, &kFourColours) + GifDescriptor(2, 1, nullptr, false)
            + GifRawCodes(2, CodesWithReaderWidths(2, { 4, 1, last, 2 }));
        auto image = DecodeBytes(DecodeGIFImage, file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { kOpaque[1], 0 }));
    }
}

TEST(ImageLibGIF, FullCodeTableWithoutClearEndsTheDecoding)
{
    // Single-index codes only: the first adds no entry, each later one adds one, so
    // 1 + (4096 - 6) codes give pixels before the table is full.
    std::vector<int> codes = { 4 };
    // 5000 codes are more than the table can take and fewer than the 10 000 pixels, so neither a
    // shortage of codes nor a finished picture can explain where the decoding stops.
    codes.insert(codes.end(), 5000, 1);
    Bytes file = GifHeader("GIF89a", 100, 100, &kFourColours) + GifDescriptor(100, 100, nullptr, false)
        + GifRawCodes(2, CodesWithReaderWidths(2, codes));
    auto image = DecodeBytes(DecodeGIFImage, file);
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> pixels = PixelsOf(*image);
    // Entries 6 to 4095 are 4090 additions, plus the first code that adds none: pixels 0 to 4090
    // are green, and 4091 onwards stay 0.
    const size_t decoded = 1 + (4096 - 6);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], i < decoded ? kOpaque[1] : 0u) << "pixel " << i;
}

TEST(ImageLibGIF, MalformedFilesGiveNoPicture)
{
    // Complete data for a 2 x 2 picture, so that a case built on it fails for its named damage and
    // not for missing pixels.
    const Bytes goodData = GifImageData({ 0, 1, 2, 3 }, 2);
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes header = GifHeader("GIF89a", 2, 2, &kFourColours);
    // The cuts are counted from the layout: a 6-byte signature, 7 bytes of screen descriptor, 12
    // of table. Nine bytes thus end inside the descriptor. Flags 0x81 announce a local table of
    // four colours, 12 bytes, of which five follow. The last case has already decoded two pixels
    // when code 6 comes right after a clear, and still must give no picture; an undefined code
    // later in a run keeps its pixels instead.
    std::vector<Case> cases = {
        { "empty file", {} },
        { "not a GIF", Bytes { 'P', 'N', 'G', '8', '9', 'a' } + Bytes(7, 0) },
        { "GIF88", GifHeader("GIF88a", 2, 2, &kFourColours) + GifDescriptor(2, 2, nullptr, false) + goodData },
        { "end inside the screen descriptor", Bytes(header.begin(), header.begin() + 9) },
        { "end inside the global table", Bytes(header.begin(), header.end() - 1) },
        { "trailer before any image", header + Bytes { ';' } },
        { "end before any image", header + Bytes { '!', 0xFE, 1, 'x', 0 } },
        { "end inside an extension", header + Bytes { '!', 0xFE, 9, 'x' } },
        { "end inside the image descriptor", header + Bytes { ',', 0, 0, 0, 0, 2 } },
        { "no colour table at all",
            GifHeader("GIF89a", 2, 2, nullptr) + GifDescriptor(2, 2, nullptr, false) + goodData },
        { "end inside the local table",
            GifHeader("GIF89a", 2, 2, nullptr) + Bytes { ',', 0, 0, 0, 0, 2, 0, 2, 0, 0x81, 1, 2, 3, 4, 5 } },
        { "end before the code size", header + GifDescriptor(2, 2, nullptr, false) },
        { "minimum code size 12", header + GifDescriptor(2, 2, nullptr, false) + GifRawCodes(12, { { 4096, 13 } }) },
        { "minimum code size 255", header + GifDescriptor(2, 2, nullptr, false) + Bytes { 255, 1, 0, 0 } },
        { "graphic control of 3 bytes",
            header + Bytes { '!', 0xF9, 3, 1, 0, 0, 0 } + GifDescriptor(2, 2, nullptr, false) + goodData },
        { "graphic control without data",
            header + Bytes { '!', 0xF9, 0 } + GifDescriptor(2, 2, nullptr, false) + goodData },
        { "zero width", header + GifDescriptor(0, 2, nullptr, false) + goodData },
        { "zero height", header + GifDescriptor(2, 0, nullptr, false) + goodData },
        { "negative width", header + GifDescriptor(-2, 2, nullptr, false) + goodData },
        { "negative height", header + GifDescriptor(2, -32768, nullptr, false) + goodData },
        { "first code after clear not yet defined",
            header + GifDescriptor(2, 2, nullptr, false) + GifRawCodes(2, { { 4, 3 }, { 6, 3 }, { 0, 3 } }) },
        { "first code of the data not yet defined",
            header + GifDescriptor(2, 2, nullptr, false) + GifRawCodes(2, { { 6, 3 }, { 0, 3 } }) },
        { "undefined code after a later clear",
            header + GifDescriptor(2, 2, nullptr, false)
                + GifRawCodes(2, CodesWithReaderWidths(2, { 4, 1, 1, 4, 6, 0 })) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBytes(DecodeGIFImage, c.file), nullptr);
    }
}

TEST(ImageLibGIF, UnusualButSafeCodeSizes)
{
    // Minimum code sizes 1 and 11 still decode single-index codes.
    for (int size : { 1, 11 }) {
        SCOPED_TRACE(size);
        // Size 1 gives clear code 2 and end code 3, with all four codes in two bits. Size 11 gives
        // clear code 2048 and starts at twelve bits, the limit; size 12 would need thirteen and is
        // refused in the test above.
        int clear = 1 << size;
        Bytes file = GifHeader("GIF89a", 2, 1, &kFourColours) + GifDescriptor(2, 1, nullptr, false)
            + GifRawCodes(size, CodesWithReaderWidths(size, { clear, 1, 0, clear + 1 }));
        auto image = DecodeBytes(DecodeGIFImage, file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { kOpaque[1], kOpaque[0] }));
    }
}

namespace {

// `bytes` of data in sub-blocks of 255 bytes of `pattern`, then the block end.
Bytes GifSubBlocks(size_t bytes, const Bytes& pattern)
{
    Bytes out;
    // The count is rounded up to whole blocks: 4 MB becomes 16 449 blocks, 4 194 495 bytes of
    // data.
    for (size_t done = 0; done < bytes; done += 255) {
        out.push_back(255);
        // The pattern restarts in each block, so codes run on unbroken across blocks if its length
        // divides 255. Three bytes do: a block holds 85 repeats, 680 three-bit codes.
        for (size_t i = 0; i < 255; ++i)
            out.push_back(pattern[i % pattern.size()]);
    }
    out.push_back(0);
    return out;
}

} // namespace

// What only the file's size bounds (extension blocks, stray bytes before the
// picture, a run of clear codes inside a row) asks the run's stop check after every
// 64 KB, and ends at once when it says stop.
TEST(ImageLibGIF, LongRunsOutsideTheRowsAskTheStopCheck)
{
    constexpr size_t kRun = size_t { 4 } << 20;
    const Bytes header = GifHeader("GIF89a", 2, 2, &kFourColours);
    const Bytes picture = GifDescriptor(2, 2, nullptr, false) + GifImageData({ 0, 1, 2, 3 }, 2) + Bytes { ';' };
    // Code 4, the clear code of two-bit pixels, in three-bit codes: eight codes
    // in three bytes, least significant bit first.
    const Bytes clears = GifSubBlocks(kRun, { 0x24, 0x49, 0x92 });
    // Each file is valid apart from its length, so without a stop it must still decode. The
    // clear-code case yields no pixel at all, so no row of its 1 x 1 picture is ever completed and
    // a check made per finished row would not be reached.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        { "comment blocks", header + Bytes { '!', 0xFE } + GifSubBlocks(kRun, { 'x' }) + picture },
        { "stray bytes", header + Bytes(kRun, 0) + picture },
        { "clear codes", header + GifDescriptor(1, 1, nullptr, false) + Bytes { 2 } + clears + Bytes { ';' } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int checks = 0;
        {
            // The comma expression counts the question and answers false, so this run is never
            // stopped. The inner braces end these limits before the next ones are set.
            ImageLib::ScopedDecodeLimits limits(
                [](uint64_t, uint64_t) { return true; }, [&] { return ++checks, false; });
            EXPECT_NE(DecodeBytes(DecodeGIFImage, c.file), nullptr);
        }
        // 4 MB is 64 steps of 64 KB; two are allowed to go missing at the ends, so at least 62
        // questions are expected.
        EXPECT_GE(checks, int(kRun / 65536) - 2) << "asked once every 64 KB";
        int asked = 0;
        {
            ImageLib::ScopedDecodeLimits limits([](uint64_t, uint64_t) { return true; }, [&] { return ++asked >= 5; });
            EXPECT_EQ(DecodeBytes(DecodeGIFImage, c.file), nullptr);
        }
        // Exactly five: fewer would mean that the questions were not asked, more that the reader
        // went on after being told to stop.
        EXPECT_EQ(asked, 5) << "ended at the stop";
    }
}
