// A combo's word reads at 4.5 to 1 or more against what lies around its
// letters in the picture the combo effect draws: every pixel the letters cover
// whole against the same pixel with the letters in their rim's colour (the rim
// is opaque under and just around the letters, so whatever the board shows
// behind the picture stays outside it). The look these words once had, light
// letters in a white rim, fails.
#include "tools/datagen/PictureKit.h"
#include "tools/datagen/TextPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using datagen::Rgba;

double Luminance(const Rgba& c)
{
    const auto linear = [](float channel) {
        // As 8-bit channels, the way the picture is written.
        const double v = std::round(datagen::Clamp01(channel) * 255.0) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The least contrast of a letter pixel against its rim; the letters counted.
double LeastContrast(const datagen::ComboLook& combo, int& letters)
{
    const datagen::Canvas with = datagen::ComboPicture(combo);
    datagen::ComboLook plain = combo;
    plain.look.top = plain.look.bottom = plain.look.rim;
    const datagen::Canvas without = datagen::ComboPicture(plain);
    const datagen::TextCoverage text
        = datagen::RenderText(combo.word, datagen::TextStyle { combo.look.size, true }, 10);
    double least = 21;
    letters = 0;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            if (text.coverage[static_cast<size_t>(y) * text.width + x] < 255)
                continue;
            ++letters;
            const double a = Luminance(with.PixelAt(x + datagen::kComboPad, y + datagen::kComboPad));
            const double b = Luminance(without.PixelAt(x + datagen::kComboPad, y + datagen::kComboPad));
            least = std::min(least, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
    return least;
}

TEST(ComboPictureTest, EachComboWordStandsOffItsRim)
{
    datagen::ComboLook oldLook = datagen::ComboWordLook(1);
    oldLook.look.rim = datagen::kWhite;
    const struct {
        const char* what;
        datagen::ComboLook combo;
        bool readable;
    } cases[] = {
        { "level 1", datagen::ComboWordLook(1), true },
        { "level 2", datagen::ComboWordLook(2), true },
        { "level 3", datagen::ComboWordLook(3), true },
        { "level 1's letters in a white rim", oldLook, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int letters = 0;
        const double least = LeastContrast(c.combo, letters);
        EXPECT_GT(letters, 200);
        EXPECT_EQ(least >= 4.5, c.readable) << "reads at " << least << " to 1";
    }
}

} // namespace
