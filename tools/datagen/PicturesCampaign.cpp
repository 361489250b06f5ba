// Pictures of the later levels of the campaign: the backgrounds of the kelp
// forest, the sunken ship, the dark trench and the third race; the ship's lamps,
// the lantern and the great pearl of their comics and finales; the two picture
// puzzles of twenty pieces with their backdrops; the end pictures of the last
// puzzle, where the great pearl wakes, and the pages after the last level;
// and the sparks of long runs, which the data walk found missing.
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace datagen {

namespace {

// Shared with the level files: a puzzle picture of 480 x 360 cut into 5 x 4 cells
// of 96 x 90; every piece picture reaches kMargin beyond its cell on each side
// for the tabs, and the tray is at (272, 150).
constexpr int kColumns = 5;
constexpr int kRows = 4;
constexpr int kCellW = 96;
constexpr int kCellH = 90;
constexpr int kMargin = 26;
constexpr float kTab = 17.0f;

const Rgba kGlow = Hex(0xFFE9A8);

const FishLook kTang { Hex(0xFFD23F), Hex(0xFFF1B0), Hex(0xF0A91F), WithAlpha(kWhite, 0.0f), 0.32f, 0.27f, false };
const FishLook kBlue { Hex(0x3A7BD5), Hex(0xCFE4FF), Hex(0x1D4FA8), Hex(0xFFD23F), 0.36f, 0.2f, true };
const FishLook kClown { Hex(0xFF8A3D), Hex(0xFFE0C2), Hex(0xE0622A), kWhite, 0.33f, 0.22f, false };

Canvas::Distance Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return EllipseDistance(x, y, cx, cy, rx, ry); };
}

Canvas::Distance Stroke(float ax, float ay, float bx, float by, float half)
{
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - half; };
}

// A fish of the look drawn into a scene, facing right (or left), `size` long.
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

// The great pearl, dull or shining, centred in a picture of `size`.
Canvas GreatPearl(int size, bool lit)
{
    Canvas c(size, size);
    const float m = static_cast<float>(size) / 2.0f, r = static_cast<float>(size) * 0.3f;
    if (lit)
        c.Draw(GlowPicture(size, kGlow), 0, 0, 0.9f);
    c.FillShape(Circle(m + 3, m + 5, r), WithAlpha(kAbyss, 0.35f), 5.0f);
    const Rgba body = lit ? kPearl : Greyed(Hex(0xC9C2CC), 0.5f);
    c.FillShape(Circle(m, m, r), [=](float x, float y) {
        const float t = Clamp01(std::hypot(x - (m - r * 0.35f), y - (m - r * 0.35f)) / (r * 1.6f));
        return Mix(kWhite, Darker(body, 0.25f), t);
    });
    c.FillShape(Ellipse(m - r * 0.35f, m - r * 0.4f, r * 0.28f, r * 0.18f), WithAlpha(kWhite, lit ? 0.9f : 0.5f), 3.0f);
    if (lit)
        for (int i = 0; i < 8; ++i) {
            const float a = kPi * static_cast<float>(i) / 4.0f;
            const float x0 = m + std::cos(a) * r * 1.1f, y0 = m + std::sin(a) * r * 1.1f;
            const float x1 = m + std::cos(a) * r * 1.6f, y1 = m + std::sin(a) * r * 1.6f;
            c.AddShape(
                Stroke(x0, y0, x1, y1, 2.0f), [](float, float) { return WithAlpha(kGlow, 0.7f); }, 2.0f);
        }
    return c;
}

