// The bitmap font: measuring against drawing, layer choice by point size and tags,
// scaled layers, draw order, colour transform, the glyph pool's limit, float
// positions, and glyph rectangles that no longer fit a replaced layer image.
#include "FontTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using namespace fonttest;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

// A drawn pixel matches a glyph colour when every channel is within 1: tinting with
// white may round a full channel down by one.
::testing::AssertionResult Near(uint32_t pixel, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // The channels are held as signed ints, so a difference can go below zero and both
        // directions can be tested.
        int a = (pixel >> shift) & 0xFF, b = (expected >> shift) & 0xFF;
        if (a - b > 1 || b - a > 1)
            return ::testing::AssertionFailure() << std::hex << pixel << " is not " << expected;
    }
    return ::testing::AssertionSuccess();
}

// Whether the in-memory image can stretch yet (the resampling blitters come with
// the triangle rasterizer).
bool StretchDraws()
{
    MemoryImage source;
    source.SetSize(2, 2);
    std::fill(source.GetPixels(), source.GetPixels() + 4, kRed);
    // The pixels were written through the bare pointer, so the image has to be told that they
    // changed.
    source.NoteBitsChanged();
    MemoryImage target;
    target.SetSize(4, 4);
    Graphics g(&target);
    g.DrawImagePartScaled(&source, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2));
    // Index 5 is column 1 of row 1 in the 4-wide target, well inside the stretched area. It stays
    // 0 if nothing was drawn.
    return target.GetPixels()[5] != 0;
}

// Glyph image: A red, B green, C blue, D white, each 10 × 10 side by side.
const char16_t kBasic[] = u"SetDefaultPointSize 16;\n"
                          u"CreateLayer Main;\n"
                          u"LayerSetImage Main 'glyphs.tga';\n"
                          u"LayerSetImageMap Main (\"A\", \"B\", \"C\", \"D\") "
                          u"((0, 0, 10, 10), (10, 0, 10, 10), (20, 0, 10, 10), (30, 0, 10, 10));\n"
                          u"LayerSetCharWidths Main (\"A\", \"B\", \"C\", \"D\", \" \") (11, 12, 13, 14, 4);\n"
                          u"LayerSetAscent Main 8;\n"
                          u"LayerSetPointSize Main 16;\n"
                          u"LayerSetSpacing Main 1;\n"
                          u"LayerSetKerningPairs Main (\"AB\") (-3);\n";

// Each test gets its own folder with the two pictures and makes its fonts from descriptors written
// there. Fonts are locals of the test bodies, so they are gone before the folder and the
// application they point to.
class ImageFontTest : public ::testing::Test {
protected:
    ImageFontTest()
    {
        WriteTga(folder / "glyphs.tga", 40, 10, [](int x, int) {
            const uint32_t colours[] = { kRed, kGreen, kBlue, 0xFFFFFFFF };
            // x runs from 0 to 39, so x / 10 stays within the four colours. A wider picture would
            // need more of them.
            return colours[x / 10];
        });
        WriteSolidTga(folder / "small.tga", 10, 10);
    }

    std::unique_ptr<ImageFont> Make(const std::u16string& descriptor)
    {
        // Counted across all tests, so a second font in one test does not overwrite the descriptor
        // of the first.
        static int count = 0;
        std::string name = "font" + std::to_string(++count) + ".txt";
        WriteDescriptor(folder / name, descriptor);
        auto font = std::make_unique<ImageFont>(&app, folder / name);
        // Only an expectation: the font is returned even when loading failed, and the
        // application's first error is shown as the reason.
        EXPECT_TRUE(font->fontData->loaded) << (app.errors.empty() ? "" : app.errors.front());
        return font;
    }

    // The extra commands run after the basic ones, so they can add to the layer Main or replace
    // what was set for it, such as its image.
    std::unique_ptr<ImageFont> MakeBasic(const std::u16string& more = u"") { return Make(kBasic + more); }

    TempFolder folder;
    RecordingApp app;
};

