// Pixels of the 3-D devices' textures and render targets as 0xAARRGGBB: texels of
// the four texel formats widened as cards widen them, and the pixels of a locked
// display surface in its own 16- or 32-bit channel layout.
#pragma once

#include "framework/platform/Device3D.h"

#include <cstdint>

namespace platform {

// Texel x of a row as 0xAARRGGBB; 4-, 5- and 6-bit fields are widened by
// repeating their top bits; an 8-bit texel is looked up in the palette.
uint32_t TexelArgb(const uint8_t* row, int32_t x, uint32_t format, const uint32_t* palette);

// One channel of a surface's pixel layout.
struct PixelChannel {
    uint32_t mask = 0;
    int32_t shift = 0;
    int32_t bits = 0;
};

// The pixels of a locked surface.
class SurfacePixels {
public:
    explicit SurfacePixels(const SurfaceDescription& locked);

    // The pixel as 0xFFRRGGBB.
    uint32_t Read(int32_t x, int32_t y) const;
    // Stores the colour of 0xAARRGGBB (alpha dropped; unused bits of a 32-bit
    // pixel set).
    void Write(int32_t x, int32_t y, uint32_t argb) const;

private:
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t bytes = 0;
    PixelChannel red, green, blue;
};

} // namespace platform
