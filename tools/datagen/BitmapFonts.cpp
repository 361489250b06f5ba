// Bitmap fonts rendered from the installed sans font into descriptor form.
#include "tools/datagen/BitmapFonts.h"

#include "framework/platform/SystemFonts.h"
#include "tools/datagen/Canvas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace datagen {

const std::vector<FontRecipe>& GameFonts()
{
    // Sizes are for the 1024 x 768 design space; at 800 x 600 the game scales them
    // by 0.78, so the smallest stays above 12 pixels.
    static const std::vector<FontRecipe> fonts = {
        { "main_menu", 26, true, 3, { 0.93f, 0.98f, 1.0f, 0.85f } },
        { "main_menu_small", 20, true, 2, { 0.93f, 0.98f, 1.0f, 0.8f } },
        // The credits are light letters over the sea and its pale sand floor:
        // a dark rim keeps them readable on both.
        { "copyright", 15, false, 2, { 0.02f, 0.10f, 0.20f, 0.85f } },
        { "dialogs", 21, false, 0, {} },
        { "hints", 16, false, 0, {} },
        { "stats", 19, false, 0, {} },
        { "stats_header", 26, true, 2, { 0.93f, 0.98f, 1.0f, 0.8f } },
        { "hud", 20, true, 3, { 0.02f, 0.10f, 0.20f, 0.85f } },
        { "comics", 18, false, 0, {} },
        // The picture stories' captions are dark letters on the light bands of
        // their pictures: a light rim keeps them crisp there.
        { "start_comics", 22, false, 3, { 0.95f, 0.98f, 0.97f, 0.8f } },
    };
    return fonts;
}

const std::u16string& FontCharacters()
{
    static const std::u16string characters = [] {
        std::u16string s;
        for (char16_t c = 32; c < 127; ++c)
            s += c;
        s += u"\u00A9\u00B0\u00B7\u00D7\u00E4\u00E9\u00F6\u00FC\u2014\u2019\u2026";
        return s;
    }();
    return characters;
}

std::string QuoteDescriptorCharacter(char16_t c)
{
    std::string utf8;
    if (c < 0x80)
        utf8 += static_cast<char>(c);
    else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    // The apostrophe goes between double quotes (a doubled quote mark would read
    // as one); a backslash is escaped by another, which the reader drops again.
    if (c == u'\'')
        return "\"'\"";
    if (c == u'\\')
        return "'\\\\'";
    return "'" + utf8 + "'";
}

namespace {

struct Glyph {
    char16_t character;
    int advance;
    int x; // left edge in the strip
    int width;
};

// Characters beyond 8 bits are written as UTF-16 so the reader sees them whole.
void WriteUtf16(const std::string& path, const std::string& utf8)
{
    std::u16string text;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            text += static_cast<char16_t>(b);
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            text += static_cast<char16_t>(((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
            i += 2;
        } else {
            text += static_cast<char16_t>(((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F));
            i += 3;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(0xFF));
    out.put(static_cast<char>(0xFE));
    for (char16_t c : text) {
        out.put(static_cast<char>(c & 0xFF));
        out.put(static_cast<char>(c >> 8));
    }
}

std::string Real(float v)
{
    std::ostringstream s;
    s << std::round(v * 1000.0f) / 1000.0f;
    return s.str();
}

} // namespace

bool WriteBitmapFont(const FontRecipe& recipe, const std::string& output)
{
    platform::SystemFontSpec spec;
    spec.faceName = "DejaVu Sans";
    spec.height = -recipe.pixelSize;
    spec.weight = recipe.bold ? platform::kFontWeightBold : platform::kFontWeightNormal;
    std::unique_ptr<platform::SystemFont> font = platform::SystemFont::Create(spec);
    if (!font)
        return false;
    const platform::SystemFontMetrics metrics = font->Metrics();
    // Room around every glyph for the halo and for strokes that reach past the
    // advance (italic overhangs, the tails of j and y).
    const int pad = recipe.haloRadius + 2;
    const int cellHeight = metrics.height + 2 * pad;

    std::vector<Glyph> glyphs;
    int stripWidth = 0;
    for (char16_t c : FontCharacters()) {
        const int advance = font->MeasureText(std::u16string(1, c));
        const int width = advance + 2 * pad + 2;
        glyphs.push_back({ c, advance, stripWidth, width });
        stripWidth += width;
    }

    std::vector<uint8_t> coverage(static_cast<size_t>(stripWidth) * cellHeight, 0);
    for (const Glyph& g : glyphs) {
        if (g.character == u' ')
            continue;
        font->RenderCoverage(
            std::u16string(1, g.character), g.x + pad, pad, coverage.data(), stripWidth, cellHeight, stripWidth);
    }

    const std::string folder = output + "/fonts";
    Canvas letters(stripWidth, cellHeight);
    letters.DrawCoverage(coverage, stripWidth, cellHeight, 0, 0, { 1, 1, 1, 1 });
    if (!SavePng(letters, folder + "/" + recipe.stem + ".png"))
        return false;

    if (recipe.haloRadius > 0) {
        // The halo: the letters grown by the radius (a round pen), then softened
        // by one pixel.
        std::vector<uint8_t> grown(coverage.size(), 0);
        const int r = recipe.haloRadius;
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < stripWidth; ++x) {
                uint8_t best = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= stripWidth || sy >= cellHeight)
                            continue;
                        const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                        if (distance > r + 0.5f)
                            continue;
                        best = std::max(best, coverage[static_cast<size_t>(sy) * stripWidth + sx]);
                    }
                grown[static_cast<size_t>(y) * stripWidth + x] = best;
            }
        Canvas halo(stripWidth, cellHeight);
        halo.DrawCoverage(grown, stripWidth, cellHeight, 0, 0, { 1, 1, 1, 1 });
        if (!SavePng(halo.Blurred(1), folder + "/" + recipe.stem + "_halo.png"))
            return false;
    }

