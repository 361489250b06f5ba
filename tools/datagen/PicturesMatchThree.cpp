// Pictures of the match-three board's HUD, goal panels, shots and board buttons,
// and the backgrounds of the match-three levels: the reef, and apart from it the
// furniture of the field (the player's panel, the grid's well and, in
// competitions, the rival's panel) that slides away with the field.
#include "tools/datagen/BlurredBackdrops.h"
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace datagen {

namespace {

// A rounded glass panel over the water, where the HUD's numbers and icons sit.
void GlassPanel(Canvas& c, float x, float y, float w, float h, float r)
{
    c.FillShape(RoundRect(x + 2, y + 4, w, h, r), WithAlpha(kAbyss, 0.35f), 6.0f);
    c.FillShape(RoundRect(x, y, w, h, r), Vertical(WithAlpha(kSeafoam, 0.55f), WithAlpha(kLagoon, 0.45f), y, y + h));
    c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, x, y, w, h, r)) - 1.2f; },
        WithAlpha(kPearl, 0.8f), 1.2f);
    c.FillShape(
        [=](float px, float py) {
            return std::max(
                RoundRectDistance(px, py, x + 4, y + 3, w - 8, 40, r - 3), RoundRectDistance(px, py, x, y, w, h, r));
        },
        [=](float, float py) { return WithAlpha(kWhite, 0.3f * (1.0f - Clamp01((py - y) / 40.0f))); }, 1.5f);
}

// A dark slot that the oxygen tube fills.
void TubeSlot(Canvas& c, float x, float y)
{
    const float w = kOxygenBarWidth + 6;
    c.FillShape(RoundRect(x - 3, y - 3, w, 32, 15), Mix(kDeep, kAbyss, 0.5f));
    c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, x - 3, y - 3, w, 32, 15)) - 1; },
        WithAlpha(kSeafoam, 0.7f));
}

// The row of six goal wells (three by two) of a side's panel, from its left x.
void GoalWells(Canvas& c, float left)
{
    const float xs[] = { 24, 83, 141 };
    const float ys[] = { 285, 339 };
    for (float y : ys)
        for (float gx : xs) {
            const float x = gx + left;
            c.FillShape(RoundRect(x - 2, y - 2, 58, 54, 10), WithAlpha(kDeep, 0.45f), 1.5f);
            c.FillShape([=](float px,
                            float py) { return std::fabs(RoundRectDistance(px, py, x - 2, y - 2, 58, 54, 10)) - 0.6f; },
                WithAlpha(kSeafoam, 0.6f));
        }
}

} // namespace

Canvas MatchThreeReef(uint32_t seed)
{
    Canvas c = Seascape(seed, true);
    Kelp(c, 30, 768, 260, 12, 0.4f + static_cast<float>(seed % 5), Hex(0x1E6B4E));
    Kelp(c, 1000, 768, 300, 14, 1.3f + static_cast<float>(seed % 3), Hex(0x2B8556));
    return c;
}

