// Text set into pictures (logos, titles, glyph strips) with the installed sans
// font through the platform's system-font facility.
#pragma once

#include "tools/datagen/Canvas.h"

#include <string>

namespace datagen {

struct TextStyle {
    int pixelSize = 20; // em height in pixels
    bool bold = false;
    std::string face = "DejaVu Sans";
};

struct TextCoverage {
    int width = 0;
    int height = 0;
    int ascent = 0;
    std::vector<uint8_t> coverage;
};

// The text rendered as coverage with `margin` empty pixels around it.
TextCoverage RenderText(const std::u16string& text, const TextStyle& style, int margin);

// Paints text with its cell's top edge at y, horizontally centred on centreX, over
// a soft shadow (or glow) of the given colour and radius.
void PaintTextCentred(Canvas& canvas, const std::u16string& text, const TextStyle& style, float centreX, int top,
    const Rgba& colour, const Rgba& shadow, int shadowRadius, int shadowDx = 0, int shadowDy = 2);

} // namespace datagen
