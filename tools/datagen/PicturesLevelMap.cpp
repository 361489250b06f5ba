// Pictures of the level map, the competition screen and the load screen's
// companions: the chart of the reef with the dotted route between the levels, the
// level icons in their medal states, the Next button with its plate, the
// competition plaques with their emblems and stars, and the large help picture
// that announces the competitions.
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace datagen {

namespace {

// The level places of "data/levels.xml" (design units), in the order of play;
// the chart's route runs through them.
const std::vector<std::pair<float, float>> kLevelPlaces
    = { { 110, 610 }, { 215, 500 }, { 340, 516 }, { 465, 500 }, { 590, 484 }, { 715, 500 }, { 840, 516 }, { 965, 500 },
          { 965, 380 }, { 840, 396 }, { 715, 380 }, { 590, 364 }, { 465, 380 }, { 340, 396 }, { 215, 380 }, { 90, 364 },
          { 90, 260 }, { 215, 276 }, { 340, 260 }, { 465, 244 }, { 590, 260 }, { 715, 276 }, { 840, 260 }, { 965, 244 },
          { 965, 140 }, { 840, 156 }, { 715, 140 }, { 590, 124 }, { 465, 140 } };

const Rgba kGold = Hex(0xFFC94A);

// A five-pointed star around (cx, cy), one point upwards.
std::vector<float> StarPoints(float cx, float cy, float radius)
{
    std::vector<float> points;
    for (int i = 0; i < 10; ++i) {
        const float a = kPi * static_cast<float>(i) / 5.0f;
        const float r = i % 2 == 1 ? radius * 0.45f : radius;
        points.push_back(cx + r * std::sin(a));
        points.push_back(cy - r * std::cos(a));
    }
    return points;
}
const Rgba kSilver = Hex(0xD9E2EA);

// The chart: open water with a sandy route of dots from level to level and a few
// landmarks, so the eye follows the order of play.
Canvas LevelMapPicture()
{
    Canvas c = Seascape(37, true);
    Random random(41);
    // Kelp at both edges and rocks scattered on the floor.
    Kelp(c, 30, 768, 300, 14, 0.4f, Hex(0x1E6B4E));
    Kelp(c, 70, 768, 220, 11, 2.0f, Hex(0x2B8556));
    Kelp(c, 985, 768, 340, 15, 1.3f, Hex(0x247A52));
    Kelp(c, 950, 768, 250, 12, 3.4f, Hex(0x2F9160));
    // The route: a dotted line of sand along the segments between the places.
    for (size_t i = 0; i + 1 < kLevelPlaces.size(); ++i) {
        const auto [ax, ay] = kLevelPlaces[i];
        const auto [bx, by] = kLevelPlaces[i + 1];
        const float length = std::hypot(bx - ax, by - ay);
        const int dots = std::max(2, static_cast<int>(length / 16));
        for (int k = 1; k < dots; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(dots);
            const float x = ax + (bx - ax) * t;
            const float y = ay + (by - ay) * t + std::sin(t * kPi) * 10;
            c.FillShape(Circle(x + 1, y + 2, 4.5f), WithAlpha(kAbyss, 0.35f), 1.5f, Around(x, y, 8, 8));
            c.FillShape(Circle(x, y, 4), Mix(kSand, kPearl, 0.3f), 1.0f, Around(x, y, 6, 6));
        }
    }
    // A soft sandy ring under every place, so an icon sits on its own spot.
    for (const auto& [x, y] : kLevelPlaces) {
        c.FillShape([x, y](float px, float py) { return EllipseDistance(px, py, x, y + 22, 44, 14); },
            WithAlpha(kSand, 0.45f), 6.0f, Around(x, y + 22, 52, 22));
    }
    // Bubbles rising here and there.
    for (int i = 0; i < 28; ++i) {
        const float x = random.Range(20, 1004), y = random.Range(20, 600), r = random.Range(2, 6);
        c.FillShape([=](float px, float py) { return std::fabs(EllipseDistance(px, py, x, y, r, r)) - 0.8f; },
            WithAlpha(kPearl, 0.5f), 1.0f, Around(x, y, r + 2, r + 2));
    }
    const WordLook look = MapTitleLook();
    const Canvas title = WordPicture(u"The Reef Chart", look.size, look.top, look.bottom, look.rim);
    c.Draw(title, kMapTitleX, kMapTitleY);
    return c;
}

// A level icon: a round shell-glass token; a medal ring for gold or silver, a fin
// for a competition, greyed with a lock when the level is out of reach.
enum class IconKind { Plain, Gold, Silver, Locked, Competition, CompetitionGold };

Canvas LevelIcon(IconKind kind)
{
    const int size = 64;
    Canvas c(size, size);
    const float cx = 32, cy = 32, r = 25;
    const bool competition = kind == IconKind::Competition || kind == IconKind::CompetitionGold;
    Rgba body = competition ? kCoral : kLagoon;
    Rgba rim = kPearl;
    if (kind == IconKind::Gold || kind == IconKind::CompetitionGold)
        rim = kGold;
    else if (kind == IconKind::Silver)
        rim = kSilver;
    if (kind == IconKind::Locked) {
        body = Greyed(kTeal, 0.75f);
        rim = Greyed(kSeafoam, 0.6f);
    }
    c.FillShape(Circle(cx + 1, cy + 3, r + 4), WithAlpha(kAbyss, 0.45f), 4.0f);
    c.FillShape(Circle(cx, cy, r + 4), Vertical(Lighter(rim, 0.3f), Darker(rim, 0.25f), cy - r, cy + r));
    c.FillShape(Circle(cx, cy, r), Vertical(Lighter(body, 0.35f), Darker(body, 0.35f), cy - r, cy + r));
    // Gloss on the upper half.
    c.FillShape([=](float px, float py) { return EllipseDistance(px, py, cx, cy - 10, r * 0.7f, r * 0.45f); },
        WithAlpha(kWhite, 0.35f), 2.0f);
    if (competition) {
        // A shark fin cutting a wave.
        c.FillShape(Polygon({ 20, 42, 36, 16, 44, 42 }), WithAlpha(kInk, 0.85f), 1.0f);
        c.FillShape([](float px, float py) { return std::fabs(py - 43 - 2.5f * std::sin(px * 0.5f)) - 2.0f; },
            WithAlpha(kPearl, 0.9f), 1.0f, { 10, 36, 54, 50 });
    } else if (kind == IconKind::Locked) {
        c.FillShape(RoundRect(23, 31, 18, 14, 3), Hex(0x5C6670), 1.0f);
        c.FillShape([](float px, float py) { return std::fabs(EllipseDistance(px, py, 32, 31, 6, 7)) - 2.0f; },
            Hex(0x5C6670), 1.0f, { 20, 20, 44, 32 });
    } else {
        // A starfish in the middle of the token.
        c.FillShape(
            Polygon(StarPoints(cx, cy + 1, 13)), Vertical(Lighter(kSand, 0.3f), kCoral, cy - 13, cy + 13), 1.0f);
    }
    if (kind == IconKind::Gold || kind == IconKind::Silver || kind == IconKind::CompetitionGold) {
        // A small medal hanging at the lower right.
        const Rgba medal = kind == IconKind::Silver ? kSilver : kGold;
        c.FillShape(Circle(49, 49, 10), WithAlpha(kAbyss, 0.4f), 2.0f);
        c.FillShape(Circle(48, 47, 9), Vertical(Lighter(medal, 0.4f), Darker(medal, 0.3f), 38, 56));
        c.FillShape(Polygon(StarPoints(48, 47.5f, 6)), WithAlpha(kWhite, 0.85f), 1.0f);
    }
    return c;
}

// The Next button: a pill with an arrow; the plate beneath it is 16 pixels larger.
constexpr int kNextWidth = 150;
constexpr int kNextHeight = 56;

Canvas NextButton(State state)
{
    Canvas c = PillButton(kNextWidth, kNextHeight, state, kCoral);
    const float sink = state == State::Pressed ? 1.0f : 0.0f;
    const Rgba arrow = state == State::Disabled ? Greyed(kTeal, 0.7f) : state == State::Over ? kCoral : kTeal;
    c.FillShape(Polygon({ 55, 20 + sink, 80, 20 + sink, 80, 12 + sink, 98, 28 + sink, 80, 44 + sink, 80, 36 + sink, 55,
                    36 + sink }),
        arrow, 1.0f);
    return c;
}

Canvas NextPlate()
{
    Canvas c(kNextWidth + 16, kNextHeight + 16);
    c.FillShape(
        RoundRect(2, 3, kNextWidth + 12, kNextHeight + 12, (kNextHeight + 12) / 2.0f), WithAlpha(kAbyss, 0.45f), 4.0f);
    c.FillShape(RoundRect(2, 2, kNextWidth + 12, kNextHeight + 12, (kNextHeight + 12) / 2.0f),
        Vertical(WithAlpha(kDeep, 0.85f), WithAlpha(kAbyss, 0.9f), 0, kNextHeight + 16));
    c.FillShape(
        [](float px, float py) {
            return std::fabs(
                       RoundRectDistance(px, py, 3, 3, kNextWidth + 10, kNextHeight + 10, (kNextHeight + 10) / 2.0f))
                - 1.0f;
        },
        WithAlpha(kSand, 0.7f));
    return c;
}

// Competition plaques and faces: the plaque is the panel behind the button; the
// face carries the emblem and leaves the right-hand column free for the stars.
constexpr int kPlaqueWidth = 180;
constexpr int kPlaqueHeight = 170;

Canvas Plaque(int look) // 0 open, 1 under the pointer, 2 locked
{
    Canvas c(kPlaqueWidth, kPlaqueHeight);
    const Rgba top = look == 2 ? Greyed(kTeal, 0.8f) : look == 1 ? Lighter(kLagoon, 0.2f) : kTeal;
    const Rgba bottom = look == 2 ? Greyed(kDeep, 0.8f) : kDeep;
    c.FillShape(RoundRect(4, 7, kPlaqueWidth - 8, kPlaqueHeight - 10, 22), WithAlpha(kAbyss, 0.5f), 5.0f);
    c.FillShape(RoundRect(4, 4, kPlaqueWidth - 8, kPlaqueHeight - 10, 22), Vertical(top, bottom, 4, kPlaqueHeight));
    const Rgba rim = look == 2 ? Greyed(kSand, 0.7f) : look == 1 ? kCoral : kSand;
    c.FillShape(
        [](float px, float py) {
            return std::fabs(RoundRectDistance(px, py, 8, 8, kPlaqueWidth - 16, kPlaqueHeight - 18, 18)) - 1.5f;
        },
        rim);
    c.FillShape(
        [](float px, float py) {
            return std::max(RoundRectDistance(px, py, 8, 8, kPlaqueWidth - 16, kPlaqueHeight - 18, 18), py - 60);
        },
        WithAlpha(kWhite, 0.12f));
    return c;
}

Canvas CompetitionFace(int number, bool locked, bool over)
{
    Canvas c(kPlaqueWidth, kPlaqueHeight);
    const bool shark = number == 8;
    const Rgba top = locked ? Greyed(kPearl, 0.7f) : over ? Hex(0xFFF1C8) : kPearl;
    const Rgba bottom = locked ? Greyed(kSeafoam, 0.7f) : over ? kSand : kSeafoam;
    // The emblem sits left of the star column.
    const float cx = kPlaqueDiscX, cy = kPlaqueDiscY;
    c.FillShape(Circle(cx + 2, cy + 3, 50), WithAlpha(kAbyss, 0.35f), 4.0f);
    c.FillShape(Circle(cx, cy, 50), Vertical(top, bottom, cy - 50, cy + 50));
    c.FillShape([=](float px, float py) { return std::fabs(EllipseDistance(px, py, cx, cy, 50, 50)) - 2.0f; },
        locked ? Greyed(kCoral, 0.8f) : kCoral);
    if (shark) {
        const Rgba fin = locked ? Hex(0x6A7480) : kInk;
        c.FillShape(Polygon({ cx - 34, cy + 18, cx + 2, cy - 36, cx + 26, cy + 18 }), fin, 1.0f);
        c.FillShape([=](float px, float py) { return std::fabs(py - cy - 22 - 4 * std::sin(px * 0.3f)) - 3.0f; },
            locked ? Greyed(kLagoon, 0.8f) : kLagoon, 1.0f, { 20, 90, 120, 120 });
    } else {
        const WordLook look = PlaqueNumberLook(locked);
        const Canvas digit = WordPicture(
            std::u16string(1, static_cast<char16_t>(u'0' + number)), look.size, look.top, look.bottom, look.rim);
        c.Draw(digit, static_cast<int>(cx) - digit.Width() / 2, static_cast<int>(cy) - digit.Height() / 2);
    }
    if (locked) {
        // The lock hangs at the disc's lower right, clear of the number.
        const float lx = cx + 31, ly = cy + 30;
        c.FillShape(RoundRect(lx - 11, ly, 22, 16, 4), Hex(0x4E5861), 1.0f);
        c.FillShape([=](float px, float py) { return std::fabs(EllipseDistance(px, py, lx, ly, 7, 8)) - 2.5f; },
            Hex(0x4E5861), 1.0f,
            { static_cast<int>(lx) - 12, static_cast<int>(ly) - 12, static_cast<int>(lx) + 12,
                static_cast<int>(ly) + 1 });
    }
    return c;
}

Canvas StarPicture()
{
    Canvas c(18, 18);
    c.FillShape(Polygon(StarPoints(9, 10.5f, 8)), WithAlpha(kAbyss, 0.5f), 1.5f);
    c.FillShape(Polygon(StarPoints(9, 9.5f, 8)), Vertical(Hex(0xFFF0B0), kGold, 1, 17), 1.0f);
    return c;
}

} // namespace

WordLook MapTitleLook()
{
    // Cream letters in a dark rim: they read on the teal water and on the pale
    // bubbles alike.
    return { 44, Hex(0xFFE9C2), kSand, kInk };
}

WordLook PlaqueNumberLook(bool locked)
{
    // Dark numbers in a white rim on the pale disc, the ink of the shark's fin; a
    // locked plaque's number is slate, as its lock.
    if (locked)
        return { 64, Hex(0x4E5861), Hex(0x3A434B), Hex(0xE4E8EA) };
    return { 64, kDeep, kInk, kWhite };
}

void WriteLevelMapPictures(PictureWriter& write)
{
    write("menu/select_level", LevelMapPicture(), Format::Jpeg);
    write("menu/level_icon", LevelIcon(IconKind::Plain));
    write("menu/level_icon_gold", LevelIcon(IconKind::Gold));
    write("menu/level_icon_silver", LevelIcon(IconKind::Silver));
    write("menu/level_icon_unactive", LevelIcon(IconKind::Locked));
    write("menu/level_competition_icon", LevelIcon(IconKind::Competition));
    write("menu/level_competition_icon_gold", LevelIcon(IconKind::CompetitionGold));
    write("buttons/next", NextButton(State::Normal));
    write("buttons/next_over", NextButton(State::Over));
    write("buttons/next_clicked", NextButton(State::Pressed));
    write("buttons/next_disabled", NextButton(State::Disabled));
    write("menu/next_level/next_level_button_under", NextPlate());

    write("menu/competition_button", Plaque(0));
    write("menu/competition_button_over", Plaque(1));
    write("menu/competition_button_locked", Plaque(2));
    for (int number = 1; number <= 8; ++number) {
        const std::string name = number == 8 ? "menu/competition_shark" : "menu/competition_" + std::to_string(number);
        write(name, CompetitionFace(number, false, false));
        write(name + "_over", CompetitionFace(number, false, true));
        write(name + "_unactive", CompetitionFace(number, true, false));
    }
    write("menu/star", StarPicture());

    // The large help picture: the dialog frame the competition announcement (and
    // a level's closing help) is written on.
    write("help/Help_big", DialogFrame(520, 300, 0));
}

} // namespace datagen
