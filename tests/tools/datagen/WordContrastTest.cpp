// The words set into pictures that a player reads, the level map's title and
// the competition plaques' numbers, read at 3 to 1 or more (they are large
// text): each letter pixel against what lies right behind it, the word's rim.
// The word is drawn twice, with its letters and with letters in its rim's own
// colour (the picture behind them), and compared where the letters cover their
// pixel whole. The
// looks these pictures once had (cream on a white rim, salmon on a white rim)
// fail the same measure.
#include "tools/datagen/PictureKit.h"
#include "tools/datagen/TextPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using datagen::Rgba;
using datagen::WordLook;

constexpr double kLargeTextContrast = 3.0;

double Luminance(const Rgba& c)
{
    const auto linear = [](float channel) {
        // As 8-bit channels, the way the picture is written.
        const double v = std::round(datagen::Clamp01(channel) * 255.0) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double Contrast(const Rgba& a, const Rgba& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Reading {
    int letters = 0; // pixels the letters cover whole
    double least = 21;
};

Reading Measure(const std::u16string& word, const WordLook& look)
{
    const datagen::Canvas with = datagen::WordPicture(word, look.size, look.top, look.bottom, look.rim);
    // Letters in the rim's own colour: the picture as it lies behind them.
    const datagen::Canvas without = datagen::WordPicture(word, look.size, look.rim, look.rim, look.rim);
    // The word's letters as the picture sets them: bold, a margin of 10.
    const datagen::TextCoverage text = datagen::RenderText(word, datagen::TextStyle { look.size, true }, 10);
    Reading reading;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            if (text.coverage[static_cast<size_t>(y) * text.width + x] < 255)
                continue;
            ++reading.letters;
            reading.least = std::min(reading.least, Contrast(with.PixelAt(x, y), without.PixelAt(x, y)));
        }
    return reading;
}

TEST(WordContrastTest, EveryWordReadInAPictureStandsOffItsRim)
{
    const Rgba white = datagen::kWhite;
    const struct {
        const char* what;
        std::u16string word;
        WordLook look;
        bool readable;
    } cases[] = {
        { "the map's title", u"The Reef Chart", datagen::MapTitleLook(), true },
        { "an open plaque's number", u"1", datagen::PlaqueNumberLook(false), true },
        { "a locked plaque's number", u"7", datagen::PlaqueNumberLook(true), true },
        { "another open number", u"4", datagen::PlaqueNumberLook(false), true },
        // The looks these words once had.
        { "cream title in a white rim", u"The Reef Chart", { 44, datagen::Hex(0xFFE9C2), datagen::kSand, white },
            false },
        { "salmon number in a white rim", u"1", { 64, datagen::Hex(0xFFD79A), datagen::kCoral, white }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading reading = Measure(c.word, c.look);
        EXPECT_GT(reading.letters, 50);
        EXPECT_EQ(reading.least >= kLargeTextContrast, c.readable) << "reads at " << reading.least << " to 1";
    }
}

} // namespace
