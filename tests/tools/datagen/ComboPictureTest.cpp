// A combo's word reads at 4.5 to 1 or more against what lies around its
// letters in the picture the combo effect draws: every pixel the letters cover
// whole against every pixel of the rim the picture shows around them (read from
// the picture, beside the letters; it is opaque there but at the letters'
// corners, so whatever the board shows behind the picture stays outside it). The
// look these words once had, light letters in a white rim, fails.
#include "tools/datagen/PictureKit.h"
#include "tools/datagen/TextPainter.h"

#include "WrittenContrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using datagen::Rgba;

// What the picture shows of a combo's word: the letters' pixels (those the
// letters cover whole) and their rim's (those the letters do not touch, beside
// one they cover half or more), as drawn.
struct DrawnWord {
    std::vector<Rgba> letters;
    std::vector<Rgba> rim;
};

DrawnWord ReadWord(const datagen::ComboLook& combo)
{
    const datagen::Canvas picture = datagen::ComboPicture(combo);
    const datagen::TextCoverage text
        = datagen::RenderText(combo.word, datagen::TextStyle { combo.look.size, true }, 10);
    const auto coverage = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= text.width || y >= text.height)
            return 0;
        return static_cast<int>(text.coverage[static_cast<size_t>(y) * text.width + x]);
    };
    DrawnWord word;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            const Rgba pixel = picture.PixelAt(x + datagen::kComboPad, y + datagen::kComboPad);
            if (coverage(x, y) == 255) {
                word.letters.push_back(pixel);
                continue;
            }
            if (coverage(x, y) > 0)
                continue;
            // Beside a pixel the letters cover half or more: within a pixel of
            // their edge, where the rim stands whole.
            const bool touches = coverage(x - 1, y) >= 128 || coverage(x + 1, y) >= 128 || coverage(x, y - 1) >= 128
                || coverage(x, y + 1) >= 128;
            if (touches)
                word.rim.push_back(pixel);
        }
    return word;
}

// The least contrast of any letter pixel against any pixel of the rim.
double LeastContrast(const DrawnWord& word)
{
    // Against each letter pixel the rim pixels nearest it in luminance stand least apart.
    std::vector<double> rim;
    for (const Rgba& pixel : word.rim)
        rim.push_back(WrittenLuminance(pixel));
    std::sort(rim.begin(), rim.end());
    double least = 21;
    for (const Rgba& pixel : word.letters) {
        const double letter = WrittenLuminance(pixel);
        const auto above = std::lower_bound(rim.begin(), rim.end(), letter);
        if (above != rim.end())
            least = std::min(least, ContrastOfLuminances(letter, *above));
        if (above != rim.begin())
            least = std::min(least, ContrastOfLuminances(letter, *std::prev(above)));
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
        const DrawnWord word = ReadWord(c.combo);
        EXPECT_GT(word.letters.size(), 200u);
        EXPECT_GT(word.rim.size(), 200u);
        // The rim stands between the letters and what lies behind the picture:
        // every pixel of it at least half opaque, most of them wholly (at the
        // letters' corners it thins).
        size_t opaque = 0;
        float leastOpaque = 1;
        for (const Rgba& rim : word.rim) {
            opaque += rim.a >= 254.0f / 255.0f ? 1 : 0;
            leastOpaque = std::min(leastOpaque, rim.a);
        }
        EXPECT_GE(opaque * 4, word.rim.size() * 3) << opaque << " of " << word.rim.size() << " wholly opaque";
        EXPECT_GE(leastOpaque, 0.5f);
        const double least = LeastContrast(word);
        EXPECT_EQ(least >= 4.5, c.readable) << "reads at " << least << " to 1";
    }
}

} // namespace
