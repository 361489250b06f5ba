// Triangle strip driver: clipping, conversion to fixed point and dispatch.
#include "framework/rasterizer/TriangleStrip.h"

#include "framework/rasterizer/TriangleFillerTable.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t CutColor(uint32_t outside, uint32_t inside, float t)
{
    uint32_t packed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float a = float((outside >> shift) & 0xFF);
        float b = float((inside >> shift) & 0xFF);
        float channel = a + t * (b - a);
        // t lies in 0..1, so this stays in 0..255 up to rounding; the clamp keeps
        // a not-a-number t (from infinite input) from reaching the conversion.
        int32_t value = channel >= 0.0f ? (channel <= 255.0f ? int32_t(channel) : 255) : 0;
        packed |= uint32_t(value) << shift;
    }
    return packed;
}

void Cut(const TriangleVertex& outside, const TriangleVertex& inside, float t, TriangleVertex& cut)
{
    cut.x = outside.x + (inside.x - outside.x) * t;
    cut.y = outside.y + (inside.y - outside.y) * t;
    cut.u = outside.u + (inside.u - outside.u) * t;
    cut.v = outside.v + (inside.v - outside.v) * t;
    cut.color = CutColor(outside.color, inside.color, t);
}

enum class Axis { X, Y };
enum class Side { Min, Max };

template <Axis A, Side S> bool IsOutside(const TriangleVertex& vertex, float bound)
{
    float value = A == Axis::X ? vertex.x : vertex.y;
    return S == Side::Min ? value < bound : value > bound;
}

template <Axis A, Side S>
int32_t ClipStage(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool)
{
    int32_t n = 0;
    while (in[n])
        ++n;
    int32_t written = 0;
    auto emit = [&](const TriangleVertex* vertex) {
        if (written >= kClipListCapacity - 1)
            return false;
        out[written++] = vertex;
        return true;
    };
    bool fits = true;
    for (int32_t i = 0; i < n && fits; ++i) {
        const TriangleVertex* current = in[i];
        const TriangleVertex* next = in[(i + 1) % n];
        bool currentInside = !IsOutside<A, S>(*current, bound);
        bool nextInside = !IsOutside<A, S>(*next, bound);
        if (currentInside)
            fits = emit(current);
        if (fits && currentInside != nextInside) {
            // Always cut from the outside vertex toward the inside one, so that an
            // edge shared by two triangles is cut at the same point in both.
            fits = pool.count < ClipVertexPool::kCapacity;
            if (fits) {
                TriangleVertex& cut = pool.vertices[pool.count++];
                const TriangleVertex& outside = currentInside ? *next : *current;
                const TriangleVertex& inside = currentInside ? *current : *next;
                if (A == Axis::X)
                    CutEdgeAtX(outside, inside, bound, cut);
                else
                    CutEdgeAtY(outside, inside, bound, cut);
                fits = emit(&cut);
            }
        }
    }
    if (!fits)
        written = 0; // more vertices than a clipped triangle can have: drop it
    out[written] = nullptr;
    return written;
}

int32_t ToFixed(double value)
{
    if (!(value > -2147483648.0))
        return value < 0 ? INT32_MIN : 0; // not a number reads as 0
    if (value >= 2147483647.0)
        return INT32_MAX;
    return int32_t(value); // truncates toward zero
}

} // namespace

void CutEdgeAtX(const TriangleVertex& outside, const TriangleVertex& inside, float bound, TriangleVertex& cut)
{
    Cut(outside, inside, (bound - outside.x) / (inside.x - outside.x), cut);
}

void CutEdgeAtY(const TriangleVertex& outside, const TriangleVertex& inside, float bound, TriangleVertex& cut)
{
    Cut(outside, inside, (bound - outside.y) / (inside.y - outside.y), cut);
}

int32_t ClipAgainstMinX(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool)
{
    return ClipStage<Axis::X, Side::Min>(in, out, bound, pool);
}

int32_t ClipAgainstMaxX(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool)
{
    return ClipStage<Axis::X, Side::Max>(in, out, bound, pool);
}

int32_t ClipAgainstMinY(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool)
{
    return ClipStage<Axis::Y, Side::Min>(in, out, bound, pool);
}

int32_t ClipAgainstMaxY(const TriangleVertex* const* in, const TriangleVertex** out, float bound, ClipVertexPool& pool)
{
    return ClipStage<Axis::Y, Side::Max>(in, out, bound, pool);
}

int32_t ClipTriangleToRect(const TriangleVertex* a, const TriangleVertex* b, const TriangleVertex* c,
    const TriangleVertex** out, float left, float right, float top, float bottom, ClipVertexPool& pool)
{
    pool.count = 0;
    const TriangleVertex* first[kClipListCapacity] = { a, b, c, nullptr };
    const TriangleVertex* second[kClipListCapacity];
    if (ClipAgainstMinX(first, second, left, pool) < 3)
        return 0;
    if (ClipAgainstMaxX(second, first, right, pool) < 3)
        return 0;
    if (ClipAgainstMinY(first, second, top, pool) < 3)
        return 0;
    return ClipAgainstMaxY(second, out, bottom, pool);
}

