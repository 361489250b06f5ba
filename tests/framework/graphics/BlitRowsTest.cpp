// The wide row kernels against the plain per-pixel ones: every (destination
// alpha, source alpha) pair, and large seeded rows of words, at row lengths that
// leave tails of every size.
#include "framework/graphics/BlitRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

using BlendMath::ColorBytes;

// Random words in stretches of 16: wholly opaque, wholly clear, one alpha for
// the stretch, or any alpha per pixel, as sprites and destinations have them.
std::vector<uint32_t> RandomWords(size_t count, uint32_t seed)
{
    // The sequence of mt19937 is fixed by the standard, so a seed gives the same words on every
    // machine and for every width under test.
    std::mt19937 random(seed);
    std::vector<uint32_t> words(count);
    uint32_t kind = 0, alpha = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i % 16 == 0) {
            kind = random() % 4;
            alpha = random() % 256;
        }
        uint32_t colour = random() & 0xFFFFFF;
        // The fourth kind takes an extra random number for each pixel. The other kinds keep one
        // alpha for all 16 pixels, so whole steps of a wide kernel can meet a single alpha.
        uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : kind == 2 ? alpha : random() % 256;
        words[i] = (a << 24) | colour;
    }
    return words;
}

// Every alpha pair, with random colour channels.
void AllAlphaPairs(std::vector<uint32_t>& dest, std::vector<uint32_t>& source, uint32_t seed)
{
    std::mt19937 random(seed);
    // One pixel for each pair, 65536 in all. Destination alpha 128 with source alpha 64 sits at
    // 128 * 256 + 64 = 32832, so a failing index tells the pair.
    dest.resize(256 * 256);
    source.resize(256 * 256);
    for (uint32_t da = 0; da < 256; ++da)
        for (uint32_t sa = 0; sa < 256; ++sa) {
            dest[da * 256 + sa] = (da << 24) | (random() & 0xFFFFFF);
            source[da * 256 + sa] = (sa << 24) | (random() & 0xFFFFFF);
        }
}

// Fills in the packed colour next to the separate channels: 255, 160, 64 give 0xFFA040, with the
// alpha left out of it. Channels have to be 0 to 255, or they would run into each other in the
// packed value.
ColorBytes Bytes(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return { a, r, g, b, (r << 16) | (g << 8) | b };
}

// Every width the machine has, in turn; the widest again at the end.
class BlitRowsTest : public testing::Test {
protected:
    // The limit is not part of the fixture and would outlast the test. TearDown also runs after a
    // failed assertion, so the next test does not start at a narrower width.
    void TearDown() override { BlitRows::LimitWidth(BlitRows::Width::Avx512); }

    template <typename Body> void ForEachWidth(Body body)
    {
        for (BlitRows::Width width : { BlitRows::Width::Sse2, BlitRows::Width::Avx2, BlitRows::Width::Avx512 }) {
            // The widths are listed from narrow to wide, so the first one the machine lacks ends
            // the loop.
            if (width > BlitRows::WidestAvailable())
                break;
            SCOPED_TRACE(width == BlitRows::Width::Sse2 ? "SSE2" : width == BlitRows::Width::Avx2 ? "AVX2" : "AVX-512");
            BlitRows::LimitWidth(width);
            body();
        }
    }
};

// Runs wide and plain over the same rows, cut into lengths 1..17 and long ones,
// so that every kind of step and tail is met.
template <typename Wide, typename Plain>
void ExpectSameRows(const std::vector<uint32_t>& dest, const std::vector<uint32_t>& source, Wide wide, Plain plain)
{
    // Each side works on its own copy, and dest itself stays untouched for the message below.
    std::vector<uint32_t> a = dest, b = dest;
    size_t at = 0;
    // The lengths 1 to 17 take 153 pixels, and after that every row is 1021 long. For 65536 pixels
    // that makes 64 long rows and a last one of 39. The short rows also start at shifting offsets:
    // 0, 1, 3, 6, 10 and so on.
    for (int len = 1; at < dest.size(); len = len < 17 ? len + 1 : 1021) {
        // Cuts the last row to what is left, so no kernel is sent past the end of the vectors.
        int n = int(std::min<size_t>(size_t(len), dest.size() - at));
        wide(a.data() + at, source.data() + at, n);
        plain(b.data() + at, source.data() + at, n);
        at += size_t(n);
    }
    // The message shows the words as they were before blending, which is what is needed to repeat
    // a single pixel by hand.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "pixel " << i << " dest " << std::hex << dest[i] << " source " << source[i];
}

