#include "framework/platform/SystemFonts.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

using namespace platform;

std::unique_ptr<SystemFont> MakeFont(
    const char* face, int32_t height, int32_t weight = kFontWeightNormal, bool italic = false, bool underline = false)
{
    SystemFontSpec spec;
    spec.faceName = face;
    spec.height = height;
    spec.weight = weight;
    spec.italic = italic;
    spec.underline = underline;
    return SystemFont::Create(spec);
}

// Coverage of a text rendered at (x, y) into a buffer exactly width × height, so
// that any write outside it is caught.
std::vector<uint8_t> Render(SystemFont& font, std::u16string_view text, int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
    font.RenderCoverage(text, x, y, pixels.data(), width, height, width);
    return pixels;
}

int64_t Total(const std::vector<uint8_t>& pixels)
{
    return std::accumulate(pixels.begin(), pixels.end(), int64_t { 0 });
}

TEST(SystemFonts, MulDivRoundsHalfAwayFromZero)
{
    struct Case {
        int32_t number, numerator, denominator, expected;
    };
    const Case cases[] = {
        { 10, 96, 72, 13 }, // 13.33
        { 10, 120, 72, 17 }, // 16.67
        { 8, 96, 72, 11 }, // 10.67
        { -10, 96, 72, -13 }, { 5, 1, 2, 3 }, { -5, 1, 2, -3 }, { 5, -1, 2, -3 }, { 7, 3, 0, -1 },
        { 0x40000000, 4, 1, -1 }, // does not fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected) << c.number << "*" << c.numerator;
}

TEST(SystemFonts, DotsPerInchDefaultsTo96AndRefusesNonsense)
{
    EXPECT_EQ(DisplayDotsPerInch(), 96);
    SetDisplayDotsPerInch(120);
    EXPECT_EQ(DisplayDotsPerInch(), 120);
    SetDisplayDotsPerInch(0);
    EXPECT_EQ(DisplayDotsPerInch(), 96);
}

TEST(SystemFonts, MissingFacesAreSubstitutedAndSized)
{
    for (const char* face : { "Arial Unicode MS", "Tahoma", "", "No Such Face At All" }) {
        auto font = MakeFont(face, -13);
        ASSERT_TRUE(font) << face;
        EXPECT_FALSE(font->FamilyName().empty()) << face;
        const SystemFontMetrics& metrics = font->Metrics();
        EXPECT_EQ(metrics.height, metrics.ascent + metrics.descent);
        // A 13-pixel character height makes a cell a little taller than 13.
        EXPECT_GE(metrics.height, 13) << face;
        EXPECT_LE(metrics.height, 20) << face;
        EXPECT_GT(metrics.ascent, metrics.descent) << face;
        EXPECT_GE(metrics.internalLeading, 0);
    }
}

TEST(SystemFonts, PositiveHeightIsTheCellHeight)
{
    for (int32_t cell : { 12, 20, 40 }) {
        auto font = MakeFont("DejaVu Sans", cell);
        ASSERT_TRUE(font);
        EXPECT_NEAR(font->Metrics().height, cell, 1) << cell;
    }
    auto byCharacter = MakeFont("DejaVu Sans", -20);
    auto byCell = MakeFont("DejaVu Sans", 20);
    EXPECT_GT(byCharacter->Metrics().height, byCell->Metrics().height);
}

TEST(SystemFonts, MeasuringAddsWholePixelAdvances)
{
    auto font = MakeFont("Arial Unicode MS", -16);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->MeasureText(u""), 0);
    int32_t a = font->MeasureText(u"a");
    int32_t b = font->MeasureText(u"W");
    EXPECT_GT(a, 0);
    EXPECT_GT(b, font->MeasureText(u"i"));
    EXPECT_EQ(font->MeasureText(u"aWaW"), 2 * (a + b));
    auto larger = MakeFont("Arial Unicode MS", -32);
    EXPECT_GT(larger->MeasureText(u"Hello"), font->MeasureText(u"Hello"));
    // A surrogate pair is one character (the glyph of U+10348, GOTHIC LETTER HWAIR,
    // whatever the face has for it); a lone surrogate is the replacement character.
    int32_t pair = font->MeasureText(u"\xD800\xDF48");
    EXPECT_EQ(font->MeasureText(u"\xD800\xDF48\xD800\xDF48"), 2 * pair);
    EXPECT_NE(pair, 2 * font->MeasureText(u"\xFFFD"));
    EXPECT_EQ(font->MeasureText(u"\xD800x"), font->MeasureText(u"\xFFFDx"));
    EXPECT_EQ(font->MeasureText(u"x\xDF48"), font->MeasureText(u"x\xFFFD"));
}

