// The image that can live in a display surface. It keeps everything an in-memory
// image keeps and adds a surface on the display, in system or video memory, that
// holds the same picture in the display's pixel format. Every drawing operation
// chooses between Direct3D (the screen image in 3-D mode), its own software
// drawing on the locked surface (fills, lines and blitters in the display's
// format) and the in-memory image's drawing on the memory pixels.
//
// Sources: the surface's life, locking, conversion and the cache overrides
// (DDImage.cpp), fills and lines (DDImageFill.cpp), blitters (DDImageBlit.cpp),
// and the stretched, rotated, transformed and triangle drawing (DDImageResample.cpp).
#pragma once

#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Display.h"

#include <memory>

class DDInterface;

class DDImage : public MemoryImage {
public:
    // On the global application's display, which must exist.
    DDImage();
    explicit DDImage(DDInterface* display);
    ~DDImage() override;
    DDImage(const DDImage&) = delete;
    DDImage& operator=(const DDImage&) = delete;

    // DDImage's own operations.
    // Keeps later surfaces in video memory (or not); the present surface's picture
    // moves to the memory pixels first.
    virtual void SetVideoMemory(bool inVideoMemory);
    virtual bool PrepareSurface() { return GenerateSurface(); }
    // The software routines on the locked surface. Each returns whether it drew,
    // which it does only after a successful lock; the entries drop the memory
    // pixels only then.
    virtual bool FillRectNormal(const Rect& rect, const Color& color);
    virtual bool FillRectAdditive(const Rect& rect, const Color& color);
    virtual bool BlitNormal(Image* source, int x, int y, const Rect& sourceRect, const Color& color);
    virtual bool BlitAdditive(Image* source, int x, int y, const Rect& sourceRect, const Color& color);
    virtual bool DrawLineNormal(double x1, double y1, double x2, double y2, const Color& color);
    virtual bool DrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color);
    virtual bool DrawLineAntialiasedNormal(double x1, double y1, double x2, double y2, const Color& color);
    // Draws nothing: an additive antialiased line is not drawn in software.
    virtual bool DrawLineAntialiasedAdditive(double, double, double, double, const Color&) { return false; }
    virtual bool BlitMirroredNormal(Image* source, int x, int y, const Rect& sourceRect, const Color& color);
    // The normal blit in white through the picture's alpha runs (clear runs
    // skipped, whole ones copied, the rest blended), whatever hints the picture
    // carries; false when the part does not lie inside both images.
    bool BlitWhiteThroughRuns(MemoryImage* source, int x, int y, const Rect& sourceRect);
    virtual bool BlitMirroredAdditive(Image* source, int x, int y, const Rect& sourceRect, const Color& color);
    // Nested: only the outermost lock locks the surface (creating it first when
    // needed). False on the Direct3D target and when the lock fails.
    virtual bool LockSurface();
    virtual bool UnlockSurface();
    // Takes a surface made elsewhere (screen image, cursor areas): the image's size
    // becomes the surface's and the cache overrides never drop it.
    virtual platform::DisplayCode AttachSurface(const std::shared_ptr<platform::DisplaySurface>& surface);

    // A quick stretch at the picture's own size is drawn by the blitters (same
    // pixels, far cheaper). Tests turn it off to compare the two; main thread only.
    static inline bool blitSameSizeStretches = true;

    // Drawing entries.
    bool FillPolygonHardware(const PolygonVertex* vertices, int count, const Rect& clip, const Color& color,
        DrawMode mode, int offsetX, int offsetY, int unused) override;
    void FillRect(const Rect& rect, const Color& color, DrawMode mode) override;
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
    void DrawImageMirrored(
        Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode) override;
    void DrawImageStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
        const Color& color, DrawMode mode, bool quickStretch) override;

    // Bits and caches.
    void DropPixelBuffer() override;
    void DiscardCachesAndTextures() override;
    void ApplyPendingOptions() override;
    void NoteBitsChanged() override;
    void UpdateAlphaFlags() override;
    void DiscardColorCaches() override;
    void SetSize(int width, int height) override;
    uint32_t* GetPixels() override;
    bool ConvertToPalette() override;
    // System-font text on the surface (made when missing; without one nothing is
    // drawn). The copy of the pixels in memory is dropped afterwards.
    bool DrawTextOnSurface(
        const std::vector<TextCoveragePass>& passes, int width, int height, const Rect& clip) override;

    // The surface, made when missing; null when that fails.
    std::shared_ptr<platform::DisplaySurface> GetSurface();
    // Makes the surface from the memory pixels (true when one exists afterwards).
    bool GenerateSurface();
    // Drops the surface, saving its picture into memory pixels first when no other
    // copy exists.
    void DeleteSurface();
    // Frees every memory copy of the picture (the surface holds the only one).
    void DiscardMemoryBits();
    // The screen image drawing into the display's draw surface in 3-D mode.
    bool IsD3DTarget();
    bool HasSurface() const { return surface != nullptr; }

    DDInterface* display;
    std::shared_ptr<platform::DisplaySurface> surface;
    bool surfaceGiven = false;
    bool noReadBack = false;
    bool wantsVideoMemory = false;
    bool surfaceWanted = false;
    int lockCount = 0;
    platform::SurfaceDescription lockDescription;
    // The bytes of the surface this image made, counted in `kept` while it
    // lives (a surface given by AttachSurface belongs to its giver).
    uint64_t surfaceBytes = 0;

protected:
    // The destination-side test of the dispatch rule: the image's own software
    // drawing on its surface applies (no alpha or transparency in the destination,
    // and no 3-D mode).
    bool DrawsOnSurface();
    // A software routine ran: when it drew, the memory pixels are stale.
    void AfterSurfaceDraw(bool drew)
    {
        if (drew)
            DiscardMemoryBits();
    }

private:
    void InitSurfaceState();
    void ReleaseSurface();
};

// True when the image is a surface image that is its display's Direct3D target.
bool IsD3DTargetImage(Image* image);