std::vector<FieldPiece> MatchThreeFurniture(
    int gridX, int gridY, int columns, int rows, int cell, bool competition, bool shots)
{
    std::vector<FieldPiece> pieces;
    // The player's panel: clock and medal at the top, goals, score and oxygen,
    // the shot column below.
    {
        const int height = shots ? 618 : 390;
        Canvas c(1024, 768);
        GlassPanel(c, 10, 140, 252, static_cast<float>(height), 18);
        GoalWells(c, 0);
        TubeSlot(c, 36, 484);
        if (shots)
            for (int i = 0; i < 4; ++i) {
                const float y = 553.0f + 50.0f * static_cast<float>(i);
                c.FillShape(RoundRect(20, y - 3, 156, 52, 16), WithAlpha(kDeep, 0.3f), 2.0f);
            }
        pieces.push_back({ "panel", std::move(c), 1, 124, 281, std::min(height + 32, 644) });
    }
    if (competition) {
        // The rival's panel holds its goals, its air and its column of shot
        // pictures, and keeps clear of the screen's right edge.
        Canvas c(1024, 768);
        GlassPanel(c, 822, 260, 192, 498, 18);
        GoalWells(c, 813);
        TubeSlot(c, 848, 484);
        for (int i = 0; i < 4; ++i) {
            const float y = 553.0f + 50.0f * static_cast<float>(i);
            c.FillShape(RoundRect(830, y - 3, 156, 52, 16), WithAlpha(kDeep, 0.3f), 2.0f);
        }
        pieces.push_back({ "rival", std::move(c), 806, 244, 218, 524 });
    }
    // The grid's well: a sunken, lighter water pane with a thin rim.
    {
        Canvas c(1024, 768);
        const float gx = static_cast<float>(gridX) - 6, gy = static_cast<float>(gridY) - 6;
        const float gw = static_cast<float>(columns * cell) + 12, gh = static_cast<float>(rows * cell) + 12;
        c.FillShape(RoundRect(gx + 3, gy + 6, gw, gh, 14), WithAlpha(kAbyss, 0.4f), 8.0f);
        c.FillShape(
            RoundRect(gx, gy, gw, gh, 14), Vertical(WithAlpha(kDeep, 0.55f), WithAlpha(kAbyss, 0.6f), gy, gy + gh));
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col)
                if ((r + col) % 2 == 0) {
                    const float x = static_cast<float>(gridX + col * cell), y = static_cast<float>(gridY + r * cell);
                    c.FillShape(RoundRect(x + 1, y + 1, static_cast<float>(cell) - 2, static_cast<float>(cell) - 2, 6),
                        WithAlpha(kLagoon, 0.12f), 1.0f,
                        Box { static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + cell,
                            static_cast<int>(y) + cell });
                }
        c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, gx, gy, gw, gh, 14)) - 1.0f; },
            WithAlpha(kSeafoam, 0.75f), 1.2f);
        pieces.push_back({ "field", std::move(c), gridX - 30, gridY - 30, columns * cell + 60, rows * cell + 60 });
    }
    return pieces;
}

void WriteLevelBackdrop(
    PictureWriter& write, const std::string& name, const Canvas& reef, const std::vector<FieldPiece>& furniture)
{
    write("levels/" + name, reef, Format::Jpeg);
    for (const FieldPiece& piece : furniture) {
        const Canvas blurred = piece.picture.BoxBlurred(kBackdropBlurRadius);
        // The level file lays the piece where it is cut: nothing of it may lie
        // outside.
        if (blurred.CoverageOutside(piece.x, piece.y, piece.w, piece.h) > 0.5f / 255)
            throw std::logic_error("the " + piece.suffix + " of " + name + " reaches beyond its place");
        write("levels/" + name + "_" + piece.suffix, blurred.Cut(piece.x, piece.y, piece.w, piece.h));
    }
}