TEST_F(ImageFontTest, DrawnWidthEqualsMeasuredWidthAtScaleOne)
{
    auto font = MakeBasic();
    EXPECT_EQ(font->GetPointSize(), 16);
    EXPECT_EQ(font->GetAscent(), 8);
    EXPECT_EQ(font->GetHeight(), 10);
    // Covers no text, one glyph, a pair with kerning in both orders, and characters the layer does
    // not have. The last literal is split because a hex escape takes in every hex digit that
    // follows, and B is one.
    for (const char16_t* text : { u"", u"A", u"AB", u"BA", u"ABC", u"CAB DAB", u"xyz",
             u"A\x4E00"
             u"B" }) {
        FontRecordingImage target(200, 50);
        Graphics g(&target);
        // Starts at -1, so a call that never sets the width cannot pass, not even for the empty
        // text, whose width is 0.
        int width = -1;
        std::vector<Rect> rects;
        font->DrawGlyphs(&g, 5, 20, text, Color::White, Rect(), &rects, &width);
        EXPECT_EQ(width, font->MeasureString(text)) << std::u16string(text).size();
    }
    EXPECT_EQ(font->MeasureString(u"AB"), 11 + 12 + 1 - 3); // spacing and kerning before B
    EXPECT_EQ(font->MeasureChar(u'B'), 12);
    // A character measured after another includes the spacing and the kerning between them: 12 + 1
    // - 3 = 10. Added to the 11 of A it gives the 21 of "AB".
    EXPECT_EQ(font->MeasureCharKerned(u'B', u'A'), 10);
}

TEST_F(ImageFontTest, GlyphsArePlacedFromTheBaseline)
{
    auto font = MakeBasic();
    FontRecordingImage target(200, 50);
    Graphics g(&target);
    g.SetDrawMode(DrawMode::Additive);
    std::vector<Rect> rects;
    int width = 0;
    font->DrawGlyphs(&g, 5, 20, u"AB", Color(200, 100, 50, 255), Rect(), &rects, &width);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].x, 5);
    // The glyph's top is the baseline less the ascent: 20 - 8 = 12.
    EXPECT_EQ(target.calls[0].y, 12);
    EXPECT_EQ(target.calls[0].sourceRect, Rect(0, 0, 10, 10));
    EXPECT_EQ(target.calls[1].x, 5 + 11 + 1 - 3);
    EXPECT_EQ(target.calls[1].sourceRect, Rect(10, 0, 10, 10));
    // The layer sets no draw mode, so the Graphics' mode applies; the colour tints.
    EXPECT_EQ(target.calls[0].mode, DrawMode::Additive);
    EXPECT_EQ(target.calls[0].color, Color(200, 100, 50, 255));
    EXPECT_EQ(rects, (std::vector<Rect> { Rect(5, 12, 10, 10), Rect(14, 12, 10, 10) }));
    EXPECT_EQ(width, 21);
    // The Graphics' own state comes back.
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Additive);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_EQ(g.GetColor(), Color());
}

TEST_F(ImageFontTest, DrawsGlyphPixelsIntoAMemoryImage)
{
    auto font = MakeBasic();
    MemoryImage target;
    target.SetSize(60, 30);
    Graphics g(&target);
    font->DrawTextAt(&g, 2, 20, u"AC", Color::White, Rect());
    const uint32_t* pixels = target.GetPixels();
    // Row 15 lies in the cells, which cover rows 12 to 21. A starts at column 2; C starts at 2 +
    // 11 + 1 = 14, as no kerning is set for "AC".
    EXPECT_TRUE(Near(pixels[15 * 60 + 6], kRed));
    EXPECT_TRUE(Near(pixels[15 * 60 + 2 + 11 + 1 + 4], kBlue));
    EXPECT_EQ(pixels[5 * 60 + 6] >> 24, 0u); // above the cell top
}

TEST_F(ImageFontTest, TwentyFourPointsOnASixteenPointLayerScaleByOneAndAHalf)
{
    auto font = MakeBasic();
    font->SetPointSize(24);
    EXPECT_EQ(font->GetAscent(), 8); // metrics wait for the next measurement
    // 11 * 1.5 is 16.5, truncated to 16. This measurement also prepares the layers, so the ascent
    // and height read after it are the new ones.
    EXPECT_EQ(font->MeasureChar(u'A'), 16);
    EXPECT_EQ(font->GetAscent(), 12);
    EXPECT_EQ(font->GetHeight(), 15);
    ASSERT_EQ(font->activeLayers.size(), 1u);
    const ActiveFontLayer& active = font->activeLayers.front();
    EXPECT_TRUE(active.ownsImage);
    ASSERT_NE(active.image, nullptr);
    // The scaled picture holds the four glyphs side by side, each 15 by 15. B therefore starts at
    // 15, where it started at 10 in the layer's own picture.
    EXPECT_EQ(active.image->GetWidth(), 60);
    EXPECT_EQ(active.image->GetHeight(), 15);
    EXPECT_EQ(*active.ScaledRect(u'B'), Rect(15, 0, 15, 15));

    FontRecordingImage target(200, 50);
    Graphics g(&target);
    int width = 0;
    std::vector<Rect> rects;
    font->DrawGlyphs(&g, 0, 20, u"AB", Color::White, Rect(), &rects, &width);
    EXPECT_EQ(width, font->MeasureString(u"AB"));
    // Spacing and kerning are scaled together: (1 - 3) * 1.5 = -3. With advances of 16 and 18 that
    // makes 31.
    EXPECT_EQ(width, 16 - 3 + 18);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[1].source, active.image);
    // B stands at 16 - 3 = 13, and the top is 20 less the scaled ascent of 12.
    EXPECT_EQ(rects, (std::vector<Rect> { Rect(0, 8, 15, 15), Rect(13, 8, 15, 15) }));

    // A scale works the same way.
    font->SetPointSize(16);
    // Point size and scale multiply: 16 / 16 * 1.5 gives the same 1.5 as 24 points did.
    font->SetScale(1.5);
    EXPECT_EQ(font->MeasureString(u"AB"), 31);
}

