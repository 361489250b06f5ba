// The data generator's float drawing surface and its writers.
#include "tools/datagen/Canvas.h"

#include "framework/graphics/ImageLib.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace datagen {

Rgba Hex(uint32_t rgb, float alpha)
{
    return { static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
        static_cast<float>(rgb & 0xFF) / 255.0f, alpha };
}

// Alpha is mixed along with the colour. t is not clamped, so a value outside 0 to 1 goes past the
// two colours.
Rgba Mix(const Rgba& a, const Rgba& b, float t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t };
}

// The white it mixes towards has the colour's own alpha, so the opacity does not change: a channel
// of 0.4 lightened by 0.5 becomes 0.7.
Rgba Lighter(const Rgba& c, float amount)
{
    return Mix(c, { 1, 1, 1, c.a }, amount);
}
Rgba Darker(const Rgba& c, float amount)
{
    return Mix(c, { 0, 0, 0, c.a }, amount);
}
Rgba WithAlpha(const Rgba& c, float alpha)
{
    return { c.r, c.g, c.b, alpha };
}

// The weights add up to 1, so a colour that is already grey stays as it is.
Rgba Greyed(const Rgba& c, float amount)
{
    const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    return Mix(c, { grey, grey, grey, c.a }, amount);
}

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// The signed distance to the outline, negative inside. Symmetry about the centre folds the point
// into one quadrant, where it is measured against the rectangle shrunk by the radius, and the
// radius is then taken off. At the centre of a 100 by 50 rectangle with radius 10, qx is -40 and
// qy is -15, which gives -15 - 10 = -25, the distance to the nearest side. The radius should not
// exceed half the shorter side.
float RoundRectDistance(float px, float py, float x, float y, float w, float h, float radius)
{
    const float hx = w / 2, hy = h / 2;
    const float qx = std::fabs(px - (x + hx)) - (hx - radius);
    const float qy = std::fabs(py - (y + hy)) - (hy - radius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Negative inside, with -min(rx, ry) at the centre; neither radius may be zero. Along the longer
// axis the result falls short: with radii 20 and 10, a point 40 to the right of the centre has k =
// 2 and gives 10, while the outline is 20 away.
float EllipseDistance(float px, float py, float cx, float cy, float rx, float ry)
{
    // Scaled circle distance: exact for circles, close enough for the soft edges
    // of moderately flat ellipses.
    const float dx = (px - cx) / rx, dy = (py - cy) / ry;
    const float k = std::sqrt(dx * dx + dy * dy);
    return (k - 1.0f) * std::min(rx, ry);
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float vx = bx - ax, vy = by - ay;
    const float lengthSquared = vx * vx + vy * vy;
    // t is the position along the segment of the point's projection, 0 at a and 1 at b. Clamping
    // it makes points beyond an end measure to that end, and a segment of no length is treated as
    // the point a.
    float t = lengthSquared > 0 ? ((px - ax) * vx + (py - ay) * vy) / lengthSquared : 0;
    t = Clamp01(t);
    const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// The points are x, y pairs and the outline closes itself, as j starts at the last corner. The
// size comes from the nearest edge and the sign from counting the edges crossed by a ray to the
// right: an odd number means inside. With no points the result is 1e30, far outside.
float PolygonDistance(float px, float py, const std::vector<float>& points)
{
    const size_t count = points.size() / 2;
    float best = 1e30f;
    bool inside = false;
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
        const float xi = points[2 * i], yi = points[2 * i + 1];
        const float xj = points[2 * j], yj = points[2 * j + 1];
        best = std::min(best, SegmentDistance(px, py, xj, yj, xi, yi));
        // Comparing both ends with the same strict test counts a corner shared by two edges once.
        // It also skips level edges, so yj - yi is never zero in the division.
        if (((yi > py) != (yj > py)) && (px < (xj - xi) * (py - yi) / (yj - yi) + xi))
            inside = !inside;
    }
    return inside ? -best : best;
}

// Each pixel is four floats, red, green, blue and alpha, with the colour already multiplied by
// alpha. All zeros is therefore fully transparent.
Canvas::Canvas(int width, int height)
    : width(width)
    , height(height)
    , pixels(static_cast<size_t>(width) * height * 4, 0.0f)
{
}

// Lays a straight colour over the stored premultiplied one. Red at half opacity over opaque white
// leaves (1, 0.5, 0.5, 1). The index counts pixels, not floats, and is not checked, so callers
// clip first.
void Canvas::Blend(int index, const Rgba& colour, float coverage)
{
    const float a = Clamp01(colour.a * coverage);
    if (a <= 0)
        return;
    float* p = &pixels[static_cast<size_t>(index) * 4];
    const float keep = 1 - a;
    p[0] = colour.r * a + p[0] * keep;
    p[1] = colour.g * a + p[1] * keep;
    p[2] = colour.b * a + p[2] * keep;
    p[3] = a + p[3] * keep;
}

void Canvas::FillAll(const Shader& shader)
{
    // Shaders are given the centre of the pixel, half a unit in from its corner, here and in the
    // shape functions.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Blend(y * width + x, shader(x + 0.5f, y + 0.5f), 1.0f);
}

// The margin of 2 leaves room for the soft edge, which reaches half the feather beyond the
// outline, so feathers up to 4 are not cut off. The far sides of the box are exclusive.
Box Around(float cx, float cy, float rx, float ry)
{
    return { static_cast<int>(std::floor(cx - rx)) - 2, static_cast<int>(std::floor(cy - ry)) - 2,
        static_cast<int>(std::ceil(cx + rx)) + 2, static_cast<int>(std::ceil(cy + ry)) + 2 };
}

// Distance decides how much of a pixel is covered, and the shader its colour. Nothing is drawn
// outside the box, so it must contain the shape and its soft edge.
void Canvas::FillShape(const Distance& distance, const Shader& shader, float feather, Box box)
{
    for (int y = std::max(0, box.y0); y < std::min(height, box.y1); ++y)
        for (int x = std::max(0, box.x0); x < std::min(width, box.x1); ++x) {
            const float d = distance(x + 0.5f, y + 0.5f);
            // The edge fades over the width of the feather, centred on the outline: with a feather
            // of 2, a distance of -1 gives 1, 0 gives 0.5 and 1 gives 0. The feather must be above
            // zero.
            const float coverage = Clamp01(0.5f - d / feather);
            if (coverage > 0)
                Blend(y * width + x, shader(x + 0.5f, y + 0.5f), coverage);
        }
}

void Canvas::FillShape(const Distance& distance, const Rgba& colour, float feather, Box box)
{
    FillShape(
        distance, [&colour](float, float) { return colour; }, feather, box);
}

// Works like FillShape but adds the light to the pixel instead of covering it.
void Canvas::AddShape(const Distance& distance, const Shader& shader, float feather, Box box)
{
    for (int y = std::max(0, box.y0); y < std::min(height, box.y1); ++y)
        for (int x = std::max(0, box.x0); x < std::min(width, box.x1); ++x) {
            const float d = distance(x + 0.5f, y + 0.5f);
            const float coverage = Clamp01(0.5f - d / feather);
            if (coverage <= 0)
                continue;
            const Rgba c = shader(x + 0.5f, y + 0.5f);
            float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            const float k = c.a * coverage;
            // Light only brightens what is there; on transparent pixels it also
            // adds the matching opacity so that it shows when composed.
            p[0] = std::min(p[0] + c.r * k, 1.0f);
            p[1] = std::min(p[1] + c.g * k, 1.0f);
            p[2] = std::min(p[2] + c.b * k, 1.0f);
            // No channel may exceed alpha in premultiplied form. Adding red 0.6 to a transparent
            // pixel raises alpha to 0.6, which reads back as full red at that opacity.
            p[3] = std::min(std::max(p[3], std::max({ p[0], p[1], p[2] })), 1.0f);
        }
}

// The source colours already contain their alpha, so they are scaled by the opacity only;
// multiplying by alpha again would darken soft edges. Parts that fall outside this canvas are
// clipped, and x and y may be negative.
void Canvas::Draw(const Canvas& source, int x, int y, float opacity)
{
    for (int sy = 0; sy < source.height; ++sy) {
        const int ty = y + sy;
        if (ty < 0 || ty >= height)
            continue;
        for (int sx = 0; sx < source.width; ++sx) {
            const int tx = x + sx;
            if (tx < 0 || tx >= width)
                continue;
            const float* s = &source.pixels[(static_cast<size_t>(sy) * source.width + sx) * 4];
            float* p = &pixels[(static_cast<size_t>(ty) * width + tx) * 4];
            const float a = s[3] * opacity;
            const float keep = 1 - a;
            for (int c = 0; c < 3; ++c)
                p[c] = s[c] * opacity + p[c] * keep;
            p[3] = a + p[3] * keep;
        }
    }
}

// Walks the target pixels and looks up each one in the source, so an enlarged picture has no gaps.
// w and h must be above zero.
void Canvas::DrawScaled(const Canvas& source, float x, float y, float w, float h, float opacity)
{
    const int x0 = std::max(0, static_cast<int>(std::floor(x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(y)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(x + w)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(y + h)));
    for (int ty = y0; ty < y1; ++ty)
        for (int tx = x0; tx < x1; ++tx) {
            // Maps pixel centre to pixel centre. With 2 source pixels drawn 4 wide from x = 0,
            // target pixel 0 gives u = 0.5 / 4 * 2 - 0.5 = -0.25; both neighbours are then clamped
            // to source pixel 0, so the border repeats instead of fading.
            const float u = (tx + 0.5f - x) / w * source.width - 0.5f;
            const float v = (ty + 0.5f - y) / h * source.height - 0.5f;
            if (u < -0.5f || v < -0.5f || u > source.width - 0.5f || v > source.height - 0.5f)
                continue;
            const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
            const float fu = u - iu, fv = v - iv;
            float s[4] = { 0, 0, 0, 0 };
            // Bit 0 of k picks the left or right column and bit 1 the upper or lower row. The four
            // weights add up to 1, and because the colours are premultiplied, transparent
            // neighbours add no colour of their own.
            for (int k = 0; k < 4; ++k) {
                const int su = std::clamp(iu + (k & 1), 0, source.width - 1);
                const int sv = std::clamp(iv + (k >> 1), 0, source.height - 1);
                const float weight = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
                const float* q = &source.pixels[(static_cast<size_t>(sv) * source.width + su) * 4];
                for (int c = 0; c < 4; ++c)
                    s[c] += q[c] * weight;
            }
            float* p = &pixels[(static_cast<size_t>(ty) * width + tx) * 4];
            const float a = s[3] * opacity;
            for (int c = 0; c < 3; ++c)
                p[c] = s[c] * opacity + p[c] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
}

// Takes only the alpha of the source and paints it in the given colour, whose own alpha scales the
// result.
void Canvas::DrawSilhouette(const Canvas& source, int x, int y, const Rgba& colour)
{
    for (int sy = 0; sy < source.height; ++sy)
        for (int sx = 0; sx < source.width; ++sx) {
            const int tx = x + sx, ty = y + sy;
            if (tx < 0 || ty < 0 || tx >= width || ty >= height)
                continue;
            const float a = source.pixels[(static_cast<size_t>(sy) * source.width + sx) * 4 + 3];
            Blend(ty * width + tx, colour, a);
        }
}

// Three passes of a box average along rows and then columns come close to a Gaussian blur. A blur
// of radius r reaches 3r pixels: with radius 1, a single pixel spreads along a row as 1, 3, 6, 7,
// 6, 3, 1 parts of 27. The work grows with the radius, unlike in BoxBlurred.
Canvas Canvas::Blurred(int radius) const
{
    Canvas result = *this;
    if (radius <= 0)
        return result;
    std::vector<float> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int axis = 0; axis < 2; ++axis) {
            const int length = axis == 0 ? width : height;
            const int lines = axis == 0 ? height : width;
            line.assign(static_cast<size_t>(length) * 4, 0.0f);
            for (int l = 0; l < lines; ++l) {
                // Gives pixel i of the current line, whether that line is a row or a column, so
                // one loop serves both axes.
                auto at = [&](int i) -> float* {
                    const int x = axis == 0 ? i : l, y = axis == 0 ? l : i;
                    return &result.pixels[(static_cast<size_t>(y) * width + x) * 4];
                };
                for (int i = 0; i < length; ++i) {
                    float sum[4] = { 0, 0, 0, 0 };
                    for (int k = -radius; k <= radius; ++k) {
                        const int j = i + k;
                        if (j < 0 || j >= length)
                            continue;
                        const float* q = at(j);
                        for (int c = 0; c < 4; ++c)
                            sum[c] += q[c];
                    }
                    // The divisor is the full window even at the border, so the outside counts as
                    // transparent and the picture fades towards its edges. The averages wait in a
                    // separate line because later pixels still need the unblurred values.
                    for (int c = 0; c < 4; ++c)
                        line[static_cast<size_t>(i) * 4 + c] = sum[c] / (2 * radius + 1);
                }
                for (int i = 0; i < length; ++i)
                    for (int c = 0; c < 4; ++c)
                        at(i)[c] = line[static_cast<size_t>(i) * 4 + c];
            }
        }
    }
    return result;
}

// One box average computed from a table of sums, so that the cost does not depend on the radius.
// Unlike Blurred, it divides by the pixels really inside the picture, so the borders do not fade.
Canvas Canvas::BoxBlurred(int radius) const
{
    Canvas result = *this;
    if (radius <= 0 || width <= 0 || height <= 0)
        return result;
    // Sums of each channel over the rectangle from (0, 0) to (x, y) excluded.
    const size_t stride = static_cast<size_t>(width) + 1;
    // The extra row and column stay zero, which spares windows touching the top or left side a
    // special case. Doubles keep the small differences that floats would lose in sums over a large
    // picture.
    std::vector<double> sums(stride * (static_cast<size_t>(height) + 1) * 4, 0.0);
    auto sum = [&](int x, int y) { return &sums[(static_cast<size_t>(y) * stride + static_cast<size_t>(x)) * 4]; };
    for (int y = 0; y < height; ++y) {
        double row[4] = { 0, 0, 0, 0 };
        for (int x = 0; x < width; ++x) {
            const float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            const double* above = sum(x + 1, y);
            double* here = sum(x + 1, y + 1);
            for (int c = 0; c < 4; ++c) {
                row[c] += p[c];
                // The sum up to this pixel is the sum of the rows above, to the same column, plus
                // this row so far.
                here[c] = above[c] + row[c];
            }
        }
    }
    // The last row and column keep their unblurred values, the same rule as described for
    // BoxBlurArgb.
    for (int y = 0; y < height - 1; ++y) {
        // bottom and right are exclusive. With radius 2 and a height of 10, row 0 averages rows 0
        // to 2 and row 5 averages rows 3 to 7.
        const int top = std::max(y - radius, 0), bottom = std::min(y + radius, height - 1) + 1;
        for (int x = 0; x < width - 1; ++x) {
            const int left = std::max(x - radius, 0), right = std::min(x + radius, width - 1) + 1;
            const double count = static_cast<double>(bottom - top) * static_cast<double>(right - left);
            float* out = &result.pixels[(static_cast<size_t>(y) * width + x) * 4];
            // The window's sum is the large rectangle less the parts above and to the left; their
            // common corner has been taken off twice, so it is added back once.
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<float>(
                    (sum(right, bottom)[c] - sum(right, top)[c] - sum(left, bottom)[c] + sum(left, top)[c]) / count);
        }
    }
    return result;
}

// Recolours what is already drawn and leaves its alpha alone, so the shape keeps its outline. The
// shader's colour is multiplied by the pixel's alpha to match the premultiplied storage.
void Canvas::ShadeAtop(const Shader& shader)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            if (p[3] <= 0)
                continue;
            const Rgba c = shader(x + 0.5f, y + 0.5f);
            const float a = Clamp01(c.a);
            p[0] = c.r * a * p[3] + p[0] * (1 - a);
            p[1] = c.g * a * p[3] + p[1] * (1 - a);
            p[2] = c.b * a * p[3] + p[2] * (1 - a);
        }
}

