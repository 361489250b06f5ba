// The font that renders an installed system face (through the platform's
// system-font facility), for plain interface text: the widgets' default fonts, the
// developer overlays and "!sys:" font resources. Text is rendered twice, over white
// and over black, and each pixel's colour and alpha are derived from the pair; the
// result is drawn as an in-memory image through the Graphics.
#pragma once

#include "framework/graphics/Font.h"
#include "framework/platform/SystemFonts.h"

#include <memory>
#include <string>

class GraphicsApp;
class MemoryImage;

// Character sets a font may be asked for; every face here is Unicode, so they only
// travel with the font's description.
constexpr int kAnsiCharSet = 0;
constexpr int kDefaultCharSet = 1;

// One pixel of drawn text from its two renders (red, green, blue over white and
// over black) as an unpremultiplied 0xAARRGGBB: equal renders are opaque, white
// over black is transparent, and otherwise each channel's coverage is the
// difference of the renders, its colour the render over black divided by that
// coverage (0 where the coverage is 0), and the alpha the least coverage.
uint32_t MergeTextPixel(const uint8_t overWhite[3], const uint8_t overBlack[3]);

class SysFont : public Font {
public:
    // For the global application; the size is converted at 96 dots per inch.
    SysFont(const std::string& faceName, int pointSize, bool bold = false, bool italic = false, bool underline = false);
    // Normal weight, upright, not underlined; the size is converted at the
    // display's dots per inch.
    SysFont(const std::string& faceName, GraphicsApp* app, int pointSize, int charSet);
    // A font of its own made from the other's description; both flags off.
    SysFont(const SysFont& other);
    SysFont& operator=(const SysFont&) = delete;
    ~SysFont() override;

    int MeasureString(const std::u16string& text) override;
    // Draws with the baseline at y.
    void DrawTextAt(
        Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect& clip) override;
    Font* Clone() override;

    // The height the font was asked for: negative, a character height in pixels.
    int RequestedHeight() const { return spec.height; }
    int CharSet() const { return charSet; }

    GraphicsApp* app = nullptr;
    // A black copy of the text one pixel right and one down, behind it.
    bool shadow = false;
    // Every text pass drawn a second time one pixel to the right: a simulated bold.
    bool doubleStrike = false;

private:
    void CreateFontHandle();
    // Text straight onto the target's display surface; false when the target has
    // none of its own (the memory path draws then).
    bool DrawOnSurface(Graphics* g, MemoryImage* target, int x, int y, const std::u16string& text, const Color& color);

    // The description the font was made from; copies make their own font from it.
    platform::SystemFontSpec spec;
    // Null only when the platform has no usable font at all: nothing is measured
    // or drawn then.
    std::unique_ptr<platform::SystemFont> systemFont;
    int charSet = kAnsiCharSet;
};
