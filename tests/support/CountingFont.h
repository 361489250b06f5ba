// A font for tests of text layout's work: every character the same width but
// U+0001, which it has no glyph for (0 pixels); it counts the characters it
// measures and keeps the length of the longest text it is asked to draw.
#pragma once

#include "framework/graphics/Font.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace testsupport {

class CountingFont : public Font {
public:
    explicit CountingFont(int characterWidth = 10, int fontAscent = 12, int fontHeight = 16)
        : characterWidth(characterWidth)
    {
        ascent = fontAscent;
        height = fontHeight;
    }
    int MeasureString(const std::u16string& text) override
    {
        int width = 0;
        for (char16_t ch : text)
            width += MeasureChar(ch);
        return width;
    }
    int MeasureChar(char16_t ch) override
    {
        ++measured;
        return ch == u'\x01' ? 0 : characterWidth;
    }
    void DrawTextAt(Graphics*, int, int, const std::u16string& text, const Color&, const Rect&) override
    {
        longestDrawn = std::max(longestDrawn, text.size());
    }
    Font* Clone() override { return new CountingFont(*this); }

    int characterWidth;
    long measured = 0;
    size_t longestDrawn = 0;
};

// The word repeated until the text holds at least `units` code units.
inline std::u16string RepeatedUpTo(std::u16string_view word, size_t units)
{
    std::u16string text;
    text.reserve(units + word.size());
    while (text.size() < units)
        text += word;
    return text;
}

} // namespace testsupport
