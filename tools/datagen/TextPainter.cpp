// Text set into pictures with the system-font facility.
#include "tools/datagen/TextPainter.h"

#include "framework/platform/SystemFonts.h"

#include <stdexcept>

namespace datagen {

namespace {

// Throws rather than returning null, so callers use the font unchecked.
std::unique_ptr<platform::SystemFont> OpenFont(const TextStyle& style)
{
    platform::SystemFontSpec spec;
    spec.faceName = style.face;
    // Negated to ask for the em height, which is what pixelSize holds, rather than the cell
    // height.
    spec.height = -style.pixelSize;
    spec.weight = style.bold ? platform::kFontWeightBold : platform::kFontWeightNormal;
    auto font = platform::SystemFont::Create(spec);
    if (!font)
        throw std::runtime_error("no font for " + style.face);
    return font;
}

} // namespace

TextCoverage RenderText(const std::u16string& text, const TextStyle& style, int margin)
{
    auto font = OpenFont(style);
    TextCoverage result;
    result.width = font->MeasureText(text) + 2 * margin;
    result.height = font->Metrics().height + 2 * margin;
    // The font's own ascent, not counting the margin above the text.
    result.ascent = font->Metrics().ascent;
    result.coverage.assign(static_cast<size_t>(result.width) * result.height, 0);
    font->RenderCoverage(text, margin, margin, result.coverage.data(), result.width, result.height, result.width);
    return result;
}

void PaintTextCentred(Canvas& canvas, const std::u16string& text, const TextStyle& style, float centreX, int top,
    const Rgba& colour, const Rgba& shadow, int shadowRadius, int shadowDx, int shadowDy)
{
    // Grows with the radius so the blur has room to fade out before the edge: radius 4 gives 16
    // pixels a side.
    const int margin = 3 * shadowRadius + 4;
    const TextCoverage cover = RenderText(text, style, margin);
    // The margins are equal, so centring the padded width centres the text: width 82 at centreX
    // 100.7 gives 100 - 41 = 59.
    const int x = static_cast<int>(centreX) - cover.width / 2;
    const int y = top - margin;
    // A fully transparent shadow skips the blur.
    if (shadow.a > 0) {
        Canvas glyphs(cover.width, cover.height);
        glyphs.DrawCoverage(cover.coverage, cover.width, cover.height, 0, 0, { 1, 1, 1, 1 });
        const Canvas soft = glyphs.Blurred(shadowRadius);
        canvas.DrawSilhouette(soft, x + shadowDx, y + shadowDy, shadow);
    }
    // Drawn last so the text lies over its shadow.
    canvas.DrawCoverage(cover.coverage, cover.width, cover.height, x, y, colour);
}

} // namespace datagen
