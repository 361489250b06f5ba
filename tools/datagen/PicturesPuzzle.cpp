// Pictures of the puzzle board: three underwater scenes, each cut into a grid of
// interlocking pieces (tabs and sockets drawn into the pieces' alpha, so that a
// click on the empty corner of a piece falls through to the one below); the
// backdrop with the tray where a picture is laid; the three end pictures of the
// treasure chest, and those of the turtle's and the garden's puzzles; the
// firework spark.
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

// Shared with the level files: the picture is 480 x 360, cut into 4 x 3 cells of
// 120, and every piece picture reaches kMargin beyond its cell on each side for
// the tabs.
constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr int kCell = 120;
constexpr int kMargin = 26;
constexpr float kTab = 19.0f;

const FishLook kTang { Hex(0xFFD23F), Hex(0xFFF1B0), Hex(0xF0A91F), WithAlpha(kWhite, 0.0f), 0.32f, 0.27f, false };
const FishLook kBlue { Hex(0x3A7BD5), Hex(0xCFE4FF), Hex(0x1D4FA8), Hex(0xFFD23F), 0.36f, 0.2f, true };
const FishLook kClown { Hex(0xFF8A3D), Hex(0xFFE0C2), Hex(0xE0622A), kWhite, 0.33f, 0.22f, false };

// A fish of the look drawn into the scene, facing right (or left), `size` long.
void PlaceFish(Canvas& scene, const FishLook& look, float x, float y, float size, bool left)
{
    const int cel = 96;
    Canvas fish = FishStrip(look, cel, 1);
    if (left) {
        Canvas mirrored(cel, cel);
        mirrored.FillAll(
            [&](float px, float py) { return fish.PixelAt(cel - 1 - static_cast<int>(px), static_cast<int>(py)); });
        fish = mirrored;
    }
    scene.DrawScaled(fish, x - size / 2, y - size / 2, size, size);
}

Canvas Chest(int w, int h, float open)
{
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const Rgba wood = Hex(0x8A5A2B), dark = Hex(0x4E3015), gold = Hex(0xF2C14E);
    // Light pouring out of the opened lid.
    if (open > 0) {
        c.AddShape(
            Polygon({ fw * 0.2f, fh * 0.45f, fw * 0.8f, fh * 0.45f, fw, 0, 0, 0 }),
            [=](float, float y) { return WithAlpha(Hex(0xFFF3B0), 0.55f * open * Clamp01(y / (fh * 0.45f))); }, 6.0f);
    }
    // The box.
    c.FillShape(
        RoundRect(fw * 0.12f, fh * 0.48f, fw * 0.76f, fh * 0.44f, 8), Vertical(wood, dark, fh * 0.48f, fh), 1.5f);
    c.FillShape(RoundRect(fw * 0.12f, fh * 0.6f, fw * 0.76f, fh * 0.06f, 2), gold, 1.0f);
    c.FillShape(RoundRect(fw * 0.45f, fh * 0.56f, fw * 0.1f, fh * 0.16f, 3), Hex(0xD9A72E), 1.0f);
    // Gold and pearls inside once it opens.
    if (open > 0) {
        Random random(41);
        for (int i = 0; i < 14; ++i) {
            const float x = fw * random.Range(0.2f, 0.8f), y = fh * random.Range(0.4f, 0.5f);
            const bool pearl = i % 4 == 0;
            c.FillShape(Circle(x, y, fw * (pearl ? 0.035f : 0.03f)), pearl ? kPearl : gold, 1.0f);
        }
    }
    // The lid: closed on the box, or tipped back.
    const float lidTop = fh * (0.3f - 0.22f * open);
    c.FillShape(RoundRect(fw * 0.1f, lidTop, fw * 0.8f, fh * 0.2f, 14),
        Vertical(Lighter(wood, 0.15f), wood, lidTop, lidTop + fh * 0.2f), 1.5f);
    c.FillShape(RoundRect(fw * 0.1f, lidTop + fh * 0.08f, fw * 0.8f, fh * 0.04f, 2), gold, 1.0f);
    return c;
}

