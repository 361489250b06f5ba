// The image base class: copying, cel attributes, and the drawing bodies that every
// image class inherits unless it draws for itself.
#include "framework/graphics/Image.h"

// Accepts drawing requests and, by default, drops them; outlines and spans are instead broken into
// one-pixel-thick rectangles and sent to the virtual FillRect. A derived image that overrides
// FillRect therefore gets both shapes without further code. The empty image is
// constant-initialised, so constructors of other static objects can already use it.
constinit Image gEmptyImage;

// The animation is held by a unique_ptr, so it has to be cloned; each image then owns its own
// copy.
Image::Image(const Image& other)
    : width(other.width)
    , height(other.height)
    , celRows(other.celRows)
    , celColumns(other.celColumns)
    , animation(other.animation ? std::make_unique<CelAnimation>(*other.animation) : nullptr)
{
}

void Image::CopyAttributes(const Image& other)
{
    celRows = other.celRows;
    celColumns = other.celColumns;
    // The clone is built before the old animation is released, so passing the image itself also
    // works.
    animation = other.animation ? std::make_unique<CelAnimation>(*other.animation) : nullptr;
}

bool Image::FillPolygonHardware(const PolygonVertex*, int, const Rect&, const Color&, DrawMode, int, int, int)
{
    // False reports that no polygon was filled.
    return false;
}

void Image::FillRect(const Rect&, const Color&, DrawMode)
{
}

void Image::OutlineRect(const Rect& rect, const Color& color, DrawMode mode)
{
    // The horizontal runs own the corners and the sides start one row lower, so with positive
    // width and height no pixel is blended twice. For x 10, y 20, width 5, height 4, rows 20 and
    // 24 span columns 10 to 15, and the sides cover rows 21 to 23.
    int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    FillRect(Rect(x, y, w + 1, 1), color, mode);
    FillRect(Rect(x, y + h, w + 1, 1), color, mode);
    FillRect(Rect(x, y + 1, 1, h - 1), color, mode);
    FillRect(Rect(x + w, y + 1, 1, h - 1), color, mode);
}

void Image::ClearRect(const Rect&)
{
}

void Image::DrawLine(double, double, double, double, const Color&, DrawMode)
{
}

void Image::DrawLineAntialiased(double, double, double, double, const Color&, DrawMode)
{
}

void Image::FillSpans(const Span* spans, int count, const Color& color, DrawMode mode)
{
    // Spans are filled in array order, so overlapping ones blend repeatedly; a count of zero or
    // less draws nothing.
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[i].x, spans[i].y, spans[i].width, 1), color, mode);
}

void Image::FillSpansWithCoverage(const Span*, int, const Color&, DrawMode, const uint8_t*, int, int, int, const void*)
{
}

void Image::DrawImageAt(Image*, int, int, const Rect&, const Color&, DrawMode)
{
}

void Image::DrawImageAtFloat(Image*, float, float, const Rect&, const Rect&, const Color&, DrawMode)
{
}

void Image::DrawImageRotated(
    Image*, float, float, const Rect&, const Rect&, const Color&, DrawMode, double, float, float)
{
}

void Image::DrawImageStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool)
{
}

void Image::DrawImageWithMatrix(
    Image*, float, float, const Matrix3x3&, const Rect&, const Color&, DrawMode, const Rect&, bool)
{
}

void Image::DrawTexturedTriangles(
    Image*, const TriangleVertex*, int, const Rect&, const Color&, DrawMode, float, float, bool)
{
}

void Image::DrawImageMirrored(Image*, int, int, const Rect&, const Color&, DrawMode)
{
}

void Image::DrawImageStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool)
{
}
