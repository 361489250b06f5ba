// Pictures of the pairs levels: the card back, the card faces (sea creatures on
// pale cards, one of them a rising bubble in four cels), the levels' reefs with
// their changing coral, the panel and the cards' frame that slide with the
// field, and the treasure a won level finds.
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

// Builds the pictures in code: a function fills a fresh Canvas from back to front and returns it,
// and WritePairsPictures hands it to the writer under its name. Shapes are distance functions,
// negative inside, so max intersects two shapes, min joins them, and fabs of a distance less a
// width leaves an outline. Later fills cover earlier ones, so the order of the calls is part of
// each drawing. The eight sea creatures and the bubble start from CardBase, and most of the
// creatures get their outline and shading from Body. kCard also sizes the grid frames in
// PairsFurniture, while many coordinates are plain numbers that fit only an 80-pixel card.
constexpr int kCard = 80;
constexpr float kMid = kCard / 2.0f;

// Points from the kit's shapes (made around a 60-pixel cell) moved and scaled to
// centre on (cx, cy).
std::vector<float> Centred(std::vector<float> points, float cx, float cy, float scale = 1.0f)
{
    // Points are a flat list of x, y pairs, so its length must be even. The kit's centre (30, 30)
    // lands on (cx, cy): for the starfish, centred on (40, 42), a point (30, 3) moves to (40, 15).
    for (size_t i = 0; i < points.size(); i += 2) {
        points[i] = cx + (points[i] - 30.0f) * scale;
        points[i + 1] = cy + (points[i + 1] - 30.0f) * scale;
    }
    return points;
}

Canvas::Distance Ellipse(float cx, float cy, float rx, float ry)
{
    // Captured by value, because the returned function is called after these parameters are gone.
    return [=](float x, float y) { return EllipseDistance(x, y, cx, cy, rx, ry); };
}

Canvas::Distance Stroke(float ax, float ay, float bx, float by, float half)
{
    return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - half; };
}

// The pale card every face is drawn on, offset by ox in a strip.
void CardBase(Canvas& c, float ox)
{
    // The card keeps 2 pixels clear on each side, so neighbouring cards in a strip stand 4 pixels
    // apart.
    const Canvas::Distance card = RoundRect(ox + 2, 2, kCard - 4, kCard - 4, 10);
    c.FillShape(card, Vertical(kPearl, kSand, 0, kCard));
    // The rim covers distances from -2.2 to 0.2, so it lies almost wholly inside the card's edge.
    c.FillShape([=](float x, float y) { return std::fabs(card(x, y) + 1.0f) - 1.2f; }, WithAlpha(Hex(0xB89A62), 0.9f));
}

// A body shaded from light at the upper left to its own colour, with a gloss.
void Body(Canvas& c, const Canvas::Distance& shape, const Rgba& colour)
{
    // The shape grown by 1.2 goes down first in a darker tone; the fill after it leaves only that
    // margin showing as an outline.
    c.FillShape([=](float x, float y) { return shape(x, y) - 1.2f; }, Darker(colour, 0.45f));
    c.FillShape(shape, [=](float x, float y) {
        // Shading follows the place on the canvas, not in the shape: t is 0 at (0, 0) and 1 at
        // (80, 80). In later cels of a strip it would soon stick at 1, so this suits single cards
        // only.
        const float t = Clamp01((x + y) / (2.0f * kCard));
        return Mix(Lighter(colour, 0.35f), colour, t);
    });
}

void Eye(Canvas& c, float x, float y, float r)
{
    c.FillShape(Circle(x, y, r), kInk, 1.0f);
    c.FillShape(Circle(x + r * 0.3f, y - r * 0.3f, r * 0.35f), kWhite, 1.0f);
}

Canvas Starfish()
{
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    Body(c, Polygon(Centred(RegularPoints(5, 27, 0.0f, 0.42f), kMid, kMid + 2)), Hex(0xFF7B5C));
    // The fixed seed repeats the same speckles on every run; drawing the radius before the angle,
    // or adding a draw, would move them.
    Random random(5);
    for (int i = 0; i < 14; ++i) {
        const float a = random.Range(0, 6.283f), r = random.Range(3, 16);
        c.FillShape(Circle(kMid + r * std::sin(a), kMid + 2 - r * std::cos(a), 1.1f), WithAlpha(Hex(0xFFE0C8), 0.9f));
    }
    return c;
}

