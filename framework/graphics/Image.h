// The base of every drawable image: a name, a size, a grid of equally sized cels,
// optional cel-animation data, and the virtual drawing operations that Graphics
// calls on its target. The base class draws nothing except the outline and the
// spans, which it builds on its own fill; drawing into a plain Image (such as the
// process-wide empty image) draws nothing at all.
//
// Every drawing operation takes a Color that modulates the drawn pixels (white
// means none) and a DrawMode; rectangles and positions are in the target's pixels,
// already translated and clipped by the caller where the operation says so.
#pragma once

#include "framework/graphics/CelAnimation.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Matrix3x3.h"
#include "framework/graphics/Rect.h"
#include "framework/rasterizer/RasterTypes.h"

#include <cstdint>
#include <memory>
#include <string>

// 0 blends by alpha; 1 adds with saturation. Other values are carried through and
// draw nothing where an operation depends on the mode.
enum class DrawMode : int32_t { Normal = 0, Additive = 1 };

// One vertex of a polygon given to the hardware fill.
struct PolygonVertex {
    int32_t x;
    int32_t y;
};

// A horizontal run of pixels to fill: row, first column, pixel count.
struct Span {
    int32_t y;
    int32_t x;
    int32_t width;
};

class Image {
public:
    // Set on an image when it is drawn onto another image as the source.
    bool drawn = false;
    // The file or resource path the image was made from.
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t celRows = 1;
    int32_t celColumns = 1;
    std::unique_ptr<CelAnimation> animation;

    constexpr Image() = default;
    // Copies the size, the cel grid and a deep copy of the animation; the name
    // starts empty and the drawn flag clear.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image() = default;

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // Cel size. The grid comes from data files; a grid of fewer than one row or
    // column has no cels (size 0) rather than dividing by zero.
    int GetCelWidth() const { return celColumns >= 1 ? width / celColumns : 0; }
    int GetCelHeight() const { return celRows >= 1 ? height / celRows : 0; }

    // Copies the cel grid and replaces the animation by a deep copy of the other's
    // (or none); size and name stay.
    void CopyAttributes(const Image& other);

    // The drawing operations, in the order every image class overrides them.
    virtual bool FillPolygonHardware(const PolygonVertex* vertices, int count, const Rect& clip, const Color& color,
        DrawMode mode, int offsetX, int offsetY, int unused);
    virtual void FillRect(const Rect& rect, const Color& color, DrawMode mode);
    // The one-pixel outline covering width + 1 by height + 1 pixels.
    virtual void OutlineRect(const Rect& rect, const Color& color, DrawMode mode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode);
    virtual void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode);
    virtual void FillSpans(const Span* spans, int count, const Color& color, DrawMode mode);
    // Weights the colour's alpha by each pixel's byte of the coverage map, whose
    // top-left pixel is at (mapLeft, mapTop) in this image.
    virtual void FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode,
        const uint8_t* coverage, int mapLeft, int mapTop, int mapPitch, const void* unused);
    // Copies the source rectangle with its top-left at (x, y); the caller has
    // clipped already.
    virtual void DrawImageAt(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode);
    virtual void DrawImageAtFloat(
        Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color, DrawMode mode);
    // The source rectangle's point (centreX, centreY), measured from its top-left,
    // lands at (x + centreX, y + centreY), rotated about that point by the angle.
    virtual void DrawImageRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
        const Color& color, DrawMode mode, double angle, float centreX, float centreY);
    virtual void DrawImageStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
        const Color& color, DrawMode mode, bool quickStretch);
    // The source rectangle, centred on the origin, transformed by the matrix and
    // placed with the origin at (x, y).
    virtual void DrawImageWithMatrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
        const Color& color, DrawMode mode, const Rect& sourceRect, bool smooth);
    virtual void DrawTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount,
        const Rect& clip, const Color& color, DrawMode mode, float offsetX, float offsetY, bool smooth);
    virtual void DrawImageMirrored(
        Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode);
    virtual void DrawImageStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect,
        const Rect& clip, const Color& color, DrawMode mode, bool quickStretch);
};

// The process-wide image of size 0 x 0 that a Graphics without a target draws into.
extern constinit Image gEmptyImage;
