// Pictures of the stories before the first card game and before the last
// puzzle: the octopus who dealt the cards, with the fan of cards she tosses onto
// the reef, and the heart of the reef lying cracked, with the great pearl's
// faint light once it is laid in its hollow.
#include "tools/datagen/PictureKit.h"

#include <cmath>
#include <tuple>

namespace datagen {

namespace {

const Rgba kPlum = Hex(0x9C4F9E);
const Rgba kGold = Hex(0xF3D27A);
const Rgba kGlowBlue = Hex(0xBFE9FF);

Canvas::Distance Ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) { return EllipseDistance(x, y, cx, cy, rx, ry); };
}

Canvas::Distance Stroke(float ax, float ay, float bx, float by, float half)
{
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - half; };
}

// A face-down card, w x h, its top left at (x, y) and turned by `turn` radians
// about its centre: deep blue with wavy lines, a gold rim and a gold star.
void CardDown(Canvas& c, float x, float y, float w, float h, float turn)
{
    const float cx = x + w / 2, cy = y + h / 2;
    const float cs = std::cos(turn), sn = std::sin(turn);
    // Into the card's own frame.
    const auto local = [=](float px, float py) {
        const float dx = px - cx, dy = py - cy;
        return std::pair { dx * cs + dy * sn + w / 2, -dx * sn + dy * cs + h / 2 };
    };
    const float r = w * 0.12f;
    const Canvas::Distance card = [=](float px, float py) {
        const auto [u, v] = local(px, py);
        return RoundRectDistance(u, v, 0, 0, w, h, r);
    };
    const Box box = Around(cx, cy, (w + h) * 0.75f, (w + h) * 0.75f);
    c.FillShape([=](float px, float py) { return card(px - 3, py - 4); }, WithAlpha(kAbyss, 0.45f), 4.0f, box);
    c.FillShape(
        card,
        [=](float px, float py) {
            const auto [u, v] = local(px, py);
            const float t = Clamp01(v / h);
            const float wave = std::fabs(std::fmod(v + 3 * std::sin(u * 0.3f) + 100.0f, h / 5) - h / 10);
            return Mix(Mix(kOcean, kDeep, t), kLagoon, wave < 1.2f ? 0.35f : 0.0f);
        },
        1.0f, box);
    c.FillShape([=](float px, float py) { return std::fabs(card(px, py) + 2.0f) - 1.6f; }, kGold, 1.0f, box);
    // The kit's corner points lie around the middle of a 60-pixel cell.
    std::vector<float> star = RegularPoints(5, w * 0.17f, turn, 0.45f);
    for (size_t i = 0; i < star.size(); i += 2) {
        star[i] += cx - 30;
        star[i + 1] += cy - 30;
    }
    c.FillShape(Circle(cx, cy, w * 0.22f), WithAlpha(kAbyss, 0.5f), 1.0f, box);
    c.FillShape(Polygon(star), kGold, 1.0f, box);
}

// The fan of three face-down cards the octopus tosses, 150 x 130.
Canvas CardFan()
{
    Canvas c(150, 130);
    CardDown(c, 18, 28, 58, 76, -0.45f);
    CardDown(c, 74, 28, 58, 76, 0.45f);
    CardDown(c, 46, 14, 58, 76, 0.0f);
    return c;
}

