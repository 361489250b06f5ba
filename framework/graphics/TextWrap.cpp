// The bounded word-wrap: see TextWrap.h.
#include "framework/graphics/TextWrap.h"

#include "framework/graphics/Font.h"
#include "framework/platform/Termination.h"

#include <algorithm>

namespace textwrap {

namespace {

// A space before a word stays in it when it belongs to a run of spaces; a
// single separating space, and the last unit of the text, are dropped.
bool KeepLeadingSpace(std::u16string_view text, size_t i)
{
    return i + 1 < text.size() && (text[i + 1] == u' ' || (i > 0 && text[i - 1] == u' '));
}

} // namespace

size_t LineCharacterBound(int width)
{
    // Each measured character takes a pixel at least, so a line holds width + 1
    // of them before it is full; as many again for a word measured past the
    // edge before a line feed, or looked at twice by the tagged rules, and a
    // few colour tags.
    return 2 * (static_cast<size_t>(std::max(width, 0)) + 1) + 64;
}

size_t CharacterBound(const WrapBox& box)
{
    return static_cast<size_t>(std::max(box.maxLines, 0)) * LineCharacterBound(box.width);
}

int LinesShown(int pixelsHigh, int lineHeight)
{
    return std::max(pixelsHigh, 0) / std::max(lineHeight, 1) + 2;
}

int64_t WidthCounter::Add(char16_t ch)
{
    const int measured = font ? font->MeasureCharKerned(ch, previous) : 0;
    width += std::max(measured, 1);
    previous = ch;
    return width;
}

int MeasureRun(Font* font, std::u16string_view text)
{
    WidthCounter counter(font);
    for (char16_t ch : text)
        counter.Add(ch);
    return static_cast<int>(std::min<int64_t>(counter.Width(), INT32_MAX));
}

std::u16string NextJustifiedLine(std::u16string_view text, size_t start, Font* font, int width, size_t& next)
{
    const size_t length = text.size();
    const size_t most = LineCharacterBound(width);
    std::u16string line;
    WidthCounter measured(font);
    size_t position = std::min(start, length);
    for (;;) {
        // One word: the spaces of a run before it, then its characters up to a
        // space, a line feed or the text's end.
        const size_t lineBefore = line.size();
        const size_t wordStart = position;
        bool over = false;
        size_t overAt = 0; // where the first character past the width stands in the text
        size_t fitting = 0; // and in the line
        auto take = [&](char16_t ch) {
            line += ch;
            if (!over && measured.Add(ch) > width) {
                over = true;
                overAt = position;
                fitting = line.size() - 1;
            }
        };
        while (position < length && text[position] == u' ' && line.size() < most) {
            if (KeepLeadingSpace(text, position))
                take(u' ');
            ++position;
        }
        bool lineFeed = false;
        while (position < length && line.size() < most) {
            const char16_t ch = text[position];
            if (ch == u'\n') {
                lineFeed = true;
                ++position;
                break;
            }
            if (ch == u' ')
                break;
            take(ch);
            ++position;
        }
        if (lineFeed) {
            // The word before a line feed stays on its line unmeasured.
            line += u'\n';
            next = position;
            return line;
        }
        if (line.empty()) {
            next = position; // only a lone space was left, or nothing
            return line;
        }
        if (!over && line.size() >= most && position < length && text[position] != u' ') {
            over = true; // a line never holds more units than its bound
            overAt = position;
            fitting = line.size();
        }
        if (over) {
            if (lineBefore > 0) {
                line.resize(lineBefore); // the word goes to the next line
                next = wordStart;
                return line;
            }
            // A first word wider than the width is broken inside it, after one
            // character at least.
            if (fitting == 0) {
                fitting = 1;
                ++overAt;
            }
            line.resize(fitting);
            line += u' ';
            next = overAt;
            return line;
        }
        if (position >= length) {
            line += u' ';
            next = position;
            return line;
        }
        // The separating space.
        line += u' ';
        ++position;
        if (measured.Width() == width || position >= length) {
            next = position;
            return line;
        }
        measured.Add(u' ');
    }
}

JustifiedLine JustifyLine(const std::u16string& line, Font* font, int width)
{
    JustifiedLine wrapped;
    wrapped.text = line;
    wrapped.width = static_cast<float>(width);
    if (!wrapped.text.empty() && wrapped.text.back() == u'\n') {
        wrapped.text.back() = u' ';
        wrapped.unjustified = true;
    }
    // Words split at single spaces; a run of spaces goes with the word after it.
    std::u16string word;
    char16_t previous = u' ';
    for (char16_t c : wrapped.text) {
        if (c != u' ' || previous == u' ') {
            word += c;
        } else {
            wrapped.words.push_back(word);
            word.clear();
        }
        previous = c;
    }
    if (!word.empty())
        wrapped.words.push_back(word);
    for (size_t i = 0; i + 1 < wrapped.words.size(); ++i)
        wrapped.words[i] += u' ';
    int64_t total = 0;
    for (const std::u16string& each : wrapped.words) {
        wrapped.wordWidths.push_back(MeasureRun(font, each));
        total += wrapped.wordWidths.back();
    }
    wrapped.totalWordWidth = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    if (wrapped.words.size() >= 2) {
        wrapped.extraSpacing = (wrapped.width - static_cast<float>(wrapped.totalWordWidth))
            / static_cast<float>(wrapped.words.size() - 1);
    }
    return wrapped;
}

JustifiedText LayOutJustified(std::u16string_view text, Font* font, const WrapBox& box)
{
    JustifiedText laidOut;
    if (box.width <= 0 || box.maxLines <= 0)
        return laidOut;
    // Nothing past what the box's lines can hold is ever looked at.
    const std::u16string_view bounded = text.substr(0, std::min(text.size(), CharacterBound(box)));
    size_t position = 0;
    while (static_cast<int>(laidOut.lines.size()) < box.maxLines) {
        if (platform::TerminationRequested()) {
            laidOut.cut = true;
            break;
        }
        size_t next = position;
        std::u16string line = NextJustifiedLine(bounded, position, font, box.width, next);
        if (line.empty())
            break;
        position = next;
        laidOut.lines.push_back(JustifyLine(line, font, box.width));
    }
    if (!laidOut.lines.empty())
        laidOut.lines.back().unjustified = true;
    laidOut.consumed = position;
    if (position < text.size() && bounded.size() < text.size())
        laidOut.cut = true;
    if (static_cast<int>(laidOut.lines.size()) == box.maxLines && position < text.size())
        laidOut.cut = true;
    return laidOut;
}

TaggedText LayOutTagged(std::u16string_view text, Font* font, bool colorTags, const WrapBox& box)
{
    TaggedText laidOut;
    if (box.maxLines <= 0)
        return laidOut;
    const size_t length = text.size();
    size_t budget = CharacterBound(box);
    size_t lineStart = 0;
    size_t i = 0;
    int64_t w = 0;
    char16_t previous = 0;
    bool hasBreak = false;
    size_t breakAt = 0;
    char16_t ch = 0;
    auto full = [&] { return static_cast<int>(laidOut.lines.size()) >= box.maxLines; };
    while (i < length) {
        if (budget == 0 || full() || platform::TerminationRequested()) {
            laidOut.cut = true;
            return laidOut;
        }
        --budget;
        ch = text[i];
        if (ch == u'^' && colorTags && i + 1 < length) {
            if (text[i + 1] == u'^') {
                ++i; // the pair is measured as one caret
            } else {
                i += 8; // a tag takes no width
                continue;
            }
        }
        if (ch == u' ') {
            hasBreak = true;
            breakAt = i;
        } else if (ch == u'\n') {
            hasBreak = true;
            breakAt = i;
            w = int64_t { box.width } + 1; // forces the break
            ++i;
        }
        w += std::max(font ? font->MeasureCharKerned(ch, previous) : 0, 1);
        previous = ch;
        if (w <= box.width) {
            ++i;
            continue;
        }

        // The line is full.
        if (!hasBreak) {
            // No space since the line start: break inside the word, but every line
            // takes at least one character.
            if (i == lineStart)
                ++i;
            laidOut.lines.push_back({ lineStart, i - lineStart, false });
        } else {
            laidOut.lines.push_back({ lineStart, breakAt - lineStart, true });
            i = breakAt + 1;
            // Spaces at a break are dropped; spaces after a newline stay.
            if (ch != u'\n') {
                while (i < length && text[i] == u' ' && budget > 0) {
                    ++i;
                    --budget;
                }
            }
        }
        lineStart = i;
        hasBreak = false;
        w = 0;
        previous = 0;
    }
    if (lineStart < length) {
        if (full()) {
            laidOut.cut = true;
            return laidOut;
        }
        laidOut.lines.push_back({ lineStart, length - lineStart, false });
    } else if (ch == u'\n') {
        laidOut.endsWithLineFeed = true;
    }
    return laidOut;
}

ShownLine CutToWidth(std::u16string_view text, Font* font, int width)
{
    ShownLine shown;
    const size_t most = std::min(text.size(), LineCharacterBound(width));
    WidthCounter counter(font);
    size_t kept = 0;
    while (kept < most) {
        const int64_t reached = counter.Add(text[kept]);
        ++kept;
        if (reached > width)
            break;
    }
    shown.text.assign(text.substr(0, kept));
    shown.width = font ? font->MeasureString(shown.text) : 0;
    return shown;
}

const ShownLine& KeptLine::For(Font* newFont, std::u16string_view text, int newWidth)
{
    const std::u16string_view head = text.substr(0, std::min(text.size(), LineCharacterBound(newWidth)));
    // What is shown depends on these units only.
    if (valid && newFont == font && newWidth == width && head == source)
        return shown;
    valid = true;
    font = newFont;
    width = newWidth;
    source.assign(head);
    shown = CutToWidth(head, newFont, newWidth);
    return shown;
}

} // namespace textwrap
