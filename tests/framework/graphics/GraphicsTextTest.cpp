/*
 * Checks how tagged and wrapped text is cut into runs and lines by comparing what a font was asked
 * to draw. The fixture puts a FixedFont on a Graphics over a 200 by 200 recording image, and the
 * drawing calls return a width or height while font.draws collects the runs. That record grows
 * from call to call, so a test clears it where a check must see only the later draws. The colour
 * is shared state too: a tag changes it on the Graphics, which is why some tests set it again
 * first. The last test draws into a real MemoryImage, to compare the reported height with the rows
 * that were painted.
 */
#include "TestDoubles.h"

#include "framework/graphics/MemoryImage.h"
#include "support/FakeGraphicsApp.h"

#include <gtest/gtest.h>

namespace {

class TaggedText : public ::testing::Test {
protected:
    RecordingImage target { 200, 200 };
    FixedFont font;
    // Takes the address of target, so it must stay declared after it: members are built in order
    // and destroyed in reverse.
    Graphics g { &target };

    void SetUp() override
    {
        g.SetFont(&font);
        // Alpha is 200, not 255, so a tag that reset the alpha instead of keeping it would show.
        g.SetColor(Color(10, 20, 30, 200));
    }

    std::vector<std::u16string> DrawnTexts() const
    {
        std::vector<std::u16string> texts;
        for (const auto& d : font.draws)
            texts.push_back(d.text);
        return texts;
    }
};

using Texts = std::vector<std::u16string>;

TEST_F(TaggedText, ColourTagSwitchesColourAndKeepsAlpha)
{
    // Each character is 6 wide and the tag takes no room: A at 5, B at 11, and 12 in all.
    EXPECT_EQ(g.DrawTaggedText(u"A^FF0000^B", 5, 50, 0, -1, true), 12);
    ASSERT_EQ(font.draws.size(), 2u);
    EXPECT_EQ(font.draws[0].text, u"A");
    EXPECT_EQ(font.draws[0].x, 5);
    EXPECT_EQ(font.draws[0].color, Color(10, 20, 30, 200));
    EXPECT_EQ(font.draws[1].text, u"B");
    EXPECT_EQ(font.draws[1].x, 11);
    EXPECT_EQ(font.draws[1].color, Color(255, 0, 0, 200));
    EXPECT_EQ(g.GetColor(), Color(255, 0, 0, 200)); // the last tag's colour stays
}

TEST_F(TaggedText, WithTagsOffTheTagIsPlainText)
{
    g.colorTags = false;
    // All ten characters count as text now: 10 * 6 = 60.
    EXPECT_EQ(g.DrawTaggedText(u"A^FF0000^B", 0, 50, 0, -1, true), 60);
    EXPECT_EQ(DrawnTexts(), Texts { u"A^FF0000^B" });
}

TEST_F(TaggedText, ColourTagsSwitchColourAndMalformedTagsAreSkipped)
{
    struct Case {
        std::u16string text;
        Texts drawn;
        int width;
        Color colorAfter;
    };
    const Color start(10, 20, 30, 200);
    // A run is handed over even when empty, so a tag at the very start or end gives an empty text.
    // A doubled caret is drawn as one, and digits that are not hexadecimal give black.
    const Case cases[] = {
        { u"50^^%", { u"50^%" }, 24, start }, { u"x^00FF00^", { u"x", u"" }, 6, Color(0, 255, 0, 200) },
        { u"abc^12", { u"abc" }, 18, start }, // a caret without room for a whole tag ends the text
        { u"^FF0000^a^oldclr^b", { u"", u"a", u"b" }, 12, Color(0, 0, 255, 200) },
        { u"^oXXXXX^b", { u"", u"b" }, 6, Color(0, 0, 0, 200) },
        { u"^GG0000^b", { u"", u"b" }, 6, Color(0, 0, 0, 200) },
        { u"^ff8000xb", { u"", u"b" }, 6, Color(255, 128, 0, 200) }, // the closing character is not checked
    };
    for (const Case& c : cases) {
        font.draws.clear();
        // The tags of the case before left their colour behind, so each case starts afresh.
        g.SetColor(start);
        // The last argument is the colour ^oldclr^ goes back to. It has no alpha of its own, so
        // blue comes out with the current 200.
        EXPECT_EQ(g.DrawTaggedText(c.text, 0, 50, 0, -1, true, 0, -1, 0x0000FF), c.width);
        EXPECT_EQ(DrawnTexts(), c.drawn);
        EXPECT_EQ(g.GetColor(), c.colorAfter);
    }
}

TEST_F(TaggedText, MeasuringDrawsNothingAndChangesNoColour)
{
    EXPECT_EQ(g.DrawTaggedText(u"ab^FF0000^cd", 0, 0, 0, -1, false), 24);
    EXPECT_TRUE(font.draws.empty());
    EXPECT_EQ(g.GetColor(), Color(10, 20, 30, 200));
}

TEST_F(TaggedText, StartAndLengthSelectAStretch)
{
    EXPECT_EQ(g.DrawTaggedText(u"hello world", 0, 0, 0, -1, true, 6, 3), 18);
    EXPECT_EQ(DrawnTexts(), Texts { u"wor" });
    font.draws.clear();
    // Start 3 and length 10 would reach 13; the end at 5 leaves "lo", 12 wide. A start at the end
    // gives -1, not 0, and draws nothing.
    EXPECT_EQ(DrawTaggedTextLine(g, u"hello", 3, 10, 5, 0, 0, 0, -1, -1), 12); // cut at the end
    EXPECT_EQ(DrawTaggedTextLine(g, u"hello", 5, 2, 5, 0, 0, 0, -1, -1), -1); // nothing left
    EXPECT_EQ(DrawnTexts(), Texts { u"lo" });
}

TEST_F(TaggedText, JustificationCentresOrAlignsRight)
{
    font.advance = 31;
    g.DrawTaggedText(u"a", 10, 0, 100, 0, true);
    g.DrawTaggedText(u"a", 10, 0, 100, 1, true);
    g.DrawTaggedText(u"a", 10, 0, 100, -1, true);
    ASSERT_EQ(font.draws.size(), 3u);
    EXPECT_EQ(font.draws[0].x, 44); // (100 - 31) / 2 = 34 right of x
    // Aligned right, the text ends where the width ends: 10 + 100 - 31 = 79.
    EXPECT_EQ(font.draws[1].x, 79);
    EXPECT_EQ(font.draws[2].x, 10);

    font.draws.clear();
    font.advance = 10;
    g.DrawTaggedText(u"abcdefghijk", 0, 0, 100, 0, true); // wider than the width: truncates toward zero
    // Eleven characters of 10 make 110, so (100 - 110) / 2 starts the text 5 left of x.
    EXPECT_EQ(font.draws[0].x, -5);
}

class WrappedText : public TaggedText { };

TEST_F(WrappedText, HeightsFollowTheLineCount)
{
    // ascent 8, padding 1, descent 3, line spacing 13
    const Rect rect(0, 0, 60, 0);
    EXPECT_EQ(DrawWrappedTextInRect(g, u"one line", rect, -1, -1), 10);
    // "first line" fills the 60 exactly and stays whole; "second line" would need 66 and breaks,
    // which makes three lines.
    EXPECT_EQ(DrawWrappedTextInRect(g, u"first line second line", rect, -1, -1), 10 + 13 * 2);
    // A newline at the end opens one more line, empty but counted.
    EXPECT_EQ(DrawWrappedTextInRect(g, u"one\n", rect, -1, -1), 10 + 13);
    // With no line at all the height is one spacing less than a single line's, so it is negative:
    // -3.
    EXPECT_EQ(DrawWrappedTextInRect(g, u"", rect, -1, -1), 8 - 1 - 13 + 3);
    EXPECT_EQ(DrawWrappedTextInRect(g, u"a\nb", rect, 20, -1), 10 + 20);
}

TEST_F(WrappedText, BreaksAtSpacesAndDropsTheSpacesAtABreak)
{
    // Three characters fill the 18, so the first space stays on the line and the other two go with
    // the break.
    DrawWrappedTextInRect(g, u"aa   bb", Rect(0, 0, 18, 0), -1, -1);
    EXPECT_EQ(DrawnTexts(), (Texts { u"aa ", u"bb" }));

    font.draws.clear();
    DrawWrappedTextInRect(g, u"aa\n  bb", Rect(0, 0, 60, 0), -1, -1);
    EXPECT_EQ(DrawnTexts(), (Texts { u"aa", u"  bb" })); // spaces after a newline stay
    // The first baseline is the top plus ascent less padding, 0 + 8 - 1; the next lies 13 lower.
    EXPECT_EQ(font.draws[0].y, 7);
    EXPECT_EQ(font.draws[1].y, 20);
}

TEST_F(WrappedText, LongWordsBreakAtTheOverflowingCharacter)
{
    DrawWrappedTextInRect(g, u"abcdefg", Rect(0, 0, 20, 0), -1, -1);
    EXPECT_EQ(DrawnTexts(), (Texts { u"abc", u"def", u"g" }));

    font.draws.clear();
    // Each line takes at least one character even when none fits; otherwise the wrapping would
    // never get on.
    EXPECT_EQ(DrawWrappedTextInRect(g, u"xyz", Rect(0, 0, 3, 0), -1, -1), 10 + 2 * 13);
    EXPECT_EQ(DrawnTexts(), (Texts { u"x", u"y", u"z" })); // narrower than any character
}

TEST_F(WrappedText, TagsTakeNoWidthAndTheColourIsRestored)
{
    g.SetColor(Color(1, 2, 3, 255));
    DrawWrappedTextInRect(g, u"^0000FF^aaa bb", Rect(0, 0, 18, 0), -1, -1);
    // The empty run before the tag is entry 0, so the two lines are entries 1 and 2.
    EXPECT_EQ(DrawnTexts(), (Texts { u"", u"aaa", u"bb" }));
    EXPECT_EQ(font.draws[1].color, Color(0, 0, 255, 255));
    EXPECT_EQ(font.draws[2].color, Color(0, 0, 255, 255)); // the colour carries to the next line
    EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 255));

    // ^oldclr^ returns to the colour from before the call, also for opaque white.
    font.draws.clear();
    g.SetColor(Color::White);
    DrawWrappedTextInRect(g, u"^FF0000^a^oldclr^b", Rect(0, 0, 60, 0), -1, -1);
    EXPECT_EQ(font.draws.back().color, Color::White);
}

