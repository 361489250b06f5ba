// The surface image's entries for the draws that resample: at a fractional
// position, rotated, stretched (also mirrored), through a matrix, textured
// triangles and coverage spans. Each keeps the dispatch rule: the Direct3D target
// is drawn by the 3-D device; a destination with alpha or transparency, or any
// image while the display runs in 3-D, draws on its memory pixels; everything else
// draws on its surface, where the software resampling in the display's format is
// still to come (until then nothing is drawn there and the memory pixels stay).
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"

namespace {

// Stands for a surface routine of this kind that is not there yet: nothing drawn.
constexpr bool kSurfaceResamplingDraws = false;

} // namespace

void DDImage::FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode,
    const uint8_t* coverage, int mapLeft, int mapTop, int mapPitch, const void* unused)
{
    if (IsD3DTarget())
        return;
    if (DrawsOnSurface()) {
        AfterSurfaceDraw(kSurfaceResamplingDraws);
        return;
    }
    MemoryImage::FillSpansWithCoverage(spans, count, color, mode, coverage, mapLeft, mapTop, mapPitch, unused);
}

void DDImage::DrawImageAtFloat(
    Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color, DrawMode mode)
{
    if (IsD3DTarget()) {
        if (source)
            source->drawn = true;
        return;
    }
    DrawImageRotated(source, x, y, sourceRect, clip, color, mode, 0.0, 0.0f, 0.0f);
}

void DDImage::DrawImageRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
    const Color& color, DrawMode mode, double angle, float centreX, float centreY)
{
    if (source)
        source->drawn = true;
    if (noReadBack)
        return;
    UpdateAlphaFlags();
    if (IsD3DTarget())
        return;
    if (!DrawsOnSurface()) {
        MemoryImage::DrawImageRotated(source, x, y, sourceRect, clip, color, mode, angle, centreX, centreY);
        return;
    }
    AfterSurfaceDraw(kSurfaceResamplingDraws);
}

void DDImage::DrawImageStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
    const Color& color, DrawMode mode, bool quickStretch)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget())
        return;
    if (!DrawsOnSurface()) {
        MemoryImage::DrawImageStretched(source, destRect, sourceRect, clip, color, mode, quickStretch);
        return;
    }
    AfterSurfaceDraw(kSurfaceResamplingDraws);
}

void DDImage::DrawImageStretchedMirrored(
    Image* source, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    // Drawn on the surface in every case but the Direct3D target: the in-memory
    // image has no mirrored stretch.
    AfterSurfaceDraw(kSurfaceResamplingDraws);
}

void DDImage::DrawImageWithMatrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
    const Color& color, DrawMode mode, const Rect& sourceRect, bool smooth)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget())
        return;
    if (!DrawsOnSurface()) {
        MemoryImage::DrawImageWithMatrix(source, x, y, matrix, clip, color, mode, sourceRect, smooth);
        return;
    }
    AfterSurfaceDraw(kSurfaceResamplingDraws);
}

void DDImage::DrawTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
    const Color& color, DrawMode mode, float offsetX, float offsetY, bool smooth)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget())
        return;
    if (!DrawsOnSurface()) {
        MemoryImage::DrawTexturedTriangles(
            source, vertices, triangleCount, clip, color, mode, offsetX, offsetY, smooth);
        return;
    }
    AfterSurfaceDraw(kSurfaceResamplingDraws);
}
