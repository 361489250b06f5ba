// The image whose pixels live in ordinary memory, with its software blitters.
// Its content is held in at least one of: 32-bit ARGB pixels (not premultiplied,
// followed by a guard word), a palette form (256-colour table plus one index byte
// per pixel), a cache of the colours in the display's layout, or the display's
// textures. Drawing always works on the 32-bit pixels (GetPixels rebuilds them and
// leaves the palette form) and ends in NoteBitsChanged, which throws away every
// cache derived from the pixels; caches are rebuilt lazily on their next use.
#pragma once

#include "framework/graphics/Image.h"
#include "framework/graphics/KeptBuffer.h"
#include "framework/graphics/NativeDisplay.h"
#include "framework/graphics/TextureFlags.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GraphicsApp;

class MemoryImage : public Image {
public:
    static constexpr uint32_t kGuardWord = 0x4BEEFADE;

    // The bytes of every buffer the image keeps (declared before them: they
    // count into it). The application's picture budget follows it.
    BufferLedger kept;
    KeptBuffer<uint32_t> pixels { kept };
    // Increased on every change; the display compares it with the count its
    // textures were made from.
    int32_t changeCount = 0;
    // Owned and freed by the display back-end; this class only tests it for null.
    void* textureData = nullptr;
    KeptBuffer<uint32_t> colorTable { kept }; // 256 words, only in palette form
    KeptBuffer<uint8_t> colorIndices { kept }; // width x height, only in palette form
    // Set by ForceAlphaFlags: the flags below are then never rescanned.
    bool fixedAlphaFlags = false;
    bool hasTransparency = false; // some pixel has alpha 0
    bool hasAlpha = false; // some pixel has an alpha strictly between 0 and 255
    bool fastBlitHint = false;
    bool dropPixelsRequested = false;
    bool paletteWish = false;
    // TextureFlags bits of the display's textures (whole power-of-two pieces,
    // 64 x 64 pieces, format preferences); set by whoever loads the image.
    int32_t textureFlags = 0;
    // 256 words for a palettised image, else width x height words.
    KeptBuffer<uint32_t> nativeColors { kept };
    KeptBuffer<uint8_t> alphaRuns { kept };
    KeptBuffer<uint8_t> additiveRuns { kept };
    // While set, the alpha flags may be stale.
    bool pixelsChanged = false;
    GraphicsApp* app = nullptr;

    // Belongs to the global application.
    MemoryImage();
    explicit MemoryImage(GraphicsApp* app);
    MemoryImage(const MemoryImage& source);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    // The drawing operations of the in-memory image (the others are inherited).
    void FillRect(const Rect& rect, const Color& color, DrawMode mode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode) override;
    void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode) override;
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, DrawMode mode, const uint8_t* coverage,
        int mapLeft, int mapTop, int mapPitch, const void* unused) override;
    void DrawImageAt(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode) override;
    void DrawImageAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
        DrawMode mode) override;
    void DrawImageRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
        DrawMode mode, double angle, float centreX, float centreY) override;
    void DrawImageStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
        const Color& color, DrawMode mode, bool quickStretch) override;
    void DrawImageWithMatrix(Image* source, float x, float y, const Matrix3x3& matrix, const Rect& clip,
        const Color& color, DrawMode mode, const Rect& sourceRect, bool smooth) override;
    void DrawTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
        const Color& color, DrawMode mode, float offsetX, float offsetY, bool smooth) override;

    // Caches, built when absent. The native colours hold each colour premultiplied
    // in the display's layout with its alpha unchanged in bits 24-31; once built
    // they are returned whatever display is passed.
    virtual uint32_t* GetNativeColors(const NativeDisplay& display);
    // One byte per pixel: the pixels left in the pixel's run (itself included,
    // capped at 255); runs are stretches of one alpha class (0, 255, partial)
    // within a row.
    virtual uint8_t* GetAlphaRuns();
    // The same for the classes "native colour black" and "not black".
    virtual uint8_t* GetAdditiveRuns(const NativeDisplay& display);
    virtual void DropPixelBuffer();
    virtual void DiscardAllCaches();
    virtual void ReleaseDisplayTextures();
    virtual void DiscardCachesAndTextures();
    // Repeats a wished palette conversion and a requested pixel drop after the
    // display was made again.
    virtual void ApplyPendingOptions();
    virtual void NoteBitsChanged();
    virtual void UpdateAlphaFlags();
    virtual void DiscardColorCaches();
    virtual void ClearPixels();
    virtual void SetPixels(const uint32_t* source, int width, int height, bool rescan);
    virtual void SetSize(int width, int height);
    // The 32-bit pixels, made when absent. Callers that write through the pointer
    // must call NoteBitsChanged.
    virtual uint32_t* GetPixels();
    virtual void ForceAlphaFlags(bool hasTransparency, bool hasAlpha);
    virtual void SetFastBlitHint(bool hint);
    virtual bool ConvertToPalette();
    // One pass of system-font text: 8-bit coverage (width x height bytes, rows
    // one after the other) whose top-left lies at (left, top) on the image, and
    // the colour it draws in.
    struct TextCoveragePass {
        const uint8_t* coverage = nullptr;
        int left = 0, top = 0;
        uint8_t rgb[3] = {};
    };
    // Draws the passes, in order, straight onto the image's own display surface:
    // each pixel moves toward the pass colour by its coverage, within `clip`.
    // False for an image without a display surface of its own, whose text goes
    // through a memory image instead.
    virtual bool DrawTextOnSurface(const std::vector<TextCoveragePass>&, int, int, const Rect&) { return false; }

    // The blitters behind DrawImageAt and DrawLine.
    void BlitNormal(Image* source, int x, int y, const Rect& sourceRect, const Color& color);
    void BlitAdditive(Image* source, int x, int y, const Rect& sourceRect, const Color& color);
    void DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color);
    void DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color);
    void DrawLineSmooth(double x1, double y1, double x2, double y2, const Color& color);

    // width x height, checked: a negative size or one whose pixel array (with its
    // guard word) cannot be addressed throws std::bad_alloc.
    static size_t CheckedPixelCount(int width, int height);
    size_t PixelCount() const { return CheckedPixelCount(width, height); }
    // The most a picture of the size keeps once it is shown: its pixels (with
    // the guard word), a display surface of `surfaceBytesPerPixel`, its native
    // colours and both run maps; the surface's rows made up to whole 16 bytes,
    // as the display system makes them. The palette form replaces the pixels and is
    // smaller. Loads check this against the picture budget before they decode.
    static uint64_t ShownBytes(int64_t width, int64_t height, uint32_t surfaceBytesPerPixel);

private:
    void ClearAll();
    uint32_t* AllocatePixels();
    size_t NativeColorCount() const;

    // The format the native colours were built for; turning them back into
    // pixels uses the same format.
    NativeDisplay nativeFormat;
};

// Exact palette conversion: table slots go to the distinct words in order of first
// appearance; fails (false) at the 257th distinct colour.
bool QuantizeToPalette(const uint32_t* pixels, uint8_t* indices, int width, int height, uint32_t* colorTable);
