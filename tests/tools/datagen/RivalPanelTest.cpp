// The rival's panel that a race's background draws on the right: it holds all
// that the board draws there (the rival's goal icons, its air bar and its four
// shot pictures) and keeps clear of the screen's right edge. The panel is found
// as the clearly drawn part of the race's rival piece, a picture of its own
// that slides away with the field.
#include "tools/datagen/PictureKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Rect {
    int left, top, right, bottom; // right and bottom exclusive
};

bool Holds(const Rect& outer, const Rect& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right
        && inner.bottom <= outer.bottom;
}

// The box around the pixels the glass covers (more opaque than its shadow or a
// slot drawn on its own).
Rect DrawnPart(const datagen::Canvas& piece)
{
    const std::vector<uint32_t> a = piece.ToArgb();
    Rect box { piece.Width(), piece.Height(), 0, 0 };
    for (int y = 0; y < piece.Height(); ++y)
        for (int x = 0; x < piece.Width(); ++x) {
            if ((a[static_cast<size_t>(y * piece.Width() + x)] >> 24) > 120) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    return box;
}

// What the board draws on the rival's side, in design units: the goal icons
// (50 x 50, three by two from x 837), the air bar (the bar picture at 848, 484),
// the air numbers centred at 960 above it, and the four shot pictures (150 x 46
// at x 833, one every 50 units from y 553).
std::vector<Rect> RivalFurniture()
{
    std::vector<Rect> furniture;
    for (int row = 0; row < 2; ++row)
        for (int x : { 24, 83, 141 })
            furniture.push_back({ x + 813, 285 + 54 * row, x + 813 + 50, 285 + 54 * row + 50 });
    furniture.push_back({ 848, 484, 848 + datagen::kOxygenBarWidth, 484 + 26 });
    furniture.push_back({ 920, 445, 1000, 470 });
    for (int kind = 1; kind <= 4; ++kind)
        furniture.push_back({ 833, 503 + 50 * kind, 833 + 150, 503 + 50 * kind + 46 });
    return furniture;
}

TEST(RivalPanelTest, TheRivalsPanelHoldsItsShotsAndKeepsOffTheScreensEdge)
{
    const std::vector<datagen::FieldPiece> pieces = datagen::MatchThreeFurniture(300, 130, 8, 8, 60, true, true);
    const auto rival
        = std::find_if(pieces.begin(), pieces.end(), [](const datagen::FieldPiece& p) { return p.suffix == "rival"; });
    ASSERT_NE(rival, pieces.end());
    const Rect panel = DrawnPart(rival->picture);
    ASSERT_LT(panel.left, panel.right);
    for (const Rect& piece : RivalFurniture()) {
        SCOPED_TRACE(::testing::Message() << "piece at " << piece.left << ", " << piece.top);
        EXPECT_TRUE(Holds(panel, piece)) << "panel " << panel.left << ", " << panel.top << " to " << panel.right << ", "
                                         << panel.bottom;
    }
    // At least as far from the right edge as the player's panel is from the
    // left one, less the soft shadow.
    EXPECT_LE(panel.right, 1024 - 6);
}

TEST(RivalPanelTest, PlantedPanelsThatMissTheirFurnitureAreFound)
{
    const std::vector<Rect> furniture = RivalFurniture();
    const auto holdsAll = [&](const Rect& panel) {
        return std::all_of(furniture.begin(), furniture.end(), [&](const Rect& piece) { return Holds(panel, piece); });
    };
    EXPECT_TRUE(holdsAll({ 822, 260, 1014, 758 }));
    EXPECT_FALSE(holdsAll({ 822, 260, 1014, 520 })); // the shots hang below it
    EXPECT_FALSE(holdsAll({ 840, 260, 1014, 758 })); // the shots stick out on the left
    EXPECT_FALSE(holdsAll({ 822, 300, 1014, 758 })); // the upper goals stick out
}

} // namespace
