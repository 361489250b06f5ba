// Colour-tagged text and word wrap on top of Graphics and the Font interface.
// Inside the text, ^RRGGBB^ switches the drawing colour (the eighth character
// closes the tag whatever it is, and the alpha stays), ^oldclr^ returns to the
// caller's old colour, and ^^ is one caret; tags count only while the Graphics'
// colour-tags flag is set.
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/TextWrap.h"

#include <algorithm>

namespace {

int HexDigit(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    return 0; // any other character counts as 0
}

// The colour a tag at text[i] sets; the whole tag fits before the end.
uint32_t TagColor(const std::u16string& text, size_t i, uint32_t oldColor)
{
    if (text[i + 1] == u'o')
        return text.compare(i + 1, 6, u"oldclr") == 0 ? oldColor : 0;
    uint32_t value = 0;
    for (size_t k = 1; k <= 6; ++k)
        value = (value << 4) | uint32_t(HexDigit(text[i + k]));
    return value;
}

} // namespace

int Graphics::DrawTaggedText(const std::u16string& text, int x, int y, int width, int justification, bool draw,
    int start, int length, int32_t oldColor)
{
    if (!font)
        return 0;
    if (oldColor == -1)
        oldColor = static_cast<int32_t>(color.ToARGB());
    if (draw && (justification == 0 || justification == 1)) {
        int measured = DrawTaggedText(text, x, y, width, -1, false, start, length, oldColor);
        x += justification == 0 ? (width - measured) / 2 : width - measured;
    }
    const int textLength = static_cast<int>(text.size());
    if (start < 0)
        start = 0;
    int end = start + length;
    if (length < 0 || end > textLength)
        end = textLength;

    std::u16string segment;
    int offset = 0;
    int i = start;
    while (i < end) {
        if (text[size_t(i)] == u'^' && colorTags) {
            if (i + 1 < end && text[size_t(i) + 1] == u'^') {
                segment += u'^';
                i += 2;
                continue;
            }
            // A tag that does not fit before the end is neither drawn nor measured,
            // and neither is anything after it.
            if (i + 8 > end)
                break;
            uint32_t newColor = TagColor(text, size_t(i), static_cast<uint32_t>(oldColor));
            if (draw) {
                DrawText(segment, x + offset, y);
                color = Color(int32_t((newColor >> 16) & 0xFF), int32_t((newColor >> 8) & 0xFF),
                    int32_t(newColor & 0xFF), color.alpha);
            }
            // Each segment is measured on its own: no kerning across a tag.
            offset += font->MeasureString(segment);
            segment.clear();
            i += 8;
            continue;
        }
        segment += text[size_t(i)];
        ++i;
    }
    if (draw)
        DrawText(segment, x + offset, y);
    return offset + font->MeasureString(segment);
}

int DrawTaggedTextLine(Graphics& g, const std::u16string& text, int start, int length, int totalLength, int x, int y,
    int width, int justification, int32_t oldColor)
{
    if (int64_t(start) + length > totalLength) {
        length = totalLength - start;
        if (length <= 0)
            return -1;
    }
    return g.DrawTaggedText(text, x, y, width, justification, true, start, length, oldColor);
}

int DrawWrappedTextInRect(Graphics& g, const std::u16string& text, const Rect& rect, int spacing, int justification)
{
    Font* font = g.GetFont();
    if (!font)
        return 0;
    if (spacing == -1)
        spacing = font->GetLineSpacing();
    const textwrap::WrapBox box { rect.width,
        textwrap::LinesShown(std::max(rect.height, textwrap::kTallestScreen), spacing) };
    return DrawTaggedLayout(
        g, text, textwrap::LayOutTagged(text, font, g.colorTags, box), rect, spacing, justification);
}

int DrawTaggedLayout(Graphics& g, const std::u16string& text, const textwrap::TaggedText& layout, const Rect& rect,
    int spacing, int justification)
{
    Font* font = g.GetFont();
    if (!font)
        return 0;
    if (spacing == -1)
        spacing = font->GetLineSpacing();
    const Color saved = g.GetColor();
    // Opaque colours lose their alpha byte, so that opaque white is not taken for
    // "the current colour" (-1).
    uint32_t packed = saved.ToARGB();
    int32_t oldColor = static_cast<int32_t>((packed >> 24) == 0xFF ? packed & 0xFFFFFF : packed);

    int lineY = font->GetAscent() - font->GetAscentPadding();
    const int length = static_cast<int>(text.size());
    for (const textwrap::TaggedLine& line : layout.lines) {
        const int start = static_cast<int>(line.start);
        const int count = static_cast<int>(line.length);
        if (line.brokenAtSpace) {
            // Only lines broken at a space or newline are tested against the clip;
            // the font clips the others while drawing.
            int baseline = static_cast<int>(g.translateY + rect.y + lineY);
            const Rect& clip = g.GetClipRect();
            if (clip.y <= baseline && baseline < clip.y + clip.height + spacing)
                DrawTaggedTextLine(
                    g, text, start, count, length, rect.x, rect.y + lineY, rect.width, justification, oldColor);
        } else {
            DrawTaggedTextLine(
                g, text, start, count, length, rect.x, rect.y + lineY, rect.width, justification, oldColor);
        }
        lineY += spacing;
    }
    if (layout.endsWithLineFeed)
        lineY += spacing;
    g.SetColor(saved);
    return lineY - spacing + font->GetDescent();
}

int Graphics::DrawWrappedText(const std::u16string& text, int x, int y, int width, int lineSpacing, int justification)
{
    if (!font)
        return 0;
    return DrawWrappedTextInRect(
        *this, text, Rect(x, y - font->GetAscent() + font->GetAscentPadding(), width, 0), lineSpacing, justification);
}

int Graphics::MeasureWrappedTextHeight(int width, const std::u16string& text, int lineSpacing) const
{
    // A Graphics without a target: whatever the font draws lands nowhere.
    Graphics measure(nullptr);
    measure.SetFont(font);
    return DrawWrappedTextInRect(measure, text, Rect(0, 0, width, 0), lineSpacing, -1);
}