void RasterizeTriangleStrip(const RasterClipRect& clip, const FillerColor& color, const TriangleVertex* vertices,
    int32_t count, const RasterTexture* texture, void* destination, uint32_t pitch, PixelFormatCode format,
    bool bilinear, bool vertexColors)
{
    // The triangles are cut only where 16.16 fixed point ends, the same under
    // every clip; the fillers keep to the clip rectangle pixel by pixel. So a
    // draw clipped to a part paints there exactly what the whole draw paints,
    // the clip's last column and row included.
    constexpr float kFixedLimit = 32767.0f;
    if (count < 3 || !vertices || clip.width <= 0 || clip.height <= 0)
        return;
    const float clipLeft = float(clip.x), clipTop = float(clip.y);
    const float clipRight = float(int64_t(clip.x) + clip.width);
    const float clipBottom = float(int64_t(clip.y) + clip.height);
    const float left = -kFixedLimit, right = kFixedLimit, top = -kFixedLimit, bottom = kFixedLimit;

    const uint8_t tint = color.a != 255 || color.r != 255 || color.g != 255 || color.b != 255;
    const uint8_t textured = texture != nullptr;
    const uint8_t textureAlpha = texture && (texture->hasAlpha || bilinear);

    FillerTexture fillerTexture;
    double textureWidth = 0;
    double textureHeight = 0;
    if (texture) {
        textureWidth = texture->width;
        textureHeight = texture->height;
        if (texture->texels && texture->width > 0 && texture->height > 0) {
            fillerTexture.texels = texture->texels;
            fillerTexture.width = uint32_t(texture->width);
            fillerTexture.texelCount = uint32_t(texture->width) * uint32_t(texture->height);
        }
    }

    ClipVertexPool pool;
    for (int32_t k = 0; k + 2 < count; ++k) {
        const TriangleVertex* a = &vertices[k];
        const TriangleVertex* b = &vertices[k + ((k & 1) ? 2 : 1)];
        const TriangleVertex* c = &vertices[k + ((k & 1) ? 1 : 2)];
        // A triangle wholly on the far side of one of the clip's edges covers
        // none of its pixels (a pixel is covered from ceil(left) up to, not
        // including, ceil(right)).
        const bool outside = (a->x <= clipLeft && b->x <= clipLeft && c->x <= clipLeft)
            || (a->x >= clipRight && b->x >= clipRight && c->x >= clipRight)
            || (a->y <= clipTop && b->y <= clipTop && c->y <= clipTop)
            || (a->y >= clipBottom && b->y >= clipBottom && c->y >= clipBottom);
        if (outside)
            continue;
        const TriangleVertex* polygon[kClipListCapacity];
        int32_t n = ClipTriangleToRect(a, b, c, polygon, left, right, top, bottom, pool);
        if (n < 3)
            continue;

        FillerVertex converted[kClipListCapacity];
        bool usable = true;
        for (int32_t i = 0; i < n && usable; ++i) {
            const TriangleVertex& in = *polygon[i];
            if (std::isnan(in.x) || std::isnan(in.y)) {
                usable = false; // came through clipping from infinite input
                break;
            }
            // Float rounding can leave a cut vertex a hair outside its bound;
            // holding it there keeps it inside what fixed point can address.
            FillerVertex& out = converted[i];
            out.x = ToFixed(double(std::clamp(in.x, left, right)) * 65536.0);
            out.y = ToFixed(double(std::clamp(in.y, top, bottom)) * 65536.0);
            if (texture) {
                out.u = ToFixed(double(in.u) * textureWidth * 65536.0);
                out.v = ToFixed(double(in.v) * textureHeight * 65536.0);
            }
            if (vertexColors) {
                out.a = int32_t(((in.color >> 24) & 0xFF) << 16);
                out.r = int32_t(((in.color >> 16) & 0xFF) << 16);
                out.g = int32_t(((in.color >> 8) & 0xFF) << 16);
                out.b = int32_t((in.color & 0xFF) << 16);
            }
        }
        if (!usable)
            continue;

        // A fan around the first vertex: (0, 1, 2), (0, 2, 3), ...
        FillerVertex fan[3] = { converted[0], converted[1], converted[2] };
        DispatchTriangleFill(textured, vertexColors, tint, textureAlpha, fan, destination, pitch, fillerTexture, color,
            format, bilinear, clip);
        for (int32_t i = 2; i + 1 < n; ++i) {
            fan[1] = converted[i];
            fan[2] = converted[i + 1];
            DispatchTriangleFill(textured, vertexColors, tint, textureAlpha, fan, destination, pitch, fillerTexture,
                color, format, bilinear, clip);
        }
    }
}