TEST_F(BlitRowsTest, NormalBlendsMatchThePlainArithmeticForEveryAlphaPair)
{
    ForEachWidth([&] {
        std::vector<uint32_t> dest, source;
        AllAlphaPairs(dest, source, 1);
        // The two kernels for opaque destinations are also run on every destination alpha here, so
        // wide and plain have to agree even where the destination is not opaque.
        ExpectSameRows(dest, source, BlitRows::BlendWhite, BlitRows::Scalar::BlendWhite);
        ExpectSameRows(dest, source, BlitRows::BlendOntoOpaque, BlitRows::Scalar::BlendOntoOpaque);
        ExpectSameRows(dest, source, BlitRows::DrawOntoOpaque, BlitRows::Scalar::DrawOntoOpaque);
        for (ColorBytes tint : { Bytes(255, 255, 160, 64), Bytes(200, 255, 160, 64), Bytes(1, 255, 255, 255),
                 Bytes(255, 0, 0, 0), Bytes(128, 3, 250, 129) }) {
            // Alpha and colour are joined into one number to tell the tints apart in a failure; it
            // is printed in decimal.
            SCOPED_TRACE(tint.rgb | (tint.a << 24));
            ExpectSameRows(
                dest, source, [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::BlendTinted(d, s, n, tint); },
                [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::BlendTinted(d, s, n, tint); });
        }
    });
}

// Grey tints, white with alpha (the fades) among them: every alpha pair under a
// few tints, then every tint value and every tint alpha on seeded rows.
TEST_F(BlitRowsTest, GreyBlendsMatchThePlainArithmetic)
{
    ForEachWidth([&] {
        std::vector<uint32_t> dest, source;
        AllAlphaPairs(dest, source, 5);
        for (auto [t, ta] : { std::pair<uint32_t, uint32_t> { 255, 254 }, { 255, 128 }, { 255, 1 }, { 255, 255 },
                 { 0, 200 }, { 128, 255 }, { 77, 99 } }) {
            SCOPED_TRACE(testing::Message() << "grey " << t << " alpha " << ta);
            ExpectSameRows(
                dest, source, [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::BlendGrey(d, s, n, t, ta); },
                [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::BlendGrey(d, s, n, t, ta); });
        }
        // 2048 words are cut into the 17 short rows, one of 1021 and one of 874. Short data keeps
        // the 512 comparisons for each width affordable.
        std::vector<uint32_t> rows = RandomWords(2048, 11), over = RandomWords(2048, 12);
        for (uint32_t v = 0; v < 256; ++v) {
            SCOPED_TRACE(v);
            // The first pair is white at every alpha, the second every grey with an alpha running
            // the other way: v = 100 gives (255, 100) and (100, 155). Tint alpha 0 is met at v = 0
            // and again at v = 255.
            for (auto [t, ta] : { std::pair<uint32_t, uint32_t> { 255, v }, { v, 255 - v } })
                ExpectSameRows(
                    rows, over, [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::BlendGrey(d, s, n, t, ta); },
                    [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::BlendGrey(d, s, n, t, ta); });
        }
    });
}