TEST_F(ImageFontTest, ScaledGlyphImagesKeepTheirColours)
{
    if (!StretchDraws())
        GTEST_SKIP() << "the in-memory image does not stretch yet";
    auto font = MakeBasic();
    font->SetPointSize(24);
    FontRecordingImage target(200, 50);
    Graphics g(&target);
    font->DrawTextAt(&g, 0, 20, u"AB", Color::White, Rect());
    ASSERT_EQ(target.calls.size(), 2u);
    // The recorded pixels are those of one 15-wide glyph, so this index is its centre, away from
    // the edges where stretching may mix in a neighbour.
    EXPECT_TRUE(Near(target.calls[0].pixels[7 * 15 + 7], kRed));
    EXPECT_TRUE(Near(target.calls[1].pixels[7 * 15 + 7], kGreen));
}

TEST_F(ImageFontTest, AHugeSizeMakesNoHugeLayerImage)
{
    auto font = MakeBasic();
    font->SetPointSize(100000); // glyphs of 62500 pixels a side
    // The scale is 100000 / 16 = 6250, so the advance is 11 * 6250. Measuring goes on working
    // although no picture is made.
    EXPECT_EQ(font->MeasureChar(u'A'), 68750);
    ASSERT_EQ(font->activeLayers.size(), 1u);
    // Four glyphs of 62500 would need a picture 250000 wide. The layer gets an empty one instead,
    // and drawing from it yields no calls.
    EXPECT_EQ(font->activeLayers.front().image->GetWidth(), 0);
    FontRecordingImage target(100, 100);
    Graphics g(&target);
    font->DrawTextAt(&g, 0, 20, u"AB", Color::White, Rect());
    EXPECT_TRUE(target.calls.empty());

    // Converting a NaN to an int is undefined in C++, so it must not get as far as the glyph
    // positions. The text measures 0, and the draw after it has only to return.
    font->SetScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(font->MeasureString(u"AB"), 0);
    font->DrawTextAt(&g, 0, 20, u"AB", Color::White, Rect());
}

TEST_F(ImageFontTest, PointRangesChooseLayers)
{
    // Both ends of a range belong to it and -1 leaves an end open. A layer without a range serves
    // every size.
    auto font = Make(u"CreateLayer Mid; LayerPointRange Mid 10 20;\n"
                     u"CreateLayer Big; LayerPointRange Big 21 -1;\n"
                     u"CreateLayer Any;\n"
                     u"CreateLayer UpTo15; LayerPointRange UpTo15 -1 15;\n");
    struct Case {
        int size;
        std::vector<const char16_t*> layers;
    };
    // The sizes sit on the edges of the ranges: 9 is just below Mid and 10 its first, 20 its last
    // and 21 the first of Big.
    const Case cases[] = {
        { 9, { u"ANY", u"UPTO15" } },
        { 10, { u"MID", u"ANY", u"UPTO15" } },
        { 20, { u"MID", u"ANY" } },
        { 21, { u"BIG", u"ANY" } },
        { 1000, { u"BIG", u"ANY" } },
    };
    for (const Case& c : cases) {
        font->SetPointSize(c.size);
        // Setting the size does not choose the layers yet, so activeLayers is only worth reading
        // after this call.
        font->EnsureLayersPrepared();
        std::vector<FontLayer*> expected, active;
        for (const char16_t* name : c.layers)
            expected.push_back(font->fontData->FindLayer(name));
        for (const ActiveFontLayer& layer : font->activeLayers)
            active.push_back(layer.baseLayer);
        // The order is compared as well: matching layers stay in the order in which the descriptor
        // created them.
        EXPECT_EQ(active, expected) << c.size;
    }
}

