// Pictures of the story after the dark trench's card game: the crack in the
// trench floor, dark and then lit with the great pearl showing in it, and the
// crab's lantern hanging over it with its cone of light.
#include "tools/datagen/PictureKit.h"

#include <cmath>
#include <tuple>
#include <vector>

namespace datagen {

namespace {

const Rgba kWarmLight = Hex(0xFFE3A0);
const Rgba kBrass = Hex(0xB8893A);
const Rgba kRockDeep = Hex(0x0B1C28);

Canvas::Distance Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return EllipseDistance(x, y, cx, cy, rx, ry); };
}

Canvas::Distance Stroke(float ax, float ay, float bx, float by, float half)
{
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - half; };
}

// The crack: two boulders on the trench floor with a narrow cleft between them,
// the pearl wedged low in the cleft. Unlit, the rock is near black and the pearl
// a dull grey sliver; lit from the lantern above, the boulders' faces towards
// the cleft catch the warm light and the pearl shines out of the rock.
Canvas Crevice(bool lit)
{
    constexpr int kWidth = 400;
    constexpr int kHeight = 240;
    Canvas c(kWidth, kHeight);
    const float w = kWidth, h = kHeight;
    const float mid = w / 2;

    // A soft shadow on the sand beneath the rock.
    c.FillShape(Ellipse(mid, h - 30, w * 0.44f, 14), WithAlpha(kAbyss, 0.5f), 10.0f);

    // The depth of the cleft, and the pearl in it.
    c.FillShape(Ellipse(mid + 2, 170, 30, 52), Vertical(Hex(0x07131C), Hex(0x010509), 118, 222), 4.0f);
    const float pearlX = mid + 2, pearlY = 172, pearlR = 32;
    if (lit)
        c.Draw(GlowPicture(240, kWarmLight), static_cast<int>(pearlX) - 120, static_cast<int>(pearlY) - 130, 0.95f);
    c.FillShape(Circle(pearlX, pearlY, pearlR), [=](float x, float y) {
        const float t = Clamp01(std::hypot(x - (pearlX - 12), y - (pearlY - 12)) / (pearlR * 1.7f));
        return lit ? Mix(kWhite, Hex(0xD9CFC0), t) : Mix(Hex(0x6F7C84), Hex(0x1D2A33), t);
    });
    c.FillShape(Ellipse(pearlX - 10, pearlY - 14, 9, 5), WithAlpha(kWhite, lit ? 0.95f : 0.25f), 3.0f);

    // The two boulders, each a main body and a knob leaning over the cleft.
    const Canvas::Distance left = Union(Ellipse(92, 158, 92, 76), Ellipse(126, 124, 52, 42));
    const Canvas::Distance right = Union(Ellipse(w - 90, 160, 88, 74), Ellipse(w - 124, 126, 50, 40));
    for (const auto* boulder : { &left, &right }) {
        c.FillShape(*boulder, Vertical(lit ? Hex(0x3A5566) : Hex(0x22384A), kRockDeep, 50, h - 20), 1.5f);
        if (lit)
            // The lantern's light on the faces nearest the cleft.
            c.AddShape(
                *boulder,
                [=](float x, float y) {
                    const float near = Clamp01(1 - std::fabs(x - mid) / 150);
                    const float high = Clamp01(1.2f - y / h);
                    return WithAlpha(kWarmLight, 0.75f * near * near * high);
                },
                1.5f);
    }

    // Cracks and pits in the rock.
    const Rgba seam = WithAlpha(kAbyss, 0.7f);
    c.FillShape(Stroke(50, 120, 86, 158, 1.6f), seam, 1.2f);
    c.FillShape(Stroke(86, 158, 74, 200, 1.4f), seam, 1.2f);
    c.FillShape(Stroke(w - 52, 124, w - 92, 168, 1.6f), seam, 1.2f);
    c.FillShape(Stroke(w - 92, 168, w - 78, 204, 1.4f), seam, 1.2f);
    for (const auto& [x, y, r] : { std::tuple { 40.0f, 176.0f, 6.0f }, std::tuple { 132.0f, 96.0f, 4.0f },
             std::tuple { w - 44, 182.0f, 6.0f }, std::tuple { w - 130, 98.0f, 4.0f } })
        c.FillShape(Circle(x, y, r), WithAlpha(kAbyss, 0.5f), 2.0f);
    if (lit) {
        // Motes drifting in the light over the crack.
        Random random(1422);
        for (int i = 0; i < 14; ++i) {
            const float x = random.Range(mid - 80, mid + 80), y = random.Range(8, 90);
            c.AddShape(
                Circle(x, y, random.Range(1.0f, 2.4f)), [](float, float) { return WithAlpha(kWarmLight, 0.7f); }, 1.5f);
        }
    }
    return c;
}

// The crab's lantern, lit and hanging, with its cone of warm light falling
// straight down: what the lantern turns into when it reaches the crack.
Canvas LanternBeam()
{
    constexpr int kWidth = 220;
    constexpr int kHeight = 300;
    Canvas c(kWidth, kHeight);
    const float w = kWidth, h = kHeight;
    const float mid = w / 2;

    // The cone: bright under the lantern, fading with depth and to its sides.
    const float coneTop = 96;
    c.AddShape(
        Polygon({ mid - 22, coneTop, mid + 22, coneTop, w - 6, h, 6, h }),
        [=](float x, float y) {
            const float depth = Clamp01((y - coneTop) / (h - coneTop));
            const float half = 22 + (mid - 28) * depth;
            const float side = Clamp01(std::fabs(x - mid) / half);
            return WithAlpha(kWarmLight, 0.5f * (1 - depth * 0.8f) * (1 - side * side));
        },
        10.0f);
    c.Draw(GlowPicture(150, kWarmLight), static_cast<int>(mid) - 75, 6, 0.9f);

    // The lantern: the ring it hangs by, the cap, the glass with its flame, the foot.
    const float top = 14;
    c.FillShape(
        [=](float x, float y) { return std::fabs(EllipseDistance(x, y, mid, top + 6, 9, 7)) - 2.0f; }, kBrass, 1.0f);
    c.FillShape(Polygon({ mid - 22, top + 36, mid + 22, top + 36, mid + 12, top + 18, mid - 12, top + 18 }),
        Vertical(Lighter(kBrass, 0.3f), Darker(kBrass, 0.3f), top + 18, top + 36), 1.0f);
    c.FillShape(RoundRect(mid - 24, top + 36, 48, 56, 8),
        Vertical(Lighter(Hex(0xFFE58A), 0.35f), Hex(0xFFE58A), top + 36, top + 92), 1.0f);
    c.FillShape(Ellipse(mid, top + 66, 7, 13), kWhite, 4.0f);
    for (float x : { mid - 24, mid, mid + 24 })
        c.FillShape(Stroke(x, top + 36, x, top + 92, 1.5f), Darker(kBrass, 0.2f), 1.0f);
    c.FillShape(RoundRect(mid - 27, top + 90, 54, 9, 3), kBrass, 1.0f);
    return c;
}

} // namespace

void WritePairsEndPictures(PictureWriter& write)
{
    write("pairs_end/crevice", Crevice(false));
    write("pairs_end/crevice_lit", Crevice(true));
    write("pairs_end/lantern_beam", LanternBeam());
}

} // namespace datagen
