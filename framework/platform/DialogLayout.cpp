// Layout of the drawn windows.
#include "framework/platform/DialogLayout.h"

#include <algorithm>
#include <limits>

namespace platform {

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 10;

// Where the client area of a window of this size goes when its frame is to fit
// the screen at (x, y), or as near as the screen allows.
DialogRect PlaceClient(int width, int height, const DialogRect& screen, int x, int y)
{
    // x and y place the frame's outer corner, not the client area. The inner max keeps the clamp's
    // upper bound from falling below its lower one; a window too big for the screen is pinned to
    // the top left.
    const int outerWidth = width + kDialogFrameWidth, outerHeight = height + kDialogFrameHeight;
    x = std::clamp(x, screen.x, std::max(screen.x, screen.x + screen.width - outerWidth));
    y = std::clamp(y, screen.y, std::max(screen.y, screen.y + screen.height - outerHeight));
    // The frame allowance is 4 pixels at the left, right and bottom and 36 at the top: a frame at
    // (64, 64) puts the client at (68, 100).
    return DialogRect { x + kDialogFrameWidth / 2, y + kDialogFrameHeight - kDialogFrameWidth / 2, width, height };
}

int RoomWidth(const DialogRect& screen)
{
    return std::max(1, screen.width - kDialogFrameWidth);
}

int RoomHeight(const DialogRect& screen)
{
    return std::max(1, screen.height - kDialogFrameHeight);
}

} // namespace

// Each pass of the outer loop makes one row from `at` and moves `at` past it, looking at no more
// than about two rows' worth of characters, so the work is bounded by the rows made.
WrappedDialogText WrapDialogText(std::u16string_view text, size_t columns, size_t maxRows, size_t maxCharacters)
{
    WrappedDialogText wrapped;
    // With 0 columns a cut word would not move `at` forward.
    columns = std::max<size_t>(columns, 1);
    maxRows = std::max<size_t>(maxRows, 1);
    const size_t end = std::min(text.size(), maxCharacters);
    size_t at = 0;
    while (at < end && wrapped.lines.size() < maxRows) {
        // Forward over at most one row and the character after it, for a line end.
        size_t scan = at;
        size_t lineEnd = std::u16string_view::npos, next = 0;
        // Looks at columns + 1 characters, so a line that fills the row exactly still finds its
        // line end: with 5 columns "hello\nx" gives "hello" and "x", with no empty row between.
        while (scan < end && scan - at <= columns) {
            ++wrapped.examined;
            const char16_t unit = text[scan];
            if (unit == u'\n') {
                lineEnd = scan, next = scan + 1;
                break;
            }
            // A carriage return not followed by a line feed within the readable range counts as an
            // ordinary character.
            if (unit == u'\r' && scan + 1 < end && text[scan + 1] == u'\n') {
                lineEnd = scan, next = scan + 2;
                break;
            }
            ++scan;
        }
        if (lineEnd != std::u16string_view::npos) {
            wrapped.lines.push_back(DialogTextLine { at, lineEnd - at });
            at = next;
            continue;
        }
        // No line end was found, so the scan stopped either at the end of the text, handled here,
        // or one character past the columns.
        if (scan - at <= columns) { // the rest fits
            wrapped.lines.push_back(DialogTextLine { at, scan - at });
            at = scan;
            continue;
        }
        // Too long: cut at the last blank that keeps the row within the columns.
        size_t blank = at + columns;
        // Starts at the character just after a full row, since a blank there costs no column: "aaa
        // bbb" in 3 columns gives "aaa" and "bbb". A blank at the row's very start is not
        // accepted, as it would make an empty row.
        while (blank > at) {
            ++wrapped.examined;
            if (text[blank] == u' ')
                break;
            --blank;
        }
        if (blank > at) {
            wrapped.lines.push_back(DialogTextLine { at, blank - at });
            // The blank cut at is dropped; further blanks after it begin the next row.
            at = blank + 1;
        } else {
            // No usable blank: "abcdef" in 4 columns becomes "abcd" and "ef".
            wrapped.lines.push_back(DialogTextLine { at, columns });
            at += columns;
        }
    }
    // Compared with the whole text and not with `end`, so stopping at maxCharacters counts as a
    // cut too.
    wrapped.cut = at < text.size();
    if (wrapped.lines.empty())
        wrapped.lines.push_back(DialogTextLine { 0, 0 });
    // After a cut the empty rows stay, because more text follows them.
    if (!wrapped.cut)
        while (wrapped.lines.size() > 1 && wrapped.lines.back().length == 0)
            wrapped.lines.pop_back();
    return wrapped;
}