TEST_F(ImageFontTest, TagsChooseLayers)
{
    // An exclusion drops the layer when its tag is set, while a requirement wants every tag in the
    // list. Case does not matter in the descriptor or in the calls.
    auto font = Make(u"CreateLayer Plain; LayerExcludeTags Plain (\"Bold\");\n"
                     u"CreateLayer Bold; LayerRequireTags Bold (\"BOLD\");\n"
                     u"CreateLayer Outline; LayerRequireTags Outline (\"BOLD\", \"OUTLINE\");\n");
    auto activeCount = [&] {
        font->EnsureLayersPrepared();
        return font->activeLayers.size();
    };
    EXPECT_EQ(activeCount(), 1u);
    EXPECT_EQ(font->activeLayers.front().baseLayer, font->fontData->FindLayer(u"PLAIN"));
    EXPECT_TRUE(font->AddTag("bold"));
    // A new tag only marks the layers as out of date; the next preparation chooses them again.
    EXPECT_FALSE(font->layersPrepared);
    EXPECT_EQ(activeCount(), 1u);
    EXPECT_EQ(font->activeLayers.front().baseLayer, font->fontData->FindLayer(u"BOLD"));
    EXPECT_TRUE(font->HasTag("BoLd"));
    // Adding a tag that is already there returns false and leaves the layers prepared, so nothing
    // is chosen anew.
    EXPECT_FALSE(font->AddTag("BOLD"));
    EXPECT_TRUE(font->layersPrepared);
    EXPECT_TRUE(font->AddTag("Outline"));
    EXPECT_EQ(activeCount(), 2u);
    EXPECT_FALSE(font->RemoveTag("none"));
    EXPECT_TRUE(font->RemoveTag("BOLD"));
    // With OUTLINE alone, Outline still lacks BOLD, and Plain is no longer excluded, so Plain is
    // the one left.
    EXPECT_EQ(activeCount(), 1u);
    EXPECT_EQ(font->tags, (std::vector<std::u16string> { u"OUTLINE" }));
}

TEST_F(ImageFontTest, MetricsComeFromEveryMatchingLayer)
{
    auto font = Make(u"CreateLayer One; LayerSetAscent One 8; LayerSetAscentPadding One 1;\n"
                     u"LayerSetLineSpacingOffset One -2;\n"
                     u"CreateLayer Two; LayerSetAscent Two 5; LayerSetAscentPadding Two 3;\n"
                     u"LayerSetLineSpacingOffset Two 4; LayerSetPointSize Two 10;\n"
                     u"SetDefaultPointSize 20;\n");
    // Layer Two is made for 10 points and drawn at 20, so its values double; One has no point size
    // and keeps its own. The ascent is the largest of 8 and 10.
    EXPECT_EQ(font->GetAscent(), 10); // the second layer doubled
    // The padding is the smallest, 1 against 3 * 2 = 6, whereas the line spacing offset below is
    // the largest, 4 * 2 = 8 against -2.
    EXPECT_EQ(font->GetAscentPadding(), 1);
    EXPECT_EQ(font->GetLineSpacingOffset(), 8);
    EXPECT_EQ(font->GetHeight(), 0);
    EXPECT_EQ(font->GetDefaultPointSize(), 20);
}

TEST_F(ImageFontTest, OrdersSortGlyphsIntoBuckets)
{
    // A and B fall into the first bucket, C and D into the last.
    auto font = MakeBasic(u"LayerSetCharOrders Main (\"A\", \"B\", \"C\", \"D\") (-128, -300, 127, 1000);");
    FontRecordingImage target(300, 50);
    Graphics g(&target);
    font->DrawTextAt(&g, 0, 20, u"CADB", Color::White, Rect());
    std::vector<int> sources;
    for (const DrawCall& call : target.calls)
        sources.push_back(call.sourceRect.x);
    EXPECT_EQ(sources, (std::vector<int> { 0, 10, 20, 30 })); // A, B, then C, D
}

