// Row kernels of the in-memory blitters: one row of destination words blended
// with one row of source words, or covered with one colour. Every kernel gives
// the same words as the per-pixel arithmetic of BlendMath; on x86-64 they work
// on several pixels at a time, and the Scalar namespace keeps the plain
// per-pixel form (the path for other machines, and the reference the wide
// paths are tested against). AVX2 and AVX-512 are used where the processor has
// them.
#pragma once

#include "framework/graphics/BlendMath.h"

#include <cstddef>
#include <cstdint>

namespace BlitRows {

// A rectangle of rows drawn by one call: width pixels in each of height rows,
// each row's destination dPitch words after the one before, and its source
// sPitch words after. Whole blits go through one call, so that a narrow
// sprite's rows cost no setup each.
struct Block {
    uint32_t* d = nullptr;
    ptrdiff_t dPitch = 0;
    const uint32_t* s = nullptr;
    ptrdiff_t sPitch = 0;
    int width = 0;
    int height = 0;
};

// The widest instruction set the kernels use: the best the machine has, or less
// once limited (tests run every width against the plain one).
enum class Width { Plain, Sse2, Avx2, Avx512 };
Width WidestAvailable();
void LimitWidth(Width width);

// The additive kernels add through a saturation table. The wide path knows
// only the plain table (x clamped to 255); AddsPlainly tells whether a table is
// that one, and the callers keep other tables on the scalar kernels.
bool AddsPlainly(const uint8_t* table);

// Additive, no tint: the source's colour, scaled by its alpha when sourceAlpha.
void AddWhite(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha);
// Additive with the tint's channels t_c already scaled by the tint's alpha.
void AddTinted(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb);
// The normal blend of an untinted source onto any destination.
void BlendWhite(uint32_t* d, const uint32_t* s, int n);
// The normal blend with a colour tint.
void BlendTinted(uint32_t* d, const uint32_t* s, int n, const BlendMath::ColorBytes& t);
// The normal blend with a grey tint t (red = green = blue) of alpha ta.
void BlendGrey(uint32_t* d, const uint32_t* s, int n, uint32_t t, uint32_t ta);
// Blends partial source pixels onto an opaque destination with their own alpha.
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n);
// Any source pixels onto an opaque destination: opaque ones copied, clear ones
// skipped, partial ones as BlendOntoOpaque.
void DrawOntoOpaque(uint32_t* d, const uint32_t* s, int n);
// Covers each destination pixel with the colour c at weight a (1..254).
void Cover(uint32_t* d, int n, const BlendMath::ColorBytes& c, uint32_t a);

// The same over a block of rows (Cover reads no source).
void AddWhiteRows(const Block& b, bool sourceAlpha);
void AddTintedRows(const Block& b, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb);
void BlendWhiteRows(const Block& b);
void BlendTintedRows(const Block& b, const BlendMath::ColorBytes& t);
void BlendGreyRows(const Block& b, uint32_t t, uint32_t ta);
void BlendOntoOpaqueRows(const Block& b);
void DrawOntoOpaqueRows(const Block& b);
void CoverRows(const Block& b, const BlendMath::ColorBytes& c, uint32_t a);

namespace Scalar {
void AddWhite(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, const uint8_t* table);
void AddTinted(uint32_t* d, const uint32_t* s, int n, bool sourceAlpha, uint32_t tr, uint32_t tg, uint32_t tb,
    const uint8_t* table);
void BlendWhite(uint32_t* d, const uint32_t* s, int n);
void BlendTinted(uint32_t* d, const uint32_t* s, int n, const BlendMath::ColorBytes& t);
void BlendGrey(uint32_t* d, const uint32_t* s, int n, uint32_t t, uint32_t ta);
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n);
void DrawOntoOpaque(uint32_t* d, const uint32_t* s, int n);
void Cover(uint32_t* d, int n, const BlendMath::ColorBytes& c, uint32_t a);
} // namespace Scalar

} // namespace BlitRows
