// The drawing context: bound to one target image, it holds a translation, a clip
// rectangle, the current colour, font and draw mode, and the flags that choose how
// images are drawn. Every operation translates, clips and then calls one of the
// target's virtual drawing operations; Graphics itself touches no pixels. The
// state can be saved and restored on a stack, and copied into a new Graphics to be
// narrowed for a while.
#pragma once

#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Rect.h"

#include <string>
#include <vector>

class Font;
namespace textwrap {
struct TaggedText;
}

class GraphicsState {
public:
    Image* target = nullptr; // not owned
    float translateX = 0;
    float translateY = 0;
    Rect clipRect; // in target pixels, already translated
    Color color;
    Font* font = nullptr; // not owned
    DrawMode drawMode = DrawMode::Normal;
    // Set: image drawing passes the current colour (modulating the image);
    // clear: it passes white.
    bool tintImages = false;
    // Set: stretched images are sampled plainly; clear: filtered.
    bool quickStretch = false;
    // Honoured by the colour-tagged text operations; callers read and write it
    // directly for one call.
    bool colorTags = true;
    // Matrix drawing filters bilinearly.
    bool smoothTransforms = false;
    bool hardwareTarget = false;
};

class Graphics : public GraphicsState {
public:
    // A null target draws into the process-wide empty image.
    explicit Graphics(Image* target = nullptr);
    // Copies the whole drawing state; the saved-state stack starts empty.
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics() = default;

    // A new Graphics with this one's state; the caller deletes it.
    Graphics* Duplicate() const;
    void SaveState();
    // Nothing when no state is saved.
    void RestoreState();

    void SetColor(const Color& newColor) { color = newColor; }
    const Color& GetColor() const { return color; }
    void SetFont(Font* newFont) { font = newFont; }
    Font* GetFont() const { return font; }
    void SetDrawMode(DrawMode mode) { drawMode = mode; }
    DrawMode GetDrawMode() const { return drawMode; }
    void SetTintImages(bool tint) { tintImages = tint; }
    bool GetTintImages() const { return tintImages; }
    void SetQuickStretch(bool quick) { quickStretch = quick; }
    void SetSmoothTransforms(bool smooth) { smoothTransforms = smooth; }
    Image* GetTarget() const { return target; }
    const Rect& GetClipRect() const { return clipRect; }

