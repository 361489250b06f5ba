// The bits of an image's TextureFlags word, which the display reads when it makes
// the image's Direct3D textures: how the image is cut into texture pieces and
// which texel formats it prefers. A change of the word makes the textures anew.
#pragma once

#include <cstdint>

enum TextureFlags : int32_t {
    // Pieces as large as the image rounded up to powers of two, within the
    // device's limits (the fewest pieces).
    TEXFLAG_WHOLE_POW2 = 1,
    // Pieces of exactly 64 x 64 texels.
    TEXFLAG_PIECES64 = 2,
    // A 16-bit 4-4-4-4 texture where the device offers one, instead of 32 bits.
    TEXFLAG_PREFER_A4R4G4B4 = 4,
    // Never the alpha-less 16-bit 5-6-5 texture, even for an opaque image.
    TEXFLAG_NO_R5G6B5 = 8,
};
