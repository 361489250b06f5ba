// The in-memory image's stretches: clipping of the source part, the quick
// nearest-pixel form (with and without a tint) and the filtered form, checked
// against hand-worked integer results on small images.
#include "TestDoubles.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/MemoryImageResample.h"
#include "support/FakeGraphicsApp.h"

#include "PixelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class StretchTest : public PixelTest {
protected:
    void Stretch(MemoryImage& dest, MemoryImage& source, const Rect& to, const Rect& from, const Rect& clip, bool quick,
        const Color& color = Color::White)
    {
        dest.DrawImageStretched(&source, to, from, clip, color, DrawMode::Normal, quick);
    }
};

TEST_F(StretchTest, ClipStretchRectsMapsTheClippedDestinationBackToTheSource)
{
    struct Case {
        Rect dest, source, clip;
        bool result;
        Rect clipped;
        RectD part, mirroredPart;
    };
    const Case cases[] = {
        // Wholly inside: the source as given.
        { { 10, 10, 20, 20 }, { 0, 0, 10, 10 }, { 0, 0, 100, 100 }, true, { 10, 10, 20, 20 }, { 0, 0, 10, 10 },
            { 0, 0, 10, 10 } },
        // Five columns cut on the left at scale 0.5: the part starts 2.5 in and the
        // mirrored part keeps the source's left edge.
        { { 10, 10, 20, 20 }, { 0, 0, 10, 10 }, { 15, 0, 100, 100 }, true, { 15, 10, 15, 20 }, { 2.5, 0, 7.5, 10 },
            { 0, 0, 7.5, 10 } },
        // Cut on the right and the bottom of a shrink by two, from an offset source.
        { { 0, 0, 4, 4 }, { 2, 4, 8, 8 }, { 0, 0, 3, 2 }, true, { 0, 0, 3, 2 }, { 2, 4, 6, 4 }, { 4, 4, 6, 4 } },
        // Outside the clip, touching it, or of no size: nothing.
        { { 200, 200, 10, 10 }, { 0, 0, 10, 10 }, { 0, 0, 100, 100 }, false, {}, {}, {} },
        { { 100, 0, 10, 10 }, { 0, 0, 10, 10 }, { 0, 0, 100, 100 }, false, {}, {}, {} },
        { { 0, 0, 0, 10 }, { 0, 0, 10, 10 }, { 0, 0, 100, 100 }, false, {}, {}, {} },
        // A negative width from a flipped scale gives an empty part.
        { { 60, 40, -20, 20 }, { 0, 0, 10, 10 }, { 0, 0, 200, 200 }, false, {}, {}, {} },
    };
    for (const Case& c : cases) {
        Rect clipped;
        RectD part;
        EXPECT_EQ(ClipStretchRects(c.dest, clipped, c.source, c.clip, part), c.result) << RectText(c.dest);
        if (!c.result)
            continue;
        EXPECT_EQ(clipped, c.clipped) << RectText(c.dest);
        EXPECT_EQ(part, c.part) << RectText(c.dest);
        EXPECT_TRUE(ClipStretchRectsMirrored(c.dest, clipped, c.source, c.clip, part));
        EXPECT_EQ(part, c.mirroredPart) << RectText(c.dest);
    }
}

TEST_F(StretchTest, AStretchOutsideTheClipDrawsNothing)
{
    auto source = Filled(2, 2, 0xFFFFFFFFu);
    auto dest = Filled(8, 8, 0xFF000000u);
    const int before = dest->changeCount;
    for (bool quick : { true, false })
        Stretch(*dest, *source, Rect(10, 10, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 8, 8), quick);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(64, 0xFF000000u));
    EXPECT_EQ(dest->changeCount, before);
    EXPECT_TRUE(source->drawn);
}