// The sea turtle seen from above, heading right, her shell centred on (tx, ty);
// at a size `k` of 1 she is about 210 units from tail to head.
void Turtle(Canvas& c, float tx, float ty, float k)
{
    const Rgba shell = Hex(0x4F7F3A), skin = Hex(0x9CC47A);
    for (float side : { -1.0f, 1.0f }) {
        c.FillShape(Polygon({ tx - 20 * k, ty + side * 20 * k, tx + 30 * k, ty + side * 30 * k, tx - 40 * k,
                        ty + side * 95 * k }),
            skin, 1.5f);
        c.FillShape(Polygon({ tx - 60 * k, ty + side * 20 * k, tx - 90 * k, ty + side * 55 * k, tx - 75 * k,
                        ty + side * 10 * k }),
            skin, 1.5f);
    }
    c.FillShape(Circle(tx + 95 * k, ty, 24 * k), skin, 1.5f);
    c.FillShape(Circle(tx + 105 * k, ty - 8 * k, 4 * k), kInk, 1.0f);
    c.FillShape([=](float x, float y) { return EllipseDistance(x, y, tx, ty, 85 * k, 55 * k); },
        Vertical(Lighter(shell, 0.2f), Darker(shell, 0.3f), ty - 55 * k, ty + 55 * k), 1.5f);
    for (int i = 0; i < 5; ++i)
        c.FillShape(
            Circle(tx + (-45 + 22 * static_cast<float>(i)) * k, ty + (-8 + 14 * static_cast<float>(i % 2)) * k, 13 * k),
            WithAlpha(Hex(0xC8E08A), 0.45f), 2.0f);
}

// The end pictures of these puzzles are 480 x 468 and drawn centred on the
// screen, so that their upper 360 rows lie on the tray (272, 150) and their
// places are the laid picture's own: what they add lies on the laid scene, whose
// creatures stay where they are. The closing text covers the screen's lower
// half, so what matters lies above the picture's row 234.
constexpr int kEndWidth = 480;
constexpr int kEndHeight = 468;

// The end of the turtle's puzzle: the laid turtle (shell at 240, 160, head at
// 335, 160) wakes in a glow, then a trail of bubbles leaves her head and
// lengthens, up and away to the right: the way she will show.
Canvas TurtleLeading(int stage)
{
    Canvas c(kEndWidth, kEndHeight);
    const float s = static_cast<float>(stage);
    c.Draw(GlowPicture(280, Hex(0xBFE9FF)), 100, 20, 0.3f + 0.1f * s);
    const float headX = 335, headY = 160;
    for (int i = 0; i < 5 * stage; ++i) {
        const float t = static_cast<float>(i);
        const float bx = headX + 30 + 11 * t, by = headY - 8 - 9 * t + 5 * std::sin(t * 1.3f);
        if (bx > 470 || by < 8)
            break;
        c.FillShape(
            [=](float x, float y) {
                return std::fabs(EllipseDistance(
                           x, y, bx, by, 3.5f + static_cast<float>(i % 3), 3.5f + static_cast<float>(i % 3)))
                    - 1.0f;
            },
            WithAlpha(kWhite, 0.75f), 1.2f);
    }
    return c;
}

// The end of the garden's puzzle: light falls on the mended garden, stronger at
// each step, sparks rise over its corals, and at last a school of clownfish
// swims back in over the kelp. The chest the closing text speaks of lies out of
// sight below.
Canvas GardenMended(int stage)
{
    Canvas c(kEndWidth, kEndHeight);
    const float s = static_cast<float>(stage);
    const Rgba light = Hex(0xFFF3C4);
    for (int i = 0; i < 3; ++i) {
        const float x = 90 + 150 * static_cast<float>(i);
        c.AddShape(
            Polygon({ x - 18, 0, x + 18, 0, x - 30, 226, x - 90, 226 }),
            [=](float, float y) { return WithAlpha(light, (0.12f + 0.08f * s) * (1 - Clamp01(y / 240))); }, 8.0f);
    }
    Random random(77);
    for (int i = 0; i < 8 + 10 * stage; ++i) {
        const float x = random.Range(20, 460), y = random.Range(30, 210), r = random.Range(1.5f, 3.5f);
        c.FillShape(Circle(x, y, r), WithAlpha(kWhite, 0.7f), 1.5f);
    }
    if (stage == 2)
        for (int i = 0; i < 4; ++i)
            PlaceFish(c, kClown, 40 + 34 * static_cast<float>(i), 44 + 20 * static_cast<float>(i % 2), 40, false);
    return c;
}