// Drawing at the negated offset moves (x, y) to the corner of the new canvas. Any area beyond this
// canvas stays transparent.
Canvas Canvas::Cut(int x, int y, int w, int h) const
{
    Canvas part(w, h);
    part.Draw(*this, -x, -y);
    return part;
}

// The highest alpha found outside the rectangle; 0 means that nothing was drawn there.
float Canvas::CoverageOutside(int x, int y, int w, int h) const
{
    float most = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            if (px < x || py < y || px >= x + w || py >= y + h)
                most = std::max(most, pixels[(static_cast<size_t>(py) * width + px) * 4 + 3]);
    return most;
}

void Canvas::DrawShadow(const Canvas& source, int dx, int dy, int radius, const Rgba& colour)
{
    // A margin of twice the radius on each side gives the blur space to spread. With radius 8 the
    // margin is 16, and the blur of 4 reaches 12 pixels.
    Canvas silhouette(source.width + 4 * radius, source.height + 4 * radius);
    silhouette.DrawSilhouette(source, 2 * radius, 2 * radius, { 1, 1, 1, 1 });
    const Canvas soft = silhouette.Blurred(std::max(1, radius / 2));
    // The margin is subtracted again, so dx and dy are the shadow's shift from the source's own
    // position.
    DrawSilhouette(soft, dx - 2 * radius, dy - 2 * radius, colour);
}

