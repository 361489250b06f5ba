// The game's pictures, drawn from shapes with soft edges, gradients and light.
#include "tools/datagen/Pictures.h"
#include "tools/datagen/PictureKit.h"
#include "tools/datagen/TextPainter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <vector>

namespace datagen {

void PictureWriter::operator()(const std::string& path, const Canvas& picture, Format format)
{
    const std::string full = output + "/images/" + path;
    bool written = false;
    switch (format) {
    case Format::Png:
        written = SavePng(picture, full + ".png");
        break;
    case Format::Jpeg:
        written = SaveJpeg(picture, full + ".jpg");
        break;
    case Format::JpegWithAlpha: {
        const size_t slash = full.rfind('/');
        written = SaveJpegWithAlpha(picture, full.substr(0, slash), full.substr(slash + 1));
        break;
    }
    }
    ok = ok && written;
    if (sink)
        sink("images/" + path, picture);
}

Canvas::Shader Vertical(const Rgba& top, const Rgba& bottom, float y0, float y1)
{
    return [=](float, float y) { return Mix(top, bottom, Clamp01((y - y0) / (y1 - y0))); };
}

Canvas::Distance RoundRect(float x, float y, float w, float h, float r)
{
    return [=](float px, float py) { return RoundRectDistance(px, py, x, y, w, h, r); };
}

Canvas::Distance Circle(float cx, float cy, float r)
{
    return [=](float px, float py) { return EllipseDistance(px, py, cx, cy, r, r); };
}

void DrawFace(Canvas& c, float x, float y, float w, float h, float r, const Face& face)
{
    c.FillShape(RoundRect(x, y, w, h, r), face.rim);
    const float rw = face.rimWidth;
    const float bx = x + rw, by = y + rw, bw = w - 2 * rw, bh = h - 2 * rw, br = std::max(r - rw, 1.0f);
    c.FillShape(RoundRect(bx, by, bw, bh, br), Vertical(face.top, face.bottom, by, by + bh));
    // Reflected light near the bottom edge.
    c.FillShape(
        [=](float px, float py) {
            return std::max(
                RoundRectDistance(px, py, bx, by, bw, bh, br), -RoundRectDistance(px, py, bx, by - 3, bw, bh, br));
        },
        WithAlpha(kWhite, 0.18f), 1.5f);
    // The gloss: the upper part of the body, fading downward.
    c.FillShape(
        [=](float px, float py) {
            return std::max(RoundRectDistance(px, py, bx + 2, by + 1.5f, bw - 4, bh * 0.55f, br * 0.9f),
                RoundRectDistance(px, py, bx, by, bw, bh, br));
        },
        [=](float, float py) { return WithAlpha(kWhite, face.gloss * (1.0f - Clamp01((py - by) / (bh * 0.55f)))); },
        1.5f);
}

// ---- Buttons -------------------------------------------------------------

Face StateFace(Face face, State state)
{
    switch (state) {
    case State::Normal:
        break;
    case State::Over:
        face.top = Lighter(face.top, 0.25f);
        face.bottom = Lighter(face.bottom, 0.2f);
        face.gloss += 0.1f;
        break;
    case State::Pressed:
        face.top = Darker(face.top, 0.18f);
        face.bottom = Darker(face.bottom, 0.08f);
        face.gloss *= 0.45f;
        break;
    case State::Disabled:
        face.top = WithAlpha(Greyed(face.top, 0.85f), 0.7f);
        face.bottom = WithAlpha(Greyed(face.bottom, 0.85f), 0.7f);
        face.rim = WithAlpha(Greyed(face.rim, 0.85f), 0.7f);
        face.gloss *= 0.4f;
        break;
    }
    return face;
}

// A wide pill button (the main menu's, the profile list's): pearl face, teal
// rim; hovered it glows aqua, pressed it sinks by a pixel.
Canvas PillButton(int w, int h, State state, const Rgba& accent)
{
    Canvas c(w, h);
    const float inset = 3;
    Face face { kPearl, Mix(kSeafoam, kLagoon, 0.25f), kTeal, 2.5f, 0.55f };
    face = StateFace(face, state);
    const float sink = state == State::Pressed ? 1.0f : 0.0f;
    if (state == State::Over)
        c.FillShape(RoundRect(1, 1, w - 2, h - 2, h / 2.0f - 1), WithAlpha(Hex(0x9FF5EC), 0.55f), 3.0f);
    // Shadow beneath the face.
    c.FillShape(RoundRect(inset, inset + 2, w - 2 * inset, h - 2 * inset, (h - 2 * inset) / 2.0f),
        WithAlpha(kAbyss, state == State::Pressed ? 0.2f : 0.35f), 3.0f);
    DrawFace(c, inset, inset + sink, w - 2 * inset, h - 2 * inset - 1, (h - 2 * inset) / 2.0f, face);
    // A coral bead at each end.
    const Rgba bead = state == State::Disabled ? WithAlpha(Greyed(accent, 0.8f), 0.6f) : accent;
    for (int side = 0; side < 2; ++side) {
        // Close to the ends, clear of a long label.
        const float cx = side == 0 ? inset + h * 0.17f : w - inset - h * 0.17f;
        const float cy = h / 2.0f + sink;
        const float r = h * 0.065f;
        c.FillShape(Circle(cx, cy, r), bead, 1.0f, Around(cx, cy, r, r));
        c.FillShape(
            Circle(cx - r * 0.3f, cy - r * 0.35f, r * 0.35f), WithAlpha(kWhite, 0.7f), 1.0f, Around(cx, cy, r, r));
    }
    return c;
}

// A round glass button with a symbol: OK (coral, a check) and Cancel (teal, a
// cross).
Canvas RoundButton(int size, bool ok, State state)
{
    Canvas c(size, size);
    const float cx = size / 2.0f, cy = size / 2.0f;
    const float r = size / 2.0f - 2.5f;
    Face face = ok ? Face { Lighter(kCoral, 0.25f), kCoralDeep, Hex(0x8E2E22), 2.0f, 0.5f }
                   : Face { Lighter(kLagoon, 0.2f), kOcean, kDeep, 2.0f, 0.5f };
    face = StateFace(face, state);
    if (state == State::Over)
        c.FillShape(Circle(cx, cy, r + 1.5f), WithAlpha(Hex(0xFFF1C8), 0.8f), 2.5f);
    const float sink = state == State::Pressed ? 1.0f : 0.0f;
    c.FillShape(Circle(cx, cy + 1.5f, r), WithAlpha(kAbyss, 0.35f), 2.5f);
    DrawFace(c, cx - r, cy - r + sink, 2 * r, 2 * r, r, face);
    const Rgba mark = state == State::Disabled ? WithAlpha(kWhite, 0.55f) : kWhite;
    const float k = r * 0.5f;
    const float stroke = std::max(1.6f, size * 0.06f);
    Canvas::Distance symbol;
    if (ok)
        symbol = [=](float px, float py) {
            const float y = cy + sink;
            return std::min(SegmentDistance(px, py, cx - k, y, cx - k * 0.25f, y + k * 0.7f),
                       SegmentDistance(px, py, cx - k * 0.25f, y + k * 0.7f, cx + k, y - k * 0.75f))
                - stroke;
        };
    else
        symbol = [=](float px, float py) {
            const float y = cy + sink;
            const float q = k * 0.75f;
            return std::min(SegmentDistance(px, py, cx - q, y - q, cx + q, y + q),
                       SegmentDistance(px, py, cx - q, y + q, cx + q, y - q))
                - stroke;
        };
    // A dark edge first, so that the white mark reads on the gloss.
    c.FillShape([&](float px, float py) { return symbol(px, py) - 1.0f; }, WithAlpha(kInk, 0.45f), 1.5f);
    c.FillShape(symbol, mark);
    return c;
}

Canvas CheckBox(bool on)
{
    const int s = 28;
    Canvas c(s, s);
    c.FillShape(RoundRect(2, 3, s - 4, s - 4, 6), WithAlpha(kAbyss, 0.3f), 2.0f);
    DrawFace(c, 2, 2, s - 4, s - 4, 6, { kPearl, kSeafoam, kTeal, 2.0f, 0.3f });
    if (on) {
        auto tick = [=](float px, float py) {
            return std::min(
                       SegmentDistance(px, py, 7.5f, 14.5f, 12, 19.5f), SegmentDistance(px, py, 12, 19.5f, 21, 7.5f))
                - 2.3f;
        };
        c.FillShape(tick, kCoralDeep);
    }
    return c;
}

// ---- Dialog frame ----------------------------------------------------------

// Every dialog shares this frame: a deep-teal rim with a coral thread, a
// light pearl body lit from above (the game writes black text on it) and a
// teal header band.
Canvas DialogFrame(int w, int h, int header)
{
    Canvas c(w, h);
    // A thin rim, so that the controls the dialogs lay out near their edges (the
    // name field reaches to 10 pixels of the right edge) stay inside the body.
    const float m = 3; // room for the soft outer shadow
    c.FillShape(RoundRect(m, m + 2, w - 2 * m, h - 2 * m, 24), WithAlpha(kAbyss, 0.45f), 4.0f);
    c.FillShape(RoundRect(m, m, w - 2 * m, h - 2 * m - 1, 22), Vertical(kTeal, kDeep, m, h - m));
    c.FillShape(RoundRect(m + 3.5f, m + 3.5f, w - 2 * m - 7, h - 2 * m - 8, 18.5f), kCoral, 1.0f);
    const float bx = m + 5, by = m + 5, bw = w - 2 * m - 10, bh = h - 2 * m - 11;
    c.FillShape(RoundRect(bx, by, bw, bh, 15), Vertical(kPearl, Mix(kSeafoam, kPearl, 0.35f), by, by + bh));
    if (header > 0) {
        auto band = [=](float px, float py) {
            return std::max(RoundRectDistance(px, py, bx, by, bw, bh, 15), py - (by + header));
        };
        c.FillShape(band, Vertical(Lighter(kLagoon, 0.15f), kTeal, by, by + header));
        c.FillShape([=](float px, float py) { return std::max(band(px, py), py - (by + header * 0.45f)); },
            [=](float, float py) { return WithAlpha(kWhite, 0.35f * (1 - Clamp01((py - by) / (header * 0.45f)))); });
        c.FillShape(
            [=](float px, float py) {
                return std::max(
                    std::fabs(py - (by + header + 1)) - 1.2f, RoundRectDistance(px, py, bx, by, bw, bh, 15));
            },
            kCoral);
    }
    // Light falling on the body from above, and a few faint bubbles in the
    // lower corners.
    c.FillShape(
        [=](float px, float py) {
            return std::max(RoundRectDistance(px, py, bx, by, bw, bh, 15), py - (by + bh * 0.4f));
        },
        [=](float, float py) { return WithAlpha(kWhite, 0.25f * (1 - Clamp01((py - by) / (bh * 0.4f)))); });
    Random random(static_cast<uint32_t>(w * 31 + h));
    for (int i = 0; i < 7; ++i) {
        const float r = random.Range(3, 8);
        const float x = i < 4 ? bx + random.Range(10, 60) : bx + bw - random.Range(10, 60);
        const float y = by + bh - random.Range(12, 70);
        c.FillShape(Circle(x, y, r), WithAlpha(kLagoon, 0.16f), 1.0f, Around(x, y, r, r));
        c.FillShape([=](float px, float py) { return std::fabs(EllipseDistance(px, py, x, y, r, r)) - 0.6f; },
            WithAlpha(kTeal, 0.25f), 1.0f, Around(x, y, r, r));
    }
    return c;
}

// A sunken well in a dialog (the name field, the profile list).
void Well(Canvas& c, float x, float y, float w, float h, float r)
{
    c.FillShape(RoundRect(x, y, w, h, r), Vertical(Hex(0x9CCFD0), Hex(0xD9F0EC), y, y + h));
    c.FillShape(RoundRect(x + 1.5f, y + 2, w - 3, h - 3.5f, std::max(r - 1.5f, 1.0f)), WithAlpha(kWhite, 0.75f));
    c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, x, y, w, h, r)) - 0.7f; },
        WithAlpha(kTeal, 0.7f));
}