// The octopus who dealt the cards, 260 x 300: a round plum head with a kind
// face, a sailor's cap of kelp, curling arms below, one arm lifted with a fan
// of cards.
Canvas Octopus()
{
    Canvas c(260, 300);
    const float cx = 130, cy = 112;
    const Rgba arm = Darker(kPlum, 0.08f);
    const Rgba sucker = Lighter(kPlum, 0.55f);

    // The arms: each a chain of short strokes that narrows and curls at its tip.
    const auto armPath = [&](float startX, float startY, float angle, float bend, float length, float width) {
        float x = startX, y = startY, a = angle;
        const int steps = 22;
        for (int i = 0; i < steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            const float nx = x + std::cos(a) * length / steps, ny = y + std::sin(a) * length / steps;
            const float half = width * (1 - 0.75f * t);
            c.FillShape(Stroke(x, y, nx, ny, half), arm, 1.2f, Around(x, y, 20, 20));
            if (i % 3 == 1 && t < 0.8f)
                c.FillShape(Circle((x + nx) / 2 + std::sin(a) * half * 0.45f, (y + ny) / 2 - std::cos(a) * half * 0.45f,
                                half * 0.28f),
                    sucker, 1.0f, Around(x, y, 20, 20));
            x = nx;
            y = ny;
            a += bend * (0.4f + 1.6f * t * t);
        }
    };
    armPath(cx - 40, cy + 60, 2.0f, 0.05f, 100, 13);
    armPath(cx - 18, cy + 72, 1.75f, -0.06f, 100, 13);
    armPath(cx + 10, cy + 74, 1.45f, 0.07f, 100, 13);
    armPath(cx + 34, cy + 66, 1.15f, -0.05f, 100, 13);
    armPath(cx + 50, cy + 52, 0.45f, -0.09f, 85, 12); // the lifted arm
    armPath(cx - 56, cy + 46, 2.45f, 0.08f, 70, 12);

    // The head, lit from the upper left, with a gloss.
    c.FillShape(Ellipse(cx + 4, cy + 6, 74, 80), WithAlpha(kAbyss, 0.35f), 8.0f);
    c.FillShape(Union(Ellipse(cx, cy, 72, 78), Ellipse(cx, cy + 50, 60, 30)), [=](float x, float y) {
        const float t = Clamp01(std::hypot(x - (cx - 30), y - (cy - 40)) / 150);
        return Mix(Lighter(kPlum, 0.35f), Darker(kPlum, 0.25f), t);
    });
    c.FillShape(Ellipse(cx - 26, cy - 42, 20, 12), WithAlpha(kWhite, 0.35f), 6.0f);
    for (const auto& [x, y, r] : { std::tuple { cx + 34.0f, cy - 30.0f, 7.0f },
             std::tuple { cx + 48.0f, cy - 6.0f, 5.0f }, std::tuple { cx - 50.0f, cy + 4.0f, 6.0f } })
        c.FillShape(Circle(x, y, r), WithAlpha(Darker(kPlum, 0.35f), 0.6f), 1.5f);

    // The face: big eyes with a wink of light, rosy cheeks, a small smile.
    for (float side : { -1.0f, 1.0f }) {
        const float ex = cx + side * 26, ey = cy + 18;
        c.FillShape(Ellipse(ex, ey, 17, 20), kPearl, 1.0f);
        c.FillShape(Circle(ex + side * 2, ey + 4, 10), kInk, 1.0f);
        c.FillShape(Circle(ex + side * 2 + 3, ey, 3.5f), kWhite, 1.0f);
        c.FillShape(Ellipse(cx + side * 46, cy + 44, 11, 6), WithAlpha(kCoral, 0.45f), 4.0f);
    }
    c.FillShape(
        [=](float x, float y) {
            return std::fabs(EllipseDistance(x, y, cx, cy + 46, 14, 8)) - 1.8f + (y < cy + 48 ? 9 : 0);
        },
        Darker(kPlum, 0.55f), 1.0f);

    // A little cap of kelp, tilted.
    c.FillShape(Polygon({ cx - 30, cy - 72, cx + 40, cy - 82, cx + 30, cy - 58, cx - 34, cy - 50 }),
        Vertical(Hex(0x7BC96F), Hex(0x2E8B57), cy - 82, cy - 50), 1.2f);
    c.FillShape(Stroke(cx + 40, cy - 82, cx + 58, cy - 96, 3.0f), Hex(0x2E8B57), 1.2f);

    // The fan of cards in the lifted arm's curl.
    c.DrawScaled(CardFan(), 170, 116, 90, 78);
    return c;
}