    std::ostringstream d;
    d << "# " << recipe.stem << ": DejaVu Sans" << (recipe.bold ? " Bold" : "") << ", " << recipe.pixelSize
      << " pixels, made by datagen.\n";
    d << "SetDefaultPointSize " << recipe.pixelSize << ";\n";
    d << "Define Chars (";
    for (size_t i = 0; i < glyphs.size(); ++i)
        d << (i ? ", " : "") << QuoteDescriptorCharacter(glyphs[i].character);
    d << ");\n";
    d << "Define Rects (";
    for (size_t i = 0; i < glyphs.size(); ++i)
        d << (i ? ", " : "") << "(" << glyphs[i].x << ", 0, " << glyphs[i].width << ", " << cellHeight << ")";
    d << ");\n";
    d << "Define Widths (";
    for (size_t i = 0; i < glyphs.size(); ++i)
        d << (i ? ", " : "") << glyphs[i].advance;
    d << ");\n";
    d << "Define Offsets (";
    for (size_t i = 0; i < glyphs.size(); ++i)
        d << (i ? ", " : "") << "(" << -pad << ", " << -pad << ")";
    d << ");\n";
    auto layer = [&](const std::string& name, const std::string& image) {
        d << "\nCreateLayer " << name << ";\n";
        d << "LayerSetImage " << name << " '" << image << "';\n";
        d << "LayerSetPointSize " << name << " " << recipe.pixelSize << ";\n";
        d << "LayerSetAscent " << name << " " << metrics.ascent << ";\n";
        d << "LayerSetImageMap " << name << " Chars Rects;\n";
        d << "LayerSetCharWidths " << name << " Chars Widths;\n";
        d << "LayerSetCharOffsets " << name << " Chars Offsets;\n";
    };
    if (recipe.haloRadius > 0) {
        layer("Halo", recipe.stem + "_halo.png");
        // A fixed colour whatever the text's colour; only the opacity follows it.
        d << "LayerSetColorMult Halo (0, 0, 0, " << Real(recipe.haloColour[3]) << ");\n";
        d << "LayerSetColorAdd Halo (" << Real(recipe.haloColour[0]) << ", " << Real(recipe.haloColour[1]) << ", "
          << Real(recipe.haloColour[2]) << ", 0);\n";
        d << "LayerSetBaseOrder Halo -1;\n";
    }
    layer("Main", recipe.stem + ".png");
    d << "LayerSetLineSpacingOffset Main 2;\n";
    WriteUtf16(folder + "/" + recipe.stem + ".txt", d.str());
    return true;
}

} // namespace datagen
