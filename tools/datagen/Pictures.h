// The game's pictures: menus, dialogs, buttons in their states, fish, particles,
// cursors and logos, all drawn here in one underwater palette (deep blues and
// teals, pearl and sea-foam for the controls, warm coral accents) with light from
// above.
#pragma once

#include "tools/datagen/Canvas.h"

#include <functional>
#include <string>

namespace datagen {

// Receives every picture as it is written: its path below the output folder and
// the picture (for the contact sheet).
using PictureSink = std::function<void(const std::string& path, const Canvas& picture)>;

// Writes every picture below `output`; false when a file could not be written.
bool WritePictures(const std::string& output, const PictureSink& sink);

} // namespace datagen
