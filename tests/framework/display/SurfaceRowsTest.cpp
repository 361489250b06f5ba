// The surface blitters' wide row kernels against their plain per-pixel form:
// large seeded spans of native words and destination pixels, forwards and
// mirrored, at lengths that leave tails of every size, with tints and colour
// alphas across their range.
#include "framework/display/SurfaceRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Native words in stretches of 16 (wholly opaque, wholly clear, one alpha, or
// any alpha per pixel), premultiplied in the layout as the display makes them:
// 32-bit 8-8-8 channels, or 5-6-5 in the low half.
std::vector<uint32_t> NativeWords(size_t count, bool sixteen, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> words(count);
    uint32_t kind = 0, alpha = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i % 16 == 0) {
            kind = random() % 4;
            alpha = random() % 256;
        }
        uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : kind == 2 ? alpha : random() % 256;
        uint32_t f = a + 1, c = random();
        auto field = [&](uint32_t v, int bits, int shift) { return ((v * f) >> 8 >> (8 - bits)) << shift; };
        uint32_t colour = sixteen
            ? field(c & 0xFF, 5, 11) | field((c >> 8) & 0xFF, 6, 5) | field((c >> 16) & 0xFF, 5, 0)
            : field(c & 0xFF, 8, 16) | field((c >> 8) & 0xFF, 8, 8) | field((c >> 16) & 0xFF, 8, 0);
        words[i] = (a << 24) | colour;
    }
    return words;
}

template <typename P> std::vector<P> Pixels(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<P> pixels(count);
    for (P& p : pixels)
        p = static_cast<P>(random());
    return pixels;
}

class SurfaceRowsTest : public testing::Test {
protected:
    void TearDown() override { SurfaceRows::SetWide(true); }

    // Runs the kernel wide and plain over the same spans and compares them
    // pixel for pixel.
    template <typename P, typename Wide, typename Plain>
    void Compare(const char* name, uint32_t seed, Wide wide, Plain plain)
    {
        constexpr size_t kCount = 1 << 16;
        const bool sixteen = sizeof(P) == 2;
        std::vector<uint32_t> native = NativeWords(kCount, sixteen, seed);
        std::vector<P> before = Pixels<P>(kCount, seed + 1);
        for (bool mirrored : { false, true }) {
            std::vector<P> a = before, b = before;
            size_t at = 0;
            for (int length = 1; at + size_t(length) <= kCount; length = length % 70 + 1) {
                wide(a.data() + at, native.data() + at, length, mirrored);
                plain(b.data() + at, native.data() + at, length, mirrored);
                at += size_t(length);
            }
            for (size_t i = 0; i < kCount; ++i)
                ASSERT_EQ(a[i], b[i]) << name << " pixel " << i << (mirrored ? " mirrored" : "");
        }
    }
};

TEST_F(SurfaceRowsTest, WideKernelsMatchThePlainOnes)
{
    namespace Plain = SurfaceRows::Scalar;
    const uint32_t tints[][3] = { { 255, 255, 255 }, { 200, 125, 50 }, { 0, 1, 254 }, { 128, 128, 128 } };
    uint32_t seed = 1;
    for (const uint32_t* f : tints) {
        ++seed;
        Compare<uint32_t>(
            "add32", seed, [&](auto d, auto n, int len, bool m) { SurfaceRows::Add32(d, n, len, m, f); },
            [&](auto d, auto n, int len, bool m) { Plain::Add32(d, n, len, m, f); });
        Compare<uint16_t>(
            "add565", seed, [&](auto d, auto n, int len, bool m) { SurfaceRows::Add565(d, n, len, m, f); },
            [&](auto d, auto n, int len, bool m) { Plain::Add565(d, n, len, m, f); });
        for (uint32_t colorAlpha : { 255u, 200u, 1u, 128u }) {
            Compare<uint32_t>(
                "tinted32", seed,
                [&](auto d, auto n, int len, bool m) { SurfaceRows::BlendTinted32(d, n, len, m, f, colorAlpha); },
                [&](auto d, auto n, int len, bool m) { Plain::BlendTinted32(d, n, len, m, f, colorAlpha); });
            Compare<uint16_t>(
                "tinted565", seed,
                [&](auto d, auto n, int len, bool m) { SurfaceRows::BlendTinted565(d, n, len, m, f, colorAlpha); },
                [&](auto d, auto n, int len, bool m) { Plain::BlendTinted565(d, n, len, m, f, colorAlpha); });
        }
    }
    Compare<uint32_t>(
        "add32 white", 11, [](auto d, auto n, int len, bool m) { SurfaceRows::Add32(d, n, len, m, nullptr); },
        [](auto d, auto n, int len, bool m) { Plain::Add32(d, n, len, m, nullptr); });
    Compare<uint16_t>(
        "add565 white", 12, [](auto d, auto n, int len, bool m) { SurfaceRows::Add565(d, n, len, m, nullptr); },
        [](auto d, auto n, int len, bool m) { Plain::Add565(d, n, len, m, nullptr); });
    Compare<uint32_t>("blend32", 13, SurfaceRows::BlendWhite32, Plain::BlendWhite32);
    Compare<uint16_t>("blend565", 14, SurfaceRows::BlendWhite565, Plain::BlendWhite565);
    Compare<uint32_t>("copy32", 15, SurfaceRows::Copy32, Plain::Copy32);
    Compare<uint16_t>("copy565", 16, SurfaceRows::Copy565, Plain::Copy565);
    // The fast-hint forms take plain ARGB words, the partial fill no source.
    Compare<uint32_t>(
        "fast32", 17, [](auto d, auto c, int len, bool) { SurfaceRows::Fast32(d, c, len); },
        [](auto d, auto c, int len, bool) { Plain::Fast32(d, c, len); });
    Compare<uint16_t>(
        "fast565", 18, [](auto d, auto c, int len, bool) { SurfaceRows::Fast565(d, c, len); },
        [](auto d, auto c, int len, bool) { Plain::Fast565(d, c, len); });
    for (uint32_t inverse : { 2u, 77u, 128u, 255u, 256u })
        for (uint32_t part : { 0u, 0x1234u, 0xFFFFu }) {
            Compare<uint16_t>(
                "scale565", 19, [&](auto d, auto, int len, bool) { SurfaceRows::Scale565(d, len, inverse, part); },
                [&](auto d, auto, int len, bool) { Plain::Scale565(d, len, inverse, part); });
        }
}