    void Translate(int dx, int dy);
    // clip = the translated rectangle within the target.
    void ReplaceClipRect(int x, int y, int w, int h);
    // clip = clip within the translated rectangle.
    void NarrowClipRect(int x, int y, int w, int h);

    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& rect) { FillRect(rect.x, rect.y, rect.width, rect.height); }
    // The one-pixel outline covering w + 1 by h + 1 pixels.
    void OutlineRect(int x, int y, int w, int h);
    void OutlineRect(const Rect& rect) { OutlineRect(rect.x, rect.y, rect.width, rect.height); }
    void DrawLine(int x1, int y1, int x2, int y2);
    // Clips the segment to the clip rectangle; false when nothing is left. The
    // endpoints come back ordered by y.
    bool ClipLine(double* x1, double* y1, double* x2, double* y2) const;

    // (x, y) is the baseline start. Nothing without a font.
    void DrawText(const std::u16string& text, int x, int y);
    void DrawTextAtFloat(const std::u16string& text, float x, float y);

    void DrawImage(Image* image, int x, int y);
    void DrawImagePart(Image* image, int x, int y, const Rect& sourceRect);
    void DrawImageMirrored(Image* image, int x, int y, const Rect& sourceRect);
    void DrawImageScaled(Image* image, int x, int y, int w, int h);
    void DrawImagePartScaled(Image* image, const Rect& destRect, const Rect& sourceRect);
    void DrawImagePartScaledMirrored(Image* image, const Rect& destRect, const Rect& sourceRect, bool mirror);
    void DrawImageAtFloat(Image* image, float x, float y, const Rect& sourceRect);
    // A null source rectangle means the whole image.
    void DrawImageRotatedAtFloat(
        Image* image, float x, float y, double angle, float centreX, float centreY, const Rect* sourceRect = nullptr);
    void DrawImageRotated(
        Image* image, int x, int y, int centreX, int centreY, double angle, const Rect* sourceRect = nullptr);
    void DrawImageWithMatrix(Image* image, const Matrix3x3& matrix, const Rect& sourceRect, float x, float y);
    // The transformed draws put the centre of the source at (x, y).
    void DrawImageTransformed(Image* image, AffineTransform& transform, float x, float y);
    void DrawImageTransformedAtFloat(Image* image, AffineTransform& transform, float x, float y);
    void DrawImagePartTransformed(Image* image, AffineTransform& transform, const Rect& sourceRect, float x, float y);
    void DrawImagePartTransformedAtFloat(
        Image* image, AffineTransform& transform, const Rect& sourceRect, float x, float y);
    // A box image cut into three columns and rows: corners drawn once, edges and
    // middle tiled to fill the destination.
    void DrawImageNineGrid(Image* image, const Rect& destRect);
    void DrawImagePartNineGrid(Image* image, const Rect& destRect, const Rect& sourceRect);
    void DrawCelScaled(Image* image, const Rect& destRect, int column, int row);

    // Colour-tagged text: draws (or, without the draw flag, only measures) a
    // stretch of the text in which ^RRGGBB^ switches the colour, ^oldclr^ returns
    // to the old colour and ^^ is one caret. Justification 0 centres, 1 aligns
    // right, anything else left. Returns the width. The last tag's colour stays.
    int DrawTaggedText(const std::u16string& text, int x, int y, int width, int justification, bool draw, int start = 0,
        int length = -1, int32_t oldColor = -1);
    // Wraps the text to the width with (x, y) as the first line's baseline start;
    // returns the height used. A line spacing of -1 means the font's.
    int DrawWrappedText(
        const std::u16string& text, int x, int y, int width, int lineSpacing = -1, int justification = -1);
    // The height the wrapped text would take in this Graphics' font; draws
    // nothing visible.
    int MeasureWrappedTextHeight(int width, const std::u16string& text, int lineSpacing = -1) const;

    // Integer positions are translated as the truncation toward zero of the float
    // sum.
    int TranslatedX(int x) const { return static_cast<int>(translateX + static_cast<float>(x)); }
    int TranslatedY(int y) const { return static_cast<int>(translateY + static_cast<float>(y)); }

private:
    // White unless images are tinted.
    const Color& ImageColor() const { return tintImages ? color : Color::White; }
    // A picture tinted with a fully transparent colour leaves every pixel as it
    // was, in either draw mode; so does a stretch of one but for the in-memory
    // filtered stretch, which ignores the colour.
    bool TintHidesImages() const { return tintImages && color.alpha == 0; }
    bool TintHidesStretches() const { return TintHidesImages() && quickStretch; }
    void DrawImageWithTransform(
        Image* image, AffineTransform& transform, const Rect& sourceRect, float x, float y, bool floatPlacement);
    // The source rectangle lies inside the image (position and size not negative).
    static bool SourceInside(const Image* image, const Rect& sourceRect);

    std::vector<GraphicsState> savedStates;
};

// Draws one line of tagged text from start; the length is cut at the end of the
// text, and -1 is returned (nothing drawn) when nothing is left.
int DrawTaggedTextLine(Graphics& g, const std::u16string& text, int start, int length, int totalLength, int x, int y,
    int width, int justification, int32_t oldColor);
// Breaks the text into lines that fit the rectangle's width (textwrap's tagged
// rules, as many lines as the rectangle or a screen shows) and draws them from
// the rectangle's top; returns the height used.
int DrawWrappedTextInRect(
    Graphics& g, const std::u16string& text, const Rect& rect, int lineSpacing, int justification);
// Draws lines laid out before (textwrap::LayOutTagged) from the rectangle's top;
// returns the height used.
int DrawTaggedLayout(Graphics& g, const std::u16string& text, const textwrap::TaggedText& layout, const Rect& rect,
    int lineSpacing, int justification);
