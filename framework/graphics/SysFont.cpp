// The system font: made through the platform's system-font facility, measured by
// its advances, and drawn by rendering the text over white and over black and
// deriving each pixel's colour and alpha from the two, which gives an
// unpremultiplied image with the text's anti-aliasing (and its shadow) in alpha.
#include "framework/graphics/SysFont.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/GraphicsApp.h"
#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <vector>

namespace {

// The widest text image a drawing call makes; text beyond it is not drawn.
constexpr int kMaxTextWidth = 32767;

// One rendering target of the two: 8-bit red, green and blue per pixel.
struct RgbBuffer {
    RgbBuffer(int width, int height, uint8_t fill)
        : pixels(size_t(width) * height * 3, fill)
    {
    }
    std::vector<uint8_t> pixels;
};

// Draws one pass of anti-aliased text in a solid colour over the buffer: each
// channel moves from its value toward the text colour by the pixel's coverage.
void BlendPass(RgbBuffer& buffer, const std::vector<uint8_t>& coverage, const uint8_t rgb[3])
{
    for (size_t i = 0; i < coverage.size(); ++i) {
        unsigned amount = coverage[i];
        if (amount == 0)
            continue;
        for (int channel = 0; channel < 3; ++channel) {
            uint8_t& value = buffer.pixels[i * 3 + channel];
            value = static_cast<uint8_t>((rgb[channel] * amount + value * (255 - amount) + 127) / 255);
        }
    }
}

} // namespace