// One of the three scenes, 480 x 360.
Canvas Scene(int which)
{
    Canvas c(480, 360);
    c.DrawScaled(Seascape(static_cast<uint32_t>(300 + which), true), 0, 0, 480, 360);
    Random random(static_cast<uint32_t>(70 + which));
    if (which == 0) {
        // A coral garden: kelp, round corals and a tang.
        for (int i = 0; i < 6; ++i)
            Kelp(c, random.Range(20, 460), 360, random.Range(150, 260), random.Range(7, 11), random.Range(0, 6),
                Mix(Hex(0x2E8B57), Hex(0x7BC96F), random.Unit()));
        for (int i = 0; i < 5; ++i) {
            const float x = 40 + 95 * static_cast<float>(i), r = random.Range(22, 34);
            c.FillShape(Circle(x, 350, r), Mix(kCoral, Hex(0xFF5FA2), random.Unit()), 1.5f);
            c.FillShape(Circle(x - r * 0.3f, 350 - r * 0.35f, r * 0.35f), WithAlpha(kWhite, 0.35f), 3.0f);
        }
        PlaceFish(c, kTang, 170, 150, 120, false);
        PlaceFish(c, kBlue, 350, 95, 80, true);
    } else if (which == 1) {
        // The treasure: a chest half in the sand with a clownfish school.
        c.DrawScaled(Chest(200, 160, 0.6f), 150, 190, 200, 160);
        for (int i = 0; i < 4; ++i)
            Kelp(c, random.Range(10, 120), 360, random.Range(140, 220), 8, random.Range(0, 6), Hex(0x3E9F62));
        for (int i = 0; i < 5; ++i)
            PlaceFish(c, kClown, 300 + 28 * static_cast<float>(i), 70 + 22 * static_cast<float>(i % 3), 60, true);
    } else {
        // The turtle's reef: a sea turtle gliding over rocks.
        for (int i = 0; i < 7; ++i) {
            const float x = random.Range(0, 480), r = random.Range(28, 55);
            c.FillShape(Circle(x, 372, r), Mix(Hex(0x5B6770), Hex(0x8C9AA3), random.Unit()), 2.0f);
        }
        Turtle(c, 240, 160, 1.0f);
        PlaceFish(c, kTang, 90, 70, 60, false);
        PlaceFish(c, kTang, 400, 290, 50, true);
    }
    return c;
}

// Which side of an inner edge carries the tab: +1 the right or lower piece, -1
// the left or upper one. Fixed per scene so that the pieces fit each other.
int TabSide(int which, int index)
{
    return ((which * 7 + index * 5 + index / 3) % 3 == 0) ? -1 : 1;
}

void WritePuzzle(PictureWriter& write, int which, const std::string& name)
{
    const PuzzleCut cut { kColumns, kRows, kCell, kCell, kMargin, kTab, 20,
        [which](int edge) { return TabSide(which, edge); } };
    WritePuzzlePieces(write, Scene(which), cut, name);
}

// The board's backdrop: open water with a sunken tray where the picture goes
// (272, 150, 480 x 360 in design units).
Canvas Backdrop(uint32_t seed)
{
    Canvas c = Seascape(seed, true);
    c.FillShape(RoundRect(262, 140, 500, 380, 16), WithAlpha(kAbyss, 0.55f), 6.0f);
    c.FillShape([](float x, float y) { return std::fabs(RoundRectDistance(x, y, 266, 144, 492, 372, 12)) - 2.0f; },
        WithAlpha(kSeafoam, 0.5f), 1.0f);
    return c;
}

} // namespace