WrappedDialogText WrapDialogText(std::u16string_view text, size_t columns, size_t maxRows)
{
    // A row takes at most its columns and a two-character line end; one more
    // character tells whether anything was left out.
    const size_t perRow = std::max<size_t>(columns, 1) + 2;
    // Guards the product against overflow. With 10 columns and 2 rows the limit is 12 * 2 + 1 = 25
    // characters.
    const size_t limit = maxRows > (std::numeric_limits<size_t>::max() - 1) / perRow
        ? std::numeric_limits<size_t>::max()
        : perRow * std::max<size_t>(maxRows, 1) + 1;
    return WrapDialogText(text, columns, maxRows, limit);
}

std::u16string DialogLineText(std::u16string_view text, const DialogTextLine& line)
{
    // substr would throw for a start beyond the end; a length running past the end is simply
    // shortened.
    if (line.start >= text.size())
        return std::u16string();
    std::u16string piece(text.substr(line.start, line.length));
    // A lone carriage return has no glyph; it shows as a blank.
    std::replace(piece.begin(), piece.end(), u'\r', u' ');
    return piece;
}

// Works from the screen inwards: the room sets the columns and rows, the text is wrapped to them,
// and the window then shrinks to the text and buttons. Text and button positions are relative to
// the client area.
MessageBoxLayout LayOutMessageBox(std::u16string_view text, int buttonCount, const DialogRect& screen)
{
    MessageBoxLayout layout;
    constexpr int scale = 2;
    buttonCount = std::clamp(buttonCount, 1, 3);
    layout.rowHeight = DialogRowHeight(scale);
    const int roomWidth = RoomWidth(screen), roomHeight = RoomHeight(screen);
    const size_t columns
        = size_t(std::clamp((roomWidth - 2 * kMargin) / DialogAdvance(scale), 1, int(kMessageBoxColumns)));
    // Margins above the text, between text and buttons, and below the buttons, plus the button
    // row: 76 pixels in all.
    const int fixedHeight = kMargin + kButtonHeight + 2 * kMargin;
    const size_t maxRows = size_t(std::max(1, (roomHeight - fixedHeight) / layout.rowHeight));

    const WrappedDialogText wrapped = WrapDialogText(text, columns, maxRows);
    for (const DialogTextLine& line : wrapped.lines)
        layout.lines.push_back(DialogLineText(text, line));
    layout.cut = wrapped.cut;
    if (layout.cut) {
        // With every row in use the mark replaces the last one, as an added row would run into the
        // buttons.
        if (layout.lines.size() >= maxRows)
            layout.lines.back() = u"...";
        else
            layout.lines.push_back(u"...");
    }

    size_t longest = 0;
    for (const std::u16string& line : layout.lines)
        longest = std::max(longest, line.size());
    const int buttonsWidth = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
    // The button row sets the least width: three buttons need 290 + 32 = 322 pixels. The room has
    // the last word, so the buttons may have to narrow below.
    const int width = std::min(std::max(int(longest) * DialogAdvance(scale), buttonsWidth) + 2 * kMargin, roomWidth);
    const int height = std::min(int(layout.lines.size()) * layout.rowHeight + fixedHeight, roomHeight);
    layout.window = PlaceClient(width, height, screen, screen.x + (screen.width - width - kDialogFrameWidth) / 2,
        screen.y + (screen.height - height - kDialogFrameHeight) / 2);
    layout.textX = kMargin;
    layout.textY = kMargin;

    // Buttons keep their width unless the screen is narrower than their row.
    const int buttonWidth
        = std::min(kButtonWidth, std::max(1, (width - 2 * kMargin - (buttonCount - 1) * kButtonGap) / buttonCount));
    const int rowWidth = buttonCount * buttonWidth + (buttonCount - 1) * kButtonGap;
    // Right-aligned to the margin; on a very narrow screen the row starts at 0 instead of a
    // negative x.
    int x = std::max(0, width - kMargin - rowWidth);
    for (int i = 0; i < buttonCount; ++i, x += buttonWidth + kButtonGap)
        layout.buttons.push_back(DialogRect { x, height - kMargin - kButtonHeight, buttonWidth, kButtonHeight });
    return layout;
}

