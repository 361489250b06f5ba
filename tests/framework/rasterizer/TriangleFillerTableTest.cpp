// The filler table: which entries share a filler, registration and dispatch.
#include "RecordingFillers.h"

#include "framework/rasterizer/TriangleFillerTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

// Which filler an entry must hold, as the table's rules read: one no-op filler
// for every untextured entry without vertex colour, one vertex-colour filler
// (with and without tint) per layout whatever the texture-alpha and bilinear
// bits say, one textured filler per layout and flag set, except that 0x888
// borrows the two plainest textured fillers of 0x8888.
std::tuple<int, int, int> ExpectedGroup(int entry)
{
    int format = entry & TFB_FORMAT_MASK;
    int bits = entry & 31;
    if (!(bits & TFB_TEXTURED) && !(bits & TFB_VERTEX_COLOR))
        return { -1, 0, 0 };
    if (!(bits & TFB_TEXTURED))
        return { format, 1, bits & TFB_TINT };
    if (format == TFB_FORMAT_888 && (bits & ~TFB_BILINEAR) == TFB_TEXTURED)
        format = TFB_FORMAT_8888;
    return { format, 2, bits };
}

TEST(TriangleFillerTable, EntriesShareFillersExactlyAsTheTableSays)
{
    InitTriangleFillerTable();
    std::map<std::tuple<int, int, int>, TriangleFiller> fillerOfGroup;
    std::set<TriangleFiller> distinct;
    for (int entry = 0; entry < kTriangleFillerCount; ++entry) {
        TriangleFiller filler = TriangleFillerTable[entry];
        ASSERT_NE(filler, nullptr) << entry;
        EXPECT_EQ(filler, DefaultTriangleFiller(entry));
        auto [it, inserted] = fillerOfGroup.emplace(ExpectedGroup(entry), filler);
        EXPECT_EQ(it->second, filler) << "entry " << entry << " should share its group's filler";
        distinct.insert(filler);
    }
    EXPECT_EQ(distinct.size(), 71u);
    EXPECT_EQ(fillerOfGroup.size(), 71u); // so no two groups share a filler either

    EXPECT_EQ(TriangleFillerTable[0], TriangleFillerTable[2]);
    EXPECT_EQ(TriangleFillerTable[4], TriangleFillerTable[13]);
    EXPECT_EQ(TriangleFillerTable[16], TriangleFillerTable[48]);
    EXPECT_EQ(TriangleFillerTable[17], TriangleFillerTable[49]);
    EXPECT_NE(TriangleFillerTable[18], TriangleFillerTable[50]);
    EXPECT_EQ(DefaultTriangleFiller(-1), nullptr);
    EXPECT_EQ(DefaultTriangleFiller(128), nullptr);
}

TEST(TriangleFillerTable, TheNoOpFillerDrawsNothing)
{
    InitTriangleFillerTable();
    uint32_t pixels[16];
    for (uint32_t& p : pixels)
        p = 0x12345678;
    FillerVertex v[3] = { { 0, 0, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 0, 0 },
        { 4 << 16, 0, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 0, 0 },
        { 0, 4 << 16, 255 << 16, 255 << 16, 255 << 16, 255 << 16, 0, 0 } };
    for (int entry : { 0, 2, 3, 8, 11, 32 + 2, 64 + 10, 96 + 3 }) {
        TriangleFillerTable[entry](v, pixels, 16, FillerTexture {}, FillerColor { 0, 0, 0, 0 }, { 0, 0, 4, 4 });
        for (uint32_t p : pixels)
            ASSERT_EQ(p, 0x12345678u) << entry;
    }
}

TEST(TriangleFillerTable, RegistrationReturnsTheIndexItStoredUnder)
{
    InitTriangleFillerTable();
    TriangleFiller particle = DefaultTriangleFiller(90);
    EXPECT_EQ(RegisterTriangleFiller(1, 1, 0, 1, PixelFormatCode::Rgb565, 0, particle), 90);
    EXPECT_EQ(TriangleFillerTable[90], particle);

    TriangleFiller all = TriangleFillerTable[31];
    EXPECT_EQ(RegisterTriangleFiller(1, 1, 1, 1, static_cast<PixelFormatCode>(0x1234), 1, all), 31);

    // The particle effects register the table's own fillers: nothing changes.
    TriangleFiller before[kTriangleFillerCount];
    std::copy(std::begin(TriangleFillerTable), std::end(TriangleFillerTable), before);
    const PixelFormatCode formats[]
        = { PixelFormatCode::Argb8888, PixelFormatCode::Rgb888, PixelFormatCode::Rgb565, PixelFormatCode::Rgb555 };
    const int expected[] = { 26, 58, 90, 122 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(RegisterTriangleFiller(1, 1, 0, 1, formats[i], 0, DefaultTriangleFiller(expected[i])), expected[i]);
    }
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(TriangleFillerTable)));
}

TEST(TriangleFillerTable, DispatchPicksTheEntryOfTheFlagsAndLayout)
{
    RecordingTable table;
    FillerVertex v[3] = {};
    uint32_t pixel = 0;
    FillerTexture texture { &pixel, 1, 1 };
    FillerColor color { 1, 2, 3, 4 };
    struct Case {
        uint8_t textured, vertexColor, tint, textureAlpha, bilinear;
        int32_t format;
        int expected;
    };
    const Case cases[] = {
        { 1, 1, 1, 1, 1, 0x555, 127 },
        { 0, 0, 0, 0, 0, 0x565, 64 },
        { 1, 0, 0, 0, 0, 0x888, 48 },
        { 1, 0, 0, 0, 0, 0x8888, 16 },
        { 1, 0, 0, 0, 0, 0x1234, 16 }, // unknown layouts draw as 0x8888
        { 1, 1, 0, 1, 0, 0x1234, 28 },
        { 2, 255, 0, 0, 0, 0x8888, 20 }, // any non-zero byte is a set flag
        { 0, 0, 255, 0, 7, 0x565, 64 + 3 },
    };
    for (const Case& c : cases) {
        RecordedFills().clear();
        DispatchTriangleFill(c.textured, c.vertexColor, c.tint, c.textureAlpha, v, &pixel, 4, texture, color,
            static_cast<PixelFormatCode>(c.format), c.bilinear, { 0, 0, 1, 2 });
        ASSERT_EQ(table.Fills().size(), 1u);
        EXPECT_EQ(table.Fills()[0].index, c.expected) << "format " << std::hex << c.format;
        EXPECT_EQ(table.Fills()[0].destination, &pixel);
        EXPECT_EQ(table.Fills()[0].pitch, 4u);
        EXPECT_EQ(table.Fills()[0].texture.texels, &pixel);
        EXPECT_EQ(table.Fills()[0].color.b, 4);
        EXPECT_EQ(table.Fills()[0].clip.height, 2); // the clip is handed on
    }

    // An empty entry draws nothing and calls nobody.
    RecordedFills().clear();
    TriangleFillerTable[16] = nullptr;
    DispatchTriangleFill(1, 0, 0, 0, v, &pixel, 4, texture, color, PixelFormatCode::Argb8888, 0, { 0, 0, 1, 1 });
    EXPECT_TRUE(table.Fills().empty());
}

} // namespace