TEST_F(StretchTest, QuickStretchDoublingRepeatsEachColumnAndRow)
{
    // Each source pixel says where it came from; drawn opaque over transparent
    // black it keeps 255/256 of each channel (the white blit's mix).
    std::vector<uint32_t> words;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            words.push_back(Word(255, 20 * x + 30, 20 * y + 30, 7));
    auto source = Make(10, 10, words);
    auto dest = Filled(20, 20, 0);
    Stretch(*dest, *source, Rect(0, 0, 20, 20), Rect(0, 0, 10, 10), Rect(0, 0, 20, 20), true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            uint32_t s = words[size_t(y / 2) * 10 + size_t(x / 2)];
            ASSERT_EQ(At(*dest, x, y), Word(255, R(s) * 255 >> 8, G(s) * 255 >> 8, B(s) * 255 >> 8)) << x << "," << y;
        }
}

TEST_F(StretchTest, QuickStretchWithAColourDrawsTheTintedBlit)
{
    // One opaque white pixel under the colour (200, 100, 50) over transparent
    // black: w = 255, red (255 x 255 x 200) >> 16 = 198, green
    // ((255 x 255 x 100) >> 8) >> 8 = 99, blue (255 x 255 x 50) >> 16 = 49.
    auto white = Filled(1, 1, 0xFFFFFFFFu);
    auto one = Filled(1, 1, 0);
    Stretch(*one, *white, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), true, Color(200, 100, 50));
    EXPECT_EQ(At(*one, 0, 0), Word(255, 198, 99, 49));

    // At 1:1 the quick stretch draws what the blit draws, for every colour path.
    RandomGenerator random;
    random.SetSeed(7);
    std::vector<uint32_t> sourceWords(64), destWords(64);
    for (uint32_t& w : sourceWords)
        w = random.Next();
    for (uint32_t& w : destWords)
        w = random.Next();
    sourceWords[3] &= 0x00FFFFFF; // a transparent pixel is skipped
    auto source = Make(8, 8, sourceWords);
    for (const Color& color : { Color::White, Color(128, 128, 128, 200), Color(255, 160, 64, 200) }) {
        auto stretched = Make(8, 8, destWords);
        auto blitted = Make(8, 8, destWords);
        Stretch(*stretched, *source, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), true, color);
        blitted->BlitNormal(source.get(), 0, 0, Rect(0, 0, 8, 8), color);
        EXPECT_EQ(Words(*stretched), Words(*blitted)) << color.red << "," << color.alpha;
    }
}

