// The bitmap font in which the game draws nearly all of its text. An ImageFont is
// one view of a shared, parsed font descriptor (FontData): it picks a point size, a
// scale and a set of tags, prepares the layers that match them (scaling their
// glyph images when the size differs from the layer's own), and measures and draws
// text by queueing one glyph image per character and active layer, drawn in order
// of the glyphs' draw orders.
#pragma once

#include "framework/graphics/Font.h"
#include "framework/graphics/FontData.h"

#include <list>
#include <string>
#include <vector>

class Graphics;
class Image;
class LockSection;
class GraphicsApp;

// One glyph image waiting to be drawn.
struct GlyphCommand {
    Image* image = nullptr; // not owned
    float x = 0;
    float y = 0;
    Rect source;
    int32_t drawMode = -1; // -1 keeps the Graphics' mode
    Color color;
    GlyphCommand* next = nullptr; // the following command of the same order bucket
};

class ImageFont : public Font {
public:
    // The number of glyph images one drawing call can queue.
    static constexpr int kGlyphPoolSize = 4096;

    // Loads a descriptor. A failed load is not reported here: the font then has no
    // layers, and its creator checks the data's loaded flag.
    ImageFont(GraphicsApp* app, const std::string& descriptorPath);
    // One layer from an image (not owned; it must outlive the font data) and a
    // widths file.
    ImageFont(Image* image, const std::string& widthsPath);
    // Shares the other's font data; copies size, tags, scale and prepared layers.
    ImageFont(const ImageFont& other);
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override;

    int MeasureString(const std::u16string& text) override;
    int MeasureChar(char16_t ch) override;
    int MeasureCharKerned(char16_t ch, char16_t previous) override;
    void DrawTextAt(
        Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect& clip) override;
    void DrawTextAtFloat(
        Graphics* g, float x, float y, const std::u16string& text, const Color& color, const Rect& clip) override;
    Font* Clone() override;

    // Rebuilds the active layers and the metrics for the current size, scale and tags.
    virtual void PrepareLayers();
    // Draws with the baseline start at (x, y). The clip argument is not used (the
    // Graphics' own clip applies). When given, `glyphRects` receives each queued
    // glyph's rectangle and `drawnWidth` the width the pen moved.
    virtual void DrawGlyphs(Graphics* g, int x, int y, const std::u16string& text, const Color& color, const Rect& clip,
        std::vector<Rect>* glyphRects = nullptr, int* drawnWidth = nullptr);
    virtual void DrawGlyphsAtFloat(Graphics* g, float x, float y, const std::u16string& text, const Color& color,
        const Rect& clip, std::vector<Rect>* glyphRects = nullptr, int* drawnWidth = nullptr);
    virtual void SetPointSize(int size);
    virtual int GetPointSize();
    virtual void SetScale(double newScale);
    virtual int GetDefaultPointSize();
    virtual bool AddTag(const std::string& tag);
    virtual bool RemoveTag(const std::string& tag);
    virtual bool HasTag(const std::string& tag);
    // The text of a descriptor define ("(a, b)" for a list); empty when undefined.
    virtual std::u16string GetDefineText(const std::string& name);
    virtual void EnsureLayersPrepared();

    // The process-wide lock held around every glyph-drawing call.
    static LockSection& GlyphLock();

    FontData* fontData = nullptr;
    int32_t pointSize = 0;
    std::vector<std::u16string> tags; // upper-cased, no duplicates
    bool layersPrepared = false;
    std::list<ActiveFontLayer> activeLayers;
    double scale = 1.0;

private:
    // The character drawn in place of c: codes below 256 go through the font's map.
    char16_t MapChar(char16_t c) const;
    bool LayerMatches(const FontLayer& layer) const;
    // The active layer draws from its layer's own picture and glyph rectangles.
    void UseUnscaledLayer(ActiveFontLayer& active);
    // Packs the layer's glyphs scaled by `ratio` into a picture of the active
    // layer's own; false when the picture budget refuses it or the run ends
    // meanwhile (the active layer is then to be set up afresh).
    bool PackScaledLayer(ActiveFontLayer& active, double ratio);
    template <typename Position>
    void QueueAndDraw(Graphics* g, Position x, Position y, const std::u16string& text, const Color& color,
        std::vector<Rect>* glyphRects, int* drawnWidth);
};
