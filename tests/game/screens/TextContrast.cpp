// The contrast measure of texts over pictures (see TextContrast.h).
#include "tests/game/screens/TextContrast.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace textcontrast {

// The weights add up to 1, so black gives 0 and white gives 1. The shifted pixel still holds
// higher channels and alpha; the mask inside the lambda drops them.
double Luminance(uint32_t pixel)
{
    const auto linear = [](uint32_t channel) {
        const double c = static_cast<double>(channel & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(pixel >> 16) + 0.7152 * linear(pixel >> 8) + 0.0722 * linear(pixel);
}

double Contrast(uint32_t a, uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Copies the real font's state but holds the watch by reference, so the watch must outlive this
// font and its clones.
WatchedFont::WatchedFont(const ImageFont& real, TextWatch& watch)
    : ImageFont(real)
    , watch(watch)
{
}

// The translation and target are copied now because the Graphics may change after the call. The
// record points back at this font, so it can be measured only while the font lives.
void WatchedFont::Note(
    Graphics* g, float x, float y, bool atFloat, const std::u16string& text, const Color& color, const Rect& clip)
{
    TextDraw draw;
    draw.font = this;
    draw.text = text;
    draw.x = x;
    draw.y = y;
    draw.atFloat = atFloat;
    draw.color = color;
    draw.clip = clip;
    draw.translateX = g->translateX;
    draw.translateY = g->translateY;
    draw.target = g->GetTarget();
    watch.draws.push_back(std::move(draw));
}

void WatchedFont::DrawTextAt(
    Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect& clip)
{
    // Noted before the muted check, so a frame painted without texts still lists them.
    Note(g, static_cast<float>(x), static_cast<float>(y), false, text, color, clip);
    // The qualified call matters: a plain one would dispatch back to this override and recurse.
    if (!watch.muted)
        ImageFont::DrawTextAt(g, x, y, text, color, clip);
}

void WatchedFont::DrawTextAtFloat(
    Graphics* g, float x, float y, const std::u16string& text, const Color& color, const Rect& clip)
{
    Note(g, x, y, true, text, color, clip);
    if (!watch.muted)
        ImageFont::DrawTextAtFloat(g, x, y, text, color, clip);
}

// The clone shares the watch, so texts drawn through it are noted too, under the clone's own
// pointer.
Font* WatchedFont::Clone()
{
    return new WatchedFont(*this, watch);
}

namespace {

// The layers drawn last (the highest order) are the letters; the others lie
// under them.
int TopOrder(ImageFont& font)
{
    // Stays INT_MIN when no active layer has a base layer.
    int top = INT_MIN;
    for (const ActiveFontLayer& layer : font.activeLayers)
        if (layer.baseLayer)
            top = std::max(top, static_cast<int>(layer.baseLayer->baseOrder));
    return top;
}

// Splits a font by layer order: with orders 0, 0 and 1, letters keeps the last layer and the other
// call keeps the first two. Layers sharing the top order all count as letters, and one without a
// base layer counts as rim. The given font keeps its layers, since only the copy is trimmed.
std::unique_ptr<ImageFont> Layers(ImageFont& font, bool letters)
{
    font.EnsureLayersPrepared();
    auto copy = std::make_unique<ImageFont>(font);
    const int top = TopOrder(*copy);
    copy->activeLayers.remove_if([&](const ActiveFontLayer& layer) {
        const bool isLetters = layer.baseLayer && layer.baseLayer->baseOrder == top;
        return isLetters != letters;
    });
    return copy;
}

// The text alone, opaque, on a plate of one colour covering the box.
void DrawOnPlate(ImageFont& font, const TextDraw& draw, const Box& box, uint32_t plateColour, MemoryImage& plate)
{
    const int w = box.right - box.left, h = box.bottom - box.top;
    plate.SetSize(w, h);
    std::fill(plate.GetPixels(), plate.GetPixels() + static_cast<size_t>(w) * h, plateColour);
    // The pixels were filled through the raw pointer, so the image has to be told before anything
    // draws on it.
    plate.NoteBitsChanged();
    Graphics g(&plate);
    // Shifts the drawing so that the screen pixel at the box's corner lands on the plate's pixel
    // (0, 0).
    g.translateX = draw.translateX - static_cast<float>(box.left);
    g.translateY = draw.translateY - static_cast<float>(box.top);
    // The clip moves from screen to plate pixels and is cut to the plate. A clip from 90 to 390
    // with a box from 100 to 300 becomes 0 to 200; one that misses the plate gets zero size, not a
    // negative one.
    const int left = std::max(draw.clip.x - box.left, 0), top = std::max(draw.clip.y - box.top, 0);
    const int right = std::min(draw.clip.x + draw.clip.width - box.left, w);
    const int bottom = std::min(draw.clip.y + draw.clip.height - box.top, h);
    g.clipRect = Rect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    // Full alpha lets a letter hide its plate completely, which is how Measure recognises letter
    // pixels.
    const Color opaque(draw.color.red, draw.color.green, draw.color.blue, 255);
    g.SetColor(opaque);
    // Repeats the kind of call that was noted, so the glyphs are placed as they were on the
    // screen.
    if (draw.atFloat)
        font.DrawTextAtFloat(&g, draw.x, draw.y, draw.text, opaque, g.clipRect);
    else
        font.DrawTextAt(&g, static_cast<int>(draw.x), static_cast<int>(draw.y), draw.text, opaque, g.clipRect);
}

// The same colour within the rounding of the blend (which may leave a full
// cover one step short of the colour drawn).
bool SameColour(uint32_t a, uint32_t b)
{
    // Compares blue, green and red but not alpha; a channel may differ by 2, while 3 makes the
    // colours different.
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

// Rebuilds a blended layer over any background from its drawings on white and black. The black
// plate gives the layer's own share, and the difference between the plates is how much background
// shows through. A half-covering rim of value 40 leaves 20 on black and 147 on white; over 200
// that gives 20 + 127 * 200 / 255, about 120.
uint32_t Over(uint32_t onWhite, uint32_t onBlack, uint32_t back)
{
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t w = (onWhite >> shift) & 0xFF, k = (onBlack >> shift) & 0xFF, b = (back >> shift) & 0xFF;
        // The w > k test stops the unsigned difference from wrapping when rounding leaves white
        // below black; adding 127 rounds the division.
        const uint32_t c = k + ((w > k ? w - k : 0) * b + 127) / 255;
        out |= std::min<uint32_t>(c, 255) << shift;
    }
    return out;
}

} // namespace

std::unique_ptr<ImageFont> WithoutRim(ImageFont& font)
{
    return Layers(font, true);
}

// Finds letter pixels by drawing the letters on a white and a black plate, then compares each with
// the picture behind, rim included. When nothing is found, letters stays 0 and least stays 21, so
// a caller must check letters before relying on the contrast.
Reading Measure(const TextDraw& draw, const uint32_t* behind, int width, int height, const uint32_t* shown)
{
    Reading reading;
    reading.text = draw.text;
    if (!draw.font)
        return reading;
    std::unique_ptr<ImageFont> letters = Layers(*draw.font, true);
    std::unique_ptr<ImageFont> rim = Layers(*draw.font, false);
    // Room beyond the advance for rims, overhangs and glyph padding.
    constexpr int kMargin = 12;
    const int x = static_cast<int>(draw.translateX + draw.x), y = static_cast<int>(draw.translateY + draw.y);
    Box& box = reading.box;
    // Cutting the box to the clip and the screen also keeps the later indexes inside behind and
    // shown.
    box.left = std::max({ x - kMargin, draw.clip.x, 0 });
    box.right = std::min({ x + draw.font->MeasureString(draw.text) + kMargin, draw.clip.x + draw.clip.width, width });
    box.top = std::max({ y - draw.font->GetAscent() - kMargin, draw.clip.y, 0 });
    box.bottom = std::min({ y + draw.font->GetDescent() + kMargin, draw.clip.y + draw.clip.height, height });
    if (box.right <= box.left || box.bottom <= box.top)
        return reading;

    MemoryImage lettersWhite, lettersBlack, rimWhite, rimBlack;
    DrawOnPlate(*letters, draw, box, 0xFFFFFFFF, lettersWhite);
    DrawOnPlate(*letters, draw, box, 0xFF000000, lettersBlack);
    // A font with a single layer order has no rim; its rim plates are never sized, so they must
    // not be read below.
    const bool hasRim = !rim->activeLayers.empty();
    if (hasRim) {
        DrawOnPlate(*rim, draw, box, 0xFFFFFFFF, rimWhite);
        DrawOnPlate(*rim, draw, box, 0xFF000000, rimBlack);
    }
    const int plateWidth = box.right - box.left;
    // Translucent text is blended in shown and would not match the opaque plate, so the covering
    // check is left out for it.
    const bool checkShown = shown && draw.color.alpha >= 255;
    for (int py = box.top; py < box.bottom; ++py)
        for (int px = box.left; px < box.right; ++px) {
            // Plates start at the box's corner and screen pictures at the screen's. With a box
            // from (100, 50) to x 300 on a screen 1024 wide, pixel (103, 52) is 403 on a plate and
            // 53351 on the screen.
            const size_t at = static_cast<size_t>(py - box.top) * plateWidth + (px - box.left);
            const uint32_t onWhite = lettersWhite.GetPixels()[at], onBlack = lettersBlack.GetPixels()[at];
            // A pixel that differs between the plates lets some background through, such as a soft
            // glyph edge, and is not counted.
            if (!SameColour(onWhite, onBlack))
                continue;
            const size_t screenAt = static_cast<size_t>(py) * width + px;
            // Covered by something drawn after the text: not seen.
            if (checkShown && !SameColour(shown[screenAt], onBlack))
                continue;
            const uint32_t back = hasRim ? Over(rimWhite.GetPixels()[at], rimBlack.GetPixels()[at], behind[screenAt])
                                         : behind[screenAt];
            ++reading.letters;
            const double contrast = Contrast(onBlack, back);
            // The strict comparison keeps the first of equally poor pixels, in row order.
            if (contrast < reading.least) {
                reading.least = contrast;
                reading.atX = px;
                reading.atY = py;
            }
        }
    return reading;
}

std::string Describe(const Reading& reading)
{
    std::ostringstream text;
    text << "\"";
    // Each UTF-16 unit outside ASCII becomes one question mark, so a surrogate pair prints two.
    // The place printed is the corner of the searched box, not the baseline start.
    for (char16_t c : reading.text)
        text << (c < 0x80 ? static_cast<char>(c) : '?');
    text << "\" at (" << reading.box.left << ", " << reading.box.top << ")";
    return text.str();
}

} // namespace textcontrast