TEST(SystemFonts, RenderingStaysInTheCellAndTheBuffer)
{
    auto font = MakeFont("Arial Unicode MS", -16);
    ASSERT_TRUE(font);
    const SystemFontMetrics& metrics = font->Metrics();
    int width = font->MeasureText(u"Hg");
    auto pixels = Render(*font, u"Hg", 0, 0, width, metrics.height);
    EXPECT_GT(Total(pixels), 0);
    int full = 0;
    for (uint8_t value : pixels)
        full += value == 255;
    EXPECT_GT(full, 10); // the stems of an "H" are solid

    // The "H" stands on the baseline; the "g" reaches below it.
    int lowestRow = -1;
    for (int row = 0; row < metrics.height; ++row)
        for (int column = 0; column < width; ++column)
            if (pixels[row * width + column])
                lowestRow = row;
    EXPECT_GE(lowestRow, metrics.ascent);

    // Moved half outside, and far outside, nothing is written past the buffer.
    auto shifted = Render(*font, u"Hg", -width / 2, -metrics.height / 2, width, metrics.height);
    EXPECT_GT(Total(shifted), 0);
    EXPECT_LT(Total(shifted), Total(pixels));
    EXPECT_EQ(Total(Render(*font, u"Hg", 1 << 30, 1 << 30, width, metrics.height)), 0);
    EXPECT_EQ(Total(Render(*font, u"Hg", -(1 << 30), 0, width, metrics.height)), 0);
}

TEST(SystemFonts, CoverageKeepsTheLargerValue)
{
    auto font = MakeFont("DejaVu Sans", -16);
    ASSERT_TRUE(font);
    int width = font->MeasureText(u"O");
    int height = font->Metrics().height;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 200);
    font->RenderCoverage(u"O", 0, 0, pixels.data(), width, height, width);
    for (uint8_t value : pixels)
        EXPECT_GE(value, 200);
}

TEST(SystemFonts, BoldItalicAndUnderlineChangeThePicture)
{
    auto plain = MakeFont("Tahoma", -16);
    auto bold = MakeFont("Tahoma", -16, kFontWeightBold);
    auto italic = MakeFont("Tahoma", -16, kFontWeightNormal, true);
    auto underlined = MakeFont("Tahoma", -16, kFontWeightNormal, false, true);
    ASSERT_TRUE(plain && bold && italic && underlined);
    EXPECT_GE(bold->MeasureText(u"Hello"), plain->MeasureText(u"Hello"));

    int width = bold->MeasureText(u"Hello") + 8;
    int height = plain->Metrics().height;
    auto plainPixels = Render(*plain, u"Hello", 0, 0, width, height);
    EXPECT_GT(Total(Render(*bold, u"Hello", 0, 0, width, height)), Total(plainPixels));
    EXPECT_NE(Render(*italic, u"Hello", 0, 0, width, height), plainPixels);

    // The underline is a solid run across the measured width below the baseline.
    int measured = underlined->MeasureText(u"Hello");
    auto lined = Render(*underlined, u"Hello", 0, 0, width, height);
    bool foundRow = false;
    for (int row = underlined->Metrics().ascent; row < height && !foundRow; ++row) {
        bool solid = true;
        for (int column = 0; column < measured; ++column)
            solid = solid && lined[row * width + column] == 255;
        foundRow = solid;
    }
    EXPECT_TRUE(foundRow);
}

TEST(SystemFonts, FontsAreMadeAndUsedOnSeveralThreads)
{
    std::vector<int32_t> widths(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i, &widths] {
            for (int round = 0; round < 5; ++round) {
                auto font = MakeFont(i % 2 ? "Tahoma" : "Arial Unicode MS", -12);
                if (font)
                    widths[i] = font->MeasureText(u"Threads");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int32_t width : widths)
        EXPECT_GT(width, 0);
}

} // namespace