TEST_F(ImageFontTest, LayerBaseOrderPutsAShadowUnderneath)
{
    // The new layer starts as a copy of Main, so only what differs is set. Its lower base order
    // puts every shadow before every glyph of Main, not just before its own letter.
    auto font = MakeBasic(u"CreateLayerFrom Shadow Main;\n"
                          u"LayerSetBaseOrder Shadow -1;\n"
                          u"LayerSetOffset Shadow (1, 1);\n"
                          u"LayerSetColorMult Shadow (0, 0, 0, 0.5);\n"
                          u"LayerSetDrawMode Shadow 1;\n");
    FontRecordingImage target(300, 50);
    Graphics g(&target);
    font->DrawTextAt(&g, 0, 20, u"AB", Color::White, Rect());
    ASSERT_EQ(target.calls.size(), 4u);
    // Half of 255 is 127.5, truncated to 127.
    EXPECT_EQ(target.calls[0].color, Color(0, 0, 0, 127));
    EXPECT_EQ(target.calls[0].mode, DrawMode::Additive);
    EXPECT_EQ(target.calls[0].x, 1);
    // The unshifted top of 20 - 8 = 12, plus the offset of 1.
    EXPECT_EQ(target.calls[0].y, 13);
    EXPECT_EQ(target.calls[1].color, Color(0, 0, 0, 127));
    EXPECT_EQ(target.calls[2].color, Color::White);
    EXPECT_EQ(target.calls[2].mode, DrawMode::Normal);
}

TEST_F(ImageFontTest, ColoursAreTransformedAndKeptInRange)
{
    struct Case {
        const char16_t* commands;
        Color given;
        Color expected;
    };
    // Added values are parts of 255: 0.4 adds 102, so red would reach 302 and stops at 255.
    // Halving 200 comes out as 99, not 100, so exact halves cannot be counted on.
    const Case cases[] = {
        { u"LayerSetColorMult Main (1, 1, 1, 1);", Color(200, 100, 50, 255), Color(200, 100, 50, 255) },
        { u"LayerSetColorAdd Main (0.4, 0, 0, 0);", Color(200, 100, 50, 255), Color(255, 100, 50, 255) },
        { u"LayerSetColorMult Main (0.5, 1, 1, 2);", Color(200, 100, 50, 200), Color(99, 100, 50, 255) },
        // Negative channels would spill into the neighbouring byte of the packed
        // colour: they stop at 0.
        { u"LayerSetColorAdd Main (-1, -0.1, 0, 0);", Color(200, 100, 50, 255), Color(0, 75, 50, 255) },
        // A glyph whose colour comes out fully transparent is not drawn.
        { u"LayerSetColorAdd Main (0, 0, 0, -2);", Color(200, 100, 50, 255), Color(200, 100, 50, 0) },
        { u"LayerSetColorMult Main (-1, 1, 1, 1);", Color(200, 100, 50, 255), Color(0, 100, 50, 255) },
    };
    for (const Case& c : cases) {
        // A fresh font for each case, because the commands change the layer for good.
        auto font = MakeBasic(c.commands);
        FontRecordingImage target(100, 50);
        Graphics g(&target);
        font->DrawTextAt(&g, 0, 20, u"A", c.given, Rect());
        // Nothing is recorded for a transparent glyph, so the case has to end before calls[0] is
        // read.
        if (c.expected.alpha == 0) {
            EXPECT_TRUE(target.calls.empty());
            continue;
        }
        ASSERT_EQ(target.calls.size(), 1u);
        EXPECT_EQ(target.calls[0].color, c.expected);
        // Read from the packed value as well, since a red channel out of range would show up in
        // the alpha byte above it.
        EXPECT_EQ(target.calls[0].color.ToARGB() >> 24, uint32_t(c.expected.alpha));
    }
}

TEST_F(ImageFontTest, KerningAndSpacingOnlyBetweenNeighbours)
{
    // A pair is kerned by its order: this sets "BA" and says nothing of "AB". The rectangles are
    // not asked for here, which a null pointer allows.
    auto font = MakeBasic(u"LayerSetKerningPairs Main (\"BA\") (5);");
    FontRecordingImage target(300, 50);
    Graphics g(&target);
    int width = 0;
    font->DrawGlyphs(&g, 0, 20, u"B", Color::White, Rect(), nullptr, &width);
    EXPECT_EQ(width, 12); // the last character: no spacing, no kerning
    EXPECT_EQ(font->MeasureString(u"B"), 12);
    EXPECT_EQ(font->MeasureString(u"BA"), 12 + 11 + 1 + 5);
    font->DrawGlyphs(&g, 0, 20, u"BA", Color::White, Rect(), nullptr, &width);
    EXPECT_EQ(width, 12 + 1 + 5 + 11);
}

TEST_F(ImageFontTest, TheCharacterMapAppliesBeforeLookup)
{
    auto font = MakeBasic(u"SetCharMap (\"a\", \"b\") (\"A\", \"B\");");
    // The kerning of "AB" is part of this width, so the characters must be mapped before the pairs
    // are looked up, not only before the glyphs are.
    EXPECT_EQ(font->MeasureString(u"ab"), font->MeasureString(u"AB"));
    FontRecordingImage target(300, 50);
    Graphics g(&target);
    font->DrawTextAt(&g, 0, 20, u"ab", Color::White, Rect());
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[1].sourceRect, Rect(10, 0, 10, 10));
}