namespace {

// A goal icon: the cell's picture on a small pearl disc, 50 x 50.
Canvas GoalIcon(const Canvas& cellPicture)
{
    Canvas c(50, 50);
    c.FillShape(Circle(25, 26, 23), WithAlpha(kAbyss, 0.35f), 2.0f);
    c.FillShape(Circle(25, 25, 22), Vertical(WithAlpha(kPearl, 0.5f), WithAlpha(kLagoon, 0.35f), 3, 47));
    // Strips (the bubble, the coin) give their first cel.
    Canvas cel(60, 60);
    cel.Draw(cellPicture, 0, 0);
    c.DrawScaled(cel, 3, 3, 44, 44);
    return c;
}

// The mark of a completed goal: a green disc with a white tick.
Canvas CompleteMark()
{
    Canvas c(32, 32);
    c.FillShape(Circle(16, 17, 14), WithAlpha(kAbyss, 0.4f), 2.0f);
    DrawFace(c, 2, 2, 28, 28, 14, { Hex(0x7CF29A), Hex(0x1E9E4A), Hex(0x0E5E2A), 1.5f, 0.5f });
    c.FillShape(
        [](float px, float py) {
            return std::min(SegmentDistance(px, py, 9, 16, 14, 21), SegmentDistance(px, py, 14, 21, 23, 10)) - 2.2f;
        },
        kWhite);
    return c;
}

enum class ShotLook { Active, HalfActive, Unactive, Over };

// The dots of a shot's pattern, in a 3 x 3 field centred at (cx, cy).
void ShotPattern(Canvas& c, int kind, float cx, float cy, const Rgba& colour)
{
    const float step = 10;
    auto dot = [&](int col, int row) {
        const float x = cx + static_cast<float>(col) * step, y = cy + static_cast<float>(row) * step;
        c.FillShape(RoundRect(x - 4, y - 4, 8, 8, 2.5f), colour, 1.0f, Around(x, y, 6, 6));
    };
    switch (kind) {
    case 1:
        dot(0, 0);
        break;
    case 2:
        for (int i = -1; i <= 1; ++i)
            dot(i, 0);
        break;
    case 3:
        for (int i = -2; i <= 2; ++i)
            dot(i, 0);
        break;
    default:
        for (int row = -1; row <= 1; ++row)
            for (int col = -1; col <= 1; ++col)
                dot(col, row);
        break;
    }
}

// A shot button, 150 x 46: a harpoon-bead pill with the shot's pattern; the
// half-ready look fills half of its charge beads, the unready one is greyed.
Canvas ShotButton(int kind, ShotLook look)
{
    const int w = 150, h = 46;
    Canvas c(w, h);
    const Rgba accents[] = { Hex(0xFFC24B), Hex(0xFF8A4B), Hex(0xE05BD0), Hex(0xFF4B4B) };
    const Rgba accent = accents[std::clamp(kind, 1, 4) - 1];
    Face face { Lighter(kLagoon, 0.35f), kTeal, kDeep, 2.5f, 0.5f };
    if (look == ShotLook::Over)
        face = StateFace(face, State::Over);
    else if (look == ShotLook::Unactive)
        face = StateFace(face, State::Disabled);
    else if (look == ShotLook::HalfActive)
        face = { Mix(Lighter(kLagoon, 0.35f), kSeafoam, 0.3f), Mix(kTeal, kOcean, 0.5f), kDeep, 2.5f, 0.35f };
    if (look == ShotLook::Over)
        c.FillShape(RoundRect(1, 1, w - 2, h - 2, 21), WithAlpha(Hex(0xFFF1C8), 0.7f), 3.0f);
    c.FillShape(RoundRect(3, 5, w - 6, h - 7, 19), WithAlpha(kAbyss, 0.35f), 3.0f);
    DrawFace(c, 3, 3, w - 6, h - 7, 19, face);
    // The pattern on a round plate at the left.
    const bool lit = look == ShotLook::Active || look == ShotLook::Over;
    const Rgba plate = lit ? Mix(kInk, kDeep, 0.3f) : WithAlpha(Mix(kInk, kDeep, 0.5f), 0.7f);
    c.FillShape(RoundRect(9, 7, 50, 30, 12), plate);
    const Rgba mark = look == ShotLook::Unactive ? WithAlpha(Greyed(accent, 0.9f), 0.55f)
        : look == ShotLook::HalfActive           ? WithAlpha(accent, 0.6f)
                                                 : accent;
    ShotPattern(c, kind, 34, 22 - (kind == 4 ? 0.0f : 0.0f), mark);
    // Charge beads: how much of the charge the kind needs (one to four).
    for (int i = 0; i < kind; ++i) {
        const float x = 76.0f + 17.0f * static_cast<float>(i), y = 22;
        c.FillShape(Circle(x, y, 6.5f), WithAlpha(kInk, 0.55f), 1.0f, Around(x, y, 8, 8));
        const bool filled
            = look == ShotLook::Active || look == ShotLook::Over || (look == ShotLook::HalfActive && i < kind - 1);
        const bool half = look == ShotLook::HalfActive && i == kind - 1;
        if (filled)
            c.FillShape(
                Circle(x, y, 5), Vertical(Lighter(accent, 0.5f), accent, y - 5, y + 5), 1.0f, Around(x, y, 6, 6));
        else if (half)
            c.FillShape([=](float px, float py) { return std::max(std::hypot(px - x, py - y) - 5.0f, y - py); }, accent,
                1.0f, Around(x, y, 6, 6));
    }
    return c;
}

// The glint's light band: 40 wide, soft on both sides, as tall as a button,
// slanted.
Canvas GlintBand()
{
    Canvas c(40, 46);
    c.FillAll([](float x, float y) {
        const float d = std::fabs(x - 20.0f + (y - 23.0f) * 0.35f) / 14.0f;
        const float a = Clamp01(1.0f - d);
        // Opaque throughout: the glint adds the colour where both pictures are
        // solid, so the light's strength lives in the colour alone.
        return Mix(Hex(0x000000), Hex(0xFFF3C8), a * a * 0.85f);
    });
    return c;
}

// The cursor of an armed shot: a crosshair around the shot's pattern, 48 x 48.
Canvas ShotCursor(int kind)
{
    Canvas c(48, 48);
    const float cx = 24, cy = 24;
    auto ring = [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - 18.0f) - 1.6f; };
    c.FillShape([=](float px, float py) { return ring(px, py) - 1.4f; }, WithAlpha(kAbyss, 0.6f), 1.2f);
    c.FillShape(ring, kWhite, 1.0f);
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * kPi / 2;
        const float x0 = cx + std::cos(a) * 13, y0 = cy + std::sin(a) * 13;
        const float x1 = cx + std::cos(a) * 23, y1 = cy + std::sin(a) * 23;
        c.FillShape([=](float px, float py) { return SegmentDistance(px, py, x0, y0, x1, y1) - 2.4f; }, kAbyss);
        c.FillShape([=](float px, float py) { return SegmentDistance(px, py, x0, y0, x1, y1) - 1.2f; }, kWhite);
    }
    const Rgba accents[] = { Hex(0xFFC24B), Hex(0xFF8A4B), Hex(0xE05BD0), Hex(0xFF4B4B) };
    Canvas pattern(48, 48);
    ShotPattern(pattern, kind, cx, cy, accents[kind - 1]);
    c.DrawScaled(pattern, 10, 10, 28, 28);
    return c;
}