// Every pair of destination and source channel values and every alpha through
// the fast-hint forms, whose packed differences wrap below zero.
TEST_F(SurfaceRowsTest, FastFormsMatchOverEveryChannelPairAndAlpha)
{
    std::vector<uint32_t> argb(256 * 256);
    std::vector<uint32_t> d32(argb.size()), e32;
    std::vector<uint16_t> d16(argb.size()), e16;
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (uint32_t v = 0; v < 256 * 256; ++v) {
            uint32_t dv = v >> 8, cv = v & 0xFF;
            argb[v] = (alpha << 24) | (cv << 16) | ((255 - cv) << 8) | cv;
            d32[v] = (dv << 16) | (dv << 8) | (255 - dv);
            d16[v] = static_cast<uint16_t>(((dv >> 3) << 11) | ((dv >> 2) << 5) | ((255 - dv) >> 3));
        }
        e32 = d32;
        e16 = d16;
        SurfaceRows::Fast32(d32.data(), argb.data(), int(argb.size()));
        SurfaceRows::Scalar::Fast32(e32.data(), argb.data(), int(argb.size()));
        SurfaceRows::Fast565(d16.data(), argb.data(), int(argb.size()));
        SurfaceRows::Scalar::Fast565(e16.data(), argb.data(), int(argb.size()));
        ASSERT_EQ(d32, e32) << "alpha " << alpha;
        ASSERT_EQ(d16, e16) << "alpha " << alpha;
    }
}

// Every (native alpha, colour alpha) pair through the tinted blends, whose
// weight divides by 255.
TEST_F(SurfaceRowsTest, TintedBlendsMatchOverEveryAlphaPair)
{
    std::mt19937 random(99);
    const uint32_t f[3] = { 201, 77, 255 };
    std::vector<uint32_t> native(256);
    for (uint32_t colorAlpha = 0; colorAlpha < 256; ++colorAlpha) {
        for (uint32_t a = 0; a < 256; ++a)
            native[a] = (a << 24) | (random() & 0xFFFFFF);
        std::vector<uint32_t> d32a(256), d32b;
        std::vector<uint16_t> d16a(256), d16b;
        for (size_t i = 0; i < 256; ++i) {
            d32a[i] = random();
            d16a[i] = static_cast<uint16_t>(random());
        }
        d32b = d32a;
        d16b = d16a;
        SurfaceRows::BlendTinted32(d32a.data(), native.data(), 256, false, f, colorAlpha);
        SurfaceRows::Scalar::BlendTinted32(d32b.data(), native.data(), 256, false, f, colorAlpha);
        SurfaceRows::BlendTinted565(d16a.data(), native.data(), 256, false, f, colorAlpha);
        SurfaceRows::Scalar::BlendTinted565(d16b.data(), native.data(), 256, false, f, colorAlpha);
        ASSERT_EQ(d32a, d32b) << "colour alpha " << colorAlpha;
        ASSERT_EQ(d16a, d16b) << "colour alpha " << colorAlpha;
    }
}

} // namespace

