#include "GameAppTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "game/app/TipBox.h"

#include <gtest/gtest.h>

namespace {

using gametest::MakeImage;

constexpr uint32_t kLeft = 0xFFFF0000, kCenter = 0xFF00FF00, kRight = 0xFF0000FF;

// The pieces along one row of the target, as letters: L, C, R, or . where nothing was drawn.
std::string RowOf(MemoryImage& image, int y)
{
    std::string row;
    const uint32_t* bits = image.GetPixels();
    for (int x = 0; x < image.GetWidth(); ++x) {
        const uint32_t p = bits[x + y * image.GetWidth()];
        // The blend may round a full channel down by one.
        const bool red = (p >> 16 & 0xFF) > 0xF0, green = (p >> 8 & 0xFF) > 0xF0, blue = (p & 0xFF) > 0xF0;
        row += p == 0                ? '.'
            : red && !green && !blue ? 'L'
            : green && !red && !blue ? 'C'
            : blue && !red && !green ? 'R'
                                     : '?';
    }
    return row;
}

TEST(TipBox, CentrePiecesCoverTheWidthRoundedUp)
{
    auto left = MakeImage(3, 2, std::vector<uint32_t>(6, kLeft));
    auto center = MakeImage(4, 2, std::vector<uint32_t>(8, kCenter));
    auto right = MakeImage(2, 2, std::vector<uint32_t>(4, kRight));
    const TipBoxImages images { left.get(), center.get(), right.get() };
    struct Case {
        int width;
        float scale;
        int row;
        std::string expected;
    };
    const Case cases[] = {
        { 15, 1, 1, ".LLLCCCCCCCCCCCCRR......" }, // 2.5 centre widths: three pieces
        { 13, 1, 1, ".LLLCCCCCCCCRR.........." }, // exactly two
        { 5, 1, 1, ".LLLRR.................." }, // none: right follows left
        { 2, 1, 1, ".LLLRR.................." }, // narrower than the ends
        { 18, 2, 2, "..LLLLLLCCCCCCCCRRRR...." }, // sizes and position scaled
    };
    for (const Case& c : cases) {
        auto target = MakeImage(24, 6);
        Graphics g(target.get());
        DrawTipBox(&g, images, c.scale, c.width, 1, 1);
        EXPECT_EQ(RowOf(*target, c.row), c.expected) << c.width << " at scale " << c.scale;
        EXPECT_EQ(RowOf(*target, c.row - 1), std::string(24, '.'));
    }
}

TEST(TipBox, MissingPieceDrawsNothing)
{
    auto piece = MakeImage(3, 2, std::vector<uint32_t>(6, kLeft));
    auto empty = MakeImage(0, 0);
    const TipBoxImages cases[] = {
        { nullptr, piece.get(), piece.get() }, { piece.get(), nullptr, piece.get() },
        { piece.get(), piece.get(), nullptr }, { piece.get(), empty.get(), piece.get() }, // a centre without width
    };
    for (const TipBoxImages& images : cases) {
        auto target = MakeImage(24, 4);
        Graphics g(target.get());
        DrawTipBox(&g, images, 1, 20, 0, 0);
        EXPECT_EQ(RowOf(*target, 0), std::string(24, '.'));
    }
}

} // namespace