TEST_F(ImageFontTest, TheGlyphPoolLimitsOneCall)
{
    auto font = MakeBasic();
    // Wide enough for all 5000 glyphs at 12 each, so that only the pool can cut the text short.
    FontRecordingImage target(60000, 50);
    Graphics g(&target);
    std::u16string text(5000, u'A');
    std::vector<Rect> rects;
    int width = 0;
    font->DrawGlyphs(&g, 0, 20, text, Color::White, Rect(), &rects, &width);
    EXPECT_EQ(rects.size(), size_t(ImageFont::kGlyphPoolSize));
    EXPECT_EQ(target.calls.size(), size_t(ImageFont::kGlyphPoolSize));
    // Every glyph drawn has another A after it, so each counts its 11 plus the spacing of 1, the
    // last one included. The width covers only the glyphs drawn, not the whole text.
    EXPECT_EQ(width, ImageFont::kGlyphPoolSize * 12);

    // The pool is whole again for the next call.
    target.calls.clear();
    font->DrawGlyphs(&g, 0, 20, u"AB", Color::White, Rect(), &rects, &width);
    EXPECT_EQ(target.calls.size(), 2u);
}

TEST_F(ImageFontTest, FloatPositionsKeepTheFractionUntilTheFirstAdvance)
{
    auto font = MakeBasic();
    FontRecordingImage target(300, 50);
    Graphics g(&target);
    std::vector<Rect> rects;
    int width = 0;
    font->DrawGlyphsAtFloat(&g, 10.5f, 20.25f, u"AB", Color::White, Rect(), &rects, &width);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_TRUE(target.calls[0].atFloat);
    // The first glyph keeps the exact position given, 10.5 across and 20.25 - 8 down. After an
    // advance the position is truncated, so 19.5 becomes 19.
    EXPECT_FLOAT_EQ(target.calls[0].x, 10.5f);
    EXPECT_FLOAT_EQ(target.calls[0].y, 12.25f);
    EXPECT_FLOAT_EQ(target.calls[1].x, 19.0f); // trunc(10.5 + 11 + 1 - 3)
    EXPECT_EQ(rects, (std::vector<Rect> { Rect(10, 12, 10, 10), Rect(19, 12, 10, 10) }));
    // B ends at 19 + 12 = 31, and 20.5 is truncated. The same text drawn at whole positions is 21
    // wide, so the two kinds of call can differ by one.
    EXPECT_EQ(width, 20); // trunc(31 - 10.5)

    font->DrawTextAtFloat(&g, 0.0f, 0.0f, u"", Color::White, Rect());
    EXPECT_EQ(target.calls.size(), 2u);
}