TEST_F(WrappedText, LinesBrokenAtASpaceOutsideTheClipAreSkipped)
{
    g.ReplaceClipRect(0, 0, 200, 10);
    // Each word fills a line of 12, with baselines at 7, 20, 33 and 46. Only "cc" is left out,
    // though "dd" lies further down.
    DrawWrappedTextInRect(g, u"aa bb cc dd", Rect(0, 0, 12, 0), -1, -1);
    // Baselines 7 and 20 lie before clip bottom + spacing (23); 33 does not; the
    // last line is always handed to the font.
    EXPECT_EQ(DrawnTexts(), (Texts { u"aa", u"bb", u"dd" }));
}

TEST_F(WrappedText, FirstBaselineOfDrawWrappedTextIsY)
{
    g.DrawWrappedText(u"hi", 4, 30, 100);
    ASSERT_EQ(font.draws.size(), 1u);
    EXPECT_EQ(font.draws[0].x, 4);
    // Here y is the baseline itself, where the rectangle version adds ascent less padding to its
    // top.
    EXPECT_EQ(font.draws[0].y, 30);
}

TEST(WrappedTextHeight, MeasuredHeightEqualsTheDrawnHeight)
{
    FakeGraphicsApp app;
    MemoryImage canvas(&app);
    canvas.SetSize(80, 200);
    canvas.ClearPixels();
    FixedFont font;
    Graphics g(&canvas);
    g.SetFont(&font);
    const std::u16string text = u"the quick brown fox jumps over the lazy dog";
    const int top = 5;
    // Ten characters fit a line, which gives five lines and 10 + 4 * 13 = 62. The canvas must be
    // tall enough to hold them, or the row scan below would come out short.
    int height = DrawWrappedTextInRect(g, text, Rect(0, top, 60, 0), -1, -1);

    int lastRow = -1;
    const uint32_t* pixels = canvas.GetPixels();
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            if (pixels[y * canvas.width + x] != 0)
                lastRow = y;
    EXPECT_EQ(lastRow + 1 - top, height);

    // Both counts are taken after the real drawing, so that only what the measuring does shows in
    // them.
    size_t drawsBefore = font.draws.size();
    int changesBefore = canvas.changeCount;
    EXPECT_EQ(g.MeasureWrappedTextHeight(60, text), height);
    EXPECT_EQ(canvas.changeCount, changesBefore); // nothing visible
    EXPECT_GT(font.draws.size(), drawsBefore); // the font was asked to draw into nothing
}

} // namespace
