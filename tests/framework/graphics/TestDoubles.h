// Test doubles of the graphics tests: an image that records the drawing calls it
// receives, and a small fixed-width font that records and draws its text as one
// box per visible character.
#pragma once

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

#include <string>
#include <vector>

// Writes a rectangle as x,y,width,height, so that Rect(1, 2, 30, 40) reads "1,2,30,40". Expected
// calls in the tests have to use the same form.
inline std::string RectText(const Rect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + ","
        + std::to_string(r.height);
}

// Paints nothing: each overridden drawing call becomes one line of text, through Record, for a
// test to compare. The source image and the draw mode are left out of every line, so a test cannot
// tell from the record which of them was passed.
class RecordingImage : public Image {
public:
    std::vector<std::string> calls;
    // Runs parallel to `calls`: colors[i] belongs to calls[i], so a test that clears one must
    // clear the other.
    std::vector<Color> colors;

    // Only the inherited size is set; no pixels are set up here.
    RecordingImage(int w, int h)
    {
        width = w;
        height = h;
    }

    void FillRect(const Rect& r, const Color& c, DrawMode) override { Record("FillRect " + RectText(r), c); }
    void OutlineRect(const Rect& r, const Color& c, DrawMode) override { Record("OutlineRect " + RectText(r), c); }
    void DrawLine(double x1, double y1, double x2, double y2, const Color& c, DrawMode) override
    {
        Record("DrawLine " + Num(x1) + "," + Num(y1) + "," + Num(x2) + "," + Num(y2), c);
    }
    void DrawImageAt(Image*, int x, int y, const Rect& s, const Color& c, DrawMode) override
    {
        Record("DrawImageAt " + std::to_string(x) + "," + std::to_string(y) + " " + RectText(s), c);
    }
    void DrawImageMirrored(Image*, int x, int y, const Rect& s, const Color& c, DrawMode) override
    {
        Record("DrawImageMirrored " + std::to_string(x) + "," + std::to_string(y) + " " + RectText(s), c);
    }
    void DrawImageAtFloat(Image*, float x, float y, const Rect& s, const Rect& clip, const Color& c, DrawMode) override
    {
        Record("DrawImageAtFloat " + Num(x) + "," + Num(y) + " " + RectText(s) + " clip " + RectText(clip), c);
    }
    // The second rectangle is dropped from the record.
    void DrawImageRotated(Image*, float x, float y, const Rect& s, const Rect&, const Color& c, DrawMode, double angle,
        float cx, float cy) override
    {
        Record("DrawImageRotated " + Num(x) + "," + Num(y) + " " + RectText(s) + " angle " + Num(angle) + " centre "
                + Num(cx) + "," + Num(cy),
            c);
    }
    // The word " quick" is added at the end only when the flag is set, so a plain call ends with
    // its clip rectangle.
    void DrawImageStretched(
        Image*, const Rect& d, const Rect& s, const Rect& clip, const Color& c, DrawMode, bool quick) override
    {
        Record("DrawImageStretched " + RectText(d) + " " + RectText(s) + " clip " + RectText(clip)
                + (quick ? " quick" : ""),
            c);
    }
    // Unlike the unmirrored call, this one records neither the third rectangle nor the flag.
    void DrawImageStretchedMirrored(
        Image*, const Rect& d, const Rect& s, const Rect&, const Color& c, DrawMode, bool) override
    {
        Record("DrawImageStretchedMirrored " + RectText(d) + " " + RectText(s), c);
    }
    // The matrix and the rectangle after it are not recorded; only position, source rectangle and
    // smoothing show.
    void DrawImageWithMatrix(Image*, float x, float y, const Matrix3x3&, const Rect&, const Color& c, DrawMode,
        const Rect& s, bool smooth) override
    {
        Record("DrawImageWithMatrix " + Num(x) + "," + Num(y) + " " + RectText(s) + (smooth ? " smooth" : ""), c);
    }

    static std::string Num(double v)
    {
        char buffer[64];
        // %g drops trailing zeros, so 3.0 reads "3" and 2.5 reads "2.5". It keeps six significant
        // digits: 1234567 would read "1.23457e+06".
        snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

private:
    void Record(const std::string& call, const Color& c)
    {
        calls.push_back(call);
        colors.push_back(c);
    }
};

// Every character is `advance` pixels wide; visible characters are drawn as a
// box of the text cell (one ascent above the baseline, `height` high).
class FixedFont : public Font {
public:
    struct DrawCall {
        int x, y;
        std::u16string text;
        Color color;
    };
    // Keeps one entry for each DrawTextAt, in order, with the position and colour as they were
    // passed.
    std::vector<DrawCall> draws;
    int advance = 6;

    // With these numbers a text whose baseline is at y fills the rows from y - 8 up to, but not
    // including, y + 3.
    FixedFont()
    {
        ascent = 8;
        ascentPadding = 1;
        height = 11;
        lineSpacingOffset = 2;
    }

    // Spaces and line ends count like any other UTF-16 unit: "a b" is 3 × 6 = 18 wide.
    int MeasureString(const std::u16string& text) override { return advance * static_cast<int>(text.size()); }
    // The text is noted whole before any box is drawn, so an empty or blank text still leaves an
    // entry. The colour is only noted and is not handed to the Graphics; the clip rectangle is
    // ignored.
    void DrawTextAt(Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect&) override
    {
        draws.push_back({ x, y, text, color });
        // A skipped character still takes its place: "a b" at x = 10 gives boxes at 10 and 22,
        // each 5 wide, which leaves a gap of one pixel between neighbours.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] != u' ' && text[i] != u'\n')
                g->FillRect(x + advance * static_cast<int>(i), y - ascent, advance - 1, height);
    }
    // The copy also takes over the draws noted so far. The caller owns it.
    Font* Clone() override { return new FixedFont(*this); }
};
