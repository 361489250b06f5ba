// Text lines, words and wrapped lines for the profile file, the text table and
// every dialog, help box and comic that shows text.
#include "game/app/TextLayout.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextWrap.h"

namespace {

// Adds one code unit to the line being read; true when it completes the line.
bool TakeUnit(std::u16string& line, char16_t unit)
{
    switch (unit) {
    case u'\n':
        return !line.empty(); // an empty line is skipped
    case u'n':
        // The backslash was already added as an ordinary unit, so the pair is joined by
        // overwriting it: the units a, backslash, n leave an a and a line feed. This stored line
        // feed does not end the line; only a line feed unit that comes in does. An n after
        // anything else is added as itself.
        if (!line.empty() && line.back() == u'\\') {
            line.back() = u'\n';
            return false;
        }
        break;
    case u'\t':
        line += u"    ";
        return false;
    default:
        break;
    }
    line += unit;
    return false;
}

int Measure(Font* font, const std::u16string& text)
{
    return textwrap::MeasureRun(font, text);
}

} // namespace

std::u16string WideLineReader::ReadLine()
{
    std::u16string line;
    while (position < units.size()) {
        // The position moves on before the unit is judged, so the line feed that ends a line is
        // used up and the next call starts behind it.
        if (TakeUnit(line, units[position++]))
            return line;
    }
    // A last line without a line feed is still returned. TakeUnit never completes an empty line,
    // so an empty result can only mean the end of the units.
    return line;
}

std::u16string ReadWideLine(std::FILE* file)
{
    std::u16string line;
    uint8_t pair[2];
    // A lone last byte makes fread return 1, which ends the loop and drops that byte.
    while (std::fread(pair, 1, 2, file) == 2) {
        if (TakeUnit(line, static_cast<char16_t>(pair[0] | pair[1] << 8)))
            return line;
    }
    return line;
}

