// The blurred copies the data set brings beside the level backdrops: the
// generator's blur and the game's own each give, pixel for pixel, the mean over
// the square worked out by hand (so a copy made at build time is the copy a
// level would make), and every backdrop of the built data set has its copy.
// The field's furniture is drawn apart from the reef and blurred alone: laid
// over the reef's blurred copy it gives what blurring both laid together gives,
// and a piece that reaches beyond the place the level file lays it at is
// refused.
#include "tools/datagen/BlurredBackdrops.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/ImagePixels.h"
#include "tests/support/CannotRunHere.h"
#include "tools/datagen/PictureKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The box blur worked out by hand: every pixel but those of the last column
// and the last row becomes, channel by channel, the whole-number mean of the
// pixels of alpha above 0 in the (2r + 1) x (2r + 1) square around it inside the
// picture; a pixel without such a neighbour keeps its value.
std::vector<uint32_t> MeanOverTheSquare(const std::vector<uint32_t>& pixels, int width, int height, int radius)
{
    std::vector<uint32_t> blurred = pixels;
    for (int y = 0; y + 1 < height; ++y)
        for (int x = 0; x + 1 < width; ++x) {
            uint64_t sums[4] = {}, count = 0;
            for (int sy = std::max(y - radius, 0); sy <= std::min(y + radius, height - 1); ++sy)
                for (int sx = std::max(x - radius, 0); sx <= std::min(x + radius, width - 1); ++sx) {
                    const uint32_t pixel = pixels[static_cast<size_t>(sy * width + sx)];
                    if ((pixel >> 24) == 0)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        sums[c] += pixel >> (24 - 8 * c) & 0xFF;
                    ++count;
                }
            if (count == 0)
                continue;
            uint32_t mean = 0;
            for (int c = 0; c < 4; ++c)
                mean |= static_cast<uint32_t>(sums[c] / count) << (24 - 8 * c);
            blurred[static_cast<size_t>(y * width + x)] = mean;
        }
    return blurred;
}

TEST(BlurredBackdrops, TheCopyAndTheGamesBlurAreTheMeanOverTheSquare)
{
    struct Case {
        int width, height, radius;
        bool transparentPatches;
    };
    // Radii from none to wider than the picture; pictures of one row or column;
    // transparent places that the mean skips, and a patch wider than the radius
    // whose middle keeps its own value.
    const Case cases[] = { { 17, 11, 0, true }, { 17, 11, 1, true }, { 23, 19, 3, true }, { 40, 30, 6, false },
        { 40, 30, 6, true }, { 9, 7, 20, true }, { 1, 9, 2, true }, { 12, 1, 2, false } };
    std::mt19937 random(49);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " radius " << c.radius);
        std::vector<uint32_t> pixels(static_cast<size_t>(c.width * c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint32_t pixel = random();
                if (!c.transparentPatches)
                    pixel |= 0xFF000000u;
                else if (x >= 2 && x < 2 + c.radius * 2 + 3 && y >= 1 && y < 1 + c.radius * 2 + 3)
                    pixel &= 0x00FFFFFFu; // a patch with no opaque pixel near its middle
                else if (random() % 5 == 0)
                    pixel &= 0x00FFFFFFu;
                pixels[static_cast<size_t>(y * c.width + x)] = pixel;
            }
        const std::vector<uint32_t> expected = MeanOverTheSquare(pixels, c.width, c.height, c.radius);
        // The copy the data set brings.
        EXPECT_EQ(datagen::BoxBlurArgb(pixels, c.width, c.height, c.radius), expected);
        // The copy a level would make.
        MemoryImage source(nullptr), game(nullptr);
        for (MemoryImage* image : { &source, &game }) {
            image->SetSize(c.width, c.height);
            std::copy(pixels.begin(), pixels.end(), image->GetPixels());
            image->NoteBitsChanged();
        }
        BlurImage(&game, &source, c.radius);
        EXPECT_EQ(std::vector<uint32_t>(game.GetPixels(), game.GetPixels() + pixels.size()), expected);
    }
}

