// The system font: requested sizes, metrics, measuring, the merge of the two text
// renders into colour and alpha, and drawing into in-memory targets. Faces come from
// the machine's fonts, so sizes and coverage are checked loosely, never glyph pixels.
#include "FontTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/SysFont.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace fonttest;

TEST(SysFont, PointSizesBecomeCharacterHeights)
{
    // A size in points is turned into pixels as points × dots per inch / 72. The height requested
    // is negative, which asks the system for the height of the characters themselves and not of
    // the whole line cell.
    SysFont resourceFont("Arial Unicode MS", 10);
    EXPECT_EQ(resourceFont.RequestedHeight(), -13); // 10 × 96 / 72 = 13.33
    EXPECT_EQ(resourceFont.CharSet(), kAnsiCharSet);

    // The dots per inch are shared by the whole program, so 96 is put back at the end. The checks
    // between are EXPECTs, which let the test run on, so a failed one cannot leave 120 behind for
    // later tests.
    platform::SetDisplayDotsPerInch(120);
    SysFont widgetFont("Arial Unicode MS", nullptr, 10, kDefaultCharSet);
    EXPECT_EQ(widgetFont.RequestedHeight(), -17); // 16.67 rounded
    SysFont resourceAt120("Arial Unicode MS", 10);
    EXPECT_EQ(resourceAt120.RequestedHeight(), -13); // always 96 dots per inch
    platform::SetDisplayDotsPerInch(96);
}

TEST(SysFont, TheWidgetAndDeveloperFontsCanBeMade)
{
    RecordingApp app;
    for (int size : { 10, 12, 14 }) {
        for (int charSet : { kAnsiCharSet, kDefaultCharSet }) {
            SysFont font("Arial Unicode MS", &app, size, charSet);
            // Size is in points while the height is in pixels: 10 points at 96 dots per inch ask
            // for 13 pixels, so the line must come out higher than the number given.
            EXPECT_GT(font.GetHeight(), size) << size;
            EXPECT_GT(font.GetAscent(), 0);
            EXPECT_GT(font.GetDescent(), 0);
            EXPECT_GT(font.MeasureString(u"OK"), 0);
        }
    }
    SysFont developer("Tahoma", &app, 8, kAnsiCharSet);
    // 8 points are 10.67 pixels at 96 dots per inch. The range leaves room for the line spacing of
    // whichever face the machine offers.
    EXPECT_GE(developer.GetHeight(), 10);
    EXPECT_LE(developer.GetHeight(), 16);
    EXPECT_EQ(developer.app, &app);
    EXPECT_GT(developer.MeasureString(u"FPS: 100"), 20);
}

TEST(SysFont, MetricsFollowTheFontInterface)
{
    SysFont font("Tahoma", 12, true);
    EXPECT_EQ(font.GetDescent(), font.GetHeight() - font.GetAscent());
    EXPECT_EQ(font.GetLineSpacing(), font.GetHeight());
    EXPECT_EQ(font.GetAscentPadding(), 0);
    EXPECT_EQ(font.GetLineSpacingOffset(), 0);
    // V and A are a pair that many faces kern, so equal widths show that the following character
    // is not taken into account.
    EXPECT_EQ(font.MeasureCharKerned(u'V', u'A'), font.MeasureChar(u'V'));
    EXPECT_EQ(font.MeasureChar(u'V'), font.MeasureString(u"V"));
    EXPECT_EQ(font.MeasureString(u""), 0);
    SysFont larger("Tahoma", 24);
    EXPECT_GT(larger.MeasureString(u"Hello"), SysFont("Tahoma", 12).MeasureString(u"Hello"));
}

TEST(SysFont, ACloneHasItsOwnFontAndNoFlags)
{
    SysFont font("Tahoma", 12, false, true, true);
    // Both flags are set before cloning, so a clone that carried them over would fail below.
    font.shadow = true;
    font.doubleStrike = true;
    // Clone hands back a bare pointer, which the unique_ptr takes over and deletes.
    std::unique_ptr<Font> clone(font.Clone());
    auto* copy = static_cast<SysFont*>(clone.get());
    EXPECT_FALSE(copy->shadow);
    EXPECT_FALSE(copy->doubleStrike);
    EXPECT_EQ(copy->GetHeight(), font.GetHeight());
    EXPECT_EQ(copy->GetAscent(), font.GetAscent());
    EXPECT_EQ(copy->RequestedHeight(), font.RequestedHeight());
    EXPECT_EQ(copy->MeasureString(u"Copy"), font.MeasureString(u"Copy"));
}

