// The software rasterizer's entry: clips each triangle of a strip in floating
// point against the square that 16.16 fixed point can address, converts what is
// left to fixed point and hands it, as a fan of triangles, with the clip
// rectangle to the filler that the table holds for the destination layout and
// the drawing flags. The driver never touches a pixel; the fillers keep to the
// clip rectangle, so the triangles and every value inside them are the same
// whatever the clip is.
#pragma once

#include "framework/rasterizer/RasterTypes.h"

#include <cstdint>

// Scratch for the cut vertices of one triangle (two at most per stage). Each
// call of the driver owns one, so separate calls may run on separate threads.
struct ClipVertexPool {
    static constexpr int32_t kCapacity = 64;
    TriangleVertex vertices[kCapacity];
    int32_t count = 0;
};

// Entries of a null-terminated vertex list that a clipping stage writes; a
// clipped triangle has at most 7 vertices, the rest is headroom for float
// rounding. A stage that would need more drops the polygon.
constexpr int32_t kClipListCapacity = 16;

// The cut vertex at bound c on the edge from the outside vertex toward the
// inside one: t = (c - outside) / (inside - outside) on x (or y), position and
// texture position interpolated as floats, each colour channel truncated.
void CutEdgeAtX(const TriangleVertex& outside, const TriangleVertex& inside, float bound, TriangleVertex& cut);
void CutEdgeAtY(const TriangleVertex& outside, const TriangleVertex& inside, float bound, TriangleVertex& cut);

// One Sutherland-Hodgman stage. `in` is null-terminated; `out` receives the
// null-terminated result (kClipListCapacity entries) and the count is returned.
// A vertex exactly on the bound is inside. Cut vertices come from the pool; an
// exhausted pool or list drops the polygon (result 0).
int32_t ClipAgainstMinX(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool);
int32_t ClipAgainstMaxX(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool);
int32_t ClipAgainstMinY(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool);
int32_t ClipAgainstMaxY(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool);

// Clips a triangle to left <= x <= right, top <= y <= bottom. Resets the pool,
// fills `out` (kClipListCapacity entries) and returns the vertex count, below 3
// when nothing is left.
int32_t ClipTriangleToRect(const TriangleVertex* a, const TriangleVertex* b, const TriangleVertex* c,
    const TriangleVertex** out, float left, float right, float top, float bottom, ClipVertexPool& pool);

// Draws `count` vertices as a strip of count - 2 triangles (odd triangles take
// their last two vertices swapped, so all keep the strip's winding).
// - clip: the pixels that may be drawn; inside it each pixel gets what a draw
//   under any larger clip gives it. It must lie inside the destination.
// - color: the drawing colour; anything but opaque white tints.
// - texture: null for untextured drawing (then only vertex-coloured triangles
//   draw anything).
// - destination: pixel (0, 0); 32-bit words for Argb8888 and Rgb888, 16-bit
//   words for Rgb565 and Rgb555; pitch in bytes.
// - bilinear: filtered sampling (always with the texture-alpha fillers).
// - vertexColors: the vertices' packed colours modulate the result.
void RasterizeTriangleStrip(const RasterClipRect& clip, const FillerColor& color, const TriangleVertex* vertices,
    int32_t count, const RasterTexture* texture, void* destination, uint32_t pitch, PixelFormatCode format,
    bool bilinear, bool vertexColors);