namespace {

// The signed distance of piece (row, column) in its own picture.
Canvas::Distance PieceShape(const PuzzleCut& cut, int row, int column)
{
    struct Knob {
        float x, y;
        bool out;
    };
    std::vector<Knob> knobs;
    const float m = static_cast<float>(cut.margin), sw = static_cast<float>(cut.cellWidth),
                sh = static_cast<float>(cut.cellHeight);
    const float neck = cut.tab * 0.55f;
    // Right and left edges (vertical edges between columns).
    if (column + 1 < cut.columns) {
        const int side = cut.tabSide(row * cut.columns + column);
        knobs.push_back({ m + sw + (side < 0 ? neck : -neck), m + sh / 2, side < 0 });
    }
    if (column > 0) {
        const int side = cut.tabSide(row * cut.columns + column - 1);
        knobs.push_back({ m + (side > 0 ? -neck : neck), m + sh / 2, side > 0 });
    }
    // Lower and upper edges.
    if (row + 1 < cut.rows) {
        const int side = cut.tabSide(cut.horizontalBase + row * cut.columns + column);
        knobs.push_back({ m + sw / 2, m + sh + (side < 0 ? neck : -neck), side < 0 });
    }
    if (row > 0) {
        const int side = cut.tabSide(cut.horizontalBase + (row - 1) * cut.columns + column);
        knobs.push_back({ m + sw / 2, m + (side > 0 ? -neck : neck), side > 0 });
    }
    const float tab = cut.tab;
    return [=](float x, float y) {
        float d = RoundRectDistance(x, y, m, m, sw, sh, 2);
        for (const Knob& knob : knobs) {
            const float k = std::sqrt((x - knob.x) * (x - knob.x) + (y - knob.y) * (y - knob.y)) - tab;
            d = knob.out ? std::min(d, k) : std::max(d, -k);
        }
        return d;
    };
}

} // namespace

void WritePuzzlePieces(PictureWriter& write, const Canvas& scene, const PuzzleCut& cut, const std::string& name)
{
    for (int row = 0; row < cut.rows; ++row) {
        for (int column = 0; column < cut.columns; ++column) {
            Canvas piece(cut.cellWidth + 2 * cut.margin, cut.cellHeight + 2 * cut.margin);
            const int ox = column * cut.cellWidth - cut.margin, oy = row * cut.cellHeight - cut.margin;
            const Canvas::Distance shape = PieceShape(cut, row, column);
            piece.FillShape(
                shape,
                [&](float x, float y) {
                    const int sx = std::clamp(ox + static_cast<int>(x), 0, scene.Width() - 1);
                    const int sy = std::clamp(oy + static_cast<int>(y), 0, scene.Height() - 1);
                    return scene.PixelAt(sx, sy);
                },
                1.0f);
            // A thin light rim so that the cut reads on the dark water.
            piece.FillShape([&](float x, float y) { return std::fabs(shape(x, y) + 0.8f) - 0.8f; },
                WithAlpha(kSeafoam, 0.55f), 1.0f);
            write("puzzle/" + name + "/piece_" + std::to_string(row) + "_" + std::to_string(column), piece);
        }
    }
    // The whole picture, for the level map and the previews.
    write("puzzle/" + name + "/whole", scene);
}

void WritePuzzlePictures(PictureWriter& write)
{
    WritePuzzle(write, 0, "garden");
    WritePuzzle(write, 1, "treasure");
    WritePuzzle(write, 2, "turtle");
    write("puzzle/backdrop_garden", Backdrop(407), Format::Jpeg);
    write("puzzle/backdrop_treasure", Backdrop(410), Format::Jpeg);
    write("puzzle/backdrop_turtle", Backdrop(406), Format::Jpeg);
    // The end pictures: the chest closed, opening and open.
    write("predmet/sunduk_01", Chest(360, 300, 0.0f));
    write("predmet/sunduk_02", Chest(360, 300, 0.5f));
    write("predmet/sunduk_03", Chest(360, 300, 1.0f));
    // The turtle's and the garden's own end pictures, after their puzzles.
    for (int stage = 0; stage < 3; ++stage) {
        write("puzzle/turtle/end_" + std::to_string(stage + 1), TurtleLeading(stage));
        write("puzzle/garden/end_" + std::to_string(stage + 1), GardenMended(stage));
    }
    write("particles/win_competition", GlowPicture(32, Hex(0xFFD98A)));
}

} // namespace datagen
