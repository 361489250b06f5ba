// One decoration of a board's or a menu's background, or one small picture over
// a help dialog: filled from a level file's "BackgroundObject" elements and from
// "data/mainMenu.xml"; drawn by the boards, the screens and the help dialog.
#pragma once

#include <cstdint>

class Image;

struct BackgroundObjectRecord {
    Image* picture = nullptr; // not owned
    Image* blurredPicture = nullptr; // the blurred copy, or none; not owned
    Image* secondPicture = nullptr; // replaces the first in a pairs level's finale; not owned
    float fade = 0; // how far the second picture has faded in
    float blurRadius = 0;
    uint8_t alpha = 0; // of the blurred copy
    uint8_t afterFish = 0; // drawn after the fish
    float x = 0, y = 0;
};