TEST_F(StretchTest, FilteredStretchHandWorkedCases)
{
    struct Case {
        const char* what;
        int sourceWidth, sourceHeight;
        std::vector<uint32_t> source;
        Rect to;
        uint32_t background;
        std::vector<uint32_t> expected; // the destination row by row
    };
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu;
    const Case cases[] = {
        // One texel weighs 257 x 256: v = 255, A = 255, (255 x 255) >> 8 = 254.
        { "one texel", 1, 1, { white }, { 0, 0, 1, 1 }, 0, { Word(255, 254, 254, 254) } },
        { "one texel over white", 1, 1, { white }, { 0, 0, 1, 1 }, white, { Word(255, 254, 254, 254) } },
        // Shrinking 2 x 1 to 1 x 1 weighs each texel 128: v = 127, (127 x 255) >> 8 = 126.
        { "black and white halved", 2, 1, { black, white }, { 0, 0, 1, 1 }, 0, { Word(255, 126, 126, 126) } },
        // Growing across: step 0.5, the middle column weighs white by 257 - 128 = 129:
        // (255 x 129 x 256) >> 16 = 128, then (128 x 255) >> 8 = 127.
        { "grown across", 2, 1, { black, white }, { 0, 0, 3, 1 }, 0,
            { Word(255, 0, 0, 0), Word(255, 127, 127, 127), Word(255, 254, 254, 254) } },
        // Growing down weighs by 256: (255 x 257 x 128) >> 16 = 127, then 126.
        { "grown down", 1, 2, { black, white }, { 0, 0, 1, 3 }, 0,
            { Word(255, 0, 0, 0), Word(255, 126, 126, 126), Word(255, 254, 254, 254) } },
        // Shrinking 3 to 2 (k = 2/3): the middle texel splits 85 and 85 between the
        // columns, its neighbours give 171 each: red (255 x 85 x 256) >> 16 = 84,
        // then (84 x 255) >> 8 = 83; the alpha sums to 256 x 255.
        { "three to two", 3, 1, { black, Word(255, 255, 0, 0), black }, { 0, 0, 2, 1 }, 0,
            { Word(255, 83, 0, 0), Word(255, 83, 0, 0) } },
        // Shrinking 2 x 2 to one pixel: weights 128 each way, red
        // ((0 + 100) x 128 x 128 + (200 + 40) x 128 x 128) >> 16 = 85, then 84.
        { "two by two to one", 2, 2,
            { Word(255, 0, 0, 0), Word(255, 100, 0, 0), Word(255, 200, 0, 0), Word(255, 40, 0, 0) }, { 0, 0, 1, 1 }, 0,
            { Word(255, 84, 0, 0) } },
        // A half-transparent texel: the colour is not weighed by its alpha, the
        // coverage A = (128 x 257 x 256) >> 16 = 128 is: (255 x 128) >> 8 = 127.
        { "translucent over black", 1, 1, { Word(128, 255, 255, 255) }, { 0, 0, 1, 1 }, black,
            { Word(255, 127, 127, 127) } },
        { "translucent over nothing", 1, 1, { Word(128, 255, 255, 255) }, { 0, 0, 1, 1 }, 0,
            { Word(128, 127, 127, 127) } },
        // Coverage 0 leaves the destination as it is.
        { "transparent", 1, 1, { 0x00FFFFFFu }, { 0, 0, 1, 1 }, Word(77, 1, 2, 3), { Word(77, 1, 2, 3) } },
    };
    for (const Case& c : cases) {
        auto source = Make(c.sourceWidth, c.sourceHeight, c.source);
        auto dest = Filled(c.to.width, c.to.height, c.background);
        Stretch(*dest, *source, c.to, Rect(0, 0, c.sourceWidth, c.sourceHeight), c.to, false);
        EXPECT_EQ(Words(*dest), c.expected) << c.what;
    }
}

TEST_F(StretchTest, FilteredStretchIsNeverTintedAndBumpsTheChangeCount)
{
    auto source = Filled(1, 1, 0xFFFFFFFFu);
    auto dest = Filled(1, 1, 0);
    const int before = dest->changeCount;
    Stretch(*dest, *source, Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), false, Color(10, 20, 30, 40));
    EXPECT_EQ(At(*dest, 0, 0), Word(255, 254, 254, 254));
    EXPECT_EQ(dest->changeCount, before + 1);
}

TEST_F(StretchTest, FilteredStretchOfLessThanOneTexelStaysOnIt)
{
    // The blue texel of a 2 x 2 image grown to 8 x 8 and clipped to the top-left
    // 2 x 2: the clipped part is a quarter texel, whose sample position would
    // step backwards onto the red texels beside it.
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    auto source = Make(2, 2, { red, red, red, blue });
    for (const Rect& clip : { Rect(0, 0, 2, 2), Rect(6, 6, 2, 2), Rect(0, 5, 3, 3) }) {
        auto dest = Filled(8, 8, 0);
        Stretch(*dest, *source, Rect(0, 0, 8, 8), Rect(1, 1, 1, 1), clip, false);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool inside = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
                ASSERT_EQ(At(*dest, x, y), inside ? Word(255, 0, 0, 254) : 0u)
                    << RectText(clip) << " " << x << "," << y;
            }
    }
}