// Sprite-like rows onto opaque pixels: runs of clear, opaque and partial
// pixels of every length, so that whole steps of one kind and steps mixing
// kinds are both met.
TEST_F(BlitRowsTest, DrawingOntoOpaqueMatchesThePlainArithmeticOverAlphaRuns)
{
    ForEachWidth([&] {
        // Both rows and the generator are made anew inside the body, so every width is tested on
        // the same data.
        std::vector<uint32_t> dest = RandomWords(1 << 16, 13), source = RandomWords(1 << 16, 14);
        std::mt19937 random(15);
        for (size_t i = 0; i < source.size();) {
            const uint32_t kind = random() % 3;
            // Runs are 1 to 40 pixels long and take no notice of where ExpectSameRows cuts its
            // rows, so a run can begin or end anywhere within a step.
            for (size_t left = 1 + random() % 40; left > 0 && i < source.size(); --left, ++i) {
                uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
                source[i] = (a << 24) | (source[i] & 0xFFFFFF);
            }
        }
        // Forces every destination alpha to 255, the case this kernel is named for, and leaves the
        // colours as they are.
        for (uint32_t& word : dest)
            word |= 0xFF000000u;
        ExpectSameRows(dest, source, BlitRows::DrawOntoOpaque, BlitRows::Scalar::DrawOntoOpaque);
    });
}

TEST_F(BlitRowsTest, NormalBlendsMatchThePlainArithmeticOnSeededRows)
{
    ForEachWidth([&] {
        std::vector<uint32_t> dest = RandomWords(1 << 18, 2), source = RandomWords(1 << 18, 3);
        ExpectSameRows(dest, source, BlitRows::BlendWhite, BlitRows::Scalar::BlendWhite);
        std::mt19937 random(4);
        for (int k = 0; k < 8; ++k) {
            // The language does not fix the order in which the four arguments are evaluated, so
            // the tints may differ between compilers. Both kernels get the same tint, so the
            // comparison holds either way.
            ColorBytes tint = Bytes(random() % 256, random() % 256, random() % 256, random() % 256);
            ExpectSameRows(
                dest, source, [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::BlendTinted(d, s, n, tint); },
                [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::BlendTinted(d, s, n, tint); });
        }
    });
}

// Every value of every tint channel and of the tint's alpha, each channel
// different from the others, so that a lane mixed with another channel's tint
// or rounding shows.
TEST_F(BlitRowsTest, TintedBlendsMatchThePlainArithmeticForEveryTintValue)
{
    ForEachWidth([&] {
        std::vector<uint32_t> dest = RandomWords(4096, 9), source = RandomWords(4096, 10);
        for (uint32_t t = 0; t < 256; ++t) {
            // The factors 7 and 13 are odd, so green and blue run through all 256 values just as
            // red and alpha do. For t = 1 the tint is alpha 254, red 1, green 10 and blue 113.
            ColorBytes tint = Bytes(255 - t, t, (t * 7 + 3) & 0xFF, (t * 13 + 100) & 0xFF);
            SCOPED_TRACE(t);
            ExpectSameRows(
                dest, source, [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::BlendTinted(d, s, n, tint); },
                [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::BlendTinted(d, s, n, tint); });
            // The same three channels again for the additive kernels, which take no tint alpha.
            uint32_t tr = t, tg = (t * 7 + 3) & 0xFF, tb = (t * 13 + 100) & 0xFF;
            for (bool sourceAlpha : { false, true })
                ExpectSameRows(
                    dest, source,
                    [&](uint32_t* d, const uint32_t* s, int n) {
                        BlitRows::AddTinted(d, s, n, sourceAlpha, tr, tg, tb);
                    },
                    [&](uint32_t* d, const uint32_t* s, int n) {
                        // The plain kernel reads its sums from a table, while the wide one is
                        // given none. Two bytes add up to at most 510, so 512 entries are enough;
                        // a sum of 300 becomes 255.
                        uint8_t table[512];
                        for (int i = 0; i < 512; ++i)
                            table[i] = uint8_t(i < 256 ? i : 255);
                        BlitRows::Scalar::AddTinted(d, s, n, sourceAlpha, tr, tg, tb, table);
                    });
        }
    });
}

