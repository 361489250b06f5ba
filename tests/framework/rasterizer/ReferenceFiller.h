// A slow, plain model of the triangle fillers for checking the built-in family:
// it finds each row's edges and each pixel's attributes in closed form, and
// decides every pixel by a switch over the table entry, row by row as the
// member tables read. Nothing is shared with the fillers' own code.
#pragma once

#include "framework/rasterizer/RasterTypes.h"

#include <cstdint>

// Draws one triangle the way table entry `entry` (0..127) must.
void ReferenceFill(int entry, const FillerVertex* vertices, void* destination, uint32_t pitch,
    const FillerTexture& texture, const FillerColor& color);
