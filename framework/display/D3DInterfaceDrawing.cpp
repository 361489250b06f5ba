// The drawing entries of the Direct3D device: images drawn plainly, clipped,
// mirrored, stretched, rotated or through a matrix as textured quads over their
// texture pieces, untextured lines, rectangles and polygons, and textured
// triangle lists. Quads that cross the clip rectangle, and triangles that cross a
// piece's edge, are clipped in software into fans.
#include "framework/display/D3DInterface.h"

#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// Turns images, lines, filled shapes and textured triangles into pre-transformed vertices for the
// device. The public entries open the scene through BeginDraw, prepare the image's textures where
// there is an image, set the blend mode and, for images, the filter, and only then send geometry.
// DrawImage walks the texture pieces directly, while the clipped, mirrored, stretched and rotated
// forms each build a matrix and share DrawImageWithMatrix. Software clipping cuts a polygon
// against one bound at a time, feeding each result into the next cut, and sends what remains as a
// fan.
D3DVertex MakeVertex(float x, float y, uint32_t color, float u, float v)
{
    D3DVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.diffuse = color;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

} // namespace

// The numbering is shared with the clip functions: 3 is u, and 4, like any other value, reads v.
float D3DVertex::GetCoordinate(int index) const
{
    switch (index) {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return z;
    case 3:
        return u;
    default:
        return v;
    }
}

// Only position, texture coordinates and colour are blended; z and the remaining fields are taken
// from start.
D3DVertex D3DVertex::Interpolate(const D3DVertex& start, const D3DVertex& end, float t)
{
    D3DVertex out = start;
    out.x = start.x + (end.x - start.x) * t;
    out.y = start.y + (end.y - start.y) * t;
    out.u = start.u + (end.u - start.u) * t;
    out.v = start.v + (end.v - start.v) * t;
    if (start.diffuse != end.diffuse) {
        uint32_t color = 0;
        // Each 8-bit channel, alpha included, is blended separately and truncated: from 0 to 255
        // at t = 0.5 gives 127. The clamp keeps a channel from spilling into its neighbour.
        for (int shift = 0; shift < 32; shift += 8) {
            int32_t s = static_cast<int32_t>((start.diffuse >> shift) & 255);
            int32_t e = static_cast<int32_t>((end.diffuse >> shift) & 255);
            auto value = static_cast<int32_t>(static_cast<float>(s) + static_cast<float>(e - s) * t);
            color |= static_cast<uint32_t>(std::clamp(value, 0, 255)) << shift;
        }
        out.diffuse = color;
    }
    return out;
}

namespace {

// Walks the outline edge by edge, adding a vertex where an edge crosses the bound and keeping the
// end points that lie inside. With x values 0, 10, 10, 0 and a minimum of 4, the crossings come at
// t = 0.4 and t = 0.6 and the result is 4, 10, 10, 4. Vertices must come in outline order.
template <typename Inside>
D3DVertexList ClipPolygon(const D3DVertexList& in, int coordinate, float bound, Inside inside)
{
    D3DVertexList out;
    if (in.size() < 2)
        return out;
    out.reserve(in.size() + 2);
    // Starting from the last vertex includes the edge that closes the polygon.
    const D3DVertex* start = &in.back();
    for (const D3DVertex& end : in) {
        float s = start->GetCoordinate(coordinate), e = end.GetCoordinate(coordinate);
        bool startIn = inside(s), endIn = inside(e);
        // One end inside and the other outside means s and e differ, so the division cannot be by
        // zero.
        if (startIn != endIn)
            out.push_back(D3DVertex::Interpolate(*start, end, (bound - s) / (e - s)));
        if (endIn)
            out.push_back(end);
        start = &end;
    }
    return out;
}

} // namespace

D3DVertexList ClipPolygonMin(const D3DVertexList& in, int coordinate, float bound)
{
    return ClipPolygon(in, coordinate, bound, [bound](float c) { return c >= bound; });
}

