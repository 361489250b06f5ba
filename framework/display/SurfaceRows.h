// Row kernels of the surface blitters for the common layouts (32-bit 8-8-8 with
// red highest, 16-bit 5-6-5): one span of destination pixels blended with one
// span of the source's native words. When mirrored, the span's first pixel takes
// the last word. On x86-64 they work on several pixels at a time (SSE2, and
// AVX2 and AVX-512 where the processor has them); the Scalar namespace keeps the
// plain per-pixel form, which gives the same words and is what the wide forms
// are tested against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SurfaceRows {

// Additive: each channel adds the native word's channel, scaled by factor/256
// when a factor (red, green, blue) is given, and stops at its top value.
void Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor);
void Add565(uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor);
// A premultiplied native word of alpha a over the destination: n + d x (256 - a) / 256.
void BlendWhite32(uint32_t* d, const uint32_t* n, int len, bool mirrored);
void BlendWhite565(uint16_t* d, const uint32_t* n, int len, bool mirrored);
// The tinted blend: each channel (d x D + n x factor) / 256 with
// D = 256 - a x colorAlpha / 255.
void BlendTinted32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha);
void BlendTinted565(
    uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha);
// Opaque words stored as they are (32-bit) or as their low halves (16-bit).
void Copy32(uint32_t* d, const uint32_t* n, int len, bool mirrored);
void Copy565(uint16_t* d, const uint32_t* n, int len, bool mirrored);
// The fast-hint blend straight from ARGB words: 32-bit with red highest, and
// packed 5-6-5 from the channels' top bits and the alpha's top five.
void Fast32(uint32_t* d, const uint32_t* argb, int len);
void Fast565(uint16_t* d, const uint32_t* argb, int len);
// The partial fill's scaling of 5-6-5 pixels: each channel (c x inverse + top) / 256,
// then the colour's part added to the whole pixel.
void Scale565(uint16_t* d, int len, uint32_t inverse, uint32_t part);
// Each destination pixel the 32-bit table word its palette index names.
void LookUp32(uint32_t* d, const uint8_t* indices, const uint32_t* table, int len);
// A 256-entry table of 32-bit words made ready once per blit for the lookups of
// its runs: the words, and, where the widest kernel looks them up by bytes
// (planar, by default wherever the machine has it and the wide forms are on),
// the same words split into four planes of bytes.
struct Palette32 {
    explicit Palette32(const uint32_t* words, bool planar = PlanarLookUps());
    static bool PlanarLookUps();

    const uint32_t* table;
    bool planar;
    alignas(64) uint8_t planes[4 * 256];
};
void LookUp32(uint32_t* d, const uint8_t* indices, const Palette32& palette, int len);
// Stores the four bytes of pattern over and over from p: a row of one colour,
// p aligned for its pixels, bytes a whole number of pixels, and the pattern one
// 32-bit pixel or the same 16-bit pixel twice.
void FillBytes(uint8_t* p, size_t bytes, uint32_t pattern);
// The same over rows rows of bytes each, the first at p and each pitch bytes
// after the one before.
void FillRows(uint8_t* p, ptrdiff_t pitch, int rows, size_t bytes, uint32_t pattern);

// Whether the wide forms are used (the machine has them and they are not turned
// off, as the tests do to compare).
bool Wide();
void SetWide(bool on);

namespace Scalar {
void Add32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor);
void Add565(uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor);
void BlendWhite32(uint32_t* d, const uint32_t* n, int len, bool mirrored);
void BlendWhite565(uint16_t* d, const uint32_t* n, int len, bool mirrored);
void BlendTinted32(uint32_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha);
void BlendTinted565(
    uint16_t* d, const uint32_t* n, int len, bool mirrored, const uint32_t* factor, uint32_t colorAlpha);
void Copy32(uint32_t* d, const uint32_t* n, int len, bool mirrored);
void Copy565(uint16_t* d, const uint32_t* n, int len, bool mirrored);
void Fast32(uint32_t* d, const uint32_t* argb, int len);
void Fast565(uint16_t* d, const uint32_t* argb, int len);
void Scale565(uint16_t* d, int len, uint32_t inverse, uint32_t part);
void LookUp32(uint32_t* d, const uint8_t* indices, const uint32_t* table, int len);
} // namespace Scalar

} // namespace SurfaceRows
