/*
 * Checks how text is read, split into words, wrapped to a width and drawn justified, along with a
 * few numeric helpers. Text arrives as 16-bit units from memory or a stream, is cut into lines and
 * words, and is then fitted to a pixel width. The wrapping tests use a font with one advance for
 * every character, so an expected width is the character count times 1 or 10. That font also
 * records what is drawn and where, which lets the drawing test compare positions without looking
 * at pixels.
 */
#include "GameAppTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "game/app/GameMath.h"
#include "game/app/TextLayout.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using gametest::FixedAdvanceFont;
using Words = std::vector<std::u16string>;

// The reader skips empty lines, so an empty result can only mean the end of the units.
std::vector<std::u16string> ReadAllLines(const std::u16string& units)
{
    WideLineReader reader(units);
    std::vector<std::u16string> lines;
    for (std::u16string line = reader.ReadLine(); !line.empty(); line = reader.ReadLine())
        lines.push_back(line);
    return lines;
}

TEST(TextLayout, WideLinesSkipEmptyLinesAndTranslateEscapes)
{
    struct Case {
        std::u16string units;
        Words lines;
    };
    // A backslash followed by "n" becomes a line feed inside the line, while a real line feed ends
    // it. A plain "n" stays as it is, and a tab becomes four spaces.
    const Case cases[] = {
        { u"a\n\nb", { u"a", u"b" } },
        { u"one\\ntwo\n", { u"one\ntwo" } },
        { u"n at the start\n\\n", { u"n at the start", u"\n" } },
        { u"\tx\r\n", { u"    x\r" } }, // a carriage return belongs to the line
        { u"\n\n", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAllLines(c.units), c.lines) << std::string(c.units.begin(), c.units.end());
}

TEST(TextLayout, StreamLinesMatchTheWrittenUnits)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // 0xFFFF equals -1 cut to 16 bits, so reading it back shows that the end of the file is not
    // taken from a unit's value.
    ASSERT_TRUE(WriteWideString(file, u"a\n\n\x0444\xFFFF"));
    std::fputc('z', file); // half a unit at the end is not a unit
    // A stream must be repositioned between writing and reading.
    std::rewind(file);
    EXPECT_EQ(ReadWideLine(file), u"a");
    EXPECT_EQ(ReadWideLine(file), u"\x0444\xFFFF");
    EXPECT_EQ(ReadWideLine(file), u"");
    std::fclose(file);

    std::string bytes;
    AppendWideString(bytes, u"A\x0444");
    // Units are stored low byte first. The length is given because the zero byte after "A" would
    // otherwise end the string.
    EXPECT_EQ(bytes, std::string("A\0\x44\x04", 4));
}

TEST(TextLayout, WordsOfAttributeTexts)
{
    Words words;
    // The leading space yields an empty word, but the double space and the trailing one yield
    // none.
    SplitWords(u" a  b ", words);
    EXPECT_EQ(words, (Words { u"", u"a", u"b" }));
    EXPECT_EQ(GetFirstWord(u"12 text"), u"12");
    EXPECT_EQ(GetFirstWord(u" x"), u"");
    EXPECT_EQ(GetFirstWord(u"whole"), u"whole");
}

