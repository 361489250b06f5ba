// The blurred copies the data set brings beside the level backdrops: the blur
// by summed tables gives, pixel for pixel, what the game's own box blur gives
// (so a copy made at build time is the copy a level would make), and every
// backdrop of the built data set has its copy.
#include "tools/datagen/BlurredBackdrops.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/ImagePixels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(BlurredBackdrops, TheBlurIsTheGamesBoxBlur)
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
        MemoryImage source(nullptr), game(nullptr);
        for (MemoryImage* image : { &source, &game }) {
            image->SetSize(c.width, c.height);
            std::copy(pixels.begin(), pixels.end(), image->GetPixels());
            image->NoteBitsChanged();
        }
        BlurImage(&game, &source, c.radius);
        const std::vector<uint32_t> expected(game.GetPixels(), game.GetPixels() + pixels.size());
        EXPECT_EQ(datagen::BoxBlurArgb(pixels, c.width, c.height, c.radius), expected);
    }
}

TEST(BlurredBackdrops, EveryBackdropOfTheDataSetHasItsCopy)
{
    const std::filesystem::path folder
        = std::filesystem::path(REEFCAST_GAME_FOLDER) / ".." / "gamedata" / "images" / "levels";
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "no game data built in " << folder;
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

} // namespace
