// The one word-wrap of the framework and the game. Every wrapped or measured
// text goes through it, and its work is bounded by the box it fills, whatever
// the text's length:
//  - a line's width is kept as characters are added, each measured once with
//    the kerning to the one before it, never measured again from the line's
//    start;
//  - a character counts at least one pixel, so that characters without a glyph
//    fill a line like any other;
//  - a word wider than the box is broken inside;
//  - a layout stops after the lines its box (or a screen) can show, and looks at
//    no more characters than those lines can hold (CharacterBound);
//  - between lines it asks whether the program is to end, and stops if so.
//
// Two rule sets share it. The justified rules of the game's dialogs, help and
// messages: words are separated by single spaces, runs of spaces stay in the
// word after them, a line feed ends its line, and every line but the last (and
// those a line feed ends) is stretched to the box. The tagged rules of the
// widgets: ^RRGGBB^ colour tags take no width, lines break at a space or line
// feed, spaces at a break are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Font;

namespace textwrap {

// Where a layout stops.
struct WrapBox {
    int width = 0; // pixels a line may take
    int maxLines = 0; // lines laid out at most
};

// Code units one line may hold: its measured characters (each at least a pixel)
// and an unmeasured word before a line feed.
size_t LineCharacterBound(int width);
// Code units a layout in the box looks at, at most.
size_t CharacterBound(const WrapBox& box);
// The height of the tallest screen the program draws on: the bound of a text
// whose box has no height of its own, or that may scroll or stand over its box.
constexpr int kTallestScreen = 4320;
// The width of the widest screen the program draws on: the bound of a single
// line whose box has no width of its own, or that may stand past its box.
constexpr int kWidestScreen = 7680;
// Lines of `lineHeight` that `pixelsHigh` show, plus one cut at each edge.
int LinesShown(int pixelsHigh, int lineHeight);

// A run's width as characters are added: each character measured once, kerned
// to the one before it, and at least one pixel.
class WidthCounter {
public:
    explicit WidthCounter(Font* font)
        : font(font)
    {
    }
    // Adds the character; returns the run's width so far.
    int64_t Add(char16_t ch);
    int64_t Width() const { return width; }
    void Restart()
    {
        width = 0;
        previous = 0;
    }

private:
    Font* font;
    int64_t width = 0;
    char16_t previous = 0;
};

// The width of a whole (bounded) string by the same measure.
int MeasureRun(Font* font, std::u16string_view text);

// One line under the justified rules.
struct JustifiedLine {
    // The line's text: its words with the single spaces between them, ending
    // with a space, or a line feed where the text's own line ends.
    std::u16string text;
    int32_t totalWordWidth = 0; // words measured one by one, their appended spaces included
    std::vector<std::u16string> words;
    std::vector<int32_t> wordWidths; // each word's, measured once here for every drawing
    float extraSpacing = 0; // added after every word but the last
    float width = 0; // the box's width
    bool unjustified = false; // drawn as one string
};

// The longest run of words from `start` that fits the width (a first word wider
// than the width broken inside it), as the line's text; `next` gets where the
// following line starts. Empty when nothing more can be laid out.
std::u16string NextJustifiedLine(std::u16string_view text, size_t start, Font* font, int width, size_t& next);
// The line's words and the spacing that stretches them to the width.
JustifiedLine JustifyLine(const std::u16string& line, Font* font, int width);

struct JustifiedText {
    std::vector<JustifiedLine> lines; // the last one unjustified
    size_t consumed = 0; // code units of the text the lines took
    bool cut = false; // stopped at the box's lines or a termination request
};
// Lays the text out in the box: at most box.maxLines lines, looking at no more
// than CharacterBound(box) code units.
JustifiedText LayOutJustified(std::u16string_view text, Font* font, const WrapBox& box);

// One line under the tagged rules: [start, start + length) of the text.
struct TaggedLine {
    size_t start = 0;
    size_t length = 0;
    bool brokenAtSpace = false; // broken at a space or line feed (the others are never clipped)
};
struct TaggedText {
    std::vector<TaggedLine> lines;
    bool endsWithLineFeed = false; // an empty last line follows
    bool cut = false;
};
TaggedText LayOutTagged(std::u16string_view text, Font* font, bool colorTags, const WrapBox& box);

// A single line cut to a width: the prefix of the text that fits, found
// character by character (each at least a pixel), stopping at the first one
// past the width. Drawn and measured in place of the text, it takes a line's
// work whatever the text's length.
struct FittedLine {
    std::u16string shown; // the prefix that fits: the whole text when it fits
    int width = 0; // the prefix's width as the font measures it whole
    bool cut = false; // the text went on past the width
    size_t looked = 0; // code units of the text the fit looked at
};
// Looks at no more than LineCharacterBound(width) code units of the text.
FittedLine FitLine(Font* font, std::u16string_view text, int width = kWidestScreen);

// The fitted lines an owner paints again at every frame: a text is fitted once
// for its font and width and found again by comparing the units its fit looked
// at, so that a repaint measures nothing. Keeps the lines of the last
// kKept texts asked for. One owner, on its thread.
class FittedLines {
public:
    static constexpr size_t kKept = 64;
    const FittedLine& Fit(Font* font, std::u16string_view text, int width = kWidestScreen);
    // The line's text and width, as Fit gives them.
    const std::u16string& Shown(Font* font, std::u16string_view text, int width = kWidestScreen)
    {
        return Fit(font, text, width).shown;
    }
    int Width(Font* font, std::u16string_view text, int width = kWidestScreen) { return Fit(font, text, width).width; }
    void Clear() { entries.clear(); }

private:
    struct Entry {
        Font* font = nullptr;
        int fontHeight = 0;
        int fontAscent = 0;
        int width = 0;
        size_t textSize = 0;
        std::u16string looked; // the units of the text the fit looked at
        FittedLine line;
        uint64_t used = 0;
    };
    std::vector<Entry> entries;
    uint64_t clock = 0;
};

} // namespace textwrap
