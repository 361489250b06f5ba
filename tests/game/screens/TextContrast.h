// How well a text drawn over a picture reads: the contrast between its letters
// and what is drawn right behind them. The game's fonts come from the resource
// manager; a game that hands out watched copies of them notes every text drawn
// (font, words, place, colour, clip) and can leave the texts out of a frame, so
// a test paints a moment twice, with and without its texts, and measures each
// text against the picture behind it.
//
// The letters are the pixels a font's top layer covers whole. What lies behind
// them is the picture without texts, under the font's lower layers (a rim or
// halo drawn around the letters) as the text lays them there: a dark rim round
// light letters makes them read on any picture, and is credited as such.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/graphics/FontData.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/Rect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Graphics;
class Image;

namespace textcontrast {

// Text must read at this contrast or more against what is behind it.
constexpr double kLeastContrast = 4.5;

// The relative luminance of an sRGB colour (alpha ignored).
double Luminance(uint32_t pixel);
// The contrast ratio of two colours, 1 to 21.
double Contrast(uint32_t a, uint32_t b);

// One text as the game drew it.
struct TextDraw {
    ImageFont* font = nullptr; // the watched font (owned by the watching game)
    std::u16string text;
    float x = 0, y = 0; // the baseline start, before the translation
    bool atFloat = false;
    Color color;
    Rect clip; // in target pixels
    float translateX = 0, translateY = 0;
    Image* target = nullptr;
};

// Where the watched fonts note what they draw.
struct TextWatch {
    std::vector<TextDraw> draws;
    // Set: the texts are noted but not drawn.
    bool muted = false;
};

// A copy of a game font that notes its draws in a watch.
class WatchedFont : public ImageFont {
public:
    WatchedFont(const ImageFont& real, TextWatch& watch);
    void DrawTextAt(
        Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect& clip) override;
    void DrawTextAtFloat(
        Graphics* g, float x, float y, const std::u16string& text, const Color& color, const Rect& clip) override;
    Font* Clone() override;

private:
    void Note(
        Graphics* g, float x, float y, bool atFloat, const std::u16string& text, const Color& color, const Rect& clip);
    TextWatch& watch;
};

// Hands out a watched copy of each image font the game asks for.
template <typename Game> class FontWatchingGame : public Game {
public:
    using Game::Game;
    Font* GetResourceFont(const std::string& id) override
    {
        Font* real = Game::GetResourceFont(id);
        auto* image = dynamic_cast<ImageFont*>(real);
        if (!image || dynamic_cast<WatchedFont*>(real))
            return real;
        // A copy whose font data nothing else holds any more outlived its
        // font's resource group: it goes with it, as the font's pictures do
        // in the game (and a later font at the same address is not taken for
        // it).
        std::erase_if(copies, [](const auto& entry) { return entry.second->fontData->refCount == 1; });
        std::unique_ptr<WatchedFont>& copy = copies[{ id, real }];
        if (!copy)
            copy = std::make_unique<WatchedFont>(*image, watch);
        return copy.get();
    }

    TextWatch watch;

private:
    std::map<std::pair<std::string, Font*>, std::unique_ptr<WatchedFont>> copies;
};

// The place and size of a reading, in screen pixels (right and bottom exclusive).
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// How one text reads.
struct Reading {
    std::u16string text;
    Box box; // the rectangle searched for its letters
    int letters = 0; // pixels of letters seen
    double least = 21; // the lowest contrast of a letter pixel with what is behind it
    int atX = 0, atY = 0; // where
};

// Measures a text against `behind`, the picture of the screen without texts
// (width x height pixels, 0xAARRGGBB). With `shown` (the same moment with the
// texts), letter pixels that something drawn later covers are not counted.
// Texts drawn translucent are measured as if opaque.
Reading Measure(const TextDraw& draw, const uint32_t* behind, int width, int height, const uint32_t* shown = nullptr);

// A copy of the font without its lower layers (the letters alone, no rim).
std::unique_ptr<ImageFont> WithoutRim(ImageFont& font);

// "text" at (x, y) for messages.
std::string Describe(const Reading& reading);

} // namespace textcontrast