// A vertex exactly on the bound counts as outside, yet no area is lost: for an edge from 0 to 10
// with bound 10 the crossing is at t = 1 and puts a vertex back at 10.
D3DVertexList ClipPolygonMax(const D3DVertexList& in, int coordinate, float bound)
{
    return ClipPolygon(in, coordinate, bound, [bound](float c) { return c < bound; });
}

// Cuts u and v to the range 0 to 1, the extent of a single texture; x and y are interpolated along
// with them.
D3DVertexList D3DInterface::ClipToTexture(const D3DVertexList& polygon)
{
    return ClipPolygonMax(ClipPolygonMax(ClipPolygonMin(ClipPolygonMin(polygon, 3, 0), 4, 0), 3, 1), 4, 1);
}

// The polygon must be convex and in outline order for the fan to fill it properly. If fewer than
// three vertices survive, as with a clip of zero width, nothing is sent and nothing is reported.
void D3DInterface::DrawClippedFan(const Rect& clip, const D3DVertexList& polygon, const char* operation)
{
    auto left = static_cast<float>(clip.x), top = static_cast<float>(clip.y);
    D3DVertexList list = ClipPolygonMin(polygon, 0, left);
    list = ClipPolygonMin(list, 1, top);
    list = ClipPolygonMax(list, 0, left + static_cast<float>(clip.width));
    list = ClipPolygonMax(list, 1, top + static_cast<float>(clip.height));
    if (list.size() > 2)
        CheckD3DCall(
            device->DrawPrimitive(PRIM3D_TRIANGLEFAN, list.data(), static_cast<int32_t>(list.size())), operation);
}

// Covers the source rectangle row by row, one quad for each texture piece it touches.
void D3DInterface::DrawImagePieces(TextureData* data, float x, float y, const Rect& source, uint32_t color)
{
    if (source.width <= 0 || source.height <= 0)
        return;
    int32_t right = source.x + source.width, bottom = source.y + source.height;
    float dy = y;
    for (int32_t row = source.y; row < bottom;) {
        float dx = x;
        int32_t bandHeight = 0;
        for (int32_t col = source.x; col < right;) {
            // Goes in as the rest of the source and comes back as the part this piece supplies,
            // which is also the step to the next piece. If 34 comes back at column 30, the next
            // piece starts at column 64.
            int32_t pw = right - col, ph = bottom - row;
            float lu, tv, ru, bv;
            Texture3D* texture = GetTexturePiece(row, data, col, pw, ph, lu, tv, ru, bv);
            // Direct3D 7 has pixel centres at whole coordinates, so the half-pixel shift lines
            // texels up with pixels: an image 4 wide at x = 10 spans 9.5 to 13.5 and covers pixels
            // 10 to 13.
            float X = dx - 0.5f, Y = dy - 0.5f;
            auto fw = static_cast<float>(pw), fh = static_cast<float>(ph);
            D3DVertex quad[4] = { MakeVertex(X, Y, color, lu, tv), MakeVertex(X, Y + fh, color, lu, bv),
                MakeVertex(X + fw, Y, color, ru, tv), MakeVertex(X + fw, Y + fh, color, ru, bv) };
            CheckD3DCall(device->SetTexture(0, texture), "SetTexture gTexture");
            CheckD3DCall(device->DrawPrimitive(PRIM3D_TRIANGLESTRIP, quad, 4), "DrawPrimitive (Tri) 1");
            col += pw;
            dx += fw;
            bandHeight = ph;
        }
        // A band without height would leave row where it is and repeat the loop for ever.
        if (bandHeight <= 0)
            break;
        row += bandHeight;
        dy += static_cast<float>(bandHeight);
    }
}