Canvas Shell()
{
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    const float cx = kMid, cy = 58;
    // The ellipse is cut off below cy, which leaves a fan standing on a straight edge at y = 58.
    const Canvas::Distance fan = [=](float x, float y) {
        const float d = EllipseDistance(x, y, cx, cy, 28, 36);
        return std::max(d, y - cy);
    };
    // Fan and hinge are joined before Body sees them, so one outline runs round both with no seam
    // between.
    Body(
        c, [=](float x, float y) { return std::min(fan(x, y), RoundRectDistance(x, y, cx - 9, cy - 2, 18, 10, 3)); },
        Hex(0xF7B2C4));
    for (int i = -3; i <= 3; ++i) {
        // Angles are measured from straight up, from -1.14 to 1.14 radians; the middle rib ends at
        // (40, 24).
        const float a = 0.38f * static_cast<float>(i);
        c.FillShape(
            Stroke(cx, cy, cx + 30 * std::sin(a), cy - 34 * std::cos(a), 0.9f), WithAlpha(Hex(0xC9607E), 0.75f));
    }
    return c;
}

Canvas Crab()
{
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    const Rgba red = Hex(0xE2453A);
    // Each pass draws one half, with s mirroring x about the card's middle.
    for (int side = -1; side <= 1; side += 2) {
        const float s = static_cast<float>(side);
        for (int leg = 0; leg < 3; ++leg) {
            const float y = 46 + 5.0f * static_cast<float>(leg);
            c.FillShape(Stroke(kMid + s * 14, y, kMid + s * 30, y + 8, 1.8f), Darker(red, 0.2f));
        }
        c.FillShape(Stroke(kMid + s * 12, 40, kMid + s * 22, 26, 2.2f), Darker(red, 0.2f));
        Body(c, Circle(kMid + s * 23, 22, 7.5f), red);
        // A wedge in the card's own pale colour makes the round claw look open.
        c.FillShape(Polygon({ kMid + s * 23, 22, kMid + s * 30, 14, kMid + s * 31, 22 }), kPearl);
        c.FillShape(Stroke(kMid + s * 5, 38, kMid + s * 7, 30, 1.0f), Darker(red, 0.3f));
        Eye(c, kMid + s * 7, 29, 2.4f);
    }
    // The body comes last so that it hides the inner ends of the claw arms and eye stalks.
    Body(c, Ellipse(kMid, 46, 18, 12), red);
    return c;
}

Canvas Jellyfish()
{
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    const Rgba violet = Hex(0xB28CFF);
    for (int i = 0; i < 5; ++i) {
        const float x0 = 24 + 8.0f * static_cast<float>(i);
        for (int k = 0; k < 6; ++k) {
            const float y0 = 38 + 6.0f * static_cast<float>(k), y1 = y0 + 6;
            // w1 of one segment equals w0 of the next, so the six pieces join into one wavy
            // tentacle from y = 38 to 74. Adding i shifts the wave, so that neighbours don't sway
            // in step.
            const float w0 = 3 * std::sin(0.9f * static_cast<float>(k) + static_cast<float>(i));
            const float w1 = 3 * std::sin(0.9f * static_cast<float>(k + 1) + static_cast<float>(i));
            c.FillShape(Stroke(x0 + w0, y0, x0 + w1, y1, 1.2f), WithAlpha(violet, 0.8f));
        }
    }
    Body(
        c, [](float x, float y) { return std::max(EllipseDistance(x, y, kMid, 38, 22, 22), y - 38); }, violet);
    c.FillShape(Ellipse(kMid - 7, 26, 6, 4), WithAlpha(kWhite, 0.5f));
    return c;
}

Canvas Turtle()
{
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    const Rgba green = Hex(0x4FAF6A);
    for (const auto& [x, y] : { std::pair { 22.0f, 26.0f }, { 58.0f, 26.0f }, { 24.0f, 56.0f }, { 56.0f, 56.0f } })
        Body(c, Ellipse(x, y, 8, 5), Lighter(green, 0.2f));
    Body(c, Circle(kMid, 15, 7), Lighter(green, 0.25f));
    Eye(c, kMid - 3, 13, 1.5f);
    Eye(c, kMid + 3, 13, 1.5f);
    // Painted after the flippers and head, so that the shell overlaps their inner edges.
    Body(c, Ellipse(kMid, 42, 19, 22), Hex(0x8A6A2E));
    for (const auto& points : { std::vector<float> { 34, 34, 46, 34, 50, 44, 40, 52, 30, 44 } })
        c.FillShape(Polygon(points), WithAlpha(Hex(0xC9A45C), 0.85f));
    return c;
}

