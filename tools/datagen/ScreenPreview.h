// Pictures of the menu screens as the game lays them out, composed from the built
// data with the framework's Graphics and ImageFont, for checking the look by eye
// before the screens themselves run.
#pragma once

#include <string>

namespace datagen {

// Writes one picture with the main menu (and its create-profile dialog), the load
// screen and the board dialogs at the window size 1024 x `scale` by 768 x `scale`.
bool WriteScreenPreview(const std::string& dataFolder, const std::string& path, float scale);

} // namespace datagen