// The coverage holds one byte for each pixel, row after row, with 255 as full. It scales the
// colour's opacity.
void Canvas::DrawCoverage(
    const std::vector<uint8_t>& coverage, int coverageWidth, int coverageHeight, int x, int y, const Rgba& colour)
{
    for (int sy = 0; sy < coverageHeight; ++sy)
        for (int sx = 0; sx < coverageWidth; ++sx) {
            const uint8_t c = coverage[static_cast<size_t>(sy) * coverageWidth + sx];
            const int tx = x + sx, ty = y + sy;
            if (c == 0 || tx < 0 || ty < 0 || tx >= width || ty >= height)
                continue;
            Blend(ty * width + tx, colour, c / 255.0f);
        }
}

// Returns the straight colour, with alpha divided out. The position is not checked and must lie
// inside the canvas.
Rgba Canvas::PixelAt(int x, int y) const
{
    const float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    if (p[3] <= 0)
        return { 0, 0, 0, 0 };
    return { p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3] };
}

// Packs straight colours as 0xAARRGGBB. Alpha 0.5 with a stored red of 0.25 divides back to red
// 0.5, and both round to 128, giving 0x80800000.
std::vector<uint32_t> Canvas::ToArgb() const
{
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.size(); ++i) {
        const float* p = &pixels[i * 4];
        const float a = Clamp01(p[3]);
        auto channel = [a](float premultiplied) {
            const float straight = a > 0 ? Clamp01(premultiplied / a) : 0.0f;
            return static_cast<uint32_t>(std::lround(straight * 255.0f));
        };
        const uint32_t alpha = static_cast<uint32_t>(std::lround(a * 255.0f));
        // A pixel whose alpha rounds to 0 loses its colour as well, which is why SaveJpegWithAlpha
        // has to fetch colours for such pixels elsewhere.
        out[i] = alpha == 0 ? 0 : (alpha << 24) | (channel(p[0]) << 16) | (channel(p[1]) << 8) | channel(p[2]);
    }
    return out;
}