// The heart of the reef as the storm left it, 400 x 300: a round medallion of
// coral around a shell throne with an empty hollow for the pearl, its lights
// out, split by cracks into pieces that have shifted apart.
Canvas HeartCracked()
{
    Canvas c(400, 300);
    const float cx = 200, cy = 150, rx = 180, ry = 132;
    c.FillShape(Ellipse(cx + 6, cy + 10, rx, ry), WithAlpha(kAbyss, 0.5f), 10.0f);

    // The medallion in pieces: each wedge between two cracks is drawn offset a
    // little away from the middle, so that dark gaps open between them.
    constexpr int kWedges = 7;
    const float cuts[kWedges + 1] = { 0.0f, 0.8f, 1.7f, 2.5f, 3.3f, 4.2f, 5.2f, 2 * kPi };
    Random random(1616);
    for (int i = 0; i < kWedges; ++i) {
        const float a0 = cuts[i] + 0.3f, a1 = cuts[i + 1] + 0.3f, mid = (a0 + a1) / 2;
        const float shift = random.Range(5, 11);
        const float ox = std::cos(mid) * shift, oy = std::sin(mid) * shift;
        const Canvas::Distance wedge = [=](float x, float y) {
            const float dx = x - cx - ox, dy = y - cy - oy;
            float a = std::atan2(dy, dx);
            if (a < 0.3f)
                a += 2 * kPi;
            const float inside = EllipseDistance(x - ox, y - oy, cx, cy, rx, ry);
            const float edge = std::min(a - a0, a1 - a) * std::hypot(dx, dy);
            return std::max(inside, 1.5f - edge);
        };
        const Rgba stone = Mix(Hex(0x5E5260), Hex(0x766A74), random.Unit());
        c.FillShape(wedge, [=](float, float y) {
            const float t = Clamp01((y - (cy - ry)) / (2 * ry));
            return Mix(Lighter(stone, 0.15f), Darker(stone, 0.35f), t);
        });
        // Dead corals along the wedge's rim.
        for (float a = a0 + 0.12f; a < a1 - 0.1f; a += 0.32f) {
            const float px = cx + ox + std::cos(a) * (rx - 20), py = cy + oy + std::sin(a) * (ry - 18);
            const float r = random.Range(11, 17);
            c.FillShape(Circle(px, py, r), Greyed(Mix(kCoral, Hex(0xFF5FA2), random.Unit()), 0.75f), 1.5f);
            c.FillShape(Circle(px - r * 0.3f, py - r * 0.35f, r * 0.35f), WithAlpha(kWhite, 0.15f), 3.0f);
        }
    }

    // The shell throne and the empty hollow where the pearl sat.
    c.FillShape(Ellipse(cx, cy + 48, 92, 36), Vertical(Hex(0xB9A69C), Hex(0x7A625A), cy + 14, cy + 84), 1.5f);
    for (int i = -3; i <= 3; ++i)
        c.FillShape(
            Stroke(cx, cy + 80, cx + 26 * static_cast<float>(i), cy + 20, 1.8f), WithAlpha(Hex(0x5C463F), 0.6f));
    c.FillShape(Ellipse(cx, cy - 6, 52, 48), Vertical(Hex(0x150F1A), Hex(0x2E2432), cy - 54, cy + 42), 2.0f);
    c.FillShape([=](float x, float y) { return std::fabs(EllipseDistance(x, y, cx, cy - 6, 52, 48)) - 1.6f; },
        WithAlpha(Hex(0x9A8C96), 0.7f), 1.0f);

    // Hairline cracks running on from the gaps.
    const Rgba seam = WithAlpha(Hex(0x0B0810), 0.7f);
    for (const auto& [ax, ay, bx, by] :
        { std::tuple { 90.0f, 70.0f, 120.0f, 96.0f }, std::tuple { 300.0f, 220.0f, 270.0f, 196.0f },
            std::tuple { 312.0f, 64.0f, 286.0f, 94.0f }, std::tuple { 70.0f, 200.0f, 104.0f, 184.0f } })
        c.FillShape(Stroke(ax, ay, bx, by, 1.2f), seam, 1.0f);
    return c;
}

// The great pearl as it lies back in its hollow, 160 x 160: still dim, with the
// first faint blue light waking around it.
Canvas PearlFaint()
{
    Canvas c(160, 160);
    const float m = 80, r = 48;
    c.Draw(GlowPicture(160, kGlowBlue), 0, 0, 0.45f);
    c.FillShape(Circle(m + 3, m + 5, r), WithAlpha(kAbyss, 0.35f), 5.0f);
    c.FillShape(Circle(m, m, r), [=](float x, float y) {
        const float t = Clamp01(std::hypot(x - (m - r * 0.35f), y - (m - r * 0.35f)) / (r * 1.6f));
        return Mix(kPearl, Greyed(Hex(0xAFC4D0), 0.4f), t);
    });
    c.FillShape(Ellipse(m - r * 0.35f, m - r * 0.4f, r * 0.28f, r * 0.18f), WithAlpha(kWhite, 0.7f), 3.0f);
    c.FillShape([=](float x, float y) { return std::fabs(std::hypot(x - m, y - m) - r * 1.3f) - 1.0f; },
        WithAlpha(kGlowBlue, 0.35f), 2.0f);
    return c;
}

} // namespace

void WriteStartComicsPictures(PictureWriter& write)
{
    write("start_comics/octopus", Octopus());
    write("start_comics/card_fan", CardFan());
    write("start_comics/heart_cracked", HeartCracked());
    write("start_comics/pearl_faint", PearlFaint());
}

} // namespace datagen
