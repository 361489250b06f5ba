// The drawn windows' layout: text wrapped in work that grows with the text shown,
// and every message box and crash window on the screen, whatever its text.
#include "framework/platform/DialogLayout.h"

#include "framework/platform/Dialogs.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace {

using namespace platform;

// Turns a wrap's result back into strings. `text` must be the very text that was wrapped, since
// each line is read out of it again.
std::vector<std::u16string> Lines(std::u16string_view text, const WrappedDialogText& wrapped)
{
    std::vector<std::u16string> lines;
    for (const DialogTextLine& line : wrapped.lines)
        lines.push_back(DialogLineText(text, line));
    return lines;
}

TEST(DialogLayout, WrapsAtBlanksAndLineEnds)
{
    struct Case {
        const char* name;
        std::u16string text;
        size_t columns;
        size_t rows;
        std::vector<std::u16string> lines;
        bool cut;
    };
    // In the second case "one two t" fills the 9 columns, so the row is broken at its last blank:
    // "one two" is kept and "three" starts the next row. The blank at the break belongs to neither
    // row. Only a text with more lines than rows counts as cut; a word split over several rows
    // does not, as nothing of it is lost.
    const Case cases[] = {
        { "fits", u"short", 10, 5, { u"short" }, false },
        { "at the last blank", u"one two three four", 9, 5, { u"one two", u"three", u"four" }, false },
        { "a blank just past the row", u"abcde fgh", 5, 5, { u"abcde", u"fgh" }, false },
        { "a word longer than the row is cut", u"abcdefghij", 4, 5, { u"abcd", u"efgh", u"ij" }, false },
        { "line ends of both kinds", u"a\r\nb\nc", 10, 5, { u"a", u"b", u"c" }, false },
        { "a row exactly full before its line end", u"abcd\r\nef", 4, 5, { u"abcd", u"ef" }, false },
        { "empty lines inside stay", u"a\n\nb", 10, 5, { u"a", u"", u"b" }, false },
        { "empty lines at the end go", u"a\r\n\r\n\n", 10, 5, { u"a" }, false },
        { "no text is one empty line", u"", 10, 5, { u"" }, false },
        { "more lines than rows", u"a\nb\nc\nd", 10, 2, { u"a", u"b" }, true },
        { "a lone carriage return shows as a blank", u"a\rb", 10, 5, { u"a b" }, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const WrappedDialogText wrapped = WrapDialogText(test.text, test.columns, test.rows);
        EXPECT_EQ(Lines(test.text, wrapped), test.lines);
        EXPECT_EQ(wrapped.cut, test.cut);
    }
}

// A text of `length` characters repeating `pattern`.
std::u16string Repeated(std::u16string_view pattern, size_t length)
{
    std::u16string text;
    text.reserve(length);
    // The last copy is shortened to end exactly at `length`: "ab\r\n" at length 6 gives
    // "ab\r\nab". The pattern must not be empty, or the text would never grow and the loop never
    // end.
    while (text.size() < length)
        text += pattern.substr(0, length - text.size());
    return text;
}

TEST(DialogLayout, WrapWorkIsLinearInTheTextAndBoundedByTheRows)
{
    // Long tokens, blanks at every other place, and blanks just past every row:
    // the shapes that make a wrap look at characters twice.
    const std::u16string patterns[] = { u"x", u"a ", u"abcdefgh ", u"ab\r\n" };
    for (const std::u16string& pattern : patterns) {
        // Copying unit by unit into a narrow string works because the patterns are plain ASCII.
        SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
        for (size_t length : { size_t(10000), size_t(100000), size_t(1000000) }) {
            const std::u16string text = Repeated(pattern, length);
            // With both limits at SIZE_MAX the whole text is wrapped, so nothing may be cut.
            const WrappedDialogText all = WrapDialogText(text, 48, SIZE_MAX, SIZE_MAX);
            EXPECT_FALSE(all.cut);
            // `examined` counts the characters looked at. Three looks at each plus one row is the
            // most allowed, so ten times the text may cost only about ten times the work.
            EXPECT_LE(all.examined, 3 * length + 48);
            // The rows of a box: the work stays that of the rows, however long the text.
            const WrappedDialogText box = WrapDialogText(text, 48, 30);
            // Even the shortest text, 10000 characters, needs more than 200 rows of 48 columns, so
            // the box is full in every case.
            EXPECT_EQ(box.lines.size(), 30u);
            EXPECT_TRUE(box.cut);
            // The limit is 4500 characters, under half of the shortest text, so a wrap that read
            // on to the end would fail.
            EXPECT_LE(box.examined, 3 * 30 * 50u);
        }
    }
}

// The last screen does not start at 0,0, which catches a layout that uses the screen's size but
// forgets its position.
const DialogRect kScreens[] = {
    { 0, 0, 640, 480 }, { 0, 0, 800, 600 }, { 0, 0, 1024, 768 }, { 0, 0, 1366, 768 },
    { 100, 30, 1920, 1050 }, // a panel at the top and a second screen on the left
};

// The window with the frame the window manager adds, as the layout allows for it.
DialogRect Outer(const DialogRect& client)
{
    // The frame is taken to be half of kDialogFrameWidth thick at the left, right and bottom, with
    // the rest of kDialogFrameHeight on top. A frame 8 wide and 30 high, say, would start 4 to the
    // left of the client area and 26 above it, leaving 4 below.
    return DialogRect { client.x - kDialogFrameWidth / 2, client.y - (kDialogFrameHeight - kDialogFrameWidth / 2),
        client.width + kDialogFrameWidth, client.height + kDialogFrameHeight };
}

void ExpectInside(const DialogRect& inner, const DialogRect& outer, const char* what)
{
    // Both rectangles are printed on failure, as the condition alone would not tell which edge was
    // passed.
    EXPECT_TRUE(inner.Inside(outer)) << what << " at " << inner.x << "," << inner.y << " " << inner.width << "x"
                                     << inner.height << " leaves " << outer.x << "," << outer.y << " " << outer.width
                                     << "x" << outer.height;
}

TEST(DialogLayout, MessageBoxesStayOnTheScreenWithTheirButtons)
{
    const std::u16string texts[] = {
        u"Short.",
        Repeated(u"x", 900 * 1024), // one token of 900 KB
        Repeated(u"line\r\n", 5000 * 6), // 5000 lines
        Repeated(u"word ", 200000),
    };
    for (const DialogRect& screen : kScreens) {
        for (size_t i = 0; i < std::size(texts); ++i) {
            SCOPED_TRACE(testing::Message() << "screen " << screen.width << "x" << screen.height << ", text " << i);
            for (int buttons = 1; buttons <= 3; ++buttons) {
                const MessageBoxLayout layout = LayOutMessageBox(texts[i], buttons, screen);
                // layout.window is the client area in screen coordinates, so the frame has to be
                // added before it is compared with the screen.
                ExpectInside(Outer(layout.window), screen, "the box");
                // Buttons and text are placed relative to the window, so their bounds start at 0,0
                // wherever the window lies.
                const DialogRect client { 0, 0, layout.window.width, layout.window.height };
                // This must stop the test on failure, because buttons[0] is read below.
                ASSERT_EQ(layout.buttons.size(), size_t(buttons));
                for (const DialogRect& button : layout.buttons)
                    ExpectInside(button, client, "a button");
                // The rows are stacked from textY downwards, and the last must end at or above the
                // top of the buttons.
                const int textBottom = layout.textY + int(layout.lines.size()) * layout.rowHeight;
                EXPECT_LE(textBottom, layout.buttons[0].y);
                for (const std::u16string& line : layout.lines)
                    EXPECT_LE(layout.textX + int(line.size()) * DialogAdvance(2), layout.window.width);
                // Only the first text, "Short.", fits whole; the other three are too long for
                // every screen listed.
                EXPECT_EQ(layout.cut, i != 0);
                if (layout.cut) {
                    // A cut text gives up its last row to the dots, so the reader can see that
                    // more followed.
                    EXPECT_EQ(layout.lines.back(), u"...");
                }
            }
        }
    }
}

TEST(DialogLayout, CrashWindowsKeepTheirSizesAndStayOnTheScreen)
{
    const DialogRect large { 0, 0, 1920, 1080 };
    // The numbers below fit together with gaps of 8: across, 8 + 188 + 8 + 188 + 8 = 400; down,
    // the text box ends at 92 + 168 = 260, the buttons start at 268, end at 292 and leave 8 to the
    // window's 300.
    const CrashWindowLayout two = LayOutCrashWindow(2, large, 64);
    EXPECT_EQ(two.window.width, 400);
    EXPECT_EQ(two.window.height, 300);
    // The position passed in, 64, is that of the outer frame and not of the client area, so it is
    // checked through Outer.
    EXPECT_EQ(Outer(two.window).x, 64);
    EXPECT_EQ(Outer(two.window).y, 64);
    ASSERT_EQ(two.buttons.size(), 2u);
    EXPECT_EQ(two.buttons[0].x, 8);
    EXPECT_EQ(two.buttons[0].y, 268);
    EXPECT_EQ(two.buttons[0].width, 188);
    EXPECT_EQ(two.buttons[0].height, 24);
    EXPECT_EQ(two.buttons[1].x, 204);
    EXPECT_EQ(two.textBox.x, 8);
    EXPECT_EQ(two.textBox.y, 92);
    EXPECT_EQ(two.textBox.width, 384);
    EXPECT_EQ(two.textBox.height, 168);
    const CrashWindowLayout one = LayOutCrashWindow(1, large, 80);
    ASSERT_EQ(one.buttons.size(), 1u);
    EXPECT_EQ(one.buttons[0].x, 8);
    // A single button takes the whole width between the margins: 400 - 2 × 8 = 384.
    EXPECT_EQ(one.buttons[0].width, 384);
    EXPECT_EQ(Outer(one.window).x, 80);
    const ProgressWindowLayout progress = LayOutProgressWindow(large);
    EXPECT_EQ(progress.window.width, 240);
    EXPECT_EQ(progress.window.height, 64);
    EXPECT_EQ(progress.button.x, 72);
    EXPECT_EQ(progress.button.y, 36);

    for (const DialogRect& screen : kScreens) {
        SCOPED_TRACE(testing::Message() << "screen " << screen.width << "x" << screen.height);
        for (int buttons = 1; buttons <= 2; ++buttons) {
            const CrashWindowLayout layout = LayOutCrashWindow(buttons, screen, 80);
            ExpectInside(Outer(layout.window), screen, "the crash window");
            const DialogRect client { 0, 0, layout.window.width, layout.window.height };
            for (const DialogRect& button : layout.buttons)
                ExpectInside(button, client, "a button");
            ExpectInside(layout.textBox, client, "the text box");
            // The scroll bar lies inside the text box and takes room from it, so the columns of
            // text must end before the bar and not merely before the box's edge.
            ExpectInside(layout.scrollBar, layout.textBox, "the scroll bar");
            EXPECT_LE(layout.textBox.y + layout.textBox.height, layout.buttons[0].y);
            // The text starts 4 pixels in from the left of its box and, in the check after this, 3
            // from the top. A change of these insets in the layout has to be followed here.
            EXPECT_LE(layout.textBox.x + 4 + layout.textColumns * DialogAdvance(1), layout.scrollBar.x);
            EXPECT_LE(
                layout.textBox.y + 3 + layout.textRows * DialogRowHeight(1), layout.textBox.y + layout.textBox.height);
        }
        const ProgressWindowLayout small = LayOutProgressWindow(screen);
        ExpectInside(Outer(small.window), screen, "the progress window");
        ExpectInside(small.button, DialogRect { 0, 0, small.window.width, small.window.height }, "Abort");
    }
    // The headline of the details window fits its box.
    const std::vector<std::u16string> headline
        = CrashHeadlineLines(u"Please help out by providing as much information as you can about this crash.", two);
    EXPECT_EQ(headline.size(), 3u);
    EXPECT_LE(int(headline.size()) * DialogRowHeight(2), two.headline.height);
}

TEST(DialogLayout, HeadlessBoxesAreLaidOutForTheDesktop)
{
    HeadlessWindowSystem windows;
    // The size is set before anything is shown, as each box is laid out for the desktop at hand.
    windows.SetDesktopSize(1024, 768);
    HeadlessDialogs dialogs(windows);
    dialogs.SetEcho(false);
    const std::u16string huge = Repeated(u"x", 900 * 1024);
    dialogs.MessageBox(kNoWindow, huge, u"Error", MB_OK);
    ASSERT_EQ(dialogs.ShownBoxes().size(), 1u);
    const MessageBoxLayout& layout = dialogs.ShownBoxes()[0].layout;
    ExpectInside(Outer(layout.window), DialogRect { 0, 0, 1024, 768 }, "the box");
    EXPECT_TRUE(layout.cut);

    CrashWindowSpec spec;
    spec.caption = u"Fatal Error!";
    spec.text = huge;
    // The other buttons are left as the spec makes them; only the first gets a caption.
    spec.buttons[0] = u"Close Now";
    std::u16string text;
    EXPECT_EQ(dialogs.ShowCrashWindow(spec, text), -1); // unanswered: closed
    ASSERT_EQ(dialogs.ShownCrashWindows().size(), 1u);
    ExpectInside(Outer(dialogs.ShownCrashWindows()[0].layout.window), DialogRect { 0, 0, 1024, 768 }, "the window");
}

TEST(DialogLayout, HeadlessCrashWindowsTakeScriptedAnswers)
{
    HeadlessDialogs dialogs;
    dialogs.SetEcho(false);
    CrashWindowSpec spec;
    spec.editable = true;
    spec.maxLength = 5;
    spec.buttons[0] = u"Continue";
    spec.buttons[1] = u"Abort";
    spec.enabled[0] = false;
    std::u16string text;
    // The answer has to be scripted before the window is shown, since ShowCrashWindow returns only
    // once the window is done. A press on a disabled button gives -1, like a window closed without
    // an answer.
    dialogs.ScriptCrashWindow(0, u"words"); // disabled: the press does nothing
    EXPECT_EQ(dialogs.ShowCrashWindow(spec, text), -1);
    spec.enabled[0] = true;
    // The scripted text is held to maxLength like typed text: its first five characters are "more
    // ", with the blank.
    dialogs.ScriptCrashWindow(0, u"more words than fit");
    EXPECT_EQ(dialogs.ShowCrashWindow(spec, text), 0);
    EXPECT_EQ(text, u"more ");
    dialogs.ScriptCrashWindow(1);
    EXPECT_EQ(dialogs.ShowCrashWindow(spec, text), 1);

    // A progress window polls until its poll lets it go; Abort comes at the poll asked for.
    int polls = 0;
    dialogs.RunProgressWindow(u"Submitting Report", [&](bool abortPressed, std::u16string& line) {
        line = abortPressed ? u"aborted" : u"waiting";
        // True keeps the window open. The fifth poll makes the count 5, returns false and ends it,
        // hence the 5 polls expected below.
        return ++polls < 5;
    });
    // Scripted only after the first window has ended, so that the press belongs to the second.
    dialogs.ScriptProgressAbort(2);
    dialogs.RunProgressWindow(u"Submitting Report", [&](bool abortPressed, std::u16string& line) {
        line = abortPressed ? u"aborted" : u"waiting";
        return !abortPressed;
    });
    ASSERT_EQ(dialogs.ShownProgressWindows().size(), 2u);
    EXPECT_EQ(dialogs.ShownProgressWindows()[0].polls, 5);
    EXPECT_FALSE(dialogs.ShownProgressWindows()[0].abortPressed);
    // Two polls pass without the press and the third sees it, which ends the window.
    EXPECT_EQ(dialogs.ShownProgressWindows()[1].polls, 3);
    EXPECT_TRUE(dialogs.ShownProgressWindows()[1].abortPressed);
    // Three polls wrote "waiting", "waiting" and "aborted", but a line that stays the same is
    // listed once.
    EXPECT_EQ(dialogs.ShownProgressWindows()[1].lines, (std::vector<std::u16string> { u"waiting", u"aborted" }));
}

// The drawn windows show a text as it is written: every printable character has
// a cell of its own (a path keeps its small letters), and only the letters that
// hang below the line reach into the descender rows.
TEST(DialogFont, EveryCharacterDrawsItsOwnCell)
{
    // Copies a glyph's rows into a vector, which can be compared and can serve as a map key.
    auto rowsOf = [](char16_t unit) {
        const DialogGlyph& glyph = DialogGlyphOf(unit);
        return std::vector<uint8_t>(std::begin(glyph.rows), std::end(glyph.rows));
    };
    std::map<std::vector<uint8_t>, char16_t> cells;
    // Runs from '!' to '~', 94 characters. The blank is left out because its cell is meant to be
    // empty; it is checked after the loop.
    for (char16_t unit = u'!'; unit < 127; ++unit) {
        SCOPED_TRACE(static_cast<char>(unit));
        const std::vector<uint8_t> rows = rowsOf(unit);
        EXPECT_NE(rows, std::vector<uint8_t>(rows.size(), 0)) << "nothing drawn";
        // emplace does not replace an entry: if the same cell was drawn before, `added` is false
        // and `other` points to the earlier character, which the message names.
        const auto [other, added] = cells.emplace(rows, unit);
        EXPECT_TRUE(added) << "drawn like " << static_cast<char>(other->second);
        for (uint8_t row : rows)
            EXPECT_EQ(row & ~0x1F, 0) << "wider than the cell";
        // The rows from kDialogGlyphHeight on lie below the baseline; ink in either of the first
        // two makes the letter a descender.
        const bool descends = rows[kDialogGlyphHeight] != 0 || rows[kDialogGlyphHeight + 1] != 0;
        EXPECT_EQ(descends, std::u16string_view(u"gjpqy").find(unit) != std::u16string_view::npos);
    }
    EXPECT_EQ(rowsOf(u' '), std::vector<uint8_t>(kDialogGlyphHeight + kDialogGlyphDescent, 0));
    // Anything else is a box, not some letter.
    EXPECT_EQ(rowsOf(u'\u00e9'), rowsOf(u'\u4e00'));
    // The box must also differ from all the cells collected above, or an unknown character could
    // be taken for a real one.
    EXPECT_EQ(cells.count(rowsOf(u'\u00e9')), 0u);
}

} // namespace