// The eye button: a round lens with an open eye; the over look glows.
Canvas EyeButton(bool over)
{
    const int size = 52;
    Canvas c(size, size);
    const float cx = size / 2.0f, cy = size / 2.0f, r = size / 2.0f - 3;
    Face face = StateFace({ Lighter(kLagoon, 0.3f), kOcean, kDeep, 2.0f, 0.5f }, over ? State::Over : State::Normal);
    if (over)
        c.FillShape(Circle(cx, cy, r + 2), WithAlpha(Hex(0xFFF1C8), 0.8f), 3.0f);
    c.FillShape(Circle(cx, cy + 1.5f, r), WithAlpha(kAbyss, 0.35f), 2.5f);
    DrawFace(c, cx - r, cy - r, 2 * r, 2 * r, r, face);
    auto lids = [=](float px, float py) {
        // The almond of the eye: two circle arcs meeting at the corners.
        return std::max(std::hypot(px - cx, py - (cy + 9)) - 16.0f, std::hypot(px - cx, py - (cy - 9)) - 16.0f);
    };
    c.FillShape(lids, kPearl);
    c.FillShape(Circle(cx, cy, 6), Hex(0x1E7FA8), 1.0f);
    c.FillShape(Circle(cx, cy, 3), kInk, 1.0f);
    c.FillShape(Circle(cx - 2, cy - 2, 1.5f), kWhite, 1.0f);
    c.FillShape([=](float px, float py) { return std::fabs(lids(px, py)) - 0.9f; }, kInk, 1.0f);
    return c;
}

// The skip button of the comics: a small pill with two forward arrows.
Canvas SkipButton(State state)
{
    Canvas c = PillButton(74, 40, state, kCoral);
    const float sink = state == State::Pressed ? 1.0f : 0.0f;
    for (int i = 0; i < 2; ++i) {
        const float x = 26.0f + 12.0f * static_cast<float>(i), y = 19.5f + sink;
        c.FillShape(Polygon({ x, y - 8, x + 11, y, x, y + 8 }), kCoralDeep, 1.0f);
    }
    return c;
}

// The small stopwatch beside a medal time on the level clock: a gold or
// silver case with its crown and two hands.
Canvas TimeMedal(const Rgba& light, const Rgba& dark)
{
    const int size = 36;
    Canvas c(size, size);
    const float cx = size / 2.0f, cy = 20;
    c.FillShape(RoundRect(cx - 3, 1, 6, 5, 1.5f), dark, 1.0f);
    c.FillShape(Circle(cx, cy + 1, 14), WithAlpha(kAbyss, 0.35f), 2.0f);
    c.FillShape(Circle(cx, cy, 14), Vertical(Lighter(light, 0.25f), dark, cy - 14, cy + 14));
    c.FillShape(Circle(cx, cy, 10.5f), Lighter(light, 0.75f));
    c.FillShape([=](float px, float py) { return std::fabs(EllipseDistance(px, py, cx, cy, 10.5f, 10.5f)) - 0.8f; },
        dark, 1.0f);
    // The hands at a quarter past.
    c.FillShape(RoundRect(cx - 1, cy - 8, 2, 9, 1), kInk, 1.0f);
    c.FillShape(RoundRect(cx - 1, cy - 1, 7, 2, 1), kInk, 1.0f);
    c.FillShape(Circle(cx, cy, 1.6f), kCoralDeep, 1.0f);
    return c;
}

} // namespace

