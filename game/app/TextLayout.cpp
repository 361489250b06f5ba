// Text lines, words and wrapped lines for the profile file, the text table and
// every dialog, help box and comic that shows text.
#include "game/app/TextLayout.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"

namespace {

// Adds one code unit to the line being read; true when it completes the line.
bool TakeUnit(std::u16string& line, char16_t unit)
{
    switch (unit) {
    case u'\n':
        return !line.empty(); // an empty line is skipped
    case u'n':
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
    return font ? font->MeasureString(text) : 0;
}

} // namespace

std::u16string WideLineReader::ReadLine()
{
    std::u16string line;
    while (position < units.size()) {
        if (TakeUnit(line, units[position++]))
            return line;
    }
    return line;
}

std::u16string ReadWideLine(std::FILE* file)
{
    std::u16string line;
    uint8_t pair[2];
    while (std::fread(pair, 1, 2, file) == 2) {
        if (TakeUnit(line, static_cast<char16_t>(pair[0] | pair[1] << 8)))
            return line;
    }
    return line;
}

void AppendWideString(std::string& bytes, const std::u16string& text)
{
    for (char16_t unit : text) {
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
    for (size_t i = 0; i + 1 < size; i += 2)
        units += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    return units;
}

std::u16string GetFirstWord(const std::u16string& text)
{
    return text.substr(0, text.find(u' '));
}

void SplitWords(const std::u16string& text, std::vector<std::u16string>& words)
{
    std::u16string word;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u' ') {
            word += text[i];
        } else if (i == 0 || text[i - 1] != u' ') {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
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
            if (!last && (text[i + 1] == u' ' || (i > 0 && text[i - 1] == u' ')))
                word += c;
            continue;
        }
        leading = false;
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

std::u16string NextFittingLine(const std::u16string& text, size_t start, Font* font, int width)
{
    std::u16string line;
    for (;;) {
        std::u16string previous = line;
        std::u16string word = NextWord(text, start + line.size());
        // Only a lone space is left (or nothing): without this the position never
        // moves on and the layout never ends.
        if (word.empty() && line.empty())
            return line;
        line += word;
        if (!line.empty() && line.back() == u'\n')
            return line; // the word before a line feed always stays on its line
        const int w = Measure(font, line);
        if (w > width)
            return previous;
        if (!line.empty())
            line += u' ';
        if (w == width)
            return line;
        if (start + line.size() >= text.size())
            return line;
    }
}

std::vector<std::u16string> BreakTextIntoLines(const std::u16string& text, Font* font, int width)
{
    std::vector<std::u16string> lines;
    size_t position = 0;
    for (;;) {
        std::u16string line = NextFittingLine(text, position, font, width);
        if (line.empty())
            break;
        position += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

void SplitLineWords(const std::u16string& line, std::vector<std::u16string>& words)
{
    std::u16string word;
    char16_t previous = u' ';
    for (char16_t c : line) {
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
    WrappedLine wrapped;
    wrapped.text = line;
    wrapped.width = static_cast<float>(width);
    if (!wrapped.text.empty() && wrapped.text.back() == u'\n') {
        wrapped.text.back() = u' ';
        wrapped.unjustified = true;
    }
    SplitLineWords(wrapped.text, wrapped.words);
    for (size_t i = 0; i + 1 < wrapped.words.size(); ++i)
        wrapped.words[i] += u' ';
    for (const std::u16string& word : wrapped.words)
        wrapped.totalWordWidth += Measure(font, word);
    if (wrapped.words.size() >= 2) {
        wrapped.extraSpacing = (wrapped.width - static_cast<float>(wrapped.totalWordWidth))
            / static_cast<float>(wrapped.words.size() - 1);
    }
    return wrapped;
}

void DrawWrappedLine(Graphics* g, const WrappedLine& line, int x, int y, Font* font)
{
    if (line.unjustified) {
        g->DrawText(line.text, x, y);
        return;
    }
    float offset = 0;
    for (const std::u16string& word : line.words) {
        g->DrawText(word, static_cast<int>(static_cast<float>(x) + offset), y);
        offset = offset + static_cast<float>(Measure(font, word)) + line.extraSpacing;
    }
}

int DrawWrappedText(Graphics* g, const std::u16string& text, int x, int y, int lineHeight, int width, Font* font)
{
    std::vector<WrappedLine> laidOut;
    for (const std::u16string& line : BreakTextIntoLines(text, font, width))
        laidOut.push_back(LayoutWrappedLine(line, font, width));
    if (laidOut.empty())
        return 0;
    laidOut.back().unjustified = true;
    if (g) {
        g->SetFont(font);
        for (const WrappedLine& line : laidOut) {
            DrawWrappedLine(g, line, x, y, font);
            y += lineHeight;
        }
    }
    return static_cast<int>(laidOut.size());
}