namespace {

// A row fill stores the pattern's bytes from its first byte to its last at every
// start address and length a row of 32-bit or 16-bit pixels has, and nothing
// around them.
// The palette lookup, wide against plain, over seeded indices into a table of
// random words, at every length up to 40 and at every start.
TEST_F(SurfaceRowsTest, PaletteLookupsMatchThePlainOnes)
{
    std::mt19937 random(21);
    std::vector<uint32_t> table(256);
    for (uint32_t& word : table)
        word = random();
    std::vector<uint8_t> indices(4096);
    for (uint8_t& index : indices)
        index = uint8_t(random());
    std::vector<uint32_t> a(indices.size(), 0x5A5A5A5Au), b = a;
    size_t at = 0;
    for (int length = 1; at + size_t(length) <= indices.size(); length = length % 40 + 1) {
        SurfaceRows::LookUp32(a.data() + at, indices.data() + at, table.data(), length);
        SurfaceRows::Scalar::LookUp32(b.data() + at, indices.data() + at, table.data(), length);
        at += size_t(length);
    }
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "pixel " << i;
    EXPECT_EQ(a[0], table[indices[0]]);
}

// The palette made ready once per blit, looked up by its bytes where the
// machine has the byte permutes and by its words elsewhere: every run length
// from 1 to 70 (whole steps and every masked tail) at odd starts, every index
// value among them, against the plain lookups, and nothing stored beyond the
// run.
TEST_F(SurfaceRowsTest, PreparedPaletteLookupsMatchThePlainOnes)
{
    std::mt19937 random(22);
    std::vector<uint32_t> table(256);
    for (uint32_t& word : table)
        word = random();
    std::vector<uint8_t> indices(512);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i % 2 ? random() : i / 2);
    for (bool planar : { true, false }) {
        SCOPED_TRACE(planar ? "planar" : "words");
        const SurfaceRows::Palette32 palette(table.data(), planar);
        EXPECT_EQ(palette.planar, planar && SurfaceRows::Palette32::PlanarLookUps());
        for (int length = 1; length <= 70; ++length)
            for (int from : { 0, 1, 3, 63, 190 }) {
                std::vector<uint32_t> a(100, 0x5A5A5A5Au), b = a;
                SurfaceRows::LookUp32(a.data() + from % 7 + 1, indices.data() + from, palette, length);
                SurfaceRows::Scalar::LookUp32(b.data() + from % 7 + 1, indices.data() + from, table.data(), length);
                ASSERT_EQ(a, b) << "length " << length << " from " << from;
            }
    }
}

TEST(SurfaceRowsFill, FillBytesRepeatsThePatternExactlyOverTheRow)
{
    std::vector<uint8_t> row(400 + 64), expected;
    for (size_t pixel : { 4, 2 })
        for (size_t offset = 0; offset < 32; offset += pixel)
            for (size_t bytes = 0; bytes <= 400; bytes += pixel) {
                const uint32_t pattern = pixel == 4 ? 0x89ABCDEFu : 0xCDEFCDEFu;
                std::fill(row.begin(), row.end(), uint8_t(0x55));
                expected = row;
                for (size_t i = 0; i < bytes; ++i)
                    expected[offset + i] = uint8_t(pattern >> (8 * (i % 4)));
                SurfaceRows::FillBytes(row.data() + offset, bytes, pattern);
                ASSERT_EQ(row, expected) << "offset " << offset << ", " << bytes << " bytes";
            }
}

// A fill of several rows stores each row as the one-row fill does and leaves
// the bytes between the rows alone.
TEST(SurfaceRowsFill, FillRowsStoresEveryRowAndNothingBetween)
{
    struct Case {
        size_t pixel, offset, bytes, pitch;
    };
    for (Case c : { Case { 4, 0, 1024, 4096 }, Case { 4, 12, 36, 100 }, Case { 2, 6, 18, 64 }, Case { 2, 2, 512, 2048 },
             Case { 4, 4, 8, 20 }, Case { 2, 30, 66, 130 } }) {
        const uint32_t pattern = c.pixel == 4 ? 0x89ABCDEFu : 0xCDEFCDEFu;
        const int rows = 3;
        std::vector<uint8_t> area(c.offset + c.pitch * rows + 64, uint8_t(0x55)), expected = area;
        for (int r = 0; r < rows; ++r)
            for (size_t i = 0; i < c.bytes; ++i)
                expected[c.offset + size_t(r) * c.pitch + i] = uint8_t(pattern >> (8 * (i % 4)));
        SurfaceRows::FillRows(area.data() + c.offset, ptrdiff_t(c.pitch), rows, c.bytes, pattern);
        ASSERT_EQ(area, expected) << "offset " << c.offset << ", " << c.bytes << " bytes, pitch " << c.pitch;
    }
}

} // namespace
