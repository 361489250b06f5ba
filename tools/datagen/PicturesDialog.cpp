// Pictures of the board dialogs, the help dialog, the comics and the statistics
// dialog: the help frames (plain, without a button, large, and the four corner
// shapes of the anchored helps), the medals, the comics' reef actors and gifts,
// and the start comics' story pictures.
#include "tools/datagen/PictureKit.h"

#include <cmath>

namespace datagen {

namespace {

// A help frame whose corner in that quadrant reaches out to a point: the dialog's
// body keeps a margin of `reach` on the tail's sides, and a pointed tail fills
// the corner, so that the corner pixel is where the help points.
Canvas CornerHelp(int w, int h, bool left, bool up)
{
    // The body is inset on the tail's side only, so that the text, the check box
    // and OK keep their places; the tail runs from the body's side out to the
    // corner.
    const int reach = 26;
    Canvas c(w, h);
    Canvas body = DialogFrame(w - reach, h, 0);
    const float side = left ? static_cast<float>(reach + 10) : static_cast<float>(w - reach - 10);
    const float cx = left ? 1.0f : static_cast<float>(w - 1);
    const float cy = up ? 1.0f : static_cast<float>(h - 1);
    const float near = up ? 24.0f : static_cast<float>(h - 24);
    const float far = up ? 70.0f : static_cast<float>(h - 70);
    c.FillShape(Polygon({ cx, cy, side, near, side, far }), kCoral, 1.0f);
    const float in = left ? 5.0f : -5.0f;
    c.FillShape(
        Polygon({ cx + in, cy + (up ? 4.0f : -4.0f), side, near + (up ? 4.0f : -4.0f), side, far }), kTeal, 1.0f);
    c.Draw(body, left ? reach : 0, 0);
    return c;
}

// A medal on a ribbon, in gold or silver.
Canvas Medal(const Rgba& light, const Rgba& dark)
{
    const int size = 104;
    Canvas c(size, size);
    const float cx = size / 2.0f, cy = 60;
    c.FillShape(Polygon({ 30, 0, 48, 0, 60, 40, 44, 44 }), kCoral, 1.0f);
    c.FillShape(Polygon({ 74, 0, 56, 0, 44, 40, 60, 44 }), kCoralDeep, 1.0f);
    c.FillShape(Circle(cx, cy + 2, 40), WithAlpha(kAbyss, 0.35f), 3.0f);
    c.FillShape(Circle(cx, cy, 40), Vertical(Lighter(light, 0.2f), dark, cy - 40, cy + 40));
    c.FillShape([=](float px, float py) { return std::fabs(EllipseDistance(px, py, cx, cy, 31, 31)) - 1.5f; },
        WithAlpha(dark, 0.8f));
    std::vector<float> star;
    for (int i = 0; i < 10; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / 10;
        const float r = i % 2 == 0 ? 22.0f : 10.0f;
        star.push_back(cx + r * std::sin(a));
        star.push_back(cy - r * std::cos(a));
    }
    c.FillShape(Polygon(star), Lighter(light, 0.45f), 1.0f);
    c.FillShape([=](float px, float py) { return std::max(EllipseDistance(px, py, cx, cy, 40, 40), py - cy + 8); },
        [=](float, float py) { return WithAlpha(kWhite, 0.35f * (1 - Clamp01((py - (cy - 40)) / 32))); });
    return c;
}

// The parchment panel the comics' phrases are typed on.
Canvas Panel(int w, int h)
{
    Canvas c(w, h);
    c.FillShape(RoundRect(4, 6, w - 8, h - 8, 26), WithAlpha(kAbyss, 0.4f), 5.0f);
    c.FillShape(RoundRect(3, 3, w - 6, h - 8, 24), Vertical(kPearl, Mix(kSand, kPearl, 0.55f), 3, h - 5));
    c.FillShape(
        [=](float px, float py) { return std::fabs(RoundRectDistance(px, py, 9, 9, w - 18, h - 20, 19)) - 1.2f; },
        WithAlpha(kCoral, 0.75f));
    return c;
}

// A treasure chest, shut or open with its pearls showing.
Canvas Chest(bool open)
{
    Canvas c(180, 150);
    const Rgba wood = Hex(0x8A5A32), woodDark = Hex(0x5B3A20), brass = Hex(0xE8B64A);
    c.FillShape(RoundRect(14, 70, 152, 74, 10), Vertical(wood, woodDark, 70, 144));
    if (open) {
        c.FillShape(RoundRect(20, 8, 140, 46, 14), Vertical(Lighter(wood, 0.1f), wood, 8, 54));
        for (int i = 0; i < 7; ++i) {
            const float x = 36 + i * 18.0f, y = 70 - std::fabs(3 - i) * 3.0f;
            c.FillShape(Circle(x, y, 10), Vertical(kWhite, Mix(kSeafoam, kSand, 0.5f), y - 10, y + 10), 1.0f,
                Around(x, y, 11, 11));
        }
        c.FillShape(Circle(90, 60, 40), WithAlpha(Hex(0xFFF4C0), 0.25f), 12.0f);
    } else {
        c.FillShape(RoundRect(14, 36, 152, 40, 16), Vertical(Lighter(wood, 0.12f), wood, 36, 76));
    }
    c.FillShape(RoundRect(82, 66, 16, 24, 4), brass);
    for (float x : { 30.0f, 142.0f })
        c.FillShape(RoundRect(x, open ? 70 : 36, 8, open ? 74 : 108, 3), WithAlpha(brass, 0.9f));
    return c;
}

// A pearl handed over as a gift: a glowing sphere.
Canvas PearlGift()
{
    Canvas c(72, 72);
    c.Draw(GlowPicture(72, Hex(0xFFF4C0)), 0, 0, 0.7f);
    c.FillShape(Circle(36, 36, 20), Vertical(kWhite, Mix(kSeafoam, kSand, 0.6f), 16, 56));
    c.FillShape(Circle(29, 28, 6), WithAlpha(kWhite, 0.85f), 2.0f);
    return c;
}

// A picture of the story with a soft dark frame, drawn from the open water.
Canvas StoryPicture(uint32_t seed, int w, int h, int scene)
{
    Canvas sea = Seascape(seed, true);
    Canvas c(w, h);
    c.DrawScaled(sea, 0, 0, static_cast<float>(w), static_cast<float>(h));
    Random random(seed);
    if (scene == 0) {
        // A diver's boat above the reef.
        c.FillShape(Polygon({ w * 0.25f, 40.0f, w * 0.75f, 40.0f, w * 0.68f, 78.0f, w * 0.32f, 78.0f }),
            Vertical(Hex(0x9B6B3E), Hex(0x5B3A20), 40, 78));
        c.FillShape(RoundRect(w * 0.48f, 8, 6, 34, 2), Hex(0x5B3A20));
        c.FillShape(Polygon({ w * 0.5f, 10.0f, w * 0.5f, 38.0f, w * 0.64f, 36.0f }), kPearl);
    } else if (scene == 1) {
        // The chest on the sea floor, glowing.
        c.Draw(GlowPicture(220, Hex(0xFFF4C0)), w / 2 - 110, h - 250, 0.6f);
        c.DrawScaled(Chest(true), w / 2.0f - 90, h - 210.0f, 180, 150);
    } else {
        // Bubbles rising through the light.
        for (int i = 0; i < 26; ++i) {
            const int r = static_cast<int>(random.Range(6, 22));
            c.Draw(BubblePicture(2 * r), static_cast<int>(random.Range(20, w - 40.0f)),
                static_cast<int>(random.Range(20, h - 40.0f)), 0.8f);
        }
    }
    c.FillShape([=](float px, float py) { return -RoundRectDistance(px, py, 0, 0, w, h, 18) - 8; },
        WithAlpha(kAbyss, 0.55f), 10.0f);
    // The caption band along the bottom, where the story's text is written.
    c.FillShape(RoundRect(14, h - 58.0f, w - 28.0f, 44, 12), WithAlpha(kPearl, 0.88f));
    return c;
}

} // namespace

void WriteDialogPictures(PictureWriter& write)
{
    // The help dialog's frames: the plain one with room for OK below the text,
    // the one whose help waits for a click on a cell, and the large one of the
    // comics' closing helps.
    write("help/help", DialogFrame(440, 250, 0));
    write("help/help_no_button", DialogFrame(440, 190, 0));
    write("help/help_big", DialogFrame(520, 320, 0));
    for (const char* base : { "help/help", "help/help_no_button" }) {
        const int h = std::string(base) == "help/help" ? 250 : 190;
        write(std::string(base) + "_LEFT_UP", CornerHelp(466, h, true, true));
        write(std::string(base) + "_LEFT_DOWN", CornerHelp(466, h, true, false));
        write(std::string(base) + "_RIGHT_UP", CornerHelp(466, h, false, true));
        write(std::string(base) + "_RIGHT_DOWN", CornerHelp(466, h, false, false));
    }

    // The marker that turns over the cell the tutorial's sample move names.
    write("cells/help_marker", SelectionRing(kCoral, 6));

    // The statistics dialog's medals.
    write("dialogs/gold_medal", Medal(Hex(0xFFD75A), Hex(0xB8860B)));
    write("dialogs/silver_medal", Medal(Hex(0xE4ECF2), Hex(0x8A9AA8)));

    // The comics' actors: the panel the phrases are typed on, the chest that
    // opens, the pearl that is handed over and the crab that walks in.
    // The boxes the level stories type on: three lines of the comics font, and
    // two for the stories whose phrases are all shorter.
    write("comics/panel", Panel(560, 158));
    write("comics/panel_low", Panel(560, 132));
    write("comics/chest", Chest(false));
    write("comics/chest_open", Chest(true));
    write("comics/pearl_gift", PearlGift());
    write("comics/pearl_glow", GlowPicture(96, Hex(0xFFF4C0)));
    write("comics/crab", CrayfishStrip(96, 1));

    // The start comics' pictures.
    write("comics/start/boat", StoryPicture(11, 460, 330, 0), Format::Jpeg);
    write("comics/start/chest", StoryPicture(12, 460, 330, 1), Format::Jpeg);
    write("comics/start/bubbles", StoryPicture(13, 940, 420, 2), Format::Jpeg);
}

} // namespace datagen