// ---- Scenes ----------------------------------------------------------------

// The open water: a lit teal surface fading into the abyss, light shafts from
// above, drifting motes, and a sandy floor with rocks and weed in silhouette.
Canvas Seascape(uint32_t seed, bool floor)
{
    const int w = 1024, h = 768;
    Canvas c(w, h);
    c.FillAll([](float, float y) {
        const float t = y / 768.0f;
        return t < 0.5f ? Mix(Hex(0x2A9DB0), kOcean, t / 0.5f) : Mix(kOcean, kAbyss, (t - 0.5f) / 0.5f);
    });
    Random random(seed);
    // Caustic ripples near the surface.
    c.AddShape([](float, float y) { return y - 90.0f; },
        [](float x, float y) {
            const float v = std::sin(x * 0.045f + std::sin(y * 0.09f) * 2.0f) * std::sin(y * 0.11f + x * 0.013f);
            return WithAlpha(Hex(0xCFFFF6), 0.09f * std::max(v, 0.0f) * (1 - y / 90.0f));
        },
        1.0f, { 0, 0, w, 92 });
    // Light shafts.
    for (int i = 0; i < 7; ++i) {
        const float x0 = random.Range(60, 960), spread = random.Range(30, 80), lean = random.Range(-140, 140);
        const float strength = random.Range(0.05f, 0.11f);
        const std::vector<float> shaft = { x0 - spread * 0.3f, -5, x0 + spread * 0.3f, -5, x0 + lean + spread,
            static_cast<float>(h) * 0.85f, x0 + lean - spread, static_cast<float>(h) * 0.85f };
        c.AddShape([shaft](float px, float py) { return PolygonDistance(px, py, shaft); },
            [=](float, float y) { return WithAlpha(Hex(0xE8FFF7), strength * (1 - Clamp01(y / (h * 0.85f)))); }, 24.0f);
    }
    if (floor) {
        // Distant reef in haze, then the sand.
        const Rgba haze = Mix(kDeep, kOcean, 0.35f);
        for (int i = 0; i < 9; ++i) {
            const float cx = random.Range(-40, 1060), cy = random.Range(560, 640);
            const float rx = random.Range(60, 160), ry = random.Range(40, 110);
            c.FillShape([=](float px, float py) { return EllipseDistance(px, py, cx, cy, rx, ry); }, haze, 10.0f,
                Around(cx, cy, rx + 10, ry + 10));
        }
        c.FillShape(
            [](float px, float py) {
                return 660.0f + 18.0f * std::sin(px * 0.008f) + 9.0f * std::sin(px * 0.023f + 1.0f) - py;
            },
            Vertical(Mix(kSand, kTeal, 0.45f), Mix(kSand, kDeep, 0.55f), 640, 768), 3.0f, { 0, 620, w, h });
        // Ripples in the sand, lit from above.
        c.FillShape(
            [](float px, float py) {
                return std::fabs(std::sin(py * 0.22f + std::sin(px * 0.02f) * 1.5f)) * 3.0f - 0.9f
                    + std::max(0.0f, 690.0f - py) * 10.0f;
            },
            WithAlpha(Hex(0xF5E9C8), 0.12f), 2.0f, { 0, 670, w, h });
        for (int i = 0; i < 6; ++i) {
            const float cx = random.Range(30, 1000), cy = random.Range(690, 760);
            const float rx = random.Range(20, 55), ry = random.Range(12, 26);
            c.FillShape([=](float px, float py) { return EllipseDistance(px, py, cx, cy, rx, ry); },
                Vertical(Mix(kTeal, kDeep, 0.3f), Mix(kDeep, kAbyss, 0.4f), cy - ry, cy + ry), 1.5f,
                Around(cx, cy, rx, ry));
        }
    }
    // Motes drifting in the water.
    for (int i = 0; i < 90; ++i) {
        const float x = random.Range(0, w), y = random.Range(0, h * 0.9f), r = random.Range(0.6f, 1.8f);
        c.AddShape(
            Circle(x, y, r), [](float, float) { return WithAlpha(Hex(0xDFFFFA), 0.3f); }, 1.5f,
            Around(x, y, r + 2, r + 2));
    }
    return c;
}

// A strand of kelp: a wavy ribbon rising from the bottom edge.
void Kelp(Canvas& c, float baseX, float baseY, float height, float width, float phase, const Rgba& colour)
{
    auto centre
        = [=](float y) { return baseX + std::sin((baseY - y) * 0.018f + phase) * 18.0f * (baseY - y) / height; };
    c.FillShape(
        [=](float px, float py) {
            if (py > baseY + 2 || py < baseY - height)
                return 1e9f;
            const float t = (baseY - py) / height;
            const float half = width * (1 - t * 0.7f) * (0.8f + 0.2f * std::sin(py * 0.1f + phase));
            return std::fabs(px - centre(py)) - half;
        },
        [=](float px, float) {
            return Mix(colour, Lighter(colour, 0.3f), Clamp01((px - baseX + width) / (3 * width)));
        },
        1.2f,
        { static_cast<int>(baseX - 40 - width), static_cast<int>(baseY - height) - 2,
            static_cast<int>(baseX + 40 + width), static_cast<int>(baseY) + 3 });
}

// ---- Fish ------------------------------------------------------------------

