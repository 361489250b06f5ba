// The in-memory image's resampling operations (rotation, stretch, matrix and
// textured triangles). PLACEHOLDER: they are drawn by the software triangle
// rasterizer and its companions, which this class does not use yet; until then
// each marks its source as drawn and draws nothing, leaving the destination and
// its change count untouched. DrawImageAtFloat draws through DrawImageRotated and
// so draws nothing for now as well.
#include "framework/graphics/MemoryImage.h"

void MemoryImage::DrawImageRotated(
    Image* source, float, float, const Rect&, const Rect&, const Color&, DrawMode, double, float, float)
{
    source->drawn = true;
}

void MemoryImage::DrawImageStretched(Image* source, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool)
{
    source->drawn = true;
}

void MemoryImage::DrawImageWithMatrix(
    Image* source, float, float, const Matrix3x3&, const Rect&, const Color&, DrawMode, const Rect&, bool)
{
    source->drawn = true;
}

void MemoryImage::DrawTexturedTriangles(
    Image* source, const TriangleVertex*, int, const Rect&, const Color&, DrawMode, float, float, bool)
{
    if (source)
        source->drawn = true;
}