// A hanging lamp of the ship (or the crab's lantern): brass cap, glass and ring,
// dark or lit with a warm glow.
Canvas Lamp(int w, int h, bool lit)
{
    Canvas c(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const Rgba brass = Hex(0xB8893A);
    if (lit)
        c.Draw(
            GlowPicture(std::min(w, h), kGlow), 0, static_cast<int>(fh - fw) / 2 + static_cast<int>(fh * 0.1f), 0.9f);
    // The ring and the cap.
    c.FillShape([=](float x, float y) { return std::fabs(EllipseDistance(x, y, fw / 2, fh * 0.08f, 9, 7)) - 2.0f; },
        brass, 1.0f);
    c.FillShape(Polygon({ fw * 0.3f, fh * 0.3f, fw * 0.7f, fh * 0.3f, fw * 0.6f, fh * 0.16f, fw * 0.4f, fh * 0.16f }),
        Vertical(Lighter(brass, 0.3f), Darker(brass, 0.3f), fh * 0.16f, fh * 0.3f), 1.0f);
    // The glass.
    const Rgba glass = lit ? Hex(0xFFE58A) : Greyed(Hex(0x6D8C95), 0.4f);
    c.FillShape(RoundRect(fw * 0.27f, fh * 0.3f, fw * 0.46f, fh * 0.5f, 8),
        Vertical(Lighter(glass, 0.35f), glass, fh * 0.3f, fh * 0.8f), 1.0f);
    if (lit)
        c.FillShape(Ellipse(fw / 2, fh * 0.55f, fw * 0.1f, fh * 0.12f), kWhite, 4.0f);
    for (float x : { 0.27f, 0.5f, 0.73f })
        c.FillShape(Stroke(fw * x, fh * 0.3f, fw * x, fh * 0.8f, 1.5f), Darker(brass, 0.2f), 1.0f);
    c.FillShape(RoundRect(fw * 0.24f, fh * 0.78f, fw * 0.52f, fh * 0.08f, 3), brass, 1.0f);
    return c;
}

// A dense clump of kelp that stands in front of the fish.
Canvas KelpClump()
{
    Canvas c(140, 368);
    Random random(1101);
    for (int i = 0; i < 5; ++i)
        Kelp(c, 20 + 25 * static_cast<float>(i), 368, random.Range(220, 350), random.Range(9, 13), random.Range(0, 6),
            Mix(Hex(0x1E6B4E), Hex(0x4FAF6A), random.Unit()));
    return c;
}

// The hull of a sunken ship lying on the sea floor, seen from the side.
void Hull(Canvas& c, float x, float y, float scale, bool broken)
{
    const Rgba wood = Hex(0x6B4A2B), dark = Hex(0x3A2614);
    const auto at = [=](std::vector<float> points) {
        for (size_t i = 0; i < points.size(); i += 2) {
            points[i] = x + points[i] * scale;
            points[i + 1] = y + points[i + 1] * scale;
        }
        return points;
    };
    c.FillShape(Polygon(at({ 0, 0, 300, 0, 260, 70, 40, 70 })), Vertical(wood, dark, y, y + 70 * scale), 1.5f);
    for (int i = 1; i < 4; ++i) {
        const float py = y + static_cast<float>(i) * 17 * scale;
        c.FillShape(Stroke(x + (8 + 4 * static_cast<float>(i)) * scale, py,
                        x + (292 - 10 * static_cast<float>(i)) * scale, py, 1.2f),
            WithAlpha(dark, 0.8f), 1.0f);
    }
    // The mast, broken or whole, with a torn sail.
    const float mx = x + 150 * scale;
    const float top = y - (broken ? 110 : 190) * scale;
    c.FillShape(Stroke(mx, y, broken ? mx + 30 * scale : mx, top, 5 * scale), dark, 1.5f);
    c.FillShape(Polygon(at({ 158, -150, 230, -130, 200, -60, 160, -70 })), WithAlpha(Hex(0xD8CFB8), 0.55f), 2.0f);
    for (float px : { 60.0f, 120.0f, 190.0f, 240.0f })
        c.FillShape(Circle(x + px * scale, y + 35 * scale, 7 * scale), Hex(0x1A1208), 1.0f);
}

// The decoration of one later level's background, on the strip right of the grid.
enum class Theme { Kelp, Ship, Trench, Race };

// The trench's fading light, laid over all of its level's pictures.
Rgba TrenchVeil(float, float y)
{
    return WithAlpha(kAbyss, 0.15f + 0.2f * Clamp01(y / 768.0f));
}

void Decorate(Canvas& c, Theme theme, uint32_t seed)
{
    Random random(seed);
    switch (theme) {
    case Theme::Kelp:
        for (int i = 0; i < 6; ++i)
            Kelp(c, random.Range(850, 1010), 768, random.Range(260, 480), random.Range(9, 14), random.Range(0, 6),
                Mix(Hex(0x1E6B4E), Hex(0x3E9F62), random.Unit()));
        break;
    case Theme::Ship:
        Hull(c, 845, 690, 0.55f, true);
        for (int i = 0; i < 3; ++i)
            PlaceFish(c, kClown, random.Range(870, 990), random.Range(180, 420), 56, i % 2 == 0);
        break;
    case Theme::Trench:
        // Deeper water: the light fades and the trench walls close in.
        c.FillShape(RoundRect(-10, -10, 1044, 788, 0), TrenchVeil);
        {
            // The trench wall on the right, ragged from top to bottom.
            std::vector<float> wall { 1024, 0 };
            for (int k = 0; k <= 8; ++k)
                wall.insert(wall.end(), { 1024 - random.Range(20, 55), 96.0f * static_cast<float>(k) });
            wall.insert(wall.end(), { 1024, 768 });
            c.FillShape(Polygon(wall), Vertical(Hex(0x1C2E3A), Hex(0x0B141C), 0, 768), 3.0f);
        }
        for (int i = 0; i < 5; ++i) {
            const float x = random.Range(860, 990), y = random.Range(120, 640);
            c.Draw(GlowPicture(28, Hex(0x9FF3E6)), static_cast<int>(x), static_cast<int>(y), 0.8f);
        }
        break;
    case Theme::Race:
        for (int i = 0; i < 3; ++i)
            Kelp(c, random.Range(275, 300), 768, random.Range(120, 170), 8, random.Range(0, 6), Hex(0x2B8556));
        break;
    }
}

// A pairs level's reef: the water, with a wreck or the trench.
Canvas PairsReef(uint32_t seed, Theme theme)
{
    Canvas c = Seascape(seed, true);
    if (theme == Theme::Trench)
        Decorate(c, theme, seed);
    else
        Hull(c, 20, 700, 0.6f, false);
    return c;
}

// Where the great pearl lies in the heart's puzzle scene. The scene is laid with
// its top-left corner at (272, 150), so the pearl and its shell stay above the
// screen's middle (scene y 234), where the closing text of the last level opens.
constexpr float kHeartPearlX = 240, kHeartPearlY = 105;
constexpr int kHeartPearlSize = 170;

// The shell throne under a pearl centred at (x, y), grey while the pearl sleeps
// (light 0) and rosy once it shines (light 1).
void HeartThrone(Canvas& c, float x, float y, float light)
{
    const float shellY = y + 58;
    c.FillShape(Ellipse(x, shellY, 100, 32),
        Vertical(Mix(Hex(0xB9A69C), Hex(0xF6D9C8), light), Mix(Hex(0x7A625A), Hex(0xC98F7A), light), shellY - 32,
            shellY + 32),
        1.5f);
    for (int i = -3; i <= 3; ++i)
        c.FillShape(
            Stroke(x, shellY + 28, x + 27 * static_cast<float>(i), shellY - 26, 2.0f), WithAlpha(Hex(0xA8695A), 0.6f));
}

// One of the two puzzle scenes, 480 x 360: the ship on the chart, or the heart of
// the reef with the great pearl.
Canvas Scene(bool heart)
{
    Canvas c(480, 360);
    c.DrawScaled(Seascape(heart ? 1616u : 1313u, true), 0, 0, 480, 360);
    Random random(heart ? 61u : 31u);
    if (!heart) {
        for (int i = 0; i < 5; ++i)
            Kelp(c, random.Range(10, 470), 360, random.Range(120, 220), 8, random.Range(0, 6),
                Mix(Hex(0x2E8B57), Hex(0x7BC96F), random.Unit()));
        Hull(c, 70, 250, 1.1f, false);
        for (int i = 0; i < 4; ++i)
            PlaceFish(c, kClown, 330 + 30 * static_cast<float>(i), 60 + 25 * static_cast<float>(i % 2), 56, true);
        PlaceFish(c, kBlue, 90, 60, 80, false);
    } else {
        // A ring of corals around a shell throne, the pearl above it, fish circling.
        for (int i = 0; i < 7; ++i) {
            const float x = 20 + 73 * static_cast<float>(i), r = random.Range(26, 40);
            c.FillShape(Circle(x, 352, r), Mix(kCoral, Hex(0xFF5FA2), random.Unit()), 1.5f);
            c.FillShape(Circle(x - r * 0.3f, 352 - r * 0.35f, r * 0.35f), WithAlpha(kWhite, 0.35f), 3.0f);
        }
        HeartThrone(c, kHeartPearlX, kHeartPearlY, 1.0f);
        c.Draw(GreatPearl(kHeartPearlSize, true), static_cast<int>(kHeartPearlX) - kHeartPearlSize / 2,
            static_cast<int>(kHeartPearlY) - kHeartPearlSize / 2);
        PlaceFish(c, kTang, 80, 90, 80, false);
        PlaceFish(c, kBlue, 400, 120, 76, true);
        PlaceFish(c, kClown, 420, 240, 56, true);
        PlaceFish(c, kTang, 60, 220, 50, false);
    }
    return c;
}

// Which side of an inner edge carries the tab: +1 the right or lower piece, -1
// the left or upper one. Fixed per scene so that the pieces fit each other.
int TabSide(int which, int index)
{
    return ((which * 5 + index * 7 + index / 4) % 3 == 0) ? -1 : 1;
}

void WritePuzzle(PictureWriter& write, int which, const std::string& name)
{
    const PuzzleCut cut { kColumns, kRows, kCellW, kCellH, kMargin, kTab, 40,
        [which](int edge) { return TabSide(which, edge); } };
    WritePuzzlePieces(write, Scene(which == 1), cut, name);
}

// The puzzle board's backdrop: open water with a sunken tray where the picture
// goes (272, 150, 480 x 360 in design units).
Canvas Backdrop(uint32_t seed, bool deep)
{
    Canvas c = Seascape(seed, true);
    if (deep)
        Decorate(c, Theme::Trench, seed);
    c.FillShape(RoundRect(262, 140, 500, 380, 16), WithAlpha(kAbyss, 0.55f), 6.0f);
    c.FillShape([](float x, float y) { return std::fabs(RoundRectDistance(x, y, 266, 144, 492, 372, 12)) - 2.0f; },
        WithAlpha(kSeafoam, 0.5f), 1.0f);
    return c;
}

// The light band along the foot of a story picture where its caption is written:
// dark text reads on it whatever the picture shows.
void CaptionBand(Canvas& c)
{
    const float w = static_cast<float>(c.Width()), h = static_cast<float>(c.Height());
    c.FillShape(RoundRect(14, h - 58, w - 28, 44, 12), WithAlpha(kPearl, 0.88f));
}

// The pages after the last level, 460 x 330 each: the great pearl shining over
// the corals, and the fish coming home to its light.
Canvas EndPage(bool home)
{
    Canvas c(460, 330);
    c.DrawScaled(Seascape(home ? 1702u : 1701u, true), 0, 0, 460, 330);
    if (!home) {
        for (int i = 0; i < 5; ++i) {
            const float x = 30 + 100 * static_cast<float>(i);
            c.FillShape(Circle(x, 300, 34), Mix(kCoral, Hex(0xFF5FA2), static_cast<float>(i) / 4.0f), 1.5f);
        }
        c.Draw(GreatPearl(240, true), 110, 8);
    } else {
        Random random(17);
        const FishLook* looks[] = { &kTang, &kBlue, &kClown };
        c.Draw(GlowPicture(160, kGlow), 330, 30, 0.6f);
        for (int i = 0; i < 9; ++i)
            PlaceFish(
                c, *looks[i % 3], 60 + 45 * static_cast<float>(i), random.Range(50, 220), random.Range(50, 80), false);
    }
    CaptionBand(c);
    c.FillShape([](float x, float y) { return std::fabs(RoundRectDistance(x, y, 1, 1, 458, 328, 10)) - 1.5f; },
        WithAlpha(kSand, 0.8f), 1.0f);
    return c;
}

// The last page, 700 x 360: the boat rocking on the evening sea, and far below
// it the reef alight again around its pearl.
Canvas FarewellPage()
{
    const int w = 700, h = 360;
    const float fw = static_cast<float>(w);
    Canvas c(w, h);
    c.DrawScaled(Seascape(1703u, true), 0, 0, fw, static_cast<float>(h));
    // The evening sky above the waterline.
    const auto waterline = [](float x) { return 90 + 3 * std::sin(x / 23.0f); };
    c.FillShape(
        [=](float x, float y) { return y - waterline(x); }, Vertical(Hex(0xF6B26B), Hex(0xF8D9A8), 0, 90), 1.5f);
    c.FillShape(Circle(560, 52, 26), WithAlpha(Hex(0xFFF4C0), 0.95f), 2.0f);
    c.FillShape(
        [=](float x, float y) { return std::fabs(y - waterline(x) - 2) - 1.5f; }, WithAlpha(kPearl, 0.7f), 1.0f);
    // The boat, riding on the waves.
    c.FillShape(Polygon({ 250, 70, 420, 70, 400, 100, 270, 100 }), Vertical(Hex(0x9B6B3E), Hex(0x5B3A20), 70, 100));
    c.FillShape(RoundRect(330, 20, 5, 52, 2), Hex(0x5B3A20));
    c.FillShape(Polygon({ 337, 22, 337, 66, 392, 62 }), kPearl);
    // The reef far below, lit by the pearl.
    c.Draw(GlowPicture(240, kGlow), 230, 150, 0.7f);
    Random random(23);
    for (int i = 0; i < 8; ++i) {
        const float x = 30 + 92 * static_cast<float>(i), r = random.Range(24, 36);
        c.FillShape(Circle(x, 300, r), Mix(kCoral, Hex(0xFF5FA2), random.Unit()), 1.5f);
        c.FillShape(Circle(x - r * 0.3f, 300 - r * 0.35f, r * 0.35f), WithAlpha(kWhite, 0.35f), 3.0f);
    }
    c.Draw(GreatPearl(110, true), 295, 195);
    PlaceFish(c, kTang, 120, 170, 60, false);
    PlaceFish(c, kBlue, 580, 190, 64, true);
    PlaceFish(c, kClown, 190, 230, 44, false);
    CaptionBand(c);
    c.FillShape([=](float x, float y) { return std::fabs(RoundRectDistance(x, y, 1, 1, fw - 2, h - 2.0f, 10)) - 1.5f; },
        WithAlpha(kSand, 0.8f), 1.0f);
    return c;
}

// The end pictures of the last puzzle, 360 x 400, drawn centred over the laid
// picture so that their pearl and shell lie on the picture's own: the great pearl
// back on its shell, from still dim in the dark water (`light` 0) to shining with
// its rays across the reef (1).
Canvas PearlWaking(float light)
{
    // Drawn centred on the screen's middle, the picture lays its pearl over the
    // laid puzzle's pearl; its lower half stays empty for the closing text.
    const int w = 360, h = 568;
    Canvas c(w, h);
    const float cx = static_cast<float>(w) / 2;
    const float cy = kHeartPearlY + 150 - (384 - static_cast<float>(h) / 2);
    if (light < 1)
        c.FillShape(Circle(cx, cy, 96), WithAlpha(kAbyss, 0.7f * (1 - light)), 22.0f);
    if (light > 0) {
        c.Draw(GlowPicture(240, kGlow), static_cast<int>(cx) - 120, static_cast<int>(cy) - 120, 0.6f * light);
        for (int i = 0; i < 12; ++i) {
            const float a = kPi * static_cast<float>(i) / 6.0f + 0.26f;
            const float r0 = 92, r1 = 100 + 24 * light;
            c.AddShape(
                Stroke(
                    cx + std::cos(a) * r0, cy + std::sin(a) * r0, cx + std::cos(a) * r1, cy + std::sin(a) * r1, 3.0f),
                [=](float, float) { return WithAlpha(kGlow, 0.6f * light); }, 3.0f);
        }
    } else {
        c.Draw(GlowPicture(180, Hex(0xBFE9FF)), static_cast<int>(cx) - 90, static_cast<int>(cy) - 90, 0.35f);
    }
    // The shell throne, as the laid picture has it.
    HeartThrone(c, cx, cy, light);
    // The pearl, its dull and its shining look weighed by the light.
    const int size = kHeartPearlSize;
    const int px = static_cast<int>(cx) - size / 2, py = static_cast<int>(cy) - size / 2;
    c.Draw(GreatPearl(size, false), px, py, 1.0f - light);
    if (light > 0)
        c.Draw(GreatPearl(size, true), px, py, light);
    // Sparks in the water once it is fully awake.
    if (light >= 1) {
        Random random(28);
        for (int i = 0; i < 12; ++i) {
            const float a = random.Range(0, 2 * kPi), r = random.Range(95, 130);
            c.FillShape(Circle(cx + std::cos(a) * r, cy + std::sin(a) * r * 0.8f, random.Range(2, 4)),
                WithAlpha(kWhite, 0.8f), 1.5f);
        }
    }
    return c;
}

} // namespace