namespace {

// Lends the pixels to a writer picture without copying them twice.
bool WriteArgb(std::vector<uint32_t>& argb, int width, int height, const std::string& path, bool jpeg)
{
    // Groups of pictures are written side by side: a folder another thread made
    // first is no failure (a folder that cannot be made fails the write below).
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    ImageLib::Image picture;
    picture.width = width;
    picture.height = height;
    picture.bits = argb.data();
    const bool written = jpeg ? ImageLib::WriteJPEGImage(path, picture) : ImageLib::WritePNGImage(path, picture);
    // The vector still owns the pixels, so the picture lets go of them before it is destroyed,
    // whether or not the write succeeded.
    picture.bits = nullptr;
    return written;
}

} // namespace

bool SavePng(const Canvas& canvas, const std::string& path)
{
    std::vector<uint32_t> argb = canvas.ToArgb();
    return WriteArgb(argb, canvas.Width(), canvas.Height(), path, false);
}

bool SaveJpeg(const Canvas& canvas, const std::string& path)
{
    std::vector<uint32_t> argb = canvas.ToArgb();
    // A JPEG keeps no alpha: the colours are laid on black as they would show.
    for (uint32_t& pixel : argb) {
        const uint32_t a = pixel >> 24;
        // Whole-number division rounds down: 200 at alpha 128 becomes 100.
        auto channel = [a](uint32_t c) { return c * a / 255; };
        pixel = 0xFF000000u | (channel((pixel >> 16) & 0xFF) << 16) | (channel((pixel >> 8) & 0xFF) << 8)
            | channel(pixel & 0xFF);
    }
    return WriteArgb(argb, canvas.Width(), canvas.Height(), path, true);
}

