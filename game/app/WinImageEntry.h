// One image of the level-won banner as the application's win-image table holds
// it (read at start-up from "data/win_images.xml", in file order).
#pragma once

#include <string>

struct WinImageEntry {
    std::string path; // the image file's path without extension, as the image loader takes it
    float width = 0; // the image's horizontal room in the banner's row, design units
};