Canvas Octopus()
{
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    const Rgba plum = Hex(0xD9608F);
    for (int i = 0; i < 6; ++i) {
        // Here angle 0 points straight down, and the arms spread evenly to 1.1 radians on either
        // side. The first ends near (16, 56).
        const float a = -1.1f + 0.44f * static_cast<float>(i);
        const float ex = kMid + 27 * std::sin(a), ey = 46 + 22 * std::cos(a);
        c.FillShape(Stroke(kMid + 8 * std::sin(a), 44, ex, ey, 3.0f), plum);
        c.FillShape(Circle(ex, ey, 3.4f), Darker(plum, 0.1f));
    }
    Body(c, Ellipse(kMid, 32, 17, 19), plum);
    Eye(c, kMid - 6, 34, 3);
    Eye(c, kMid + 6, 34, 3);
    return c;
}

Canvas Clownfish()
{
    // The fish gets a canvas of its own so that it can be shrunk from 80 to 64 pixels, leaving 8
    // pixels of card on every side.
    Canvas fish(kCard, kCard);
    const FishLook clown { Hex(0xFF8A1F), Hex(0xFFD2A0), Hex(0x2B2B2B), kWhite, 0.34f, 0.22f, false };
    DrawFish(fish, 0, kCard, clown, 0.3f);
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    c.DrawScaled(fish, 8, 8, kCard - 16, kCard - 16);
    return c;
}

Canvas Puffer()
{
    Canvas c(kCard, kCard);
    CardBase(c, 0);
    const Rgba yellow = Hex(0xF5D04A);
    for (int i = 0; i < 14; ++i) {
        // The step is a fourteenth of a full turn, so it must change with the number of spines.
        // They start at the centre, and the body drawn next covers all but about their outer 7
        // pixels.
        const float a = 0.4488f * static_cast<float>(i);
        c.FillShape(
            Stroke(kMid, kMid + 2, kMid + 27 * std::sin(a), kMid + 2 - 27 * std::cos(a), 1.3f), Darker(yellow, 0.35f));
    }
    Body(c, Circle(kMid, kMid + 2, 20), yellow);
    c.FillShape(Ellipse(kMid, kMid + 12, 13, 7), WithAlpha(kPearl, 0.8f));
    Eye(c, kMid + 7, kMid - 4, 3.2f);
    c.FillShape(Ellipse(kMid + 17, kMid + 4, 3, 2), Darker(yellow, 0.5f));
    return c;
}

// The air card: a bubble with two small ones rising past it, four cels.
Canvas AirStrip()
{
    const int frames = 4;
    Canvas c(kCard * frames, kCard);
    const Rgba blue = Hex(0x7FD8FF);
    for (int f = 0; f < frames; ++f) {
        const float ox = static_cast<float>(f * kCard);
        CardBase(c, ox);
        // A quarter turn per cel gives 0, 1.5, 0 and -1.5, so the fourth cel leads back into the
        // first. What one radius gains the other loses: cel 1 is 19.5 by 16.5.
        const float wobble = 1.5f * std::sin(1.5708f * static_cast<float>(f));
        const Canvas::Distance bubble = Ellipse(ox + kMid, kMid + 2, 18 + wobble, 18 - wobble);
        c.FillShape(bubble, [=](float x, float y) {
            // The bubble is palest and most see-through in the middle, and grows bluer and denser
            // towards its rim.
            const float t = Clamp01(std::hypot(x - ox - kMid, y - kMid - 2) / 19.0f);
            return WithAlpha(Mix(Lighter(blue, 0.6f), blue, t), 0.55f + 0.4f * t);
        });
        c.FillShape(Ellipse(ox + kMid - 7, kMid - 6, 6, 4), WithAlpha(kWhite, 0.85f));
        for (int k = 0; k < 2; ++k) {
            // A small bubble climbs 14 pixels a cel and wraps after 56, which is four cels, so the
            // loop closes. The left one stands at 66, 52, 38, 24; the right one, half a cycle
            // ahead, at 38, 24, 66, 52.
            const float y = 66 - std::fmod(14.0f * static_cast<float>(f) + 28.0f * static_cast<float>(k), 56.0f);
            c.FillShape(Circle(ox + (k ? 62.0f : 18.0f), y, 4), WithAlpha(blue, 0.7f));
        }
    }
    return c;
}