CrashWindowLayout LayOutCrashWindow(int buttonCount, const DialogRect& screen, int offset)
{
    CrashWindowLayout layout;
    const int width = std::min(400, RoomWidth(screen)), height = std::min(300, RoomHeight(screen));
    layout.window = PlaceClient(width, height, screen, screen.x + offset, screen.y + offset);
    // Below a client height of 200 the headline gives way first, leaving the text box 68 pixels
    // until the headline is gone. At 300 it has its full 84.
    layout.headline = DialogRect { 8, 8, width - 16, std::min(84, std::max(0, height - 116)) };
    const int buttonY = height - 32;
    if (buttonCount >= 2) {
        // Margins of 8 at both sides and between the buttons: at width 400 each is 188 wide, at x
        // 8 and 204.
        const int buttonWidth = (width - 24) / 2;
        layout.buttons.push_back(DialogRect { 8, buttonY, buttonWidth, 24 });
        layout.buttons.push_back(DialogRect { 16 + buttonWidth, buttonY, buttonWidth, 24 });
    } else {
        layout.buttons.push_back(DialogRect { 8, buttonY, width - 16, 24 });
    }
    const int textTop = layout.headline.y + layout.headline.height;
    layout.textBox = DialogRect { 8, textTop, width - 16, std::max(0, buttonY - 8 - textTop) };
    constexpr int kScrollBarWidth = 14;
    // Lies inside the text box's one-pixel border, against its right edge.
    layout.scrollBar = DialogRect { layout.textBox.x + layout.textBox.width - 1 - kScrollBarWidth, layout.textBox.y + 1,
        kScrollBarWidth, std::max(0, layout.textBox.height - 2) };
    // Borders, padding and scroll bar are taken off first: at full size (384 - 22) / 6 gives 60
    // columns, and (168 - 6) / 10 gives 16 rows.
    layout.textColumns = std::max(1, (layout.textBox.width - 2 - 6 - kScrollBarWidth) / DialogAdvance(1));
    layout.textRows = std::max(1, (layout.textBox.height - 6) / DialogRowHeight(1));
    return layout;
}

std::vector<std::u16string> CrashHeadlineLines(std::u16string_view headline, const CrashWindowLayout& layout)
{
    // Headlines are drawn at scale 2: a full-size box of 384 x 84 holds 32 columns and 4 rows.
    const size_t columns = size_t(std::max(1, layout.headline.width / DialogAdvance(2)));
    const size_t rows = size_t(std::max(1, layout.headline.height / DialogRowHeight(2)));
    std::vector<std::u16string> lines;
    for (const DialogTextLine& line : WrapDialogText(headline, columns, rows).lines)
        lines.push_back(DialogLineText(headline, line));
    return lines;
}

ProgressWindowLayout LayOutProgressWindow(const DialogRect& screen)
{
    ProgressWindowLayout layout;
    const int width = std::min(240, RoomWidth(screen)), height = std::min(64, RoomHeight(screen));
    layout.window = PlaceClient(width, height, screen, screen.x + 64, screen.y + 64);
    layout.text = DialogRect { 24, 10, std::max(0, std::min(224, width - 28)), 24 };
    // At full size the button is centred, at (72, 36); on a smaller screen it moves left and up,
    // stopping at 0.
    layout.button = DialogRect { std::max(0, std::min(72, width - 96)), std::max(0, height - 28), 96, 22 };
    return layout;
}

} // namespace platform