uint32_t MergeTextPixel(const uint8_t w[3], const uint8_t b[3])
{
    if (w[0] == b[0] && w[1] == b[1] && w[2] == b[2]) {
        // Covered fully (text or shadow): the colour as drawn, opaque.
        return 0xFF000000u | uint32_t { w[0] } << 16 | uint32_t { w[1] } << 8 | w[2];
    }
    if (w[0] == 255 && w[1] == 255 && w[2] == 255 && b[0] == 0 && b[1] == 0 && b[2] == 0)
        return 0;
    // A channel whose coverage is 0 has no colour of its own: it is 0 rather than a
    // division by zero.
    uint32_t alpha = 255;
    uint32_t rgb[3];
    for (int channel = 0; channel < 3; ++channel) {
        uint32_t a = uint32_t { b[channel] } + 255u - w[channel];
        rgb[channel] = a != 0 ? b[channel] * 255u / a : 0;
        alpha = std::min(alpha, a);
    }
    return alpha << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

SysFont::SysFont(const std::string& faceName, int pointSize, bool bold, bool italic, bool underline)
    : app(gGraphicsApp)
{
    spec.faceName = faceName;
    spec.height = -platform::MulDiv(pointSize, 96, 72);
    spec.weight = bold ? platform::kFontWeightBold : platform::kFontWeightNormal;
    spec.italic = italic;
    spec.underline = underline;
    charSet = kAnsiCharSet;
    CreateFontHandle();
}

SysFont::SysFont(const std::string& faceName, GraphicsApp* application, int pointSize, int requestedCharSet)
    : app(application)
{
    spec.faceName = faceName;
    spec.height = -platform::MulDiv(pointSize, platform::DisplayDotsPerInch(), 72);
    charSet = requestedCharSet;
    CreateFontHandle();
}

SysFont::SysFont(const SysFont& other)
    : Font(other)
    , app(other.app)
    , spec(other.spec)
    , charSet(other.charSet)
{
    systemFont = platform::SystemFont::Create(spec);
    height = other.height;
    ascent = other.ascent;
    shadow = false;
    doubleStrike = false;
}

SysFont::~SysFont() = default;

void SysFont::CreateFontHandle()
{
    systemFont = platform::SystemFont::Create(spec);
    const platform::SystemFontMetrics metrics = systemFont ? systemFont->Metrics() : platform::SystemFontMetrics {};
    height = metrics.height;
    ascent = metrics.ascent;
    shadow = false;
    doubleStrike = false;
}

Font* SysFont::Clone()
{
    return new SysFont(*this);
}

int SysFont::MeasureString(const std::u16string& text)
{
    return systemFont ? systemFont->MeasureText(text) : 0;
}

bool SysFont::DrawOnSurface(
    Graphics* g, MemoryImage* target, int x, int y, const std::u16string& text, const Color& color)
{
    // The cell's top one pixel below the memory path's, the translation added in
    // floating point and each pass's corner truncated; the clip is the Graphics'
    // own, already in target pixels. The cell has room for the shadow and the
    // double strike, which stick out one pixel right and down.
    const float left = static_cast<float>(x) + g->translateX;
    const float top = static_cast<float>(y - ascent + 1) + g->translateY;
    const int cellWidth = std::min(MeasureString(text), kMaxTextWidth) + 2;
    const int cellHeight = height + 1;
    std::vector<uint8_t> cell(size_t(cellWidth) * cellHeight);
    systemFont->RenderCoverage(text, 0, 0, cell.data(), cellWidth, cellHeight, cellWidth);
    const uint8_t textRgb[3]
        = { static_cast<uint8_t>(color.red), static_cast<uint8_t>(color.green), static_cast<uint8_t>(color.blue) };
    std::vector<MemoryImage::TextCoveragePass> passes;
    auto add = [&](float dx, float dy, const uint8_t rgb[3]) {
        MemoryImage::TextCoveragePass pass;
        pass.coverage = cell.data();
        pass.left = static_cast<int>(left + dx);
        pass.top = static_cast<int>(top + dy);
        std::copy(rgb, rgb + 3, pass.rgb);
        passes.push_back(pass);
    };
    const uint8_t black[3] = { 0, 0, 0 };
    if (shadow) {
        add(1, 1, black);
        if (doubleStrike)
            add(2, 1, black);
    }
    add(0, 0, textRgb);
    if (doubleStrike)
        add(1, 0, textRgb);
    return target->DrawTextOnSurface(passes, cellWidth, cellHeight, g->GetClipRect());
}

void SysFont::DrawTextAt(Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect&)
{
    if (g->GetTarget() == &gEmptyImage || !systemFont)
        return;
    const int width = std::min(MeasureString(text), kMaxTextWidth);
    const int cellHeight = height;
    if (width <= 0 || cellHeight <= 0)
        return;
    if (auto* target = dynamic_cast<MemoryImage*>(g->GetTarget());
        target && DrawOnSurface(g, target, x, y, text, color))
        return;

    // The passes in drawing order: the shadow (black, one pixel right and down),
    // then the text; a double strike repeats each pass one pixel to the right.
    struct Pass {
        int dx, dy;
        uint8_t rgb[3];
    };
    // A colour's channels are taken as bytes, as the text colour always was.
    const uint8_t textRgb[3]
        = { static_cast<uint8_t>(color.red), static_cast<uint8_t>(color.green), static_cast<uint8_t>(color.blue) };
    std::vector<Pass> passes;
    if (shadow) {
        passes.push_back({ 1, 1, { 0, 0, 0 } });
        if (doubleStrike)
            passes.push_back({ 2, 1, { 0, 0, 0 } });
    }
    passes.push_back({ 0, 0, { textRgb[0], textRgb[1], textRgb[2] } });
    if (doubleStrike)
        passes.push_back({ 1, 0, { textRgb[0], textRgb[1], textRgb[2] } });

    RgbBuffer overWhite(width, cellHeight, 255);
    RgbBuffer overBlack(width, cellHeight, 0);
    std::vector<uint8_t> coverage(size_t(width) * cellHeight);
    for (const Pass& pass : passes) {
        std::fill(coverage.begin(), coverage.end(), 0);
        systemFont->RenderCoverage(text, pass.dx, pass.dy, coverage.data(), width, cellHeight, width);
        BlendPass(overWhite, coverage, pass.rgb);
        BlendPass(overBlack, coverage, pass.rgb);
    }

    MemoryImage image;
    image.SetSize(width, cellHeight);
    uint32_t* pixels = image.GetPixels();
    for (size_t i = 0; i < size_t(width) * cellHeight; ++i) {
        pixels[i] = MergeTextPixel(&overWhite.pixels[i * 3], &overBlack.pixels[i * 3]);
    }
    image.NoteBitsChanged();
    g->DrawImage(&image, x, y - ascent);
}
