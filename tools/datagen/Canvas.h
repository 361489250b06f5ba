// The drawing surface of the data generator: a picture of floating-point,
// premultiplied RGBA pixels with anti-aliased shapes given by signed distances,
// gradients, blur and composition, written through the framework's picture
// writers. Float pixels keep soft gradients and stacked glows free of
// banding until the last step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace datagen {

// A straight (not premultiplied) colour, channels 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB and an opacity.
Rgba Hex(uint32_t rgb, float alpha = 1.0f);
Rgba Mix(const Rgba& a, const Rgba& b, float t);
Rgba Lighter(const Rgba& c, float amount); // towards white
Rgba Darker(const Rgba& c, float amount); // towards black
Rgba WithAlpha(const Rgba& c, float alpha);
Rgba Greyed(const Rgba& c, float amount); // towards its own grey

float Clamp01(float v);

// Signed distances (negative inside) of the shapes the pictures are built from.
float RoundRectDistance(float px, float py, float x, float y, float w, float h, float radius);
float EllipseDistance(float px, float py, float cx, float cy, float rx, float ry);
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by);
// A closed polygon of points (x0, y0, x1, y1, ...).
float PolygonDistance(float px, float py, const std::vector<float>& points);

// A rectangle of whole pixels (right and bottom excluded) that limits the work of
// a shape to where it can show.
struct Box {
    int x0 = 0, y0 = 0, x1 = 1 << 30, y1 = 1 << 30;
};
Box Around(float cx, float cy, float rx, float ry);

class Canvas {
public:
    Canvas(int width, int height);

    int Width() const { return width; }
    int Height() const { return height; }

    // The shader gives the straight colour at a pixel centre; the distance function
    // the signed distance there. Coverage is the anti-aliased inside part.
    using Shader = std::function<Rgba(float x, float y)>;
    using Distance = std::function<float(float x, float y)>;

    void FillAll(const Shader& shader);
    // Source-over painting of a shape with `feather` pixels of soft edge.
    void FillShape(const Distance& distance, const Shader& shader, float feather = 1.0f, Box box = {});
    void FillShape(const Distance& distance, const Rgba& colour, float feather = 1.0f, Box box = {});
    // Additive light (rays, glows): adds the colour times its alpha.
    void AddShape(const Distance& distance, const Shader& shader, float feather = 1.0f, Box box = {});

    // Source-over composition of another canvas at a whole-pixel offset, faded.
    void Draw(const Canvas& source, int x, int y, float opacity = 1.0f);
    // Bilinear, scaled into the rectangle.
    void DrawScaled(const Canvas& source, float x, float y, float w, float h, float opacity = 1.0f);
    // The source's coverage (alpha) painted in one colour.
    void DrawSilhouette(const Canvas& source, int x, int y, const Rgba& colour);
    // Three box passes, close to a Gaussian of the given radius.
    Canvas Blurred(int radius) const;
    // One box pass as the game blurs a level's backdrop: every pixel but those of
    // the last column and the last row becomes the mean of the (2r + 1) x (2r + 1)
    // square around it that lies inside the picture. Premultiplied, so a picture
    // blurred alone and laid over another blurred one gives what blurring the two
    // laid together gives.
    Canvas BoxBlurred(int radius) const;
    // Source-atop painting: the colour laid over every pixel as far as it is
    // covered, its coverage kept (a veil over a picture that is laid elsewhere).
    void ShadeAtop(const Shader& shader);
    // The part from (x, y) of that size, the rest of a larger one left clear.
    Canvas Cut(int x, int y, int w, int h) const;
    // The greatest coverage outside the rectangle.
    float CoverageOutside(int x, int y, int w, int h) const;
    // The source blurred, coloured and offset: a drop shadow or glow beneath it.
    void DrawShadow(const Canvas& source, int dx, int dy, int radius, const Rgba& colour);

    // 8-bit text coverage (0..255) painted in one colour at an offset.
    void DrawCoverage(
        const std::vector<uint8_t>& coverage, int coverageWidth, int coverageHeight, int x, int y, const Rgba& colour);

    Rgba PixelAt(int x, int y) const; // straight colour

    // The pixels as 0xAARRGGBB (straight alpha), rows from the top.
    std::vector<uint32_t> ToArgb() const;

private:
    void Blend(int index, const Rgba& colour, float coverage);

    int width;
    int height;
    std::vector<float> pixels; // premultiplied r, g, b, a
};

// Writes through the framework's picture writers; folders are made as needed.
bool SavePng(const Canvas& canvas, const std::string& path);
bool SaveJpeg(const Canvas& canvas, const std::string& path);
// A JPEG of the colours beside a PNG of the alpha as grey levels named with "_"
// before the file name, the pair the image loader merges.
bool SaveJpegWithAlpha(const Canvas& canvas, const std::string& folder, const std::string& stem);

// A small deterministic generator, so that every build draws the same pictures.
class Random {
public:
    explicit Random(uint32_t seed)
        : state(seed)
    {
    }
    uint32_t Next();
    float Unit(); // 0..1
    float Range(float low, float high);

private:
    uint32_t state;
};

} // namespace datagen
