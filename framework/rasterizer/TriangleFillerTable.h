// The table that picks a specialised scanline filler for each combination of
// destination layout and drawing flags, so that no pixel loop tests a flag.
// The driver looks one entry up per triangle through DispatchTriangleFill.
#pragma once

#include "framework/rasterizer/RasterTypes.h"

#include <cstdint>

// Draws one triangle. The three vertices may come in any order and are never
// changed; untextured fillers do not read the texture, fillers without tint do
// not read the colour. Every pixel written lies in the rows ceil(smallest y) to
// ceil(largest y) - 1 and the columns ceil(smallest x) to ceil(largest x) - 1 of
// the three vertices, and inside the clip rectangle (which lies inside the
// destination); a pixel inside the clip gets what it gets under any other clip.
using TriangleFiller = void (*)(const FillerVertex* vertices, void* destination, uint32_t pitch,
    const FillerTexture& texture, const FillerColor& color, const RasterClipRect& clip);

// Index bits of TriangleFillerTable.
enum TriangleFillBits : int32_t {
    TFB_BILINEAR = 1,
    TFB_TINT = 2,
    TFB_VERTEX_COLOR = 4,
    TFB_TEXTURE_ALPHA = 8,
    TFB_TEXTURED = 16,
    TFB_FORMAT_8888 = 0x00,
    TFB_FORMAT_888 = 0x20,
    TFB_FORMAT_565 = 0x40,
    TFB_FORMAT_555 = 0x60,
    TFB_FORMAT_MASK = 0x60,
};

constexpr int32_t kTriangleFillerCount = 128;

// Process-wide; all null until InitTriangleFillerTable runs.
extern TriangleFiller TriangleFillerTable[kTriangleFillerCount];

// The format field of a layout: 0x555, 0x565 and 0x888 have their own blocks,
// every other code shares the 0x8888 block.
int32_t TriangleFillFormatBits(PixelFormatCode format);

// The table index of a flag set; each flag counts as set when it is not 0.
int32_t TriangleFillIndex(uint8_t textured, uint8_t textureAlpha, uint8_t vertexColor, uint8_t tint,
    PixelFormatCode format, uint8_t bilinear);

// The filler that InitTriangleFillerTable puts under an index (0..127), or null
// for an index outside the table.
TriangleFiller DefaultTriangleFiller(int32_t index);

// Writes all 128 entries with the built-in fillers.
void InitTriangleFillerTable();

// Stores a filler under the index of the flags and layout; returns that index.
int32_t RegisterTriangleFiller(uint8_t textured, uint8_t textureAlpha, uint8_t vertexColor, uint8_t tint,
    PixelFormatCode format, uint8_t bilinear, TriangleFiller filler);

// Looks the entry up and draws the triangle with it; an empty entry draws nothing.
void DispatchTriangleFill(uint8_t textured, uint8_t vertexColor, uint8_t tint, uint8_t textureAlpha,
    const FillerVertex* vertices, void* destination, uint32_t pitch, const FillerTexture& texture,
    const FillerColor& color, PixelFormatCode format, uint8_t bilinear, const RasterClipRect& clip);