// One cel of a fish facing right; `wag` (-1..1) swings the tail and fins.
void DrawFish(Canvas& c, float ox, float cel, const FishLook& look, float wag)
{
    // Centred on the whole fish, tail tip to nose.
    const float cx = ox + cel * 0.61f - cel * look.length * 0.04f, cy = cel * 0.5f;
    const float rx = cel * look.length, ry = cel * look.depth;
    const float tailX = cx - rx * 0.92f;
    const float tailSwing = wag * cel * 0.07f;
    const std::vector<float> tail = { tailX + 2, cy, tailX - cel * 0.22f, cy - cel * 0.2f + tailSwing,
        tailX - cel * 0.16f, cy + tailSwing * 0.5f, tailX - cel * 0.22f, cy + cel * 0.2f + tailSwing };
    const Box box { static_cast<int>(ox), 0, static_cast<int>(ox + cel), static_cast<int>(cel) };
    // Dorsal and belly fins.
    const std::vector<float> dorsal = { cx - rx * 0.45f, cy - ry * 0.7f, cx + rx * 0.15f, cy - ry * 0.95f,
        cx - rx * 0.1f - wag * 2, cy - ry - cel * 0.13f, cx - rx * 0.6f, cy - ry * 0.6f - cel * 0.08f };
    const std::vector<float> anal = { cx - rx * 0.4f, cy + ry * 0.7f, cx + rx * 0.05f, cy + ry * 0.9f,
        cx - rx * 0.2f + wag * 2, cy + ry + cel * 0.1f, cx - rx * 0.55f, cy + ry * 0.6f + cel * 0.06f };
    for (const auto* fin : { &dorsal, &anal, &tail })
        c.FillShape([fin](float px, float py) { return PolygonDistance(px, py, *fin); },
            Vertical(Lighter(look.fin, 0.15f), look.fin, cy - ry - cel * 0.15f, cy + ry + cel * 0.15f), 1.2f, box);
    // Body, lit from above with a pale belly.
    c.FillShape([=](float px, float py) { return EllipseDistance(px, py, cx, cy, rx, ry); },
        [=](float, float py) {
            const float t = Clamp01((py - (cy - ry)) / (2 * ry));
            return t < 0.6f ? Mix(Lighter(look.body, 0.2f), look.body, t / 0.6f)
                            : Mix(look.body, look.belly, (t - 0.6f) / 0.4f);
        },
        1.2f, box);
    // A stripe around the body behind the head.
    c.FillShape(
        [=](float px, float py) {
            return std::max(
                EllipseDistance(px, py, cx, cy, rx, ry) + 1.0f, std::fabs(px - (cx + rx * 0.28f)) - cel * 0.035f);
        },
        look.stripe, 1.2f, box);
    if (look.spot)
        c.FillShape([=](float px,
                        float py) { return EllipseDistance(px, py, tailX + cel * 0.06f, cy, cel * 0.05f, cel * 0.1f); },
            WithAlpha(kPearl, 0.9f), 1.0f, box);
    // Pectoral fin, flapping.
    const float pfx = cx + rx * 0.1f, pfy = cy + ry * 0.15f;
    c.FillShape(
        [=](float px, float py) {
            return EllipseDistance(px, py, pfx - cel * 0.05f, pfy + wag * 1.5f, cel * 0.08f, cel * 0.035f);
        },
        WithAlpha(Lighter(look.fin, 0.3f), 0.85f), 1.0f, box);
    // Gloss along the back, and the eye.
    c.FillShape(
        [=](float px, float py) {
            return std::max(EllipseDistance(px, py, cx + rx * 0.1f, cy - ry * 0.45f, rx * 0.6f, ry * 0.3f),
                EllipseDistance(px, py, cx, cy, rx, ry));
        },
        WithAlpha(kWhite, 0.28f), 2.0f, box);
    const float ex = cx + rx * 0.58f, ey = cy - ry * 0.2f, er = cel * 0.055f;
    c.FillShape(Circle(ex, ey, er), kPearl, 1.0f, box);
    c.FillShape(Circle(ex + er * 0.2f, ey, er * 0.6f), kInk, 1.0f, box);
    c.FillShape(Circle(ex + er * 0.35f, ey - er * 0.35f, er * 0.2f), kWhite, 1.0f, box);
}

Canvas FishStrip(const FishLook& look, int cel, int frames)
{
    Canvas c(cel * frames, cel);
    for (int f = 0; f < frames; ++f)
        DrawFish(c, static_cast<float>(cel * f), static_cast<float>(cel), look,
            std::sin(2 * kPi * static_cast<float>(f) / static_cast<float>(frames)));
    return c;
}

// A small red crayfish walking right; its legs and claws move from cel to cel.
Canvas CrayfishStrip(int cel, int frames)
{
    Canvas c(cel * frames, cel);
    const Rgba shell = Hex(0xE2553E), shellDark = Hex(0x9C2B22);
    for (int f = 0; f < frames; ++f) {
        const float ox = static_cast<float>(cel * f);
        const float step = std::sin(2 * kPi * static_cast<float>(f) / static_cast<float>(frames));
        const Box box { static_cast<int>(ox), 0, static_cast<int>(ox) + cel, cel };
        const float cx = ox + cel * 0.45f, cy = cel * 0.56f, s = static_cast<float>(cel);
        // Legs.
        for (int i = 0; i < 4; ++i) {
            const float lx = cx - s * 0.15f + s * 0.1f * static_cast<float>(i);
            const float swing = (i % 2 ? step : -step) * s * 0.03f;
            c.FillShape(
                [=](float px, float py) {
                    return SegmentDistance(px, py, lx, cy + s * 0.05f, lx + swing - s * 0.03f, cy + s * 0.22f) - 1.4f;
                },
                shellDark, 1.0f, box);
        }
        // Tail segments behind, body, head.
        for (int i = 0; i < 3; ++i) {
            const float tx = cx - s * (0.2f + 0.1f * static_cast<float>(i)),
                        r = s * (0.1f - 0.015f * static_cast<float>(i));
            c.FillShape(Circle(tx, cy + s * 0.01f * static_cast<float>(i), r),
                Vertical(Lighter(shell, 0.2f), shellDark, cy - r, cy + r), 1.0f, box);
        }
        c.FillShape(
            [=](float px, float py) { return EllipseDistance(px, py, cx + s * 0.05f, cy, s * 0.2f, s * 0.14f); },
            Vertical(Lighter(shell, 0.3f), shellDark, cy - s * 0.14f, cy + s * 0.14f), 1.0f, box);
        // Claws reaching forward.
        for (int side = -1; side <= 1; side += 2) {
            const float ax = cx + s * 0.2f, ay = cy + side * s * 0.06f;
            const float bx = cx + s * 0.33f + step * s * 0.015f * side, by = cy + side * s * 0.16f;
            c.FillShape([=](float px, float py) { return SegmentDistance(px, py, ax, ay, bx, by) - s * 0.025f; }, shell,
                1.0f, box);
            c.FillShape(
                [=](float px, float py) { return EllipseDistance(px, py, bx + s * 0.06f, by, s * 0.08f, s * 0.05f); },
                Vertical(Lighter(shell, 0.35f), shellDark, by - s * 0.05f, by + s * 0.05f), 1.0f, box);
            c.FillShape(
                [=](float px, float py) {
                    return SegmentDistance(
                               px, py, bx + s * 0.1f, by, bx + s * 0.16f, by - side * s * 0.02f * (1 + step))
                        - 1.2f;
                },
                shellDark, 1.0f, box);
        }
        // Antennae and eyes.
        c.FillShape(
            [=](float px, float py) {
                return std::min(SegmentDistance(px, py, cx + s * 0.22f, cy - s * 0.08f, cx + s * 0.45f, cy - s * 0.3f),
                           SegmentDistance(px, py, cx + s * 0.2f, cy - s * 0.09f, cx + s * 0.36f, cy - s * 0.36f))
                    - 0.6f;
            },
            shellDark, 1.0f, box);
        for (int e = 0; e < 2; ++e) {
            const float ex = cx + s * (0.17f + 0.05f * static_cast<float>(e)), ey = cy - s * 0.12f;
            c.FillShape(Circle(ex, ey, s * 0.03f), kInk, 1.0f, box);
            c.FillShape(Circle(ex + 0.6f, ey - 0.6f, s * 0.01f), kWhite, 1.0f, box);
        }
        c.FillShape(
            [=](float px, float py) {
                return std::max(EllipseDistance(px, py, cx + s * 0.05f, cy - s * 0.06f, s * 0.14f, s * 0.05f),
                    EllipseDistance(px, py, cx + s * 0.05f, cy, s * 0.2f, s * 0.14f));
            },
            WithAlpha(kWhite, 0.35f), 2.0f, box);
    }
    return c;
}

// ---- Particles and small pictures -------------------------------------------

Canvas BubblePicture(int size)
{
    Canvas c(size, size);
    const float cx = size / 2.0f, cy = size / 2.0f, r = size / 2.0f - 1.5f;
    c.FillShape(Circle(cx, cy, r), [=](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r;
        return WithAlpha(Hex(0xD8FFF9), 0.12f + 0.5f * d * d * d);
    });
    c.FillShape(Circle(cx - r * 0.35f, cy - r * 0.38f, r * 0.22f), WithAlpha(kWhite, 0.9f), 1.5f);
    c.FillShape(Circle(cx + r * 0.35f, cy + r * 0.4f, r * 0.08f), WithAlpha(kWhite, 0.6f), 1.0f);
    return c;
}