TEST_F(BlitRowsTest, CoverMatchesThePlainArithmeticForEveryAlphaPair)
{
    ForEachWidth([&] {
        std::vector<uint32_t> dest, unused;
        // ExpectSameRows wants a source of the same length, though Cover reads none; both calls
        // drop that argument.
        AllAlphaPairs(dest, unused, 5);
        // The alpha inside the colour is 0 throughout, because Cover gets its alpha as a separate
        // argument. The loop starts at 1, so alpha 0 is not checked here.
        for (ColorBytes colour : { Bytes(0, 40, 120, 200), Bytes(0, 255, 255, 255), Bytes(0, 0, 0, 0) })
            for (uint32_t a = 1; a < 256; ++a) {
                SCOPED_TRACE(a);
                ExpectSameRows(
                    dest, unused, [&](uint32_t* d, const uint32_t*, int n) { BlitRows::Cover(d, n, colour, a); },
                    [&](uint32_t* d, const uint32_t*, int n) { BlitRows::Scalar::Cover(d, n, colour, a); });
            }
    });
}

TEST_F(BlitRowsTest, AdditiveBlendsMatchThePlainSaturationTable)
{
    ForEachWidth([&] {
        uint8_t table[512];
        for (int i = 0; i < 512; ++i)
            table[i] = uint8_t(i < 256 ? i : 255);
        // The wide additive kernels take no table, so they can stand in for the plain ones only
        // where the table is this plain saturation.
        EXPECT_TRUE(BlitRows::AddsPlainly(table));
        std::vector<uint32_t> dest = RandomWords(1 << 18, 6), source = RandomWords(1 << 18, 7);
        for (bool sourceAlpha : { false, true }) {
            SCOPED_TRACE(sourceAlpha);
            ExpectSameRows(
                dest, source, [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::AddWhite(d, s, n, sourceAlpha); },
                [&](uint32_t* d, const uint32_t* s, int n) {
                    BlitRows::Scalar::AddWhite(d, s, n, sourceAlpha, table);
                });
            // Seeded inside the loop, so the runs with and without source alpha use the same
            // tints.
            std::mt19937 random(8);
            for (int k = 0; k < 8; ++k) {
                uint32_t tr = random() % 256, tg = random() % 256, tb = random() % 256;
                // The first tint is made white, where every channel is at its largest value. Its
                // random numbers have been drawn by then, so the seven later tints do not depend
                // on this.
                if (k == 0)
                    tr = tg = tb = 255;
                ExpectSameRows(
                    dest, source,
                    [&](uint32_t* d, const uint32_t* s, int n) {
                        BlitRows::AddTinted(d, s, n, sourceAlpha, tr, tg, tb);
                    },
                    [&](uint32_t* d, const uint32_t* s, int n) {
                        BlitRows::Scalar::AddTinted(d, s, n, sourceAlpha, tr, tg, tb, table);
                    });
            }
        }
        // Any other table keeps the blitters on the plain kernels.
        table[300] = 254;
        // One differing entry among 512 has to be noticed. The table is changed only after the
        // comparisons and belongs to this call of the body, so the next width fills a new one.
        EXPECT_FALSE(BlitRows::AddsPlainly(table));
    });
}

