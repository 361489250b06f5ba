// The plain records of the software triangle rasterizer: destination layouts,
// the strip vertex its callers hand in, and the fixed-point records that the
// driver hands to every scanline filler. Nothing here knows about images; the
// image library builds these from its own types.
#pragma once

#include <cstdint>

// Destination pixel layouts. Any other value is drawn as Argb8888.
enum class PixelFormatCode : int32_t {
    Argb8888 = 0x8888, // 32-bit, alpha in bits 24-31
    Rgb888 = 0x888, // 32-bit, alpha byte always written 0xFF
    Rgb565 = 0x565, // 16-bit, red 11-15, green 5-10, blue 0-4
    Rgb555 = 0x555, // 16-bit, bit 15 always 0, red 10-14, green 5-9, blue 0-4
};

// One vertex of a triangle strip, in destination pixels (integer values are the
// sample points) and in texture units (0 to 1 across the texture).
struct TriangleVertex {
    float x = 0;
    float y = 0;
    float u = 0;
    float v = 0;
    uint32_t color = 0; // 0xAARRGGBB, read only when vertex colours are asked for
};

// A vertex as a filler sees it: every field 16.16 fixed point. The colour
// channels are 0..255 shifted left by 16, the texture position is in texels.
struct FillerVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t a = 0;
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t u = 0;
    int32_t v = 0;
};

// The texture as a filler sees it: ARGB words row after row without padding.
// Every texel index is checked against texelCount, so a filler never reads
// outside the array whatever the texture coordinates are.
struct FillerTexture {
    const uint32_t* texels = nullptr;
    uint32_t width = 0;
    uint32_t texelCount = 0; // width x height
};

// The drawing colour (the tint), each channel 0..255.
struct FillerColor {
    int32_t a = 255;
    int32_t r = 255;
    int32_t g = 255;
    int32_t b = 255;
};
using FillerTint = FillerColor;

// The clip rectangle handed to the driver, in destination pixels. It must lie
// inside the destination: the driver clips to it and the fillers never test a
// pixel against the destination's size.
struct RasterClipRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A texture handed to the driver: 32-bit ARGB texels, width x height, rows
// without padding. hasAlpha says that some texels are transparent or partly
// transparent; the driver then draws with the texture-alpha fillers.
struct RasterTexture {
    const uint32_t* texels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;
};
