// Where the parts of the windows the platform draws itself go: the message box
// and the crash windows. Both back-ends lay out with these functions (the headless
// one records the result), so a test sees the sizes the player would. Every window
// is kept on the screen it is given: text that would make a box taller or wider
// than the screen is cut, and the cut is shown with "...".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The built-in bitmap font: cells 5 pixels wide and 7 high, 6 apart, drawn at
// scale 1 (report texts) or 2 (headlines, buttons, message boxes). Descenders
// (g, j, p, q, y) reach 2 rows further down, into the room between two rows.
constexpr int kDialogGlyphWidth = 5;
constexpr int kDialogGlyphHeight = 7;
constexpr int kDialogGlyphDescent = 2;
// One character's pixels, a row a byte: bit 4 is the leftmost pixel.
struct DialogGlyph {
    uint8_t rows[kDialogGlyphHeight + kDialogGlyphDescent];
};
// The cell of a printable ASCII character as written (capitals and small
// letters each their own); any other character gets an empty box.
const DialogGlyph& DialogGlyphOf(char16_t unit);
constexpr int DialogAdvance(int scale)
{
    return (kDialogGlyphWidth + 1) * scale;
}
constexpr int DialogTextHeight(int scale)
{
    return kDialogGlyphHeight * scale;
}
// The distance between two rows of text at a scale.
constexpr int DialogRowHeight(int scale)
{
    return scale == 1 ? 10 : DialogTextHeight(scale) + 6;
}

struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    bool Inside(const DialogRect& outer) const
    {
        return x >= outer.x && y >= outer.y && x + width <= outer.x + outer.width
            && y + height <= outer.y + outer.height;
    }
};

// What a window frame adds around a client area: an allowance, as the window
// manager's own frame is not known before the window exists.
constexpr int kDialogFrameWidth = 8;
constexpr int kDialogFrameHeight = 40;

// One line of wrapped text: where it starts in the text and how long it is (a
// "\r" before the line end is left out).
struct DialogTextLine {
    size_t start = 0;
    size_t length = 0;
};

struct WrappedDialogText {
    std::vector<DialogTextLine> lines;
    // Text was left out: more lines than the rows allowed, or more characters
    // than were read.
    bool cut = false;
    // Characters looked at while wrapping: the work done, for the tests that
    // check it grows with the text shown and not with the text given.
    size_t examined = 0;
};

// Splits the text at line ends and wraps each line at a blank so that it fits the
// columns (a longer word is cut), until `maxRows` lines are made. At most
// `maxCharacters` characters are read; the work is linear in those. Empty lines at
// the end are dropped (one line stays).
WrappedDialogText WrapDialogText(std::u16string_view text, size_t columns, size_t maxRows, size_t maxCharacters);
// The same with the characters read bounded by what the rows can hold.
WrappedDialogText WrapDialogText(std::u16string_view text, size_t columns, size_t maxRows);
std::u16string DialogLineText(std::u16string_view text, const DialogTextLine& line);

// A message box: the text at scale 2 above a row of buttons on the right.
struct MessageBoxLayout {
    DialogRect window; // the client area on the screen
    std::vector<std::u16string> lines; // the text shown, "..." last when it was cut
    bool cut = false;
    int textX = 0, textY = 0, rowHeight = 0;
    std::vector<DialogRect> buttons;
};
// The widest a message box's text runs, in characters.
constexpr size_t kMessageBoxColumns = 48;
MessageBoxLayout LayOutMessageBox(std::u16string_view text, int buttonCount, const DialogRect& screen);

// The crash report windows: a headline at the top, a text box below it (the
// report, or the player's words), and one or two buttons at the bottom. Client
// 400 x 300 at (64, 64), moved onto the screen when it would leave it.
struct CrashWindowLayout {
    DialogRect window;
    DialogRect headline;
    DialogRect textBox;
    std::vector<DialogRect> buttons;
    // The text box's room at scale 1, inside its border and beside its scroll bar.
    int textColumns = 0;
    int textRows = 0;
    DialogRect scrollBar;
};
CrashWindowLayout LayOutCrashWindow(int buttonCount, const DialogRect& screen, int offset = 64);
// The report window's headline, wrapped to its box.
std::vector<std::u16string> CrashHeadlineLines(std::u16string_view headline, const CrashWindowLayout& layout);

// The progress window: one line of text and an "Abort" button; client 240 x 64 at (64, 64).
struct ProgressWindowLayout {
    DialogRect window;
    DialogRect text;
    DialogRect button;
};
ProgressWindowLayout LayOutProgressWindow(const DialogRect& screen);

// The most characters of a report the crash window shows; the whole report is
// in the file and on the clipboard.
constexpr size_t kCrashWindowTextLimit = 64 * 1024;

} // namespace platform