// The end of the ship's puzzle, 480 x 468 and drawn centred on the screen, so
// that its upper 360 rows lie on the tray and its places are the laid picture's
// own: the ship's lamps, hung from a yard across its mast, dark, then lit, then
// shining down and outwards, into the trench below the ship. The ship itself is
// the laid picture's; the lamps and their light lie on it. The closing text
// covers the screen's lower half: nothing is drawn below the picture's row 234.
Canvas ShipLamps(int stage)
{
    Canvas c(480, 468);
    const bool lit = stage > 0;
    // The laid picture's hull: at (70, 250), 1.1 times the hull's own size; its
    // mast stands at the middle of the deck and reaches 209 units up.
    const float mast = 70 + 150 * 1.1f, yard = 66;
    const float ends[] = { mast - 58, mast + 58 };
    if (stage == 2)
        for (const float x : ends) {
            // Each beam falls outwards from its lamp, towards the hull's end
            // and the dark below it, and fades before the closing text.
            const float out = x < mast ? -1.0f : 1.0f;
            const float top = yard + 46, bottom = 226;
            c.AddShape(
                Polygon({ x - 6, top, x + 6, top, x + out * 70 + 30, bottom, x + out * 70 - 30, bottom }),
                [=](float, float y) {
                    return WithAlpha(kGlow, 0.55f * (1 - 0.7f * Clamp01((y - top) / (bottom - top))));
                },
                4.0f);
        }
    // The yard, and a short line from each of its ends to its lamp.
    const Rgba rope = Hex(0x3A2614);
    c.FillShape(Stroke(ends[0] - 6, yard, ends[1] + 6, yard, 3.0f), rope, 1.2f);
    for (const float x : ends) {
        c.FillShape(Stroke(x, yard, x, yard + 6, 1.2f), rope, 1.0f);
        c.Draw(Lamp(28, 48, lit), static_cast<int>(x) - 14, static_cast<int>(yard) + 2);
    }
    return c;
}