Canvas CardBack()
{
    Canvas c(kCard, kCard);
    // The same outline as in CardBase, so back and face cover the same area.
    const Canvas::Distance card = RoundRect(2, 2, kCard - 4, kCard - 4, 10);
    c.FillShape(card, Vertical(kOcean, kDeep, 0, kCard));
    for (int i = 0; i < 5; ++i) {
        const float y0 = 14 + 13.0f * static_cast<float>(i);
        c.FillShape(
            [=](float x, float y) {
                // Each wave is a band 2 pixels thick, cut to the part of the card at least 5
                // pixels in from its edge.
                return std::max(std::fabs(y - y0 - 3 * std::sin(x * 0.25f)) - 1.0f, card(x, y) + 5);
            },
            WithAlpha(kLagoon, 0.35f));
    }
    c.FillShape(Circle(kMid, kMid, 15), WithAlpha(kAbyss, 0.55f));
    c.FillShape(Polygon(Centred(RegularPoints(5, 12, 0.0f, 0.45f), kMid, kMid + 1)), Hex(0xF3D27A));
    c.FillShape([=](float x, float y) { return std::fabs(card(x, y) + 1.5f) - 1.5f; }, Hex(0xF3D27A));
    return c;
}

} // namespace

// Each piece is painted at its place on a full 1024 x 768 canvas and listed with the box that
// encloses it. The panel comes first, then the cards' frame, which depends on the grid.
std::vector<FieldPiece> PairsFurniture(int gridX, int gridY, int columns, int rows)
{
    std::vector<FieldPiece> pieces;
    {
        Canvas c(1024, 768);
        const Canvas::Distance panel = RoundRect(18, 130, 250, 400, 22);
        // Mid-toned, so that both the yellow numbers and the dark blue labels read.
        c.FillShape(panel, WithAlpha(Lighter(kTeal, 0.25f), 0.75f), 2.0f);
        c.FillShape([=](float x, float y) { return std::fabs(panel(x, y)) - 1.5f; }, WithAlpha(kSeafoam, 0.5f));
        // The box is the panel's rectangle grown by 16 on every side, which leaves room for the
        // soft edge and the outline. Move the panel and these four numbers must follow.
        pieces.push_back({ "panel", std::move(c), 2, 114, 282, 432 });
    }
    {
        Canvas c(1024, 768);
        const float w = static_cast<float>(columns * kCard), h = static_cast<float>(rows * kCard);
        const Canvas::Distance frame
            = RoundRect(static_cast<float>(gridX) - 14, static_cast<float>(gridY) - 14, w + 28, h + 28, 20);
        c.FillShape(frame, WithAlpha(kDeep, 0.5f), 3.0f);
        c.FillShape([=](float x, float y) { return std::fabs(frame(x, y)) - 2.0f; }, WithAlpha(kSand, 0.6f));
        // The frame reaches 14 beyond the grid and the box 30, again a margin of 16. For a grid of
        // 8 x 6 at (300, 90) the box is 700 x 540 at (270, 60).
        pieces.push_back({ "field", std::move(c), gridX - 30, gridY - 30, columns * kCard + 60, rows * kCard + 60 });
    }
    return pieces;
}

