// The font interface's own bodies: no glyphs, so nothing is measured or drawn.
#include "framework/graphics/Font.h"

int Font::MeasureString(const std::u16string&)
{
    return 0;
}

int Font::MeasureChar(char16_t ch)
{
    return MeasureString(std::u16string(1, ch));
}

int Font::MeasureCharKerned(char16_t ch, char16_t)
{
    return MeasureChar(ch);
}

void Font::DrawTextAt(Graphics*, int, int, const std::u16string&, const Color&, const Rect&)
{
}

void Font::DrawTextAtFloat(Graphics*, float, float, const std::u16string&, const Color&, const Rect&)
{
}