// Splits the canvas into two opaque pictures: the colours in STEM.jpg and the alpha, as greys, in
// _STEM.png beside it.
bool SaveJpegWithAlpha(const Canvas& canvas, const std::string& folder, const std::string& stem)
{
    std::vector<uint32_t> colours = canvas.ToArgb();
    // Under (nearly) transparent pixels the colours of the picture are bled
    // outward, so that the JPEG's smoothing across the edges mixes in the
    // picture's own colours and no fringe of another colour shows.
    const std::vector<uint32_t> bled = canvas.Blurred(6).ToArgb();
    std::vector<uint32_t> alpha(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t a = colours[i] >> 24;
        // The multiplication copies alpha into all three channels: 0x80 becomes 0x808080.
        alpha[i] = 0xFF000000u | a * 0x010101u;
        // Below an alpha of 16 out of 255 the blurred colour is used. It is divided by its own
        // blurred alpha, so it keeps the strength of the nearby picture; beyond the blur's reach
        // the pixels are black.
        const uint32_t source = a < 16 ? bled[i] : colours[i];
        colours[i] = 0xFF000000u | (source & 0xFFFFFFu);
    }
    // If the JPEG cannot be written, the alpha picture is not attempted.
    return WriteArgb(colours, canvas.Width(), canvas.Height(), folder + "/" + stem + ".jpg", true)
        && WriteArgb(alpha, canvas.Width(), canvas.Height(), folder + "/_" + stem + ".png", false);
}

// A linear congruential generator: the same starting state gives the same numbers on every run.
// The lowest bits of such a sequence repeat after short periods, so they are shifted out.
uint32_t Random::Next()
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Both ends can occur, as the largest masked value is divided by itself. 24 bits is also as much
// as a float holds exactly.
float Random::Unit()
{
    return static_cast<float>(Next() & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Takes one number from the sequence on each call, so adding or removing a call changes the values
// drawn after it.
float Random::Range(float low, float high)
{
    return low + (high - low) * Unit();
}

} // namespace datagen