TEST(TextLayout, NextWordKeepsSpaceRunsAndLineFeeds)
{
    struct Case {
        std::u16string text;
        size_t start;
        std::u16string word;
    };
    // A start past the end gives an empty word, and a line feed ends a word but stays in it.
    const Case cases[] = {
        { u"aa bb", 0, u"aa" }, { u"aa bb", 2, u"bb" }, // a single separating space is dropped
        { u"aa   bb", 2, u"   bb" }, // a run stays in the word
        { u"aa\nbb", 0, u"aa\n" }, { u"aa", 5, u"" }, { u"a ", 1, u"" }, // a lone space at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextWord(c.text, c.start), c.word) << c.start;
}

TEST(TextLayout, BreaksTextIntoLinesThatFitTheWidth)
{
    FixedAdvanceFont font(1); // widths count characters
    struct Case {
        const char* what;
        std::u16string text;
        int width;
        Words lines;
    };
    // The space added after each word is not counted: "aa bb " fits a width of 5. With width 3, "g
    // cd" would need 4, so "cd" goes to a new line.
    const Case cases[] = {
        { "holds the first word only", u"aa bb", 2, { u"aa ", u"bb " } },
        { "holds both words", u"aa bb", 5, { u"aa bb " } },
        { "an exact fit ends the line", u"aa bb cc", 5, { u"aa bb ", u"cc " } },
        { "a line feed ends its line unmeasured", u"aaaa\nbb", 2, { u"aaaa\n", u"bb " } },
        { "a first word wider than the width is broken inside", u"toolong word", 3,
            { u"too ", u"lon ", u"g ", u"wor ", u"d " } },
        { "a wide word later starts its own lines", u"ab toolong cd", 3, { u"ab ", u"too ", u"lon ", u"g ", u"cd " } },
        { "a run of spaces stays in the next word", u"aa  bb", 10, { u"aa  bb " } },
        { "a lone space", u" ", 10, {} },
        { "a lone space after a line feed", u"ab\n ", 10, { u"ab\n" } },
        { "an empty text", u"", 10, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakTextIntoLines(c.text, &font, c.width, 100), c.lines) << c.what;
}

TEST(TextLayout, LinesSplitIntoWordsForJustification)
{
    Words words;
    SplitLineWords(u"I see fish ", words);
    EXPECT_EQ(words, (Words { u"I", u"see", u"fish" }));
    words.clear();
    SplitLineWords(u"  a b", words);
    EXPECT_EQ(words, (Words { u"  a", u"b" }));

    FixedAdvanceFont font(10);
    // "aa " is 30 wide and "bb" 20, which leaves 50 of the 100 for the single gap.
    WrappedLine two = LayoutWrappedLine(u"aa bb ", &font, 100);
    EXPECT_EQ(two.words, (Words { u"aa ", u"bb" }));
    EXPECT_EQ(two.totalWordWidth, 50);
    EXPECT_FLOAT_EQ(two.extraSpacing, 50);
    EXPECT_FALSE(two.unjustified);

    // The line feed turns into a space and marks the line as one not to be stretched.
    WrappedLine one = LayoutWrappedLine(u"fish\n", &font, 100);
    EXPECT_EQ(one.text, u"fish ");
    EXPECT_TRUE(one.unjustified);
    EXPECT_FLOAT_EQ(one.extraSpacing, 0);
}

TEST(TextLayout, WrappedTextIsJustifiedExceptItsLastLine)
{
    using Drawn = FixedAdvanceFont::DrawnText;
    FixedAdvanceFont font(10);
    auto target = gametest::MakeImage(8, 8);
    Graphics g(target.get());
    EXPECT_EQ(DrawWrappedText(&g, u"aa bb cc", 5, 20, 16, 60, &font, 10), 2);
    EXPECT_EQ(g.GetFont(), &font);
    // "aa " and "bb" measure 50 of 60: the gap grows by 10 so "bb" ends at the edge.
    const std::vector<Drawn> expected = { { u"aa ", 5, 20 }, { u"bb", 45, 20 }, { u"cc ", 5, 36 } };
    EXPECT_EQ(font.drawn, expected);

    // The font keeps adding to its record, so earlier entries must go before the next check.
    font.drawn.clear();
    // Without a graphics object the lines are still counted, but nothing is drawn.
    EXPECT_EQ(DrawWrappedText(nullptr, u"aa bb cc", 0, 0, 16, 60, &font, 10), 2);
    EXPECT_TRUE(font.drawn.empty());
    // A word wider than the width is broken where the width ends.
    EXPECT_EQ(DrawWrappedText(&g, u"toolongword", 0, 0, 16, 60, &font, 10), 2);
    // Six characters of 10 fit in 60, so the eleven letters split into six and five, one line
    // height of 16 apart.
    const std::vector<Drawn> broken = { { u"toolon", 0, 0 }, { u"gword ", 0, 16 } };
    EXPECT_EQ(font.drawn, broken);
    // No more lines than asked for.
    EXPECT_EQ(DrawWrappedText(nullptr, u"aa bb cc dd ee", 0, 0, 16, 30, &font, 2), 2);
}

TEST(GameMath, ValueFunctions)
{
    // Only 0.005 remains, less than the step of 0.01, so the result lands on the target instead of
    // passing it.
    EXPECT_FLOAT_EQ(Approach(1, 1.005f, 0.01f), 1.005f);
    EXPECT_FLOAT_EQ(Approach(0, 1, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(Approach(1, 0, 0.3f), 0.7f);
    EXPECT_EQ(Clamp(5, 3, 2), 2); // the maximum wins over a minimum above it
    EXPECT_EQ(Clamp(-1, 0, 1), 0);
    EXPECT_EQ(Clamp(0.5f, 0, 1), 0.5f);
    for (float duration : { 0.5f, 1.0f, 0.3f }) {
        EXPECT_FLOAT_EQ(PopInScale(0, duration), 0);
        // The scale overshoots to 1.1 at 80% of the duration, then settles at 1. For a duration of
        // 0.5 the peak is at 0.4.
        EXPECT_FLOAT_EQ(PopInScale(0.8f * duration, duration), 1.1f);
        EXPECT_FLOAT_EQ(PopInScale(duration, duration), 1.0f);
    }
    // A zero vector has no length to divide by and comes back unchanged.
    EXPECT_EQ(NormalizeVector({ 0, 0 }), (std::array<float, 2> { 0, 0 }));
    const std::array<float, 2> unit = NormalizeVector({ 3, -4 });
    EXPECT_FLOAT_EQ(unit[0], 0.6f);
    EXPECT_FLOAT_EQ(unit[1], -0.8f);
}

} // namespace