Canvas GlowPicture(int size, const Rgba& colour)
{
    Canvas c(size, size);
    const float cx = size / 2.0f, r = size / 2.0f;
    c.FillAll([=](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cx) * (y - cx)) / r;
        const float a = Clamp01(1 - d);
        return WithAlpha(Mix(colour, kWhite, a * a * 0.6f), a * a);
    });
    return c;
}

// A word set in bold with a gradient fill, an outline of the rim's colour and a
// shadow: the combo pictures and the win banner's letters.
Canvas WordPicture(
    const std::u16string& word, int size, const Rgba& top, const Rgba& bottom, const Rgba& rim, int rimWidth)
{
    TextStyle style { size, true };
    const int margin = 10;
    const TextCoverage text = RenderText(word, style, margin);
    Canvas fill(text.width, text.height);
    fill.DrawCoverage(text.coverage, text.width, text.height, 0, 0, kWhite);
    Canvas outlined(text.width, text.height);
    // Outline: the coverage grown by a few pixels.
    // The blur spreads the letters thinly at its reach: a wider rim is lifted
    // more so that it stays opaque out to its width.
    const int reach = std::clamp(rimWidth, 1, margin / 2);
    Canvas grown = fill.Blurred(reach);
    outlined.DrawSilhouette(grown, 0, 0, WithAlpha(rim, 1.5f * static_cast<float>(reach)));
    Canvas result(text.width, text.height + 4);
    result.DrawShadow(outlined, 0, 3, 3, WithAlpha(kAbyss, 0.7f));
    result.Draw(outlined, 0, 0);
    Canvas tinted(text.width, text.height);
    tinted.FillAll(Vertical(top, bottom, static_cast<float>(margin), static_cast<float>(text.height - margin)));
    // Keep the gradient only where the letters are.
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            const float a = text.coverage[static_cast<size_t>(y) * text.width + x] / 255.0f;
            if (a > 0) {
                Rgba colour = tinted.PixelAt(x, y);
                result.FillShape(
                    [x, y](float px, float py) {
                        return std::max(std::fabs(px - x - 0.5f), std::fabs(py - y - 0.5f)) - 0.5f;
                    },
                    WithAlpha(colour, a), 1.0f, { x, y, x + 1, y + 1 });
            }
        }
    return result;
}

Canvas WordPicture(const std::u16string& word, const WordLook& look)
{
    return WordPicture(word, look.size, look.top, look.bottom, look.rim, look.rimWidth);
}

// A combo's picture: its word in light letters in an ink outline with a shadow
// (they read on any water, cell or bubble behind them), ringed by four-pointed
// sparkles. The effect shows it as one particle that swells and fades, so the
// sparkles burst outwards and the word is read once.
ComboLook ComboWordLook(int level)
{
    switch (level) {
    case 1:
        return { u"Nice!", { 48, Hex(0xBFFFF3), Lighter(kLagoon, 0.25f), kInk }, 6 };
    case 2:
        return { u"Great!", { 54, Hex(0xFFE9A8), Hex(0xF0A91F), kInk }, 8 };
    default:
        return { u"Splendid!", { 60, Hex(0xFFD0B8), kCoral, kInk }, 10 };
    }
}

Canvas ComboPicture(const ComboLook& combo)
{
    const WordLook& look = combo.look;
    const Canvas letters = WordPicture(combo.word, look);
    const int pad = kComboPad;
    Canvas c(letters.Width() + 2 * pad, letters.Height() + 2 * pad);
    const float cx = c.Width() / 2.0f, cy = c.Height() / 2.0f;
    // The sparkles on an ellipse just outside the word, alternately larger and
    // smaller, turned a little each so that the ring does not look ruled.
    const float rx = letters.Width() / 2.0f + pad * 0.45f, ry = letters.Height() / 2.0f + pad * 0.4f;
    for (int i = 0; i < combo.sparkles; ++i) {
        const float a = 6.2831853f * (static_cast<float>(i) + 0.25f) / static_cast<float>(combo.sparkles);
        const float sx = cx + rx * std::cos(a), sy = cy + ry * std::sin(a);
        const float r = i % 2 == 0 ? 12.0f : 8.0f;
        std::vector<float> points;
        for (int k = 0; k < 8; ++k) {
            const float t = 0.3f * static_cast<float>(i) + 6.2831853f * static_cast<float>(k) / 8.0f;
            const float reach = k % 2 == 0 ? r : r * 0.32f;
            points.push_back(sx + reach * std::sin(t));
            points.push_back(sy - reach * std::cos(t));
        }
        const Canvas::Distance sparkle = Polygon(points);
        c.FillShape([=](float x, float y) { return sparkle(x, y) - 1.4f; }, WithAlpha(kInk, 0.85f), 1.0f);
        c.FillShape(sparkle, Vertical(kWhite, look.top, sy - r, sy + r), 1.0f);
    }
    c.Draw(letters, pad, pad);
    return c;
}

// The win banner's letters say what the longest combo says, so they wear its
// look (ink rim and all), larger, with a rim wide enough that a light scene
// behind the banner stays clear of the letters.
WordLook BannerLetterLook()
{
    WordLook look = ComboWordLook(3).look;
    look.size = 96;
    look.rimWidth = 4;
    return look;
}

Canvas BannerLetter(char16_t letter)
{
    // Every letter in a cell of one width, so that the banner's steps are even.
    const Canvas drawn = WordPicture(std::u16string(1, letter), BannerLetterLook());
    Canvas cell(kBannerCell, drawn.Height());
    cell.Draw(drawn, (kBannerCell - drawn.Width()) / 2, 0);
    return cell;
}

// The game's name: warm letters in the ink rim the other words wear.
WordLook TitleWordLook(int size)
{
    return { size, Hex(0xFFE2A8), kCoral, kInk };
}

// The display draws a pointer picture centred on the mouse's point, so the
// pixel at the picture's centre is the one that clicks: the arrow's tip stands
// there, its fully dark outline pixel on the centre, and the arrow reaches down
// and right from it. The busy pointer has a small shell turning beside the
// arrow, `frame` of 36 steps of a turn.
Canvas PointerCursor(bool busy, int frame)
{
    Canvas c(kPointerSize, kPointerSize);
    const float tip = kPointerSize / 2 + 1.0f;
    std::vector<float> arrow = { 0, 0, 0, 22, 5.5f, 17, 9.5f, 26, 13.5f, 24, 9.5f, 15.5f, 17, 15.5f };
    for (float& coordinate : arrow)
        coordinate += tip;
    auto shape = [&arrow](float px, float py) { return PolygonDistance(px, py, arrow); };
    c.FillShape([&](float px, float py) { return shape(px - 1, py - 1.5f); }, WithAlpha(kAbyss, 0.45f), 2.0f);
    c.FillShape([&](float px, float py) { return shape(px, py) - 1.3f; }, kInk);
    c.FillShape(shape, Vertical(kWhite, kSeafoam, tip, tip + 26));
    if (busy) {
        // A small turning shell beside the arrow: the opponent is thinking.
        const float cx = tip + 21, cy = tip + 21;
        const float turn = static_cast<float>(frame) * 2 * kPi / 36;
        c.FillShape(Circle(cx, cy, 7), kInk);
        c.FillShape(Circle(cx, cy, 5.8f), Vertical(Lighter(kCoral, 0.3f), kCoralDeep, cy - 6, cy + 6));
        c.FillShape(
            [=](float px, float py) {
                const float a = std::remainder(std::atan2(py - cy, px - cx) - turn, 2 * kPi);
                const float r = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
                return std::fabs(r - (2.0f + (a + kPi) * 0.55f)) - 0.7f;
            },
            WithAlpha(kPearl, 0.9f), 1.0f, Around(cx, cy, 6, 6));
    }
    return c;
}

// The busy pointer's 36 frames, 6 by 6, row by row: the board cuts them apart.
Canvas BusyPointerSheet()
{
    Canvas sheet(6 * kPointerSize, 6 * kPointerSize);
    for (int frame = 0; frame < 36; ++frame)
        sheet.Draw(PointerCursor(true, frame), frame % 6 * kPointerSize, frame / 6 * kPointerSize);
    return sheet;
}

// The oxygen picture: a glass tube full of bright air bubbles; the game draws
// part of it as the oxygen left.
// The air bar, full. The rival's copy starts at 848 of the 1024-wide screen, so
// the bar is narrow enough to end inside it.
Canvas OxygenPicture()
{
    const int w = kOxygenBarWidth, h = 26;
    Canvas c(w, h);
    c.FillShape(RoundRect(1, 1, w - 2, h - 2, 12), Vertical(Hex(0x8FF3FF), Hex(0x1FA3C9), 1, h - 1));
    Random random(77);
    for (int i = 0; i < 30; ++i) {
        const float x = random.Range(8, w - 8), y = random.Range(7, h - 7), r = random.Range(2, 5);
        c.FillShape(Circle(x, y, r), WithAlpha(kWhite, 0.35f), 1.0f, Around(x, y, r, r));
    }
    c.FillShape(
        [=](float px, float py) {
            return std::max(
                RoundRectDistance(px, py, 4, 3, w - 8, 8, 4), RoundRectDistance(px, py, 1, 1, w - 2, h - 2, 12));
        },
        WithAlpha(kWhite, 0.45f), 1.5f);
    return c;
}