TEST(SysFont, TheTwoRendersMergeIntoColourAndAlpha)
{
    struct Case {
        uint8_t overWhite[3];
        uint8_t overBlack[3];
        uint32_t expected;
    };
    // Coverage of a channel is 255 - (overWhite - overBlack), and its colour is overBlack × 255 /
    // coverage, rounded down. For the red text, 255 - (191 - 64) = 128 = 0x80, red gives 128 × 255
    // / 128 = 255, and green gives 64 × 255 / 128 = 127 = 0x7F. In the last case 255 - (100 - 50)
    // = 205 and 50 × 255 / 205 = 62 = 0x3E, while the first channel has coverage 0 and must not be
    // divided by.
    const Case cases[] = {
        { { 10, 20, 30 }, { 10, 20, 30 }, 0xFF0A141E }, // fully covered
        { { 255, 255, 255 }, { 0, 0, 0 }, 0x00000000 }, // untouched
        { { 127, 127, 127 }, { 0, 0, 0 }, 0x80000000 }, // black text, half covered
        { { 255, 191, 191 }, { 128, 64, 64 }, 0x80FF7F7F }, // red text, half covered
        { { 255, 100, 100 }, { 0, 50, 50 }, 0x00003E3E }, // a channel of coverage 0 is 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeTextPixel(c.overWhite, c.overBlack), c.expected);
}

// The one image a SysFont drew, as the target received it.
const DrawCall& OnlyCall(const FontRecordingImage& target)
{
    EXPECT_EQ(target.calls.size(), 1u);
    // The reference points into target.calls and holds only until that list is changed.
    return target.calls.front();
}

TEST(SysFont, BlackTextIsCoverageInAlpha)
{
    SysFont font("Arial Unicode MS", 16);
    FontRecordingImage target(300, 100);
    Graphics g(&target);
    // The translation is added to the position asked for: x is 10 + 3 = 13 and the baseline 40 + 4
    // = 44. The image starts one ascent above that baseline.
    g.Translate(3, 4);
    font.DrawTextAt(&g, 10, 40, u"Hello", Color(0, 0, 0, 255), Rect());
    const DrawCall& call = OnlyCall(target);
    EXPECT_EQ(call.x, 13);
    EXPECT_EQ(call.y, 44 - font.GetAscent());
    EXPECT_EQ(call.sourceRect, Rect(0, 0, font.MeasureString(u"Hello"), font.GetHeight()));
    int opaque = 0, partial = 0, clear = 0;
    for (uint32_t pixel : call.pixels) {
        // Partly covered pixels must be pure black too; only their alpha may tell them from full
        // ones.
        EXPECT_EQ(pixel & 0x00FFFFFF, 0u);
        uint32_t alpha = pixel >> 24;
        // Each comparison adds 1 or 0, so the three counters sort every pixel into exactly one
        // group.
        opaque += alpha == 255;
        partial += alpha > 0 && alpha < 255;
        clear += alpha == 0;
    }
    EXPECT_GT(opaque, 10);
    EXPECT_GT(partial, 0);
    EXPECT_GT(clear, opaque);
}

TEST(SysFont, TheShadowIsOpaqueBlackBehindTheText)
{
    SysFont font("Tahoma", 16);
    font.shadow = true;
    FontRecordingImage target(300, 100);
    Graphics g(&target);
    font.DrawTextAt(&g, 0, 30, u"Il", Color(255, 255, 255, 255), Rect());
    const DrawCall& call = OnlyCall(target);
    int shadowOnly = 0, text = 0;
    for (uint32_t pixel : call.pixels) {
        // The text is white, so a fully opaque black pixel can only belong to the shadow.
        shadowOnly += pixel == 0xFF000000;
        text += pixel == 0xFFFFFFFF;
    }
    EXPECT_GT(shadowOnly, 0);
    EXPECT_GT(text, 0);

    // A double strike widens the ink.
    auto inked = [](const DrawCall& drawn) {
        // Pixels of partial alpha count as ink too, so soft edges are included.
        int count = 0;
        for (uint32_t pixel : drawn.pixels)
            count += (pixel >> 24) != 0;
        return count;
    };
    // The shadow has to go first, or its pixels would be counted as ink of the plain text.
    font.shadow = false;
    // This ends the use of `call`, which referred to the entry removed here. Afterwards back() is
    // the latest drawing.
    target.calls.clear();
    font.DrawTextAt(&g, 0, 30, u"Il", Color::White, Rect());
    int plain = inked(target.calls.back());
    font.doubleStrike = true;
    font.DrawTextAt(&g, 0, 30, u"Il", Color::White, Rect());
    EXPECT_GT(inked(target.calls.back()), plain);
}

TEST(SysFont, DrawsIntoAMemoryImage)
{
    SysFont font("Arial Unicode MS", 14);
    MemoryImage target;
    target.SetSize(200, 40);
    Graphics g(&target);
    font.DrawTextAt(&g, 5, 30, u"Reef", Color(255, 0, 0, 255), Rect());
    const uint32_t* pixels = target.GetPixels();
    int red = 0;
    for (int i = 0; i < 200 * 40; ++i) {
        uint32_t pixel = pixels[i];
        // Clear pixels are skipped, as no ink has reached them and they say nothing of its place
        // or colour.
        if (pixel >> 24 == 0)
            continue;
        EXPECT_EQ(pixel & 0x0000FFFF, 0u); // only red ink
        red += ((pixel >> 16) & 0xFF) > 0;
        // The index runs row by row, so i = 405 is x 5, y 2.
        int x = i % 200, y = i / 200;
        EXPECT_GE(x, 5);
        EXPECT_LT(x, 5 + font.MeasureString(u"Reef"));
        // The ink must stay within the text's cell: from one ascent above the baseline at 30, for
        // the height of the font, with the far edges excluded.
        EXPECT_GE(y, 30 - font.GetAscent());
        EXPECT_LT(y, 30 - font.GetAscent() + font.GetHeight());
    }
    EXPECT_GT(red, 20);
}

TEST(SysFont, NothingIsDrawnWithoutATargetOrText)
{
    SysFont font("Tahoma", 12);
    Graphics untargeted;
    font.DrawTextAt(&untargeted, 0, 10, u"Nothing", Color::White, Rect());
    // A drawing without a target must leave the shared empty image without a size.
    EXPECT_EQ(gEmptyImage.GetWidth(), 0);

    FontRecordingImage target(100, 100);
    Graphics g(&target);
    font.DrawTextAt(&g, 0, 10, u"", Color::White, Rect());
    EXPECT_TRUE(target.calls.empty());
    // Drawing through the Graphics needs the Graphics' font.
    g.SetFont(&font);
    g.DrawText(u"Via", 0, 20);
    EXPECT_EQ(target.calls.size(), 1u);
}

} // namespace