void WriteCampaignBackgrounds(PictureWriter& write)
{
    // The match-three backgrounds (seed, grid place and size, rival's panel).
    struct Level {
        const char* name;
        uint32_t seed;
        int x, y, columns, rows;
        bool competition;
        Theme theme;
    };
    const Level levels[] = {
        { "level_11", 111, 290, 100, 9, 9, false, Theme::Kelp },
        { "level_12", 112, 290, 70, 9, 10, false, Theme::Ship },
        { "level_15", 151, 290, 100, 9, 9, false, Theme::Trench },
        { "level_16", 116, 300, 130, 8, 8, false, Theme::Kelp },
        { "level_18", 118, 290, 70, 9, 10, false, Theme::Ship },
        { "level_19", 119, 290, 100, 9, 9, false, Theme::Kelp },
        { "level_21", 121, 300, 130, 8, 8, false, Theme::Trench },
        { "level_22", 122, 290, 70, 9, 10, false, Theme::Ship },
        { "level_24", 124, 290, 100, 9, 9, false, Theme::Trench },
        { "level_25", 125, 290, 70, 9, 10, false, Theme::Kelp },
        { "level_27", 115, 290, 70, 9, 10, false, Theme::Trench },
        { "competition_3", 103, 300, 130, 8, 8, true, Theme::Race },
        { "competition_4", 104, 300, 130, 8, 8, true, Theme::Race },
        { "competition_5", 105, 300, 130, 8, 8, true, Theme::Race },
        { "competition_6", 106, 300, 130, 8, 8, true, Theme::Race },
        { "competition_7", 107, 300, 130, 8, 8, true, Theme::Race },
        { "competition_shark", 108, 300, 130, 8, 8, true, Theme::Race },
    };
    for (const Level& level : levels) {
        Canvas reef = MatchThreeReef(level.seed);
        Decorate(reef, level.theme, level.seed);
        std::vector<FieldPiece> furniture
            = MatchThreeFurniture(level.x, level.y, level.columns, level.rows, 60, level.competition, true);
        // The trench's light fades over the field too.
        if (level.theme == Theme::Trench)
            for (FieldPiece& piece : furniture)
                piece.picture.ShadeAtop(TrenchVeil);
        WriteLevelBackdrop(write, level.name, reef, furniture);
    }
    // The pairs levels' reefs, and the panel and the cards' frame (seed, theme, cards' place and count).
    struct Pairs {
        const char* name;
        uint32_t seed;
        Theme theme;
        int x, y, columns, rows;
    };
    const Pairs pairs[] = {
        { "pairs_12", 1212, Theme::Ship, 320, 90, 6, 6 },
        { "pairs_14", 1414, Theme::Trench, 300, 90, 8, 6 },
        { "pairs_17", 1717, Theme::Kelp, 320, 110, 6, 5 },
        { "pairs_20", 2020, Theme::Ship, 300, 90, 8, 6 },
        { "pairs_23", 2323, Theme::Trench, 320, 90, 6, 6 },
        { "pairs_26", 2626, Theme::Trench, 300, 90, 8, 6 },
    };
    for (const Pairs& level : pairs)
        WriteLevelBackdrop(write, level.name, PairsReef(level.seed, level.theme),
            PairsFurniture(level.x, level.y, level.columns, level.rows));
}

