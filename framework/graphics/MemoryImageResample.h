// The resampling helpers behind the in-memory image's stretch, rotation, matrix
// and triangle drawing. The display image uses them too: the clipping helpers
// for its own surface drawing and the software drawing as its fallback.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/graphics/Matrix3x3.h"
#include "framework/graphics/Rect.h"
#include "framework/rasterizer/RasterTypes.h"

#include <cstdint>

class Image;
class MemoryImage;

// Pixels that the software rasterizer draws into: pixel (0, 0), the row pitch in
// bytes, the size in pixels (every clip is narrowed to it) and the layout.
struct SoftwareTarget {
    void* pixels = nullptr;
    uint32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    PixelFormatCode format = PixelFormatCode::Argb8888;
};

// The box that a source rectangle of sourceRect's size covers when drawn at
// (x, y) rotated by the angle about (x + centreX, y + centreY), cut to the clip.
// False (bounds unspecified) when nothing of it is left.
bool GetRotatedDrawBounds(float x, float y, const Rect& sourceRect, const Rect& clip, RectD& bounds, float centreX,
    float centreY, double angle);
// The first column of that box before a clip cuts it (held within a billion
// pixels of the origin): a rotated draw steps its samples from there, so that
// a pixel's sample does not depend on the clip.
int RotatedBoxLeft(float x, float y, const Rect& sourceRect, float centreX, float centreY, double angle);

// Cuts a stretch from sourceRect onto destRect to the clip: the clipped
// destination and the part of the source (in source pixels, fractional) that
// maps onto it. False when either is empty.
bool ClipStretchRects(
    const Rect& destRect, Rect& clippedDest, const Rect& sourceRect, const Rect& clip, RectD& sourcePart);
// The same for a stretch mirrored left to right: a part cut off on the left of
// the destination comes off the right of the source.
bool ClipStretchRectsMirrored(
    const Rect& destRect, Rect& clippedDest, const Rect& sourceRect, const Rect& clip, RectD& sourcePart);

// Nearest-pixel stretch of the source part onto the clipped destination, blended
// as the normal blit does (tinted with any colour other than white). The source
// must be an in-memory image, else nothing is drawn; sample positions are held
// inside the source image. Ends in NoteBitsChanged in every case.
void StretchImageQuick(
    Image* source, MemoryImage* dest, const Rect& clippedDest, const RectD& sourcePart, const Color& color);
// Box filter when shrinking, linear when growing, separably; never tinted: the
// stretch from sourceRect onto destRect, of which the part clippedDest (inside
// destRect) is drawn, moved by (shiftX, shiftY) on the destination image. Every
// pixel is worked out from the whole stretch, so a part drawn alone is that part
// of the whole draw. The source must be an in-memory image (its palette form is
// kept).
void StretchImageFiltered(MemoryImage* dest, Image* source, const Rect& destRect, const Rect& sourceRect,
    const Rect& clippedDest, int shiftX = 0, int shiftY = 0);

// The source rectangle as a quad centred on the origin, transformed by the
// matrix, placed at (x - 0.5, y - 0.5) and handed to the triangle rasterizer.
// The source must be an in-memory image.
void DrawImageMatrixSoftware(const SoftwareTarget& target, Image* source, float x, float y, const Matrix3x3& matrix,
    const Rect& clip, const Color& color, const Rect& sourceRect, bool smooth);
// Three vertices per triangle, moved by the offset; textured when the source is
// an in-memory image, untextured otherwise. A triangle uses its vertex colours
// when any of them is not 0.
void DrawTrianglesSoftware(const SoftwareTarget& target, Image* source, const TriangleVertex* vertices,
    int triangleCount, const Rect& clip, const Color& color, float offsetX, float offsetY, bool smooth);