// Blocks of rows drawn in one call, against the plain kernels row by row: every
// width from 1 to 70 at odd places in images whose rows are wider, so that each
// row's last step, which ends at the row's end over pixels drawn already, is met
// at every length, and nothing beside the block changes.
TEST_F(BlitRowsTest, BlocksOfRowsMatchThePlainArithmeticRowByRow)
{
    using Row = std::function<void(uint32_t*, const uint32_t*, int)>;
    using BlockCall = std::function<void(const BlitRows::Block&)>;
    // The plain kernels below refer to this table, the tint and the fill by reference, so all
    // three must stay alive as long as the kernel list.
    uint8_t table[512];
    for (int i = 0; i < 512; ++i)
        table[i] = uint8_t(i < 256 ? i : 255);
    const ColorBytes tint = Bytes(200, 255, 160, 64), fill = Bytes(0, 40, 120, 200);
    // Each entry pairs a block call with the row kernel it must equal, so the constants have to be
    // the same on both sides, such as 200, 31, 255 for the tinted addition.
    const struct {
        const char* name;
        BlockCall wide;
        Row plain;
    } kernels[] = {
        { "add", [](const BlitRows::Block& b) { BlitRows::AddWhiteRows(b, true); },
            [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::AddWhite(d, s, n, true, table); } },
        { "add, no source alpha", [](const BlitRows::Block& b) { BlitRows::AddWhiteRows(b, false); },
            [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::AddWhite(d, s, n, false, table); } },
        { "add tinted", [](const BlitRows::Block& b) { BlitRows::AddTintedRows(b, true, 200, 31, 255); },
            [&](uint32_t* d, const uint32_t* s, int n) {
                BlitRows::Scalar::AddTinted(d, s, n, true, 200, 31, 255, table);
            } },
        { "blend", [](const BlitRows::Block& b) { BlitRows::BlendWhiteRows(b); }, BlitRows::Scalar::BlendWhite },
        { "blend tinted", [&](const BlitRows::Block& b) { BlitRows::BlendTintedRows(b, tint); },
            [&](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::BlendTinted(d, s, n, tint); } },
        { "blend grey", [](const BlitRows::Block& b) { BlitRows::BlendGreyRows(b, 255, 160); },
            [](uint32_t* d, const uint32_t* s, int n) { BlitRows::Scalar::BlendGrey(d, s, n, 255, 160); } },
        { "blend onto opaque", [](const BlitRows::Block& b) { BlitRows::BlendOntoOpaqueRows(b); },
            BlitRows::Scalar::BlendOntoOpaque },
        { "draw onto opaque", [](const BlitRows::Block& b) { BlitRows::DrawOntoOpaqueRows(b); },
            BlitRows::Scalar::DrawOntoOpaque },
        { "cover", [&](const BlitRows::Block& b) { BlitRows::CoverRows(b, fill, 77); },
            [&](uint32_t* d, const uint32_t*, int n) { BlitRows::Scalar::Cover(d, n, fill, 77); } },
    };
    // Pitches count pixels, not bytes. The widest block ends at column 13 + 70 = 83 of 101 in the
    // destination and at 11 + 70 = 81 of 83 in the source. The two extra rows leave one free above
    // the block and one below.
    constexpr int kDestPitch = 101, kSourcePitch = 83, kRows = 5;
    const std::vector<uint32_t> dest = RandomWords(kDestPitch * (kRows + 2), 21);
    const std::vector<uint32_t> source = RandomWords(kSourcePitch * (kRows + 2), 22);
    ForEachWidth([&] {
        for (const auto& kernel : kernels) {
            SCOPED_TRACE(kernel.name);
            for (int width = 1; width <= 70; ++width)
                for (int at : { 0, 1, 3, 13 }) {
                    // Fresh copies for each block, so that an error in one does not carry over
                    // into the next.
                    std::vector<uint32_t> a = dest, b = dest;
                    // The source starts at another column than the destination: 0, 1, 3 and 13 go
                    // with 1, 8, 11 and 4, so the two are seldom aligned alike.
                    const int from = (at * 7) % 11 + 1;
                    kernel.wide(BlitRows::Block { a.data() + kDestPitch + at, kDestPitch,
                        source.data() + kSourcePitch + from, kSourcePitch, width, kRows });
                    // Counts from 1 because the block above starts one full pitch into both
                    // images.
                    for (int r = 1; r <= kRows; ++r)
                        kernel.plain(b.data() + r * kDestPitch + at, source.data() + r * kSourcePitch + from, width);
                    // Compares the whole images rather than the block alone, so a pixel written
                    // beside, above or below it fails the test as well.
                    ASSERT_EQ(a, b) << "width " << width << " at " << at;
                }
        }
    });
}

} // namespace