TEST_F(ImageFontTest, AnEmptyStringDrawsNothing)
{
    auto font = MakeBasic();
    FontRecordingImage target(300, 50);
    Graphics g(&target);
    // Filled beforehand, as the width is set to -1, to show that both results are reset and not
    // just left alone.
    std::vector<Rect> rects { Rect(1, 1, 1, 1) };
    int width = -1;
    font->DrawGlyphs(&g, 0, 20, u"", Color::White, Rect(), &rects, &width);
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(ImageFontTest, AnUnloadedFontMeasuresAndDrawsNothing)
{
    ImageFont font(&app, folder / "missing.txt");
    // The data object is there even when the file is not, so it can be asked whether it loaded.
    EXPECT_FALSE(font.fontData->loaded);
    EXPECT_EQ(font.MeasureString(u"ABC"), 0);
    FontRecordingImage target(300, 50);
    Graphics g(&target);
    std::vector<Rect> rects { Rect() };
    int width = -1;
    font.DrawGlyphs(&g, 0, 20, u"ABC", Color::White, Rect(), &rects, &width);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(rects.empty());
    EXPECT_TRUE(target.calls.empty());

    // A failed descriptor counts as unloaded too.
    WriteDescriptor(folder / "bad.txt", u"CreateLayer A; Bogus;");
    // Built directly, since Make expects the font to load. One unknown command fails the whole
    // descriptor, although the layer before it was fine.
    auto broken = std::make_unique<ImageFont>(&app, folder / "bad.txt");
    EXPECT_FALSE(broken->fontData->loaded);
    EXPECT_EQ(broken->MeasureString(u"A"), 0);
}

TEST_F(ImageFontTest, ClonesShareTheDataAndOwnTheirScaledImages)
{
    auto font = MakeBasic();
    font->SetPointSize(24);
    font->EnsureLayersPrepared();
    std::unique_ptr<Font> clone(font->Clone());
    auto* imageClone = static_cast<ImageFont*>(clone.get());
    EXPECT_EQ(imageClone->fontData, font->fontData);
    EXPECT_EQ(font->fontData->refCount, 2);
    ASSERT_EQ(imageClone->activeLayers.size(), 1u);
    // The descriptor data is shared and counted, but each font frees the scaled pictures it owns,
    // so a clone must have its own copy.
    EXPECT_NE(imageClone->activeLayers.front().image, font->activeLayers.front().image);
    EXPECT_EQ(imageClone->GetAscent(), 12);
    EXPECT_EQ(imageClone->MeasureString(u"AB"), font->MeasureString(u"AB"));

    // A copy of a font whose layers wait for preparation starts without layers.
    font->AddTag("x");
    std::unique_ptr<Font> unprepared(font->Clone());
    EXPECT_TRUE(static_cast<ImageFont*>(unprepared.get())->activeLayers.empty());
    EXPECT_EQ(font->fontData->refCount, 3);
    unprepared.reset();
    // The original goes first, and the data stays because the clone still holds it. Its count
    // falls from 2 to 1 once the unprepared copy has gone.
    font.reset();
    EXPECT_EQ(imageClone->fontData->refCount, 1);
    EXPECT_EQ(imageClone->MeasureString(u"A"), 16);
}

TEST_F(ImageFontTest, AScaledLayerRefusedOrStoppedDrawsFromTheLayersOwnPicture)
{
    // A scaled layer, and each clone's copy of it, is put to the picture budget
    // before it is made. One that is refused, or a packing that the run's end
    // stops, leaves the text drawn from the layer's own picture: each glyph from
    // its own rectangle, at the scaled glyphs' places.
    struct Case {
        const char* name;
        const char* refusedNames; // null: nothing refused
        bool stop;
        bool clone; // the text is drawn by a clone of the font
        bool scaled; // drawn from a scaled picture of its own
    };
    const Case cases[] = {
        { "admitted", nullptr, false, false, true },
        { "admitted and cloned", nullptr, false, true, true },
        { "layer refused", "a layer of ", false, false, false },
        { "every picture refused, cloned", "", false, true, false },
        { "copy refused", "a copy of ", false, true, false },
        { "stopped by the run's end", nullptr, true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.refusing = c.refusedNames != nullptr;
        app.refusedNames = c.refusedNames ? c.refusedNames : "";
        // The run's end comes once the descriptor is read: it would stop the reading too.
        auto font = MakeBasic();
        app.stopping = c.stop;
        font->SetPointSize(24);
        font->EnsureLayersPrepared();
        // Cloned only after the layers were prepared, so that there is a scaled picture to copy
        // and the copy can be refused by itself.
        std::unique_ptr<Font> clone(c.clone ? font->Clone() : nullptr);
        ImageFont* drawn = c.clone ? static_cast<ImageFont*>(clone.get()) : font.get();
        ASSERT_EQ(drawn->activeLayers.size(), 1u);
        const ActiveFontLayer& active = drawn->activeLayers.front();
        EXPECT_EQ(active.image != active.baseLayer->image, c.scaled);
        // The layer's own picture belongs to the shared data. A font that fell back to it must not
        // own it, or it would free a picture that others still use.
        EXPECT_EQ(active.ownsImage, c.scaled);

        FontRecordingImage target(200, 50);
        Graphics g(&target);
        int width = 0;
        std::vector<Rect> rects;
        drawn->DrawGlyphs(&g, 0, 20, u"AB", Color::White, Rect(), &rects, &width);
        EXPECT_EQ(width, 16 - 3 + 18); // the scaled advances either way
        ASSERT_EQ(target.calls.size(), 2u);
        EXPECT_EQ(target.calls[1].source, active.image);
        // The rectangle has to fit the picture in use: B starts at 15 in the scaled one and at 10
        // in the layer's own. Mixing the two would cut out the wrong part.
        EXPECT_EQ(target.calls[1].sourceRect, c.scaled ? Rect(15, 0, 15, 15) : Rect(10, 0, 10, 10));
        EXPECT_EQ(target.calls[1].x, 13.0f);
    }

    // What the budget is asked: the layer under its font's name and size, then
    // the clone's copy of it.
    app.refusing = app.stopping = false;
    app.admissions.clear();
    auto font = MakeBasic();
    const std::string descriptor = font->fontData->descriptorPath;
    font->SetPointSize(24);
    font->EnsureLayersPrepared();
    std::unique_ptr<Font> clone(font->Clone());
    ASSERT_EQ(app.admissions.size(), 2u);
    EXPECT_EQ(app.admissions[0].name, "a layer of " + descriptor + " at 24 points");
    EXPECT_EQ(app.admissions[1].name, "a copy of a layer of " + descriptor + " at 24 points");
    for (const auto& admission : app.admissions) {
        EXPECT_EQ(admission.width, 60);
        EXPECT_EQ(admission.height, 15);
    }
}

TEST_F(ImageFontTest, DefinesCanBeRead)
{
    auto font = MakeBasic(u"Define Pair (1, 'x'); Define Word 'w';");
    // A list is written out again without the quotes of its items, while a single word keeps them.
    // The name is found in any case, and an unknown one gives an empty text.
    EXPECT_EQ(font->GetDefineText("pair"), u"(1, x)");
    EXPECT_EQ(font->GetDefineText("WORD"), u"'w'");
    EXPECT_EQ(font->GetDefineText("nothing"), u"");
}

TEST_F(ImageFontTest, GlyphsOutsideAReplacedSmallerImageAreNeverRead)
{
    // The map was checked against the 40-pixel image; the 10-pixel one replaces it.
    auto font = MakeBasic(u"LayerSetImage Main 'small.tga';");
    MemoryImage target;
    target.SetSize(80, 40);
    Graphics g(&target);
    std::vector<Rect> rects;
    int width = 0;
    font->DrawGlyphs(&g, 0, 20, u"AC", Color::White, Rect(), &rects, &width);
    EXPECT_EQ(width, font->MeasureString(u"AC"));
    // The missing glyph still takes its advance and reports a rectangle, so the layout of the text
    // does not depend on the picture.
    EXPECT_EQ(rects.size(), 2u);
    const uint32_t* pixels = target.GetPixels();
    EXPECT_TRUE(Near(pixels[15 * 80 + 5], 0xFFFFFFFF)); // A lies inside the new image
    EXPECT_EQ(pixels[15 * 80 + 11 + 1 + 5] >> 24, 0u); // C does not: nothing drawn
    // These draws take the other paths, at a float position and from layers scaled up and down.
    // Nothing is compared after them: they have only to return without reading outside the
    // picture.
    font->DrawGlyphsAtFloat(&g, 0.5f, 30.0f, u"CA", Color::White, Rect());
    font->SetPointSize(24);
    font->DrawTextAt(&g, 0, 30, u"CA", Color::White, Rect());
    font->SetPointSize(8);
    font->DrawTextAt(&g, 0, 30, u"CA", Color::White, Rect());

    FontRecordingImage recorder(100, 50);
    Graphics record(&recorder);
    font->SetPointSize(16);
    font->DrawTextAt(&record, 0, 20, u"CAC", Color::White, Rect());
    // Both C's are left out before the target is called, so the one call is for A.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].sourceRect, Rect(0, 0, 10, 10));
}

TEST_F(ImageFontTest, AFontFromAnImageAndWidths)
{
    MemoryImage image;
    image.SetSize(22, 20);
    // The first line gives the width of the space and the ascent, the others a character and its
    // width. The glyphs lie side by side in that order, so 10 + 12 fills the 22 columns of the
    // image.
    folder.Write("widths.txt", "5 16\nA 10\nB 12\n");
    ImageFont font(&image, folder / "widths.txt");
    ASSERT_TRUE(font.fontData->loaded);
    EXPECT_EQ(font.fontData->app, nullptr);
    EXPECT_EQ(font.GetAscent(), 16);
    EXPECT_EQ(font.GetHeight(), 20);
    // Small letters are measured as capitals: a, b, the space of 5 and A make 37.
    EXPECT_EQ(font.MeasureString(u"ab A"), 10 + 12 + 5 + 10);
    FontRecordingImage target(100, 50);
    Graphics g(&target);
    font.DrawTextAt(&g, 0, 20, u"b", Color::White, Rect());
    ASSERT_EQ(target.calls.size(), 1u);
    // B starts where A ends and takes the full height of the image. Its top is 20 - 16 = 4.
    EXPECT_EQ(target.calls[0].sourceRect, Rect(10, 0, 12, 20));
    EXPECT_EQ(target.calls[0].y, 4);

    // Scaled, the layer image is made for the global application and copied with it.
    font.SetScale(0.5);
    // Half of 10. The clone below must give the same from its own copy of the scaled layer.
    EXPECT_EQ(font.MeasureString(u"A"), 5);
    std::unique_ptr<Font> clone(font.Clone());
    EXPECT_EQ(clone->MeasureString(u"A"), 5);
}

} // namespace