Canvas ProgressBar(bool full)
{
    const int w = 480, h = 34;
    Canvas c(w, h);
    c.FillShape(RoundRect(2, 3, w - 4, h - 4, 15), WithAlpha(kAbyss, 0.5f), 3.0f);
    c.FillShape(RoundRect(2, 2, w - 4, h - 5, 15), Mix(kDeep, kAbyss, 0.4f));
    c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, 2, 2, w - 4, h - 5, 15)) - 1.0f; },
        WithAlpha(kSeafoam, 0.7f));
    if (full) {
        DrawFace(c, 6, 6, w - 12, h - 13, 10, { Hex(0x8CF0E4), kTeal, Hex(0x0E6A73), 1.0f, 0.55f });
        // Bubbles rising inside the filled part.
        Random random(31);
        for (int i = 0; i < 40; ++i) {
            const float x = random.Range(14, w - 14), y = random.Range(11, h - 13), r = random.Range(1.2f, 3.2f);
            c.FillShape(Circle(x, y, r), WithAlpha(kWhite, 0.4f), 1.0f, Around(x, y, r, r));
        }
    }
    return c;
}

// Tip boxes are built from a left cap, a repeated middle and a right cap.
Canvas TipPiece(int part)
{
    // Each piece is its part of one long rounded box: the caps take its ends, the
    // middle piece a stretch without curvature, so repeated pieces join without
    // seams.
    const int h = 28;
    const int w = part == 1 ? 16 : 12;
    const float fullWidth = 300;
    Canvas c(w, h);
    const float x = part == 0 ? 0.5f : (part == 1 ? -100.0f : w - 0.5f - fullWidth);
    c.FillShape(RoundRect(x, 1, fullWidth, h - 2, 12), Vertical(kPearl, Mix(kSeafoam, kPearl, 0.3f), 1, h - 1));
    c.FillShape(
        [=](float px, float py) { return std::fabs(RoundRectDistance(px, py, x, 1, fullWidth, h - 2, 12)) - 0.8f; },
        WithAlpha(kTeal, 0.8f));
    c.FillShape(RoundRect(x + 2, 3, fullWidth - 4, h * 0.4f, 9), WithAlpha(kWhite, 0.35f), 1.5f);
    return c;
}

Canvas SliderTrack()
{
    const int w = 260, h = 16;
    Canvas c(w, h);
    c.FillShape(RoundRect(1, 2, w - 2, h - 4, 6), Vertical(Hex(0x0D4866), kTeal, 2, h - 2));
    c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, 1, 2, w - 2, h - 4, 6)) - 0.7f; },
        WithAlpha(kInk, 0.7f));
    c.FillShape(RoundRect(4, h - 6, w - 8, 2, 1), WithAlpha(kSeafoam, 0.5f));
    return c;
}

Canvas SliderThumb(int w, int h)
{
    Canvas c(w, h);
    c.FillShape(RoundRect(1.5f, 2.5f, w - 3, h - 3, w * 0.4f), WithAlpha(kAbyss, 0.35f), 2.0f);
    DrawFace(c, 1.5f, 1, w - 3, h - 3, w * 0.4f, { Lighter(kCoral, 0.35f), kCoralDeep, Hex(0x8E2E22), 1.5f, 0.5f });
    for (int i = -1; i <= 1; ++i) {
        const float y = h / 2.0f + i * 4.0f;
        c.FillShape([=](float px, float py) { return SegmentDistance(px, py, w * 0.32f, y, w * 0.68f, y) - 0.6f; },
            WithAlpha(kWhite, 0.6f));
    }
    return c;
}

// ---- Menu pieces -----------------------------------------------------------

Canvas MenuPanel()
{
    const int w = 250, h = 320;
    Canvas c(w, h);
    c.FillShape(RoundRect(2, 4, w - 4, h - 6, 26), WithAlpha(kAbyss, 0.35f), 6.0f);
    c.FillShape(RoundRect(2, 2, w - 4, h - 6, 26), Vertical(WithAlpha(kTeal, 0.62f), WithAlpha(kDeep, 0.72f), 0, h));
    c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, 2, 2, w - 4, h - 6, 26)) - 1.0f; },
        WithAlpha(kSeafoam, 0.65f));
    c.FillShape(
        [=](float px, float py) { return std::fabs(RoundRectDistance(px, py, 7, 7, w - 14, h - 16, 21)) - 0.6f; },
        WithAlpha(kCoral, 0.6f));
    c.FillShape([=](float px, float py) { return std::max(RoundRectDistance(px, py, 8, 8, w - 16, 80, 20), -1e3f); },
        [=](float, float py) { return WithAlpha(kWhite, 0.16f * (1 - Clamp01((py - 8) / 80))); }, 2.0f);
    return c;
}

Canvas ProfilePlaque(State state)
{
    const int w = 300, h = 140;
    Canvas c(w, h);
    Face face { kPearl, Mix(kSeafoam, kPearl, 0.2f), kTeal, 3.0f, 0.4f };
    face = StateFace(face, state);
    if (state == State::Over)
        c.FillShape(RoundRect(1, 1, w - 2, h - 2, 30), WithAlpha(Hex(0x9FF5EC), 0.6f), 4.0f);
    c.FillShape(RoundRect(5, 8, w - 10, h - 12, 26), WithAlpha(kAbyss, 0.4f), 4.0f);
    const float sink = state == State::Pressed ? 1.5f : 0.0f;
    DrawFace(c, 5, 5 + sink, w - 10, h - 12, 26, face);
    c.FillShape(
        [=](float px, float py) {
            return std::fabs(RoundRectDistance(px, py, 12, 12 + sink, w - 24, h - 26, 20)) - 0.7f;
        },
        WithAlpha(kCoral, 0.7f));
    // A divider between the name line and the line below it.
    c.FillShape([=](float px, float py) { return SegmentDistance(px, py, 60, 78 + sink, w - 60, 78 + sink) - 0.8f; },
        WithAlpha(kTeal, 0.45f));
    return c;
}

Canvas Title(int size)
{
    return WordPicture(u"Reefcast", TitleWordLook(size));
}

Canvas Logo(bool studio)
{
    Canvas c(1024, 768);
    c.FillAll([](float x, float y) {
        const float d = std::sqrt((x - 512) * (x - 512) + (y - 384) * (y - 384)) / 640.0f;
        return Mix(Hex(0x0C3B5C), Hex(0x020C18), Clamp01(d));
    });
    if (studio) {
        // A cobalt ring with a whisked wave inside it.
        const float cx = 512, cy = 330, r = 110;
        c.FillShape([=](float px, float py) { return std::fabs(EllipseDistance(px, py, cx, cy, r, r)) - 9; },
            Vertical(Hex(0x6FB6FF), Hex(0x1F4FB8), cy - r, cy + r), 1.5f, Around(cx, cy, r + 12, r + 12));
        for (int i = 0; i < 3; ++i) {
            const float off = static_cast<float>(i) * 26 - 26;
            c.FillShape(
                [=](float px, float py) {
                    if (std::fabs(px - cx) > r * 0.75f)
                        return 1e9f;
                    const float wave = cy + off + 16 * std::sin((px - cx) * 0.045f + static_cast<float>(i));
                    return std::fabs(py - wave) - (6 - static_cast<float>(i) * 1.5f);
                },
                i == 1 ? kCoral : Hex(0xBFE4FF), 1.5f, Around(cx, cy, r, r));
        }
        PaintTextCentred(
            c, u"Cobaltwhisk", { 64, true }, 512, 470, Hex(0xE8F4FF), WithAlpha(Hex(0x2D7BFF), 0.9f), 8, 0, 0);
        PaintTextCentred(c, u"games from the deep end", { 24, false }, 512, 560, Hex(0x9EC6E8), { 0, 0, 0, 0 }, 0);
    } else {
        const Canvas title = WordPicture(u"Reefcast", TitleWordLook(120));
        c.Draw(title, 512 - title.Width() / 2, 250);
        const FishLook tang { Hex(0xFFD23F), Hex(0xFFF1B0), Hex(0xF0A91F), WithAlpha(Hex(0xFFFFFF), 0.0f), 0.32f, 0.27f,
            true };
        Canvas fish(160, 160);
        DrawFish(fish, 0, 160, tang, 0.4f);
        c.Draw(fish, 512 - 80, 420);
        PaintTextCentred(c, u"a tale of the lagoon", { 26, false }, 512, 600, Hex(0xBFE8F0), { 0, 0, 0, 0 }, 0);
    }
    return c;
}

