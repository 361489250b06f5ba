// Blurred copies of the level backdrops, made with the data set so that a level
// finds its copy beside its picture and need not blur it when it opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// The radius the level files ask their backdrops to be blurred by.
constexpr int kBackdropBlurRadius = 6;

// The game's box blur of ARGB pixels: every pixel but those of the last column
// and the last row becomes, channel by channel, the whole-number mean of the
// pixels with alpha above 0 in the (2r + 1) × (2r + 1) square around it that
// lie inside the picture; a pixel with no such neighbour keeps its value.
// The framework's BoxBlurPixels, so the radius does not add to the cost.
std::vector<uint32_t> BoxBlurArgb(const std::vector<uint32_t>& pixels, int width, int height, int radius);

// The copy's path for a picture written as STEM.jpg: STEM_blurR.jpg.
std::string BlurredBackdropPath(const std::string& stem, int radius);

// Every JPEG picture in OUTPUT/images/levels (the match-three, pairs and race
// backdrops) gets its blurred copy beside it. False when one cannot be read or
// written.
bool WriteBlurredBackdrops(const std::string& output);

} // namespace datagen