namespace {

// A branch of coral, dim (before a won level) or lit up (after).
Canvas CoralBranch(bool lit)
{
    Canvas c(160, 200);
    const Rgba colour = lit ? Hex(0xFF6F91) : Greyed(Hex(0x8C5A66), 0.6f);
    // Dim and lit use the same seed and the same draws, so both pictures show the same branches
    // and differ only in colour and glow.
    Random random(23);
    struct Branch {
        float x0, y0, x1, y1, w;
    };
    std::vector<Branch> branches { { 80, 200, 80, 125, 10 } };
    // The list grows while it is walked, each branch adding two: 1 + 2 + 4 + 8 + 16 makes 31,
    // where it stops.
    for (size_t i = 0; i < branches.size() && branches.size() < 31; ++i) {
        // A copy, since push_back may move the vector's storage and leave a reference dangling.
        const Branch b = branches[i];
        for (int k = -1; k <= 1; k += 2) {
            const float a = 0.45f * static_cast<float>(k) + random.Range(-0.2f, 0.2f);
            // Length follows the parent's rise, not its full length: the trunk rises 75, so its
            // children are 56.25 long. The floor of 20 gives flat or drooping parents children of
            // 15, which also keeps norm below from being zero.
            const float len = std::max(20.0f, b.y0 - b.y1) * 0.75f;
            const float dx = b.x1 - b.x0, dy = b.y1 - b.y0, norm = std::hypot(dx, dy);
            const float ux = dx / norm, uy = dy / norm;
            // Turns the parent's direction by a, between 0.25 and 0.65 radians to one side or the
            // other.
            const float rx = ux * std::cos(a) - uy * std::sin(a), ry = ux * std::sin(a) + uy * std::cos(a);
            branches.push_back({ b.x1, b.y1, b.x1 + rx * len, b.y1 + ry * len, b.w * 0.7f });
        }
    }
    for (const Branch& b : branches)
        c.FillShape(Stroke(b.x0, b.y0, b.x1, b.y1, b.w / 2), colour, 1.5f);
    // A second pass, so that the glows at the branch ends lie over the finished coral.
    if (lit)
        for (const Branch& b : branches)
            c.AddShape(
                Circle(b.x1, b.y1, 5), [](float, float) { return WithAlpha(Hex(0xFFE9F0), 0.35f); }, 4.0f);
    return c;
}

// The chest a won level finds: gold, a pearl and a glow behind it.
Canvas TreasureChest()
{
    Canvas c(360, 280);
    // The glow goes down first, behind the chest; at x = 40 its 280 pixels are centred on the
    // width of 360.
    c.Draw(GlowPicture(280, Hex(0xFFE9A8)), 40, 0, 0.7f);
    const Rgba wood = Hex(0x8A5A2B);
    const Rgba gold = Hex(0xF3C846);
    c.FillShape(RoundRect(70, 130, 220, 120, 10), Vertical(Lighter(wood, 0.2f), Darker(wood, 0.3f), 130, 250));
    c.FillShape([](float x, float y) { return std::max(EllipseDistance(x, y, 180, 130, 110, 60), y - 130); },
        Vertical(Lighter(wood, 0.3f), wood, 70, 130));
    for (float x : { 95.0f, 265.0f })
        c.FillShape(RoundRect(x - 8, 80, 16, 170, 4), gold);
    c.FillShape(RoundRect(70, 124, 220, 14, 4), gold);
    c.FillShape(RoundRect(166, 140, 28, 34, 5), gold);
    c.FillShape(Circle(180, 152, 5), Darker(wood, 0.5f));
    Random random(31);
    for (int i = 0; i < 16; ++i) {
        const float x = random.Range(110, 250), y = random.Range(98, 124);
        // The gradient runs in canvas coordinates, so each coin needs its own, from its top to its
        // bottom edge.
        c.FillShape(Ellipse(x, y, 9, 5), Vertical(Lighter(gold, 0.4f), Darker(gold, 0.2f), y - 5, y + 5));
    }
    c.FillShape(Circle(180, 92, 18), [](float x, float y) {
        // The bright point sits 8 pixels left of and above the pearl's centre, which makes it look
        // round.
        const float t = Clamp01(std::hypot(x - 172, y - 84) / 26.0f);
        return Mix(kWhite, Hex(0xD8D2E8), t);
    });
    return c;
}

} // namespace

void WritePairsPictures(PictureWriter& write)
{
    write("cards/back", CardBack());
    write("cards/starfish", Starfish());
    write("cards/shell", Shell());
    write("cards/crab", Crab());
    write("cards/jellyfish", Jellyfish());
    write("cards/turtle", Turtle());
    write("cards/octopus", Octopus());
    write("cards/clownfish", Clownfish());
    write("cards/puffer", Puffer());
    write("cards/air", AirStrip());

    // The levels' reefs, and the panel and the cards' frame that slide with the field.
    WriteLevelBackdrop(write, "pairs_3", Seascape(51, true), PairsFurniture(360, 140, 4, 4));
    // Each grid has an even number of cards (16, 30 and 48), so that all can pair off. The
    // leftmost grid, at 300, puts its frame's edge at 286, clear of the panel's at 268.
    WriteLevelBackdrop(write, "pairs_4", Seascape(52, true), PairsFurniture(320, 110, 6, 5));
    WriteLevelBackdrop(write, "pairs_8", Seascape(53, true), PairsFurniture(300, 90, 8, 6));
    write("levels/coral_dim", CoralBranch(false));
    write("levels/coral_lit", CoralBranch(true));
    write("levels/find_treasure", TreasureChest());
}

} // namespace datagen
