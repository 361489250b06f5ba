// Pictures of the main menu, the profile dialogs, the options dialog and the
// credits: the options dialog's frame and the bar behind the chosen profile.
#include "tools/datagen/PictureKit.h"

#include <cmath>

namespace datagen {

namespace {

// The bar behind the selected name in the user manager. The list writes the
// selected name in white over it, with the menu font's pale halo, so the bar is
// deep water: the white letters stand out against it, and the halo against it
// reads as the letters' outline. It is as tall as a line of that font from the
// list's top margin down, so that it holds the halo too.
Canvas ProfileSelectionLine()
{
    const int w = 330, h = 34;
    Canvas line(w, h);
    line.FillShape(RoundRect(1, 1, w - 2, h - 2, 11), Vertical(kOcean, kDeep, 1, h - 1));
    line.FillShape(RoundRect(3, 2.5f, w - 6, (h - 4) * 0.45f, 9), WithAlpha(kWhite, 0.12f), 1.5f);
    line.FillShape(
        [=](float px, float py) { return std::fabs(RoundRectDistance(px, py, 1, 1, w - 2, h - 2, 11)) - 0.8f; },
        WithAlpha(kCoral, 0.9f));
    return line;
}

} // namespace

void WriteMenuPictures(PictureWriter& write)
{
    // The options dialog: a narrow header band, so that the music label just
    // below it stays clear of the band's edge.
    write("dialogs/settings_back", DialogFrame(420, 330, 30));
    write("dialogs/profiles_selection_line", ProfileSelectionLine());
}

} // namespace datagen