// Lays the pieces out in the image's own space, passes each corner through the matrix, then adds x
// and y. Neighbouring pieces share their corner positions, so they still meet after a rotation or
// stretch.
void D3DInterface::DrawTransformedPieces(TextureData* data, const Rect& source, const Matrix3x3& matrix, float x,
    float y, const Rect* clip, bool centred, uint32_t color)
{
    if (source.width <= 0 || source.height <= 0)
        return;
    float startX = 0, startY = 0, o = 0.5f;
    // Centred drawing puts the local origin in the middle of the source, so a width of 4 runs from
    // -2 to 2, and leaves out the half-pixel shift.
    if (centred) {
        startX = -static_cast<float>(source.width) * 0.5f;
        startY = -static_cast<float>(source.height) * 0.5f;
        o = 0;
    }
    int32_t right = source.x + source.width, bottom = source.y + source.height;
    float ly = startY;
    for (int32_t row = source.y; row < bottom;) {
        float lx = startX;
        int32_t bandHeight = 0;
        for (int32_t col = source.x; col < right;) {
            int32_t pw = right - col, ph = bottom - row;
            float lu, tv, ru, bv;
            Texture3D* texture = GetTexturePiece(row, data, col, pw, ph, lu, tv, ru, bv);
            auto fw = static_cast<float>(pw), fh = static_cast<float>(ph);
            float corners[4][2] = { { lx, ly }, { lx, ly + fh }, { lx + fw, ly }, { lx + fw, ly + fh } };
            float uv[4][2] = { { lu, tv }, { lu, bv }, { ru, tv }, { ru, bv } };
            D3DVertex quad[4];
            bool outside = false;
            for (int i = 0; i < 4; ++i) {
                float tx, ty;
                matrix.TransformPoint(corners[i][0], corners[i][1], &tx, &ty);
                quad[i] = MakeVertex(tx + x - o, ty + y - o, color, uv[i][0], uv[i][1]);
                // One corner outside is enough to need clipping. With all four inside, the whole
                // quad is inside, because the clip rectangle is convex.
                if (clip
                    && (quad[i].x < static_cast<float>(clip->x)
                        || quad[i].x >= static_cast<float>(clip->x + clip->width)
                        || quad[i].y < static_cast<float>(clip->y)
                        || quad[i].y >= static_cast<float>(clip->y + clip->height)))
                    outside = true;
            }
            CheckD3DCall(device->SetTexture(0, texture), "SetTexture gTexture");
            // The corners are in strip order, zigzagging across the quad; the clipper needs them
            // around the outline, hence 0, 1, 3, 2. Strip order would give a shape that crosses
            // itself.
            if (outside)
                DrawClippedFan(*clip, { quad[0], quad[1], quad[3], quad[2] }, "DrawPrimitive (Tri) 2");
            else
                CheckD3DCall(device->DrawPrimitive(PRIM3D_TRIANGLESTRIP, quad, 4), "DrawPrimitive (Tri) 3");
            col += pw;
            lx += fw;
            bandHeight = ph;
        }
        if (bandHeight <= 0)
            break;
        row += bandHeight;
        ly += static_cast<float>(bandHeight);
    }
}

// A scene that does not open or a texture that cannot be prepared drops the drawing without a
// result to the caller. The colour travels in the vertices and is multiplied with the texels.
void D3DInterface::DrawImage(
    MemoryImage* image, float x, float y, const Rect& source, const Color& color, DrawMode mode, bool linear)
{
    if (!BeginDraw() || !PrepareImageTexture(image))
        return;
    SetBlendMode(mode);
    SetLinearFilter(linear);
    DrawImagePieces(static_cast<TextureData*>(image->textureData), x, y, source, color.ToARGB());
}

// A null clip draws the quads unclipped.
void D3DInterface::DrawImageWithMatrix(MemoryImage* image, const Rect* clip, const Color& color, DrawMode mode,
    const Rect& source, const Matrix3x3& matrix, bool linear, float x, float y, bool centred)
{
    if (!BeginDraw() || !PrepareImageTexture(image))
        return;
    SetBlendMode(mode);
    SetLinearFilter(linear);
    DrawTransformedPieces(
        static_cast<TextureData*>(image->textureData), source, matrix, x, y, clip, centred, color.ToARGB());
}

