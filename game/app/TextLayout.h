// The game's text functions: UTF-16 text lines of the profile and text files,
// words, breaking text into lines that fit a width, and drawing those lines
// justified. Widths come from Font::MeasureString.
#pragma once

#include "framework/graphics/TextWrap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class Font;
class Graphics;

// Lines of UTF-16 code units already in memory. A line ends at a line feed unit;
// empty lines are skipped; backslash followed by "n" becomes a line feed and a
// tab four spaces; a carriage return is an ordinary character of the line.
class WideLineReader {
public:
    explicit WideLineReader(std::u16string_view units)
        : units(units)
    {
    }

    // The next non-empty line; an empty string once the units are used up.
    std::u16string ReadLine();

private:
    std::u16string_view units;
    size_t position = 0;
};

// The same rules on a stream opened for byte-wise reading: one 2-byte
// little-endian unit at a time until a read fails.
std::u16string ReadWideLine(std::FILE* file);

// Writes the text's units, 2 bytes each little-endian, without terminator or line
// end; false when the stream refuses a byte.
bool WriteWideString(std::FILE* file, const std::u16string& text);
// The same bytes appended to a buffer.
void AppendWideString(std::string& bytes, const std::u16string& text);
// Units from little-endian byte pairs; an odd last byte is dropped.
std::u16string UnitsFromLittleEndian(const uint8_t* bytes, size_t size);

std::u16string GetFirstWord(const std::u16string& text);
// The words between single spaces (a run of spaces gives empty words), no more
// than `mostWords` of them: the text past the last one is not looked at.
void SplitWords(const std::u16string& text, std::vector<std::u16string>& words, size_t mostWords = SIZE_MAX);
std::u16string NextWord(const std::u16string& text, size_t start);
// The text's lines under the justified rules (textwrap.h), at most maxLines of
// them; each ends with a space or a line feed.
std::vector<std::u16string> BreakTextIntoLines(const std::u16string& text, Font* font, int width, int maxLines);
void SplitLineWords(const std::u16string& line, std::vector<std::u16string>& words);

using WrappedLine = textwrap::JustifiedLine;

WrappedLine LayoutWrappedLine(const std::u16string& line, Font* font, int width);
void DrawWrappedLine(Graphics* g, const WrappedLine& line, int x, int y, Font* font);
// Draws lines laid out before from baseline y down by the line height.
void DrawWrappedLines(Graphics* g, const std::vector<WrappedLine>& lines, int x, int y, int lineHeight, Font* font);
// Lays at most maxLines lines of the text out for the width and, with a
// graphics, draws them from baseline y down by the line height; returns the
// number of lines. A text shown more than once is laid out once
// (textwrap::LayOutJustified) and drawn with DrawWrappedLines.
int DrawWrappedText(
    Graphics* g, const std::u16string& text, int x, int y, int lineHeight, int width, Font* font, int maxLines);