TEST(BlurredBackdrops, EveryBackdropOfTheDataSetHasItsCopy)
{
    const std::filesystem::path folder
        = std::filesystem::path(REEFCAST_GAME_FOLDER) / ".." / "gamedata" / "images" / "levels";
    if (!std::filesystem::exists(folder))
        REEFCAST_CANNOT_RUN_HERE("no game data built in " << folder);
    int backdrops = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() != ".jpg" || stem.find("_blur") != std::string::npos)
            continue;
        ++backdrops;
        EXPECT_TRUE(std::filesystem::exists(
            datagen::BlurredBackdropPath((folder / stem).string(), datagen::kBackdropBlurRadius)))
            << stem;
    }
    EXPECT_GE(backdrops, 30);
}

// A smooth reef (the light changes by far less than a level from pixel to
// pixel, as the water does under a panel) with a panel, its rim and a well on it.
struct FieldCase {
    datagen::Canvas reef { 160, 120 };
    datagen::Canvas piece { 160, 120 };
    FieldCase()
    {
        using namespace datagen;
        reef.FillAll([](float x, float y) { return Mix(Hex(0x2A9DB0), Hex(0x051A30), (x + 2 * y) / 400.0f); });
        piece.FillShape(RoundRect(30, 20, 80, 70, 12), WithAlpha(Hex(0xBDEBE1), 0.5f), 3.0f);
        piece.FillShape([](float x, float y) { return std::fabs(RoundRectDistance(x, y, 30, 20, 80, 70, 12)) - 1.0f; },
            WithAlpha(Hex(0xF3FAF6), 0.8f));
        piece.FillShape(RoundRect(45, 40, 30, 24, 6), WithAlpha(Hex(0x0A3656), 0.45f));
    }
};

TEST(BlurredBackdrops, AFieldPieceBlurredAloneLiesOverTheBlurredReefAsBothBlurredTogether)
{
    const FieldCase field;
    const int w = 160, h = 120, r = datagen::kBackdropBlurRadius;
    datagen::Canvas together = field.reef;
    together.Draw(field.piece, 0, 0);
    const std::vector<uint32_t> expected = datagen::BoxBlurArgb(together.ToArgb(), w, h, r);
    const std::vector<uint32_t> reef = datagen::BoxBlurArgb(field.reef.ToArgb(), w, h, r);
    const std::vector<uint32_t> piece = field.piece.BoxBlurred(r).ToArgb();
    int furthest = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const double alpha = double(piece[i] >> 24) / 255;
        for (int shift : { 16, 8, 0 }) {
            const double over
                = double(piece[i] >> shift & 0xFF) * alpha + double(reef[i] >> shift & 0xFF) * (1 - alpha);
            furthest = std::max(furthest, int(std::lround(std::fabs(over - double(expected[i] >> shift & 0xFF)))));
        }
    }
    EXPECT_LE(furthest, 3);
    // One box pass: the blur reaches the radius beyond the shape and no farther.
    EXPECT_GT(field.piece.BoxBlurred(r).PixelAt(30 - r + 1, 50).a, 0.0f);
    EXPECT_EQ(field.piece.BoxBlurred(r).PixelAt(30 - r - 3, 50).a, 0.0f);
}

TEST(BlurredBackdrops, AFieldPieceIsWrittenCutToItsPlaceAndRefusedWhenItReachesBeyond)
{
    const FieldCase field;
    const std::filesystem::path output = std::filesystem::temp_directory_path() / "reefcast_field_pieces";
    std::filesystem::remove_all(output);
    datagen::PictureSink none;
    datagen::PictureWriter write { output.string(), none };
    // The panel's blurred edge reaches 3 + 6 pixels beyond its outline.
    datagen::WriteLevelBackdrop(write, "sea", field.reef, { { "panel", field.piece, 18, 8, 104, 94 } });
    EXPECT_TRUE(write.ok);
    EXPECT_TRUE(std::filesystem::exists(output / "images" / "levels" / "sea.jpg"));
    EXPECT_TRUE(std::filesystem::exists(output / "images" / "levels" / "sea_panel.png"));
    const struct {
        int x, y, w, h;
    } tooSmall[] = { { 26, 8, 96, 94 }, { 18, 16, 104, 86 }, { 18, 8, 90, 94 }, { 18, 8, 104, 80 } };
    for (const auto& place : tooSmall)
        EXPECT_THROW(datagen::WriteLevelBackdrop(
                         write, "sea", field.reef, { { "panel", field.piece, place.x, place.y, place.w, place.h } }),
            std::logic_error)
            << place.x << "," << place.y << " " << place.w << "x" << place.h;
    std::filesystem::remove_all(output);
}

} // namespace