// The position goes into the matrix, so x and y are passed on as 0. Linear filtering is on, which
// lets fractional positions blend between pixels.
void D3DInterface::DrawImageClippedF(
    MemoryImage* image, float x, float y, const Rect& source, const Rect& clip, const Color& color, DrawMode mode)
{
    Matrix3x3 matrix;
    matrix.Translate(x, y);
    DrawImageWithMatrix(image, &clip, color, mode, source, matrix, true, 0, 0, false);
}

// The image is moved left by its width before the flip so that it lands back on its own place: at
// x = 100 with width 10, the left edge goes 0, -10, 10, 110 and the right edge goes 10, 0, 0, 100.
void D3DInterface::DrawImageMirrored(
    MemoryImage* image, float x, float y, const Rect& source, const Color& color, DrawMode mode)
{
    Matrix3x3 matrix;
    matrix.Translate(-static_cast<float>(source.width), 0);
    matrix.Scale(-1, 1);
    matrix.Translate(x, y);
    DrawImageWithMatrix(image, nullptr, color, mode, source, matrix, false, 0, 0, false);
}

void D3DInterface::DrawImageStretched(MemoryImage* image, const Rect& dest, const Rect& source, const Rect& clip,
    const Color& color, DrawMode mode, bool quick, bool mirror)
{
    // Also keeps the two scale divisions below from dividing by zero.
    if (source.width <= 0 || source.height <= 0)
        return;
    float sx = static_cast<float>(dest.width) / static_cast<float>(source.width);
    float sy = static_cast<float>(dest.height) / static_cast<float>(source.height);
    Matrix3x3 matrix;
    if (mirror) {
        // The shift uses the source width because it comes before the scaling. A source 50 wide on
        // a destination 200 wide has sx = 4, so the left edge goes 0, -50, 200 and the right edge
        // 50, 0, 0.
        matrix.Translate(-static_cast<float>(source.width), 0);
        matrix.Scale(-sx, sy);
    } else {
        matrix.Scale(sx, sy);
    }
    matrix.Translate(static_cast<float>(dest.x), static_cast<float>(dest.y));
    // quick selects point filtering in place of linear.
    DrawImageWithMatrix(image, &clip, color, mode, source, matrix, !quick, 0, 0, false);
}

// The centre is measured from the top left of the drawn source. It is moved to the origin, the
// image is turned, and the centre is put back at x + centreX, y + centreY, so an angle of 0 leaves
// the image at x, y.
void D3DInterface::DrawImageRotated(MemoryImage* image, float x, float y, const Rect& clip, const Color& color,
    DrawMode mode, float centreX, float centreY, const Rect& source, double angle)
{
    Matrix3x3 matrix;
    matrix.Translate(-centreX, -centreY);
    matrix.Rotate(static_cast<float>(angle));
    matrix.Translate(x + centreX, y + centreY);
    DrawImageWithMatrix(image, &clip, color, mode, source, matrix, true, 0, 0, false);
}

void D3DInterface::DrawLine(const Color& color, DrawMode mode, double x1, double y1, double x2, double y2)
{
    if (!BeginDraw())
        return;
    SetBlendMode(mode);
    CheckD3DCall(device->SetTexture(0, nullptr), "SetTexture NULL");
    uint32_t c = color.ToARGB();
    auto fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    // Direct3D leaves out the last pixel of a line, so a short extra segment past the end gets the
    // end point drawn. It also gives some length to a line whose two ends coincide.
    D3DVertex line[3] = { MakeVertex(static_cast<float>(x1), static_cast<float>(y1), c, 0, 0),
        MakeVertex(fx2, fy2, c, 0, 0), MakeVertex(fx2 + 0.5f, fy2 + 0.5f, c, 0, 0) };
    CheckD3DCall(device->DrawPrimitive(PRIM3D_LINESTRIP, line, 3), "DrawPrimitive (Line)");
}

