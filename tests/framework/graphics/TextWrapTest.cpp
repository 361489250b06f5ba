// The bounded word-wrap: its work is counted in characters measured through a
// font that notes every measure, so that the bound is shown whatever the
// machine's speed.
#include "framework/graphics/TextWrap.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/Termination.h"
#include "tests/support/CountingFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Every character 10 pixels wide, but U+0001, which it has no glyph for (0
// pixels); counts the characters it measures.
class CountingWrapFont : public testsupport::CountingFont {
public:
    CountingWrapFont()
        : CountingFont(10, 8, 11)
    {
    }
};

using testsupport::RepeatedUpTo;

TEST(TextWrap, OneLongLineIsMeasuredOnceCharacterByCharacter)
{
    // 500 words on one line 100 000 pixels wide: re-measuring the line from its
    // start for each word would take 125 000 measures of 5-unit words.
    CountingWrapFont font;
    const std::u16string text = RepeatedUpTo(u"abcd ", 2500);
    const textwrap::JustifiedText laidOut = textwrap::LayOutJustified(text, &font, { 100000, 1 });
    ASSERT_EQ(laidOut.lines.size(), 1u);
    EXPECT_EQ(laidOut.lines[0].words.size(), 500u);
    // Once to fit, once more word by word for the justification.
    EXPECT_LE(font.measured, 5100);
}

TEST(TextWrap, WorkIsBoundedByTheBoxWhateverTheTextsLength)
{
    struct Case {
        const char* what;
        std::u16string text;
    };
    const std::u16string glyphless(6000, u'\x01');
    const Case cases[] = {
        { "ordinary words", RepeatedUpTo(u"the air runs out ", 4000000) },
        { "6000-unit words without a glyph", RepeatedUpTo(glyphless + u" ", 4000000) },
        { "one word of 4 million units", std::u16string(4000000, u'w') },
        { "4 million spaces", std::u16string(4000000, u' ') },
        { "colour tags only", RepeatedUpTo(u"^FF0000^", 4000000) },
    };
    // A box 300 pixels wide that shows 10 lines.
    for (const Case& c : cases) {
        CountingWrapFont justified;
        const textwrap::JustifiedText lines = textwrap::LayOutJustified(c.text, &justified, { 300, 10 });
        EXPECT_LE(lines.lines.size(), 10u) << c.what;
        EXPECT_LE(lines.consumed, 10000u) << c.what;
        EXPECT_LE(justified.measured, 15000) << c.what;

        CountingWrapFont tagged;
        const textwrap::TaggedText taggedLines = textwrap::LayOutTagged(c.text, &tagged, true, { 300, 10 });
        EXPECT_LE(taggedLines.lines.size(), 10u) << c.what;
        EXPECT_LE(tagged.measured, 15000) << c.what;
    }
}

TEST(TextWrap, CharactersWithoutAGlyphFillALineAsOnePixelEach)
{
    CountingWrapFont font;
    const std::u16string text = std::u16string(6000, u'\x01') + u" " + std::u16string(6000, u'\x01');
    const textwrap::JustifiedText laidOut = textwrap::LayOutJustified(text, &font, { 100, 3 });
    ASSERT_EQ(laidOut.lines.size(), 3u);
    // 100 pixels hold 100 of them; a word wider than the box is broken inside.
    EXPECT_EQ(laidOut.lines[0].text.size(), 101u); // and the line's closing space
    EXPECT_EQ(laidOut.consumed, 300u);
    EXPECT_TRUE(laidOut.cut);

    const textwrap::TaggedText tagged = textwrap::LayOutTagged(text, &font, false, { 100, 3 });
    ASSERT_EQ(tagged.lines.size(), 3u);
    EXPECT_EQ(tagged.lines[0].length, 100u);
}

TEST(TextWrap, ALayoutAsksTheStopAndEndsEarly)
{
    CountingWrapFont font;
    const std::u16string text = RepeatedUpTo(u"fish ", 10000);
    platform::RequestTermination();
    const textwrap::JustifiedText justified = textwrap::LayOutJustified(text, &font, { 300, 20 });
    const textwrap::TaggedText tagged = textwrap::LayOutTagged(text, &font, false, { 300, 20 });
    platform::ClearTerminationRequest();
    EXPECT_TRUE(justified.lines.empty());
    EXPECT_TRUE(justified.cut);
    EXPECT_TRUE(tagged.lines.empty());
    EXPECT_TRUE(tagged.cut);
    EXPECT_EQ(font.measured, 0);
}

TEST(TextWrap, AWrappedDrawingStopsBelowTheTallestScreen)
{
    // Graphics::MeasureWrappedTextHeight of a text of a million lines: no more
    // than the lines a screen 4320 pixels high could show (11 pixels apart).
    CountingWrapFont font;
    Graphics g(nullptr);
    g.SetFont(&font);
    const std::u16string text = RepeatedUpTo(u"a\n", 2000000);
    const int height = g.MeasureWrappedTextHeight(300, text);
    EXPECT_LE(height, 4400);
    EXPECT_GE(height, 4300);
    EXPECT_LE(font.measured, 2000);
}

TEST(TextWrap, ALineIsCutWhereItPassesItsWidth)
{
    struct Case {
        const char* what;
        std::u16string text;
        size_t shown; // units that fit 100 pixels
        bool cut;
    };
    const Case cases[] = {
        { "a text that fits", u"fish", 4, false },
        { "exactly the width", std::u16string(10, u'a'), 10, false },
        { "one unit past it", std::u16string(11, u'a'), 10, true },
        { "a million units", std::u16string(1000000, u'a'), 10, true },
        // Each glyph-less unit counts one pixel: 100 of them fill the line.
        { "a million glyph-less units", std::u16string(1000000, u'\x01'), 100, true },
        { "nothing", u"", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingWrapFont font;
        const textwrap::FittedLine line = textwrap::FitLine(&font, c.text, 100);
        EXPECT_EQ(line.shown, c.text.substr(0, c.shown));
        EXPECT_EQ(line.cut, c.cut);
        EXPECT_EQ(line.width,
            10 * static_cast<int>(line.shown.size() - std::count(line.shown.begin(), line.shown.end(), u'\x01')));
        // Looked at once to fit, once more whole: a line's worth, not the text.
        EXPECT_LE(font.measured, 2 * 101 + 2 * 100 + 2);
    }
}

TEST(TextWrap, KeptLinesAreFoundAgainWithoutAMeasure)
{
    CountingWrapFont font;
    textwrap::FittedLines kept;
    const std::u16string longText(4000000, u'w');
    const std::u16string otherEnd = std::u16string(3999999, u'w') + u"x";
    kept.Fit(&font, longText, 300);
    kept.Fit(&font, u"fish", 300);
    const long first = font.measured;
    EXPECT_LE(first, 200);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kept.Fit(&font, longText, 300).shown.size(), 30u);
        EXPECT_EQ(kept.Width(&font, u"fish", 300), 40);
    }
    EXPECT_EQ(font.measured, first);
    // A text that differs only past what the line looked at shows the same;
    // one that differs within it, or another width, is fitted again.
    EXPECT_EQ(kept.Fit(&font, otherEnd, 300).shown.size(), 30u);
    EXPECT_EQ(font.measured, first);
    EXPECT_EQ(kept.Shown(&font, u"fisk", 300), u"fisk");
    EXPECT_EQ(kept.Fit(&font, longText, 200).shown.size(), 20u);
    EXPECT_GT(font.measured, first);
}

} // namespace