TEST_F(StretchTest, SourceRectanglesOutsideTheImageAreRefused)
{
    auto source = Filled(2, 2, 0xFFFFFFFFu);
    auto dest = Filled(4, 4, 0);
    const int before = dest->changeCount;
    for (const Rect& from : { Rect(1, 0, 2, 2), Rect(-1, 0, 2, 2), Rect(0, 1, 2, 2), Rect(0, 0, 0, 2),
             Rect(0, 0, 2, -1), Rect(2147483647, 0, 2, 2) })
        for (bool quick : { true, false })
            Stretch(*dest, *source, Rect(0, 0, 4, 4), from, Rect(0, 0, 4, 4), quick);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(16, 0u));
    EXPECT_EQ(dest->changeCount, before);
}

TEST_F(StretchTest, StretchesNeverSampleOutsideTheSourceRectangle)
{
    // A red and blue rectangle inside a green frame; whatever the scale, clip and
    // form, no green may reach the destination.
    std::vector<uint32_t> words(12 * 10, 0xFF00FF00u);
    for (int y = 2; y < 8; ++y)
        for (int x = 3; x < 9; ++x)
            words[size_t(y) * 12 + size_t(x)] = ((x + y) % 2) ? 0xFFFF0000u : 0x800000FFu;
    auto source = Make(12, 10, words);
    RandomGenerator random;
    random.SetSeed(2024);
    for (int i = 0; i < 400; ++i) {
        auto dest = Filled(40, 40, 0xFF000000u);
        Rect to(int(random.Next() % 50) - 5, int(random.Next() % 50) - 5, int(random.Next() % 40) + 1,
            int(random.Next() % 40) + 1);
        Rect clip(
            int(random.Next() % 40), int(random.Next() % 40), int(random.Next() % 40) + 1, int(random.Next() % 40) + 1);
        Stretch(*dest, *source, to, Rect(3, 2, 6, 6), clip, i % 2 == 0);
        for (uint32_t w : Words(*dest))
            ASSERT_EQ(G(w), 0u) << i << " " << RectText(to) << " clip " << RectText(clip);
    }
}

TEST_F(StretchTest, FilteredStretchReadsAPaletteAndKeepsIt)
{
    std::vector<uint32_t> words = { 0xFF102030u, 0x80FFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF102030u, 0x00000000u };
    auto plain = Make(3, 2, words);
    auto palettised = Make(3, 2, words);
    ASSERT_TRUE(palettised->ConvertToPalette());
    auto a = Filled(7, 5, 0xFF405060u);
    auto b = Filled(7, 5, 0xFF405060u);
    Stretch(*a, *plain, Rect(0, 0, 7, 5), Rect(0, 0, 3, 2), Rect(0, 0, 7, 5), false);
    Stretch(*b, *palettised, Rect(0, 0, 7, 5), Rect(0, 0, 3, 2), Rect(0, 0, 7, 5), false);
    EXPECT_EQ(Words(*a), Words(*b));
    EXPECT_TRUE(palettised->colorTable);
}

TEST_F(StretchTest, OnlyInMemorySourcesAreStretched)
{
    RecordingImage foreign(2, 2);
    auto dest = Filled(4, 4, 0);
    const int before = dest->changeCount;
    // The filtered form does nothing; the quick form draws nothing but still
    // counts a change.
    dest->DrawImageStretched(
        &foreign, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White, DrawMode::Normal, false);
    EXPECT_EQ(dest->changeCount, before);
    dest->DrawImageStretched(
        &foreign, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White, DrawMode::Normal, true);
    EXPECT_EQ(dest->changeCount, before + 1);
    EXPECT_EQ(Words(*dest), std::vector<uint32_t>(16, 0u));
    EXPECT_TRUE(foreign.drawn);
}

TEST_F(StretchTest, AClipLargerThanTheDestinationIsNarrowedToIt)
{
    auto source = Filled(2, 2, 0xFFFFFFFFu);
    auto dest = Filled(3, 3, 0);
    for (bool quick : { true, false })
        Stretch(*dest, *source, Rect(-4, -4, 12, 12), Rect(0, 0, 2, 2), Rect(-100, -100, 300, 300), quick);
    for (uint32_t w : Words(*dest))
        EXPECT_EQ(w >> 24, 255u);
}

} // namespace
