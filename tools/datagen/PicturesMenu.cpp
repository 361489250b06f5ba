// Pictures of the main menu, the profile dialogs, the options dialog and the
// credits: the options dialog's frame with its slider grooves and the bar
// behind the chosen profile.
#include "tools/datagen/PictureKit.h"

#include <cmath>

namespace datagen {

namespace {

// The bar behind the selected name in the user manager. The list writes the
// selected name in dark ink with the menu font's pale halo round it (white
// letters would melt into that halo), so the bar is light water that the dark
// letters stand out from. It is as tall as a line of that font from the list's
// top margin down, so that it holds the halo too.
Canvas ProfileSelectionLine()
{
    const int w = 330, h = 34;
    Canvas line(w, h);
    line.FillShape(RoundRect(1, 1, w - 2, h - 2, 11), Vertical(kSeafoam, Mix(kLagoon, kSeafoam, 0.55f), 1, h - 1));
    line.FillShape(RoundRect(3, 2.5f, w - 6, (h - 4) * 0.45f, 9), WithAlpha(kWhite, 0.12f), 1.5f);
    line.FillShape(
        [=](float px, float py) { return std::fabs(RoundRectDistance(px, py, 1, 1, w - 2, h - 2, 11)) - 0.8f; },
        WithAlpha(kCoral, 0.9f));
    return line;
}

// An empty slider's groove in a dialog: a sunken channel, darker than the
// dialog's body and lighter than the track that fills it.
void SliderGroove(Canvas& c, float x, float y, float w, float h)
{
    const float r = h / 2;
    c.FillShape(RoundRect(x, y, w, h, r), Vertical(Mix(kDeep, kPearl, 0.6f), Mix(kTeal, kPearl, 0.72f), y, y + h));
    c.FillShape(RoundRect(x + 1.5f, y + 1, w - 3, h * 0.45f, r - 1.5f), WithAlpha(kAbyss, 0.14f), 1.5f);
    c.FillShape([=](float px, float py) { return std::fabs(RoundRectDistance(px, py, x, y, w, h, r)) - 0.7f; },
        WithAlpha(kTeal, 0.85f));
}

} // namespace

void WriteMenuPictures(PictureWriter& write)
{
    // The options dialog: a narrow header band, so that the music label just
    // below it stays clear of the band's edge. A volume slider draws its track
    // only up to its value, so the picture holds each slider's whole length: a
    // groove a little larger than the track (260 x 16, centred, its top 75 and
    // 134 units down), so that the track lies inside it at every display scale.
    Canvas settings = DialogFrame(420, 330, 30);
    for (const float trackTop : { 75.0f, 134.0f })
        SliderGroove(settings, 210 - 133, trackTop - 3, 266, 22);
    write("dialogs/settings_back", settings);
    write("dialogs/profiles_selection_line", ProfileSelectionLine());
}

} // namespace datagen