void D3DInterface::FillRect(const Rect& rect, const Color& color, DrawMode mode)
{
    if (!BeginDraw())
        return;
    SetBlendMode(mode);
    CheckD3DCall(device->SetTexture(0, nullptr), "SetTexture NULL");
    uint32_t c = color.ToARGB();
    // The same half-pixel shift as for images: x = 10 with width 3 spans 9.5 to 12.5 and fills
    // pixels 10, 11 and 12.
    float X = static_cast<float>(rect.x) - 0.5f, Y = static_cast<float>(rect.y) - 0.5f;
    auto w = static_cast<float>(rect.width), h = static_cast<float>(rect.height);
    D3DVertex quad[4] = { MakeVertex(X, Y, c, 0, 0), MakeVertex(X, Y + h, c, 0, 0), MakeVertex(X + w, Y, c, 0, 0),
        MakeVertex(X + w, Y + h, c, 0, 0) };
    CheckD3DCall(device->DrawPrimitive(PRIM3D_TRIANGLESTRIP, quad, 4), "DrawPrimitive (Rect)");
}

// The points are drawn as a fan from the first one, so they must be in outline order and form a
// convex shape.
void D3DInterface::FillPolygon(const Color& color, const PolygonVertex* points, int count, const Rect* clip,
    DrawMode mode, int offsetX, int offsetY)
{
    // BeginDraw comes last, so unusable input does not open a scene.
    if (count < 3 || !points || !BeginDraw())
        return;
    SetBlendMode(mode);
    CheckD3DCall(device->SetTexture(0, nullptr), "SetTexture NULL");
    uint32_t c = color.ToARGB();
    D3DVertexList list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        list.push_back(
            MakeVertex(static_cast<float>(points[i].x + offsetX), static_cast<float>(points[i].y + offsetY), c, 0, 0));
    if (clip)
        DrawClippedFan(*clip, list, "DrawPrimitive (Tri) 2");
    else
        CheckD3DCall(device->DrawPrimitive(PRIM3D_TRIANGLEFAN, list.data(), count), "DrawPrimitive (FillPoly)");
}

// The array must hold three vertices for each triangle. Their texture coordinates are relative to
// the whole image, whatever pieces it is cut into.
void D3DInterface::DrawTexturedTriangles(const TriangleVertex* vertices, int triangleCount, const Color& color,
    DrawMode mode, MemoryImage* image, float offsetX, float offsetY, bool smooth)
{
    if (!vertices || triangleCount <= 0 || !BeginDraw() || !PrepareImageTexture(image))
        return;
    SetBlendMode(mode);
    SetLinearFilter(smooth);
    DrawTexturedTriangleList(
        vertices, triangleCount, color.ToARGB(), offsetX, offsetY, static_cast<TextureData*>(image->textureData));
}