void WriteCampaignPictures(PictureWriter& write)
{

    // The things of the comics and finales.
    write("campaign/kelp_front", KelpClump());
    write("campaign/lamp_dark", Lamp(80, 140, false));
    write("campaign/lamp_lit", Lamp(80, 140, true));
    write("campaign/lantern", Lamp(90, 120, false));
    write("campaign/lantern_lit", Lamp(90, 120, true));
    write("campaign/great_pearl", GreatPearl(160, false));
    write("campaign/great_pearl_lit", GreatPearl(160, true));
    {
        Canvas find(280, 280);
        find.Draw(GlowPicture(280, kGlow), 0, 0, 0.8f);
        find.Draw(GreatPearl(240, true), 20, 20);
        write("campaign/find_pearl", find);
    }

    // The two puzzles and their backdrops.
    WritePuzzle(write, 0, "wreck");
    WritePuzzle(write, 1, "heart");
    write("puzzle/backdrop_wreck", Backdrop(1313, false), Format::Jpeg);
    for (int stage = 0; stage < 3; ++stage)
        write("puzzle/wreck/end_" + std::to_string(stage + 1), ShipLamps(stage));
    write("puzzle/backdrop_heart", Backdrop(1616, true), Format::Jpeg);

    // The end pictures of the last puzzle and the pages after it.
    write("campaign/end/pearl_dim", PearlWaking(0.0f));
    write("campaign/end/pearl_waking", PearlWaking(0.5f));
    write("campaign/end/pearl_shining", PearlWaking(1.0f));
    write("campaign/end/heart", EndPage(false));
    write("campaign/end/home", EndPage(true));
    write("campaign/end/farewell", FarewellPage());

    // Pictures the board names that no level part drew: the sparks of runs of
    // four, five and six.
    write("particles/run_four", GlowPicture(32, kLagoon));
    write("particles/run_five", GlowPicture(32, Hex(0xFFD98A)));
    write("particles/run_six", GlowPicture(32, kCoral));
}

} // namespace datagen
