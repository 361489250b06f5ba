// Pictures of the board's grid and effects: the empty place, the hint arrow,
// the small bubbles along the oxygen bar and the burst of a completed goal.
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

// A place that stays empty for the whole level: a dark, sunken tile with a
// faint rim, so that it reads as a hole in the grid.
Canvas EmptyPlace()
{
    Canvas c(60, 60);
    c.FillShape(RoundRect(1, 1, 58, 58, 8), Vertical(WithAlpha(kAbyss, 0.75f), WithAlpha(kInk, 0.6f), 0, 60));
    c.FillShape(
        [](float x, float y) { return std::fabs(RoundRect(2, 2, 56, 56, 7)(x, y)) - 0.6f; }, WithAlpha(kTeal, 0.5f));
    return c;
}

// The hint arrow: it points right; the grid turns it to face the move.
Canvas HelperArrow()
{
    Canvas c(28, 22);
    const auto arrow = Polygon({ 2, 7, 14, 7, 14, 1, 26, 11, 14, 21, 14, 15, 2, 15 });
    Canvas shape(28, 22);
    shape.FillShape(arrow, kWhite);
    c.DrawShadow(shape, 0, 1, 2, WithAlpha(kAbyss, 0.6f));
    c.FillShape(arrow, Vertical(Hex(0xFFF2B0), Hex(0xF5A623), 1, 21));
    c.FillShape([arrow](float x, float y) { return std::fabs(arrow(x, y)) - 0.5f; }, WithAlpha(kWhite, 0.9f));
    return c;
}

// The burst where a goal's last cell lands: a ring of light around a glow.
Canvas CompleteBurst()
{
    Canvas c(40, 40);
    c.AddShape(Circle(20, 20, 17), [](float x, float y) {
        const float d = std::sqrt((x - 20) * (x - 20) + (y - 20) * (y - 20));
        const float ring = std::max(0.0f, 1 - std::fabs(d - 13) / 4);
        const float core = std::max(0.0f, 1 - d / 10);
        return WithAlpha(Hex(0xFFF4C2), std::min(1.0f, ring + core * core));
    });
    return c;
}

} // namespace

void WriteBoardPictures(PictureWriter& write)
{
    write("cells/empty", EmptyPlace());
    write("helper", HelperArrow());
    write("particles/bubble_small", BubblePicture(10));
    write("particles/complete_collect", CompleteBurst());
}

} // namespace datagen