void D3DInterface::DrawTexturedTriangleList(
    const TriangleVertex* vertices, int triangleCount, uint32_t color, float ox, float oy, TextureData* data)
{
    // Scaling turns u and v into units of pieces: with uScale = 2.5, u = 0.5 becomes 1.25, a
    // quarter of the way into column 1. A vertex colour of 0 means that the call's colour applies.
    auto convert = [&](const TriangleVertex& t) {
        return MakeVertex(t.x + ox, t.y + oy, t.color ? t.color : color, t.u * data->uScale, t.v * data->vScale);
    };
    // The image fits in one piece here, so the scaled coordinates serve as that texture's own and
    // no splitting is needed.
    if (data->uScale <= 1 && data->vScale <= 1) {
        CheckD3DCall(device->SetTexture(0, data->pieces[0].surface.get()), "SetTexture gTexture");
        D3DVertexList batch;
        batch.reserve(300);
        for (int i = 0; i < triangleCount; ++i) {
            for (int k = 0; k < 3; ++k)
                batch.push_back(convert(vertices[i * 3 + k]));
            // 300 vertices are 100 whole triangles, so a batch never splits one. 250 triangles go
            // out as 300, 300 and 150 vertices, the last batch being sent by the index test.
            if (batch.size() == 300 || i == triangleCount - 1) {
                CheckD3DCall(
                    device->DrawPrimitive(PRIM3D_TRIANGLELIST, batch.data(), static_cast<int32_t>(batch.size())),
                    "DrawPrimitive (TriList)");
                batch.clear();
            }
        }
        return;
    }
    const TexturePiece& first = data->pieces[0];
    for (int i = 0; i < triangleCount; ++i) {
        D3DVertex tri[3] = { convert(vertices[i * 3]), convert(vertices[i * 3 + 1]), convert(vertices[i * 3 + 2]) };
        // Seeding the minimum with the scale and the maximum with 0 holds the range to the image:
        // a triangle wholly at negative u gets maxU = 0 and therefore visits no column.
        float minU = std::min({ data->uScale, tri[0].u, tri[1].u, tri[2].u });
        float minV = std::min({ data->vScale, tri[0].v, tri[1].v, tri[2].v });
        float maxU = std::max({ 0.0f, tri[0].u, tri[1].u, tri[2].u });
        float maxV = std::max({ 0.0f, tri[0].v, tri[1].v, tri[2].v });
        // An infinite bound cannot be converted to an integer, so the triangle is skipped before
        // the casts.
        if (!std::isfinite(minU + minV + maxU + maxV))
            continue;
        // The range covers every piece the triangle may touch: u from 0.4 to 2.1 gives columns 0,
        // 1 and 2, limited to the columns that exist.
        int32_t firstCol = std::max(0, static_cast<int32_t>(std::floor(minU)));
        int32_t firstRow = std::max(0, static_cast<int32_t>(std::floor(minV)));
        int32_t endCol = std::min(data->columns, static_cast<int32_t>(std::ceil(maxU)));
        int32_t endRow = std::min(data->rows, static_cast<int32_t>(std::ceil(maxV)));
        for (int32_t r = firstRow; r < endRow; ++r) {
            for (int32_t k = firstCol; k < endCol; ++k) {
                const TexturePiece& piece = data->pieces[static_cast<size_t>(r * data->columns + k)];
                // Each piece needs a fresh copy, because the coordinates are rewritten relative to
                // that piece.
                D3DVertexList list(tri, tri + 3);
                for (D3DVertex& vertex : list) {
                    vertex.u -= static_cast<float>(k);
                    vertex.v -= static_cast<float>(r);
                    // Pieces in the last row and column may be smaller than the first, which set
                    // the unit. With heights of 64 and 16, v = 0.25 is multiplied by 4 and becomes
                    // 1, the bottom edge of the small piece.
                    if (r == data->rows - 1)
                        vertex.v *= static_cast<float>(first.height) / static_cast<float>(piece.height);
                    if (k == data->columns - 1)
                        vertex.u *= static_cast<float>(first.width) / static_cast<float>(piece.width);
                }
                // Cuts the triangle to the part this piece covers; the neighbouring pieces draw
                // the rest in their own turns.
                list = ClipToTexture(list);
                // The range came from the bounding box, so a triangle may miss a piece altogether.
                if (list.size() < 3)
                    continue;
                CheckD3DCall(device->SetTexture(0, piece.surface.get()), "SetTexture gTexture");
                CheckD3DCall(device->DrawPrimitive(PRIM3D_TRIANGLEFAN, list.data(), static_cast<int32_t>(list.size())),
                    "DrawPrimitive (Tri) 4");
            }
        }
    }
}
