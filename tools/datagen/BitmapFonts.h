// The game's bitmap fonts: glyphs of the installed sans font rendered into a strip
// picture per layer and described by a font descriptor ("fonts/NAME.txt") that the
// game's ImageFont reads: a halo layer beneath the letters, so that text stays
// readable on busy backgrounds, and the letters themselves in white, which the
// drawing colour tints.
#pragma once

#include <string>
#include <vector>

namespace datagen {

struct FontRecipe {
    std::string stem; // "fonts/<stem>.txt"
    int pixelSize = 20;
    bool bold = false;
    int haloRadius = 2; // 0: no halo layer
    float haloColour[4] = {}; // red, green, blue, opacity 0..1
};

const std::vector<FontRecipe>& GameFonts();

// The characters every font holds: printable ASCII and a few more for the texts.
const std::u16string& FontCharacters();

// Writes the descriptor and its pictures into <output>/fonts; false on failure.
bool WriteBitmapFont(const FontRecipe& recipe, const std::string& output);

// Quotes one character for the descriptor language.
std::string QuoteDescriptorCharacter(char16_t c);

} // namespace datagen
