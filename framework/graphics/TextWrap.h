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
// The width of the widest screen: the bound of a text drawn on one line.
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

// A text drawn on one line (a tip, a caption): the part of it `width` pixels can
// show, up to and with the first character that reaches past them (each counted
// a pixel at least), and that part's width by Font::MeasureString.
struct ShownLine {
    std::u16string text;
    int width = 0;
};
ShownLine CutToWidth(std::u16string_view text, Font* font, int width = kWidestScreen);

// A one-line text laid out once for its font: For() cuts and measures it again
// only when the font or the part of the text the width can show changed. The
// check compares no more than LineCharacterBound(width) units.
class KeptLine {
public:
    const ShownLine& For(Font* font, std::u16string_view text, int width = kWidestScreen);

private:
    bool valid = false;
    Font* font = nullptr;
    int width = 0;
    std::u16string source; // the text's first LineCharacterBound(width) units
    ShownLine shown;
};

} // namespace textwrap