void AppendWideString(std::string& bytes, const std::u16string& text)
{
    for (char16_t unit : text) {
        // Low byte first whatever the machine's own byte order, the order in which ReadWideLine
        // and UnitsFromLittleEndian join the pairs: u'A' becomes 0x41 0x00.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
}

bool WriteWideString(std::FILE* file, const std::u16string& text)
{
    std::string bytes;
    AppendWideString(bytes, text);
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

std::u16string UnitsFromLittleEndian(const uint8_t* bytes, size_t size)
{
    std::u16string units;
    units.reserve(size / 2);
    // With a size of 5 the pairs at 0 and 2 are read and byte 4 is left. Written as i + 1 < size
    // because size - 1 would wrap around for an empty buffer.
    for (size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    return units;
}

std::u16string GetFirstWord(const std::u16string& text)
{
    // Without a space find returns npos and the whole text is the word; a text that begins with a
    // space gives an empty one.
    return text.substr(0, text.find(u' '));
}

void SplitWords(const std::u16string& text, std::vector<std::u16string>& words, size_t mostWords)
{
    std::u16string word;
    // The vector may already hold words, so the limit counts from here.
    const size_t first = words.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u' ') {
            word += text[i];
        } else if (i == 0 || text[i - 1] != u' ') {
            // Only the first space of a run closes a word, so "a" and "b" two spaces apart give
            // just those two. A space at the very start adds an empty word.
            words.push_back(word);
            word.clear();
            if (words.size() - first >= mostWords)
                return;
        }
    }
    // The last word has no space behind it to close it.
    if (!word.empty() && words.size() - first < mostWords)
        words.push_back(word);
}

std::u16string NextWord(const std::u16string& text, size_t start)
{
    std::u16string word;
    const size_t length = text.size();
    bool leading = true;
    for (size_t i = start; i < length; ++i) {
        const char16_t c = text[i];
        if (leading && c == u' ') {
            // Runs of two or more spaces stay in the word; a single separating
            // space is dropped.
            const bool last = i + 1 == length;
            // The look back may reach before `start`, so a call that begins inside a run of spaces
            // still keeps them. With two spaces between a and b, start 1 gives both spaces and b;
            // with one space it gives b alone. A space that ends the text is dropped.
            if (!last && (text[i + 1] == u' ' || (i > 0 && text[i - 1] == u' ')))
                word += c;
            continue;
        }
        leading = false;
        // A line feed ends the word but stays as its last unit, unlike a closing space, so the
        // caller can tell the two apart.
        if (c == u'\n') {
            word += c;
            break;
        }
        if (c == u' ')
            break;
        word += c;
    }
    return word;
}

std::vector<std::u16string> BreakTextIntoLines(const std::u16string& text, Font* font, int width, int maxLines)
{
    std::vector<std::u16string> lines;
    if (width <= 0)
        return lines;
    // Looks at no more of the text than the lines can hold.
    const std::u16string_view bounded
        = std::u16string_view(text).substr(0, textwrap::CharacterBound(textwrap::WrapBox { width, maxLines }));
    size_t position = 0;
    while (static_cast<int>(lines.size()) < maxLines) {
        size_t next = position;
        std::u16string line = textwrap::NextJustifiedLine(bounded, position, font, width, next);
        // An empty line means there is nothing more to take, so fewer than maxLines lines may come
        // back.
        if (line.empty())
            break;
        position = next;
        lines.push_back(std::move(line));
    }
    return lines;
}

void SplitLineWords(const std::u16string& line, std::vector<std::u16string>& words)
{
    std::u16string word;
    // Starting as if after a space keeps a leading space in the first word.
    char16_t previous = u' ';
    for (char16_t c : line) {
        // Only the first space of a run separates; the others lead the next word, so a, two
        // spaces, b gives "a" and " b". SplitWords drops them instead.
        if (c != u' ' || previous == u' ') {
            word += c;
        } else {
            words.push_back(word);
            word.clear();
        }
        previous = c;
    }
    if (!word.empty())
        words.push_back(word);
}

WrappedLine LayoutWrappedLine(const std::u16string& line, Font* font, int width)
{
    return textwrap::JustifyLine(line, font, width);
}

void DrawWrappedLine(Graphics* g, const WrappedLine& line, int x, int y, Font* font)
{
    if (line.unjustified) {
        g->DrawText(line.text, x, y);
        return;
    }
    // Kept as a float and cut to a pixel only for drawing, so fractions of the spacing do not add
    // up to an error. With x 10, words 30 wide and a spacing of 4.5, the words start at 10, 44 and
    // 79.
    float offset = 0;
    for (size_t i = 0; i < line.words.size(); ++i) {
        g->DrawText(line.words[i], static_cast<int>(static_cast<float>(x) + offset), y);
        // A line may carry fewer widths than words; the rest are measured here.
        const int wordWidth = i < line.wordWidths.size() ? line.wordWidths[i] : Measure(font, line.words[i]);
        offset = offset + static_cast<float>(wordWidth) + line.extraSpacing;
    }
}

void DrawWrappedLines(Graphics* g, const std::vector<WrappedLine>& lines, int x, int y, int lineHeight, Font* font)
{
    if (!g || lines.empty())
        return;
    // DrawWrappedLine uses its font only for measuring, so whoever calls it directly must set the
    // font on the graphics first.
    g->SetFont(font);
    for (const WrappedLine& line : lines) {
        DrawWrappedLine(g, line, x, y, font);
        y += lineHeight;
    }
}

int DrawWrappedText(
    Graphics* g, const std::u16string& text, int x, int y, int lineHeight, int width, Font* font, int maxLines)
{
    // Laid out even without a graphics, so a caller can pass null just to count the lines.
    const textwrap::JustifiedText laidOut
        = textwrap::LayOutJustified(text, font, textwrap::WrapBox { width, maxLines });
    DrawWrappedLines(g, laidOut.lines, x, y, lineHeight, font);
    return static_cast<int>(laidOut.lines.size());
}