void WriteMatchThreePictures(PictureWriter& write)
{
    // The medal times on the level clock.
    write("hud/gold_time", TimeMedal(Hex(0xFFD75A), Hex(0xB8860B)));
    write("hud/silver_time", TimeMedal(Hex(0xE4ECF2), Hex(0x8A9AA8)));

    // Goal icons of every cell kind a level can ask for, and the completion mark.
    const std::pair<const char*, Canvas> cells[] = {
        { "pearl", GemPicture(Circle(30, 30, 21), Hex(0xEFE6EC), 0.7f) },
        { "coral", GemPicture(RoundRect(10, 10, 40, 40, 6), kCoral) },
        { "sapphire", GemPicture(Polygon(RegularPoints(4, 25, 0)), Hex(0x2F6BE0)) },
        { "emerald", GemPicture(Polygon({ 30, 7, 53, 48, 7, 48 }), Hex(0x22B573)) },
        { "amber", GemPicture(Polygon(RegularPoints(6, 23, 0.5236f)), Hex(0xF5A623)) },
        { "amethyst", GemPicture(Polygon(RegularPoints(5, 25, 0, 0.48f)), Hex(0x9B5DE5)) },
        { "seahorse", SeahorsePicture() },
        { "oxygen", OxygenBubbleStrip(8) },
        { "coin", CoinStrip(8) },
        { "stone", StonePicture() },
        { "anchor", AnchorPicture() },
        { "compass", CompassPicture() },
        { "urchin", UrchinPicture() },
    };
    for (const auto& [name, picture] : cells)
        write(std::string("hud/icon_") + name, GoalIcon(picture));
    write("hud/complete", CompleteMark());

    // The four shots in their four looks, the glint band and the armed cursors.
    const char* shotNames[] = { "shoot", "bigshoot", "lineshoot", "bombshoot" };
    const char* cursorNames[] = { "simple_shoot", "big_shoot", "line_shoot", "bomb_shoot" };
    for (int kind = 1; kind <= 4; ++kind) {
        const std::string base = std::string("hud/") + shotNames[kind - 1] + "_button";
        write(base + "_active", ShotButton(kind, ShotLook::Active));
        write(base + "_half_active", ShotButton(kind, ShotLook::HalfActive));
        write(base + "_unactive", ShotButton(kind, ShotLook::Unactive));
        write(base + "_over", ShotButton(kind, ShotLook::Over));
        write(std::string("cursors/") + cursorNames[kind - 1], ShotCursor(kind));
    }
    write("menu/blink", GlintBand());

    // The eye and the comics' skip button.
    write("hud/aye", EyeButton(false));
    write("hud/aye_over", EyeButton(true));
    write("buttons/skip_dialog_button", SkipButton(State::Normal));
    write("buttons/skip_dialog_button_over", SkipButton(State::Over));
    write("buttons/skip_dialog_button_clicked", SkipButton(State::Pressed));
}

void WriteMatchThreeBackgrounds(PictureWriter& write)
{
    // The levels' backgrounds (seed, grid place and size, rival's panel, shots).
    struct Scene {
        const char* name;
        uint32_t seed;
        int x, y, columns, rows;
        bool competition, shots;
    };
    const Scene scenes[] = {
        { "level_0", 41, 330, 150, 7, 7, false, false },
        { "level_1", 42, 300, 130, 8, 8, false, false },
        { "level_2", 43, 300, 130, 8, 8, false, true },
        { "level_3", 44, 290, 100, 9, 9, false, true },
        { "level_5", 45, 290, 100, 9, 9, false, true },
        { "level_6", 46, 300, 70, 9, 10, false, true },
        { "level_9", 47, 290, 70, 9, 10, false, true },
        { "competition_1", 48, 300, 130, 8, 8, true, true },
        { "competition_2", 49, 300, 130, 8, 8, false, true },
    };
    for (const Scene& scene : scenes)
        WriteLevelBackdrop(write, scene.name, MatchThreeReef(scene.seed),
            MatchThreeFurniture(scene.x, scene.y, scene.columns, scene.rows, 60, scene.competition, scene.shots));
    // What the last level finds: the compass, large, in a ring of light.
    {
        Canvas find(240, 240);
        find.Draw(GlowPicture(240, Hex(0xFFE9A8)), 0, 0, 0.8f);
        find.DrawScaled(CompassPicture(), 20, 20, 200, 200);
        write("levels/find_compass", find);
    }
}

} // namespace datagen