// ---- Board cells ------------------------------------------------------------
//
// Every kind has its own silhouette, so that the board reads apart without
// colour: pearl circle, coral square, sapphire diamond, emerald triangle, amber
// hexagon, amethyst star, and the odd ones (seahorse, rock, anchor, compass,
// urchin) shapes of their own. Lit from the upper left like the rest.

constexpr int kCell = 60;

Canvas::Distance Union(Canvas::Distance a, Canvas::Distance b)
{
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Canvas::Distance Polygon(std::vector<float> points)
{
    return [points = std::move(points)](float x, float y) { return PolygonDistance(x, y, points); };
}

// A regular polygon (or a star when `inner` is below 1) about the cell centre.
std::vector<float> RegularPoints(int corners, float radius, float turn, float inner)
{
    std::vector<float> points;
    const int steps = inner < 1.0f ? corners * 2 : corners;
    for (int i = 0; i < steps; ++i) {
        const float a = turn + 6.2831853f * static_cast<float>(i) / static_cast<float>(steps);
        const float r = (inner < 1.0f && i % 2 == 1) ? radius * inner : radius;
        points.push_back(kCell / 2.0f + r * std::sin(a));
        points.push_back(kCell / 2.0f - r * std::cos(a));
    }
    return points;
}

// A cut gem or body: dark rim, body shaded from light (upper left) to deep,
// a gloss near the top and a soft shadow under it.
Canvas GemPicture(const Canvas::Distance& shape, const Rgba& colour, float gloss)
{
    const float c0 = kCell / 2.0f;
    Canvas body(kCell, kCell);
    body.FillShape(shape, Darker(colour, 0.45f));
    body.FillShape([=](float x, float y) { return shape(x, y) + 2.2f; },
        [=](float x, float y) {
            const float t = Clamp01(0.5f + ((x - c0) * 0.45f + (y - c0) * 0.8f) / 40.0f);
            return Mix(Lighter(colour, 0.35f), Darker(colour, 0.25f), t);
        });
    // Inner facet: a smaller copy of the silhouette, a shade lighter.
    body.FillShape([=](float x, float y) { return shape(c0 + (x - c0) * 1.6f, c0 + (y - c0) * 1.6f) / 1.6f; },
        WithAlpha(Lighter(colour, 0.3f), 0.45f), 1.5f);
    body.FillShape(
        [=](float x, float y) { return std::max(shape(x, y) + 3.5f, EllipseDistance(x, y, c0 - 6, c0 - 11, 13, 7)); },
        WithAlpha(kWhite, gloss), 2.0f);
    body.FillShape(Circle(c0 + 8, c0 + 9, 1.8f), WithAlpha(kWhite, 0.5f), 1.0f);
    Canvas c(kCell, kCell);
    c.DrawShadow(body, 1, 2, 2, WithAlpha(kAbyss, 0.55f));
    c.Draw(body, 0, 0);
    return c;
}

Canvas SeahorsePicture()
{
    // Head to the upper right, belly bulging left, tail curling under.
    const Canvas::Distance shape
        = Union(Union(Union(Circle(34, 15, 8),
                          Canvas::Distance([](float x, float y) { return EllipseDistance(x, y, 29, 30, 9, 13); })),
                    Canvas::Distance([](float x, float y) { return SegmentDistance(x, y, 38, 14, 49, 18) - 3.0f; })),
            Canvas::Distance([](float x, float y) {
                // The tail: a thick stroke down, then a curl to the right.
                const float stroke = SegmentDistance(x, y, 30, 40, 33, 50) - 3.5f;
                const float curl = std::fabs(EllipseDistance(x, y, 38, 50, 5, 5)) - 2.5f;
                return std::min(stroke, std::max(curl, -(y - 48)));
            }));
    Canvas c = GemPicture(shape, Hex(0xFF8FB1), 0.4f);
    // The eye and the back fin.
    c.FillShape(Circle(36, 13, 2.2f), kInk, 1.0f);
    c.FillShape(Circle(36.6f, 12.4f, 0.7f), kWhite, 1.0f);
    c.FillShape(Polygon({ 20, 24, 13, 28, 20, 34 }), WithAlpha(Hex(0xFFC2D4), 0.9f));
    return c;
}

Canvas StonePicture()
{
    const Canvas::Distance shape = Polygon({ 12, 26, 20, 13, 34, 10, 46, 16, 51, 30, 47, 44, 33, 50, 18, 47, 10, 37 });
    Canvas c = GemPicture([=](float x, float y) { return shape(x, y) - 1.5f; }, Hex(0x8C969A), 0.2f);
    // Cracks and speckles.
    c.FillShape(
        [](float x, float y) { return SegmentDistance(x, y, 22, 22, 30, 30) - 0.7f; }, WithAlpha(Hex(0x4A5458), 0.8f));
    c.FillShape(
        [](float x, float y) { return SegmentDistance(x, y, 30, 30, 28, 40) - 0.6f; }, WithAlpha(Hex(0x4A5458), 0.8f));
    Random random(11);
    for (int i = 0; i < 10; ++i) {
        const float x = random.Range(18, 44), y = random.Range(18, 42);
        c.FillShape(Circle(x, y, 0.9f), WithAlpha(Hex(0xD0D6D8), 0.6f), 1.0f);
    }
    return c;
}

Canvas AnchorPicture()
{
    const float c0 = kCell / 2.0f;
    const Canvas::Distance shape = [=](float x, float y) {
        const float ring = std::fabs(EllipseDistance(x, y, c0, 11, 5, 5)) - 2.0f;
        const float shank = SegmentDistance(x, y, c0, 16, c0, 47) - 3.0f;
        const float bar = SegmentDistance(x, y, c0 - 11, 22, c0 + 11, 22) - 2.5f;
        // The arms: the lower half of a ring, with barbs at the ends.
        const float arm = std::max(std::fabs(EllipseDistance(x, y, c0, 33, 17, 15)) - 2.8f, -(y - 33));
        const float barbs = std::min(
            PolygonDistance(x, y, { 8, 31, 17, 37, 12, 40 }), PolygonDistance(x, y, { 52, 31, 43, 37, 48, 40 }));
        return std::min({ ring, shank, bar, arm, barbs });
    };
    return GemPicture(shape, Hex(0x9DB8C6), 0.4f);
}

Canvas CompassPicture()
{
    const float c0 = kCell / 2.0f;
    Canvas c = GemPicture(Circle(c0, c0, 23), Hex(0xD9A441), 0.45f);
    c.FillShape(Circle(c0, c0, 17), Vertical(Hex(0xF8F3E3), Hex(0xD8CFB4), 13, 47));
    for (int i = 0; i < 8; ++i) {
        const float a = 0.785398f * static_cast<float>(i), l = i % 2 == 0 ? 4.0f : 2.0f;
        const float sx = std::sin(a), sy = -std::cos(a);
        c.FillShape(
            [=](float x, float y) {
                return SegmentDistance(x, y, c0 + sx * 16, c0 + sy * 16, c0 + sx * (16 - l), c0 + sy * (16 - l)) - 0.7f;
            },
            kInk, 1.0f);
    }
    c.FillShape(Polygon({ c0, c0 - 14, c0 + 4, c0, c0 - 4, c0 }), kCoralDeep);
    c.FillShape(Polygon({ c0, c0 + 14, c0 + 4, c0, c0 - 4, c0 }), Hex(0x3B4A56));
    c.FillShape(Circle(c0, c0, 2), Hex(0xD9A441), 1.0f);
    return c;
}

Canvas UrchinPicture()
{
    const float c0 = kCell / 2.0f;
    const Canvas::Distance shape = [=](float x, float y) {
        float d = EllipseDistance(x, y, c0, c0 + 1, 16, 16);
        for (int i = 0; i < 16; ++i) {
            const float a = 0.3927f * static_cast<float>(i) + 0.1f;
            const float l = i % 2 == 0 ? 26.0f : 21.0f;
            d = std::min(d,
                SegmentDistance(x, y, c0, c0 + 1, c0 + l * std::sin(a), c0 + 1 - l * std::cos(a))
                    - (3.8f - 2.6f * std::hypot(x - c0, y - c0 - 1) / l));
        }
        return d;
    };
    return GemPicture(shape, Hex(0x7A4AA0), 0.35f);
}

// The air bubble, wobbling through `frames` cels side by side.
Canvas OxygenBubbleStrip(int frames)
{
    Canvas strip(kCell * frames, kCell);
    for (int f = 0; f < frames; ++f) {
        const float phase = 6.2831853f * static_cast<float>(f) / static_cast<float>(frames);
        const float c0 = kCell / 2.0f, rx = 21 + 1.5f * std::sin(phase), ry = 21 - 1.5f * std::sin(phase);
        Canvas cel(kCell, kCell);
        cel.FillShape([=](float x, float y) { return EllipseDistance(x, y, c0, c0, rx, ry); },
            [=](float x, float y) {
                const float d = std::hypot(x - c0, y - c0) / 21.0f;
                return WithAlpha(Mix(Hex(0xBFF6FF), Hex(0x49C6E5), d), 0.25f + 0.6f * d * d * d);
            });
        cel.FillShape([=](float x, float y) { return std::fabs(EllipseDistance(x, y, c0, c0, rx, ry)) - 1.0f; },
            WithAlpha(kPearl, 0.85f));
        const float hx = c0 - 8 + 1.5f * std::cos(phase), hy = c0 - 9 + 1.5f * std::sin(phase);
        cel.FillShape(Circle(hx, hy, 5.5f), WithAlpha(kWhite, 0.9f), 1.5f);
        cel.FillShape(Circle(c0 + 9, c0 + 10, 2), WithAlpha(kWhite, 0.55f), 1.0f);
        // "O2" in small bubbles: two tiny ones rising inside.
        cel.FillShape(Circle(c0 + 4, c0 + 4 - 2 * std::sin(phase), 3), WithAlpha(kWhite, 0.35f), 1.0f);
        strip.Draw(cel, f * kCell, 0);
    }
    return strip;
}

// A gold coin spinning about its upright axis through `frames` cels.
Canvas CoinStrip(int frames)
{
    Canvas strip(kCell * frames, kCell);
    const Rgba gold = Hex(0xF2C230), deep = Hex(0xB07A12);
    for (int f = 0; f < frames; ++f) {
        const float angle = 3.14159265f * static_cast<float>(f) / static_cast<float>(frames);
        const float c0 = kCell / 2.0f, r = 20, rx = std::max(r * std::fabs(std::cos(angle)), 3.0f);
        Canvas cel(kCell, kCell);
        // The edge shows as a darker band beside the face while it turns.
        const float edge = std::min(4.0f * std::fabs(std::sin(angle)), r - rx + 3.0f);
        cel.FillShape([=](float x, float y) { return EllipseDistance(x, y, c0 + edge / 2, c0, rx, r); }, deep);
        cel.FillShape([=](float x, float y) { return EllipseDistance(x, y, c0 - edge / 2, c0, rx, r); },
            [=](float x, float y) {
                const float t = Clamp01(0.5f + ((x - c0) * 0.4f + (y - c0) * 0.8f) / 36.0f);
                return Mix(Lighter(gold, 0.45f), Darker(gold, 0.15f), t);
            });
        cel.FillShape(
            [=](float x, float y) {
                return std::fabs(EllipseDistance(x, y, c0 - edge / 2, c0, rx * 0.75f, r * 0.75f)) - 1.0f;
            },
            WithAlpha(deep, 0.8f));
        if (rx > 8)
            cel.FillShape(
                [=](float x, float y) {
                    const float sx = (x - c0 + edge / 2) * r / rx;
                    return PolygonDistance(sx, y - c0, { 0, -8, 7, 0, 0, 8, -7, 0 }) * rx / r;
                },
                WithAlpha(deep, 0.7f));
        cel.FillShape(
            [=](float x, float y) {
                return std::max(EllipseDistance(x, y, c0 - edge / 2, c0, rx, r),
                    EllipseDistance(x, y, c0 - edge / 2 - rx * 0.3f, c0 - 10, rx * 0.4f, 5));
            },
            WithAlpha(kWhite, 0.5f), 1.5f);
        Canvas shadowed(kCell, kCell);
        shadowed.DrawShadow(cel, 1, 2, 2, WithAlpha(kAbyss, 0.5f));
        shadowed.Draw(cel, 0, 0);
        strip.Draw(shadowed, f * kCell, 0);
    }
    return strip;
}

// The net over a locked cell: sand-coloured rope crossing diagonally, knotted.
Canvas LockPicture()
{
    Canvas c(kCell, kCell);
    const Canvas::Distance rope = [](float x, float y) {
        const float u = std::fmod(x + y + 600.0f, 15.0f), v = std::fmod(x - y + 600.0f, 15.0f);
        const float d = std::min(std::min(u, 15.0f - u), std::min(v, 15.0f - v)) / 1.41421f - 1.2f;
        return std::max(d, RoundRectDistance(x, y, 3, 3, kCell - 6, kCell - 6, 8));
    };
    c.FillShape([=](float x, float y) { return rope(x - 0.8f, y - 1.2f); }, WithAlpha(kAbyss, 0.5f), 1.2f);
    c.FillShape(rope, Hex(0xD8BF85), 1.0f);
    c.FillShape(
        [](float x, float y) { return std::fabs(RoundRectDistance(x, y, 3, 3, kCell - 6, kCell - 6, 8)) - 1.3f; },
        Hex(0xB89A5E));
    return c;
}

// The mark of a cell that pays a coin when it goes: a small coin in the corner.
Canvas BirthCoinPicture()
{
    Canvas c(kCell, kCell);
    const float cx = kCell - 13, cy = kCell - 13;
    c.FillShape(Circle(cx + 1, cy + 1.5f, 9), WithAlpha(kAbyss, 0.45f), 2.0f);
    c.FillShape(Circle(cx, cy, 9), Hex(0xB07A12));
    c.FillShape(Circle(cx, cy, 7.5f), Vertical(Hex(0xFFE9A0), Hex(0xE0A820), cy - 8, cy + 8));
    c.FillShape(Polygon({ cx, cy - 4, cx + 3.5f, cy, cx, cy + 4, cx - 3.5f, cy }), WithAlpha(Hex(0xB07A12), 0.8f));
    return c;
}

// A selection ring, drawn additively and turned while shown: dashed, so that the
// turning shows.
Canvas SelectionRing(const Rgba& colour, int dashes)
{
    Canvas c(kCell, kCell);
    const float c0 = kCell / 2.0f;
    c.AddShape(Circle(c0, c0, 28), [=](float x, float y) {
        const float d = std::hypot(x - c0, y - c0) / 28.0f;
        return WithAlpha(colour, 0.35f * Clamp01((d - 0.6f) / 0.4f));
    });
    c.AddShape(
        [=](float x, float y) {
            const float ring = std::fabs(std::hypot(x - c0, y - c0) - 25.0f) - 1.6f;
            const float a = std::atan2(y - c0, x - c0) * static_cast<float>(dashes) / 6.2831853f;
            const float gap = (std::fabs(a - std::round(a)) - 0.32f) * 25.0f * 6.2831853f / static_cast<float>(dashes);
            return std::max(ring, gap);
        },
        [bright = WithAlpha(Lighter(colour, 0.4f), 0.95f)](float, float) { return bright; }, 1.2f);
    return c;
}

void WriteCellPictures(PictureWriter& write)
{
    write("cells/pearl", GemPicture(Circle(30, 30, 21), Hex(0xEFE6EC), 0.7f));
    write("cells/coral", GemPicture(RoundRect(10, 10, 40, 40, 6), kCoral));
    write("cells/sapphire", GemPicture(Polygon(RegularPoints(4, 25, 0)), Hex(0x2F6BE0)));
    write("cells/emerald", GemPicture(Polygon({ 30, 7, 53, 48, 7, 48 }), Hex(0x22B573)));
    write("cells/amber", GemPicture(Polygon(RegularPoints(6, 23, 0.5236f)), Hex(0xF5A623)));
    write("cells/amethyst", GemPicture(Polygon(RegularPoints(5, 25, 0, 0.48f)), Hex(0x9B5DE5)));
    write("cells/seahorse", SeahorsePicture());
    write("cells/oxygen", OxygenBubbleStrip(8));
    write("cells/coin", CoinStrip(8));
    write("cells/stone", StonePicture());
    write("cells/anchor", AnchorPicture());
    write("cells/compass", CompassPicture());
    write("cells/urchin", UrchinPicture());
    write("cells/lock", LockPicture());
    write("cells/svitoc", BirthCoinPicture());
    write("cells/selection", SelectionRing(kLagoon, 6));
    write("cells/selection_2", SelectionRing(Hex(0xFFC46B), 4));
}

namespace {

// The menu, load screen, dialogs, fish, cells, particles and the other small
// pictures that every screen shares.
void WriteSharedPictures(PictureWriter& write)
{

    // Menu: the scene and its decorations, the panel, buttons and profile plaque.
    Canvas menu = Seascape(11, true);
    write("menu/background", menu, Format::Jpeg);
    {
        Canvas kelp(260, 430);
        Kelp(kelp, 60, 430, 400, 16, 0.0f, Hex(0x1E6B4E));
        Kelp(kelp, 110, 430, 330, 13, 1.7f, Hex(0x2B8556));
        Kelp(kelp, 160, 430, 250, 11, 3.1f, Hex(0x247A52));
        Kelp(kelp, 200, 430, 180, 9, 4.2f, Hex(0x2F9160));
        // A JPEG of the colours with its alpha as a grey picture beside it.
        write("menu/kelp", kelp, Format::JpegWithAlpha);
    }
    {
        // A coral fan and rocks for the right-hand floor. Placed at (690, 500),
        // it reaches the screen's right and bottom edges, and the rocks run on
        // past them, so that no edge of the picture shows.
        Canvas coral(334, 268);
        Random random(5);
        std::vector<std::pair<float, float>> tips;
        for (int i = 0; i < 22; ++i) {
            const float a = kPi * (0.15f + 0.7f * static_cast<float>(i) / 21.0f) + random.Range(-0.05f, 0.05f);
            tips.push_back({ 170 - std::cos(a) * random.Range(110, 150), 230 - std::sin(a) * random.Range(150, 200) });
        }
        for (const auto& tip : tips)
            coral.FillShape(
                [tip](float px, float py) { return SegmentDistance(px, py, 170, 235, tip.first, tip.second) - 3.5f; },
                Vertical(Lighter(kCoral, 0.2f), kCoralDeep, 40, 240), 1.2f);
        for (auto [tx, ty] : tips)
            coral.FillShape(Circle(tx, ty, 6), Lighter(kCoral, 0.35f), 1.2f, Around(tx, ty, 7, 7));
        coral.FillShape([](float px, float py) { return EllipseDistance(px, py, 116, 250, 110, 40); },
            Vertical(Mix(kTeal, kDeep, 0.4f), kAbyss, 210, 260), 1.5f);
        coral.FillShape([](float px, float py) { return EllipseDistance(px, py, 270, 258, 100, 32); },
            Vertical(Mix(kTeal, kDeep, 0.2f), kAbyss, 225, 268), 1.5f);
        write("menu/coral", coral);
    }
    write("menu/title", Title(70));
    write("menu/podloshka", MenuPanel());
    write("menu/profiles_button", ProfilePlaque(State::Normal));
    write("menu/profiles_button_over", ProfilePlaque(State::Over));
    write("menu/profiles_button_clicked", ProfilePlaque(State::Pressed));
    write("buttons/mainmenu_button", PillButton(240, 64, State::Normal, kCoral));
    write("buttons/mainmenu_button_over", PillButton(240, 64, State::Over, kCoral));
    write("buttons/mainmenu_button_clicked", PillButton(240, 64, State::Pressed, kCoral));
    write("buttons/back_to_menu_button", PillButton(200, 50, State::Normal, kLagoon));
    write("buttons/back_to_menu_button_over", PillButton(200, 50, State::Over, kLagoon));
    write("buttons/back_to_menu_button_clicked", PillButton(200, 50, State::Pressed, kLagoon));

    // Load screen and logos (full-screen pictures: JPEG).
    {
        Canvas load = Seascape(23, true);
        Kelp(load, 900, 768, 330, 15, 0.6f, Hex(0x1E6B4E));
        Kelp(load, 950, 768, 260, 12, 2.2f, Hex(0x2B8556));
        Kelp(load, 80, 768, 220, 12, 1.1f, Hex(0x247A52));
        const Canvas title = Title(110);
        load.Draw(title, 512 - title.Width() / 2, 230);
        // A small school passing above the progress bar.
        const FishLook school { Hex(0x7FD6E8), Hex(0xE6FBFF), Hex(0x3AA7C4), WithAlpha(kWhite, 0.0f), 0.34f, 0.18f,
            false };
        Random random(9);
        for (int i = 0; i < 5; ++i) {
            Canvas fish(60, 60);
            DrawFish(fish, 0, 60, school, random.Range(-1, 1));
            load.Draw(fish, 420 + i * 38 + static_cast<int>(random.Range(-8, 8)),
                470 + static_cast<int>(random.Range(-30, 30)), 0.85f);
        }
        write("menu/loadscreenBackground", load, Format::Jpeg);
    }
    write("menu/loadProgres", ProgressBar(false));
    write("menu/loadProgresFull", ProgressBar(true));
    write("logos/logo1", Logo(true), Format::Jpeg);
    write("logos/logo2", Logo(false), Format::Jpeg);

    // Dialogs: one frame, sized for what each holds.
    write("dialogs/exit_dialog", DialogFrame(420, 240, 62));
    write("dialogs/lose_dialog", DialogFrame(420, 260, 40));
    {
        Canvas create = DialogFrame(420, 230, 62);
        Well(create, 26, 84, 420 - 35, 31, 8);
        write("dialogs/create_user", create);
    }
    {
        Canvas profiles = DialogFrame(420, 442, 56);
        Well(profiles, 30, 64, 420 - 82, 208, 10);
        // The scroll bar's track, as tall as the list it scrolls.
        Well(profiles, 420 - 59, 64, 24, 208, 10);
        write("dialogs/profiles", profiles);
    }
    write("dialogs/statsscreen", DialogFrame(520, 440, 56));

    // Dialog buttons in their four states, and the other controls.
    const State states[] = { State::Normal, State::Over, State::Pressed, State::Disabled };
    const char* suffixes[] = { "", "_over", "_clicked", "_disabled" };
    for (int i = 0; i < 4; ++i) {
        write(std::string("buttons/dialog_ok") + suffixes[i], RoundButton(46, true, states[i]));
        write(std::string("buttons/dialog_cancel") + suffixes[i], RoundButton(34, false, states[i]));
        if (i < 3)
            write(std::string("buttons/profiles_button") + suffixes[i], PillButton(240, 38, states[i], kCoral));
    }
    write("widgets/check_box_on", CheckBox(true));
    write("widgets/check_box_off", CheckBox(false));
    write("widgets/slider", SliderTrack());
    write("widgets/slider_thumb", SliderThumb(24, 30));
    write("widgets/slider_thumb_profiles", SliderThumb(20, 44));
    write("widgets/tips_back_left", TipPiece(0));
    write("widgets/tips_back_center", TipPiece(1));
    write("widgets/tips_back_right", TipPiece(2));

    // Fish (four cels each, swimming right) and the small pictures.
    const FishLook tang { Hex(0xFFD23F), Hex(0xFFF1B0), Hex(0xF0A91F), WithAlpha(Hex(0xFFFFFF), 0.0f), 0.32f, 0.27f,
        true };
    const FishLook yellow { Hex(0xF7E463), Hex(0xFFFBE0), Hex(0x3A7BD5), Hex(0x1D4FA8), 0.36f, 0.17f, false };
    write("cells/yellow_tang", FishStrip(tang, 80, 4));
    write("cells/yellow", FishStrip(yellow, 80, 4));
    write("cells/rak", CrayfishStrip(80, 4));
    WriteCellPictures(write);
    write("particles/bubble", BubblePicture(32));
    write("particles/trails", GlowPicture(24, Hex(0xA6FFF2)));
    write("particles/scat", GlowPicture(16, Hex(0xFFD79A)));
    write("particles/pair_collect", GlowPicture(20, Hex(0xFFB3A0)));
    // The combo effects draw their picture once each, a word in its ring of
    // sparkles; more sparkles for a longer combo.
    for (int level = 1; level <= 3; ++level)
        write("particles/cool_" + std::to_string(level), ComboPicture(ComboWordLook(level)));
    const std::u16string banner = kBannerWord;
    for (size_t i = 0; i < banner.size(); ++i)
        write("win/letter_" + std::to_string(i + 1), BannerLetter(banner[i]));
    write("hud/oxygen", OxygenPicture());
    write("cursors/pointer", PointerCursor(false, 0));
    write("cursors/ai_turn", BusyPointerSheet());
}

} // namespace

bool WritePictures(const std::string& output, const PictureSink& sink)
{
    // Each group draws with its own generators, so the groups are drawn side by
    // side and every picture comes out the same as when drawn one after another.
    // The sink sees the pictures group by group, in this order.
    using Group = void (*)(PictureWriter&);
    // The costliest groups come first, so that no long one starts last.
    static constexpr Group groups[] = { WriteCampaignPictures, WriteMatchThreeBackgrounds, WriteCampaignBackgrounds,
        WritePuzzlePictures, WriteSharedPictures, WriteDialogPictures, WriteMatchThreePictures, WritePairsPictures,
        WriteLevelMapPictures, WriteMenuPictures, WritePairsEndPictures, WriteStartComicsPictures, WriteBoardPictures };
    constexpr size_t count = std::size(groups);
    struct Kept {
        std::string path;
        Canvas picture;
    };
    std::vector<std::vector<Kept>> kept(count);
    std::vector<char> written(count, 0);
    std::vector<std::exception_ptr> failures(count);
    RunSideBySide(count, [&](size_t i) {
        try {
            PictureSink keep;
            if (sink)
                keep = [&list = kept[i]](const std::string& path, const Canvas& picture) {
                    list.push_back({ path, picture });
                };
            PictureWriter write { output, keep };
            groups[i](write);
            written[i] = write.ok;
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    if (sink)
        for (const std::vector<Kept>& group : kept)
            for (const Kept& picture : group)
                sink(picture.path, picture.picture);
    return std::all_of(written.begin(), written.end(), [](char ok) { return ok != 0; });
}

} // namespace datagen
