// The surface image's blitters in the display's own format: the blended copy with
// its fast, surface-copy, plain-copy and run paths, the additive copy, their
// mirrored twins, and the two entries that choose among Direct3D, the blitters and
// the in-memory drawing. Source pixels come premultiplied in the display's layout
// (the native words) with per-pixel run lengths, so the loops skip transparent
// runs, copy opaque runs and blend only what lies between.
#include "framework/display/DDImage.h"
#include "framework/display/DDImageSurface.h"

#include <algorithm>

using namespace platform;

namespace {

// The source as the blitters read it.
struct BlitSource {
    MemoryImage* image = nullptr;
    int32_t width = 0;
    const uint32_t* native = nullptr;
    const uint8_t* indices = nullptr; // palettised: one index per pixel

    uint32_t Native(size_t i) const { return indices ? native[indices[i]] : native[i]; }
};

bool RectInside(const Rect& r, int32_t width, int32_t height)
{
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && int64_t(r.x) + r.width <= width
        && int64_t(r.y) + r.height <= height;
}

// The destination rectangle and source rectangle fit their images.
bool FitsBoth(const SurfacePixels& s, int x, int y, const Rect& sourceRect, const MemoryImage& source)
{
    return RectInside(sourceRect, source.width, source.height)
        && RectInside(Rect(x, y, sourceRect.width, sourceRect.height), s.width, s.height);
}

// How one blended pixel is made from the destination d and the native word n.
enum class BlendForm { White16Packed, White16, White32, Grey16, Grey32, General };

struct Blender {
    const SurfacePixels& s;
    BlendForm form;
    uint32_t key = 0;
    bool is565 = true;
    uint32_t factor[3] = { 255, 255, 255 }; // fr, fg, fb
    uint32_t colorAlpha = 255;

    // An opaque native word over anything (colour white, or colour alpha 255).
    uint32_t Opaque(uint32_t n) const
    {
        switch (form) {
        case BlendForm::White16Packed:
        case BlendForm::White16:
        case BlendForm::White32:
            return n;
        case BlendForm::Grey16:
            return Fold(((SpreadNative(n, is565) * (factor[0] >> 3)) >> 5) & key);
        case BlendForm::Grey32:
            return ((((n & 0xFF00FF) * factor[0]) >> 8) & 0xFF00FF) | ((((n & 0xFF00) * factor[0]) >> 8) & 0xFF00);
        default: {
            uint32_t result = 0;
            for (int k = 0; k < 3; ++k)
                result += (((n & s.mask[k]) * factor[k]) >> 8) & s.mask[k];
            return result;
        }
        }
    }

    uint32_t Blend(uint32_t d, uint32_t n) const
    {
        uint32_t a = n >> 24;
        switch (form) {
        case BlendForm::White16Packed:
            return Fold(((((256 - a) >> 3) * SpreadPixel(d, key)) >> 5) & key) + n;
        case BlendForm::White16: {
            uint32_t result = n;
            for (int k = 0; k < 3; ++k)
                result += (((d & s.mask[k]) * (256 - a)) >> 8) & s.mask[k];
            return result;
        }
        case BlendForm::White32:
            return n + ((((d & 0xFF00FF) * (256 - a)) >> 8) & 0xFF00FF) + ((((d & 0xFF00) * (256 - a)) >> 8) & 0xFF00);
        default:
            break;
        }
        uint32_t D = 256 - a * colorAlpha / 255;
        switch (form) {
        case BlendForm::Grey16:
            return Fold(((SpreadNative(n, is565) * (factor[0] >> 3) + SpreadPixel(d, key) * (D >> 3)) >> 5) & key);
        case BlendForm::Grey32:
            return ((((d & 0xFF00FF) * D + (n & 0xFF00FF) * factor[0]) >> 8) & 0xFF00FF)
                | ((((d & 0xFF00) * D + (n & 0xFF00) * factor[0]) >> 8) & 0xFF00);
        default: {
            uint32_t result = 0;
            for (int k = 0; k < 3; ++k)
                result += (((d & s.mask[k]) * D + (n & s.mask[k]) * factor[k]) >> 8) & s.mask[k];
            return result;
        }
        }
    }
};

Blender MakeBlender(const SurfacePixels& s, const Color& color)
{
    Blender b { s, BlendForm::General };
    b.is565 = s.Is565();
    b.key = PackedKey(b.is565);
    if (color.IsWhite()) {
        b.form = s.Packed16() ? BlendForm::White16Packed : s.bits == 16 ? BlendForm::White16 : BlendForm::White32;
        return b;
    }
    uint32_t A = static_cast<uint32_t>(color.alpha);
    b.colorAlpha = A;
    b.factor[0] = A * static_cast<uint32_t>(color.red) / 255;
    b.factor[1] = A * static_cast<uint32_t>(color.green) / 255;
    b.factor[2] = A * static_cast<uint32_t>(color.blue) / 255;
    bool grey = b.factor[0] == b.factor[1] && b.factor[1] == b.factor[2];
    if (grey && s.Packed16())
        b.form = BlendForm::Grey16;
    else if (grey && s.bits == 32)
        b.form = BlendForm::Grey32;
    else
        b.form = BlendForm::General;
    return b;
}

// The run path of the blended blitters, left to right or mirrored.
void RunPath(const SurfacePixels& s, const BlitSource& src, const uint8_t* runs, int x, int y, const Rect& sourceRect,
    const Color& color, bool mirrored)
{
    Blender blender = MakeBlender(s, color);
    const bool opaqueCopies = color.IsWhite() || color.alpha == 255;
    const ptrdiff_t bytes = s.BytesPerPixel();
    const ptrdiff_t stepBytes = mirrored ? -bytes : bytes;
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        uint8_t* out = s.Row(y + r) + (mirrored ? int64_t(x) + sourceRect.width - 1 : int64_t(x)) * bytes;
        size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
        for (int32_t i = 0; i < sourceRect.width;) {
            int32_t length = std::min<int32_t>(std::max<int32_t>(runs[index], 1), sourceRect.width - i);
            uint32_t n = src.Native(index);
            if (n < 0x01000000) {
                // Transparent run.
            } else if (n >= 0xFF000000 && opaqueCopies) {
                uint8_t* p = out;
                for (int32_t j = 0; j < length; ++j, p += stepBytes)
                    s.Put(p, blender.Opaque(src.Native(index + size_t(j))));
            } else {
                uint8_t* p = out;
                for (int32_t j = 0; j < length; ++j, p += stepBytes)
                    s.Put(p, blender.Blend(s.Get(p), src.Native(index + size_t(j))));
            }
            i += length;
            index += size_t(length);
            out += stepBytes * length;
        }
    }
}

// The additive blitters.
void AdditivePath(const SurfacePixels& s, const BlitSource& src, const uint8_t* runs, int x, int y,
    const Rect& sourceRect, const Color& color, bool mirrored)
{
    const bool white = color.IsWhite();
    const uint32_t A = static_cast<uint32_t>(color.alpha);
    const uint32_t factor[3] = { A * static_cast<uint32_t>(color.red) / 255,
        A * static_cast<uint32_t>(color.green) / 255, A * static_cast<uint32_t>(color.blue) / 255 };
    const ptrdiff_t bytes = s.BytesPerPixel();
    const ptrdiff_t stepBytes = mirrored ? -bytes : bytes;
    auto add = [&](uint32_t d, uint32_t n) {
        uint32_t result = 0;
        for (int k = 0; k < 3; ++k) {
            uint32_t m = s.mask[k];
            uint32_t sh = static_cast<uint32_t>(s.shift[k]);
            uint32_t index = white ? ((d & m) + (n & m)) >> sh : ((d & m) >> sh) + ((((n & m) >> sh) * factor[k]) >> 8);
            result |= static_cast<uint32_t>(s.clamp[k][index]) << sh;
        }
        return result;
    };
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        uint8_t* out = s.Row(y + r) + (mirrored ? int64_t(x) + sourceRect.width - 1 : int64_t(x)) * bytes;
        size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
        for (int32_t i = 0; i < sourceRect.width;) {
            int32_t length = std::min<int32_t>(std::max<int32_t>(runs[index], 1), sourceRect.width - i);
            if (src.Native(index) & 0xFFFFFF) {
                uint8_t* p = out;
                for (int32_t j = 0; j < length; ++j, p += stepBytes)
                    s.Put(p, add(s.Get(p), src.Native(index + size_t(j))));
            }
            i += length;
            index += size_t(length);
            out += stepBytes * length;
        }
    }
}

// The fast path: straight from the source's ARGB words, no caches.
void FastPath(const SurfacePixels& s, const uint32_t* argb, const uint32_t* table, const uint8_t* indices,
    int32_t sourceWidth, int x, int y, const Rect& sourceRect)
{
    const bool packed = s.Packed16() && RgbOrderFlag;
    const bool is565 = s.Is565();
    const uint32_t key = PackedKey(is565);
    const ptrdiff_t bytes = s.BytesPerPixel();
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        uint8_t* p = s.Row(y + r) + int64_t(x) * bytes;
        size_t index = size_t(sourceRect.y + r) * size_t(sourceWidth) + size_t(sourceRect.x);
        for (int32_t i = 0; i < sourceRect.width; ++i, ++index, p += bytes) {
            uint32_t c = indices ? table[indices[index]] : argb[index];
            uint32_t ca = c >> 24;
            uint32_t d = s.Get(p);
            uint32_t result = 0;
            if (s.bits == 16 && packed) {
                uint32_t sd = SpreadPixel(d, key);
                result = Fold((sd + (((c >> 27) * (SpreadArgb(c, is565) - sd)) >> 5)) & key);
            } else if (s.bits == 32 && RgbOrderFlag) {
                for (uint32_t M : { 0xFF00FFu, 0xFF00u })
                    result |= ((d & M) + ((((c & M) - (d & M)) * ca) >> 8)) & M;
            } else {
                for (int k = 0; k < 3; ++k) {
                    uint32_t m = s.mask[k];
                    uint32_t v = (c >> (16 - 8 * k)) & 0xFF;
                    uint32_t part = s.bits == 16 ? (v * ca * m) >> 8 : ((v * ca) >> 8) * m;
                    result += (((d & m) * (256 - ca) + part + (m >> 1)) >> 8) & m;
                }
            }
            s.Put(p, result);
        }
    }
}

// The copy path: native words only, skipping transparent ones.
void CopyPath(const SurfacePixels& s, const BlitSource& src, int x, int y, const Rect& sourceRect, bool keyed)
{
    const ptrdiff_t bytes = s.BytesPerPixel();
    for (int32_t r = 0; r < sourceRect.height; ++r) {
        uint8_t* p = s.Row(y + r) + int64_t(x) * bytes;
        size_t index = size_t(sourceRect.y + r) * size_t(src.width) + size_t(sourceRect.x);
        for (int32_t i = 0; i < sourceRect.width; ++i, ++index, p += bytes) {
            uint32_t n = src.Native(index);
            if (keyed && n < 0x01000000)
                continue;
            s.Put(p, n);
        }
    }
}

BlitSource MakeSource(MemoryImage& image, const NativeDisplay& display)
{
    BlitSource src;
    src.image = &image;
    src.width = image.width;
    src.native = image.GetNativeColors(display);
    src.indices = image.colorTable ? image.colorIndices.get() : nullptr;
    return src;
}

} // namespace

// One DirectDraw copy from the source's surface; an outer lock of this image is
// let go around it and taken again, its count unchanged.
static bool SurfaceCopy(DDImage& dest, DDImage& source, int x, int y, const Rect& sourceRect)
{
    std::shared_ptr<DisplaySurface> target = dest.GetSurface();
    if (!target || !source.surface)
        return false;
    if (dest.lockCount > 0)
        target->Unlock();
    PixelRect to { x, y, x + sourceRect.width, y + sourceRect.height };
    PixelRect from { sourceRect.x, sourceRect.y, sourceRect.x + sourceRect.width, sourceRect.y + sourceRect.height };
    target->Blt(&to, source.surface.get(), &from, BLT_WAIT | (source.hasTransparency ? uint32_t { BLT_KEYSRC } : 0u));
    if (dest.lockCount > 0)
        target->Lock(LOCK_WAIT, dest.lockDescription);
    return true;
}

bool DDImage::BlitNormal(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    if (sourceImage)
        sourceImage->drawn = true;
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || !display)
        return false;
    source->UpdateAlphaFlags();
    auto* surfaceSource = dynamic_cast<DDImage*>(source);
    bool sourceHasSurface = surfaceSource && surfaceSource->surface;

    if (!(source->fastBlitHint && !sourceHasSurface && !noReadBack && color.IsWhite()) && !source->hasAlpha
        && color.IsWhite() && sourceHasSurface && (wantsVideoMemory || !surfaceSource->wantsVideoMemory)) {
        if (!RectInside(sourceRect, source->width, source->height)
            || !RectInside(Rect(x, y, sourceRect.width, sourceRect.height), width, height))
            return false;
        return SurfaceCopy(*this, *surfaceSource, x, y, sourceRect);
    }
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    if (!FitsBoth(s, x, y, sourceRect, *source)) {
        UnlockSurface();
        return false;
    }
    if (source->fastBlitHint && !sourceHasSurface && color.IsWhite()) {
        const uint32_t* table = source->colorTable ? source->colorTable.get() : nullptr;
        const uint8_t* indices = table ? source->colorIndices.get() : nullptr;
        const uint32_t* argb = table ? nullptr : source->GetPixels();
        if (argb || (table && indices))
            FastPath(s, argb, table, indices, source->width, x, y, sourceRect);
    } else if (!source->hasAlpha && color.IsWhite()) {
        BlitSource src = MakeSource(*source, *display);
        CopyPath(s, src, x, y, sourceRect, source->hasTransparency);
    } else {
        BlitSource src = MakeSource(*source, *display);
        RunPath(s, src, source->GetAlphaRuns(), x, y, sourceRect, color, false);
    }
    UnlockSurface();
    return true;
}

bool DDImage::BlitMirroredNormal(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    if (sourceImage)
        sourceImage->drawn = true;
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || !display)
        return false;
    source->UpdateAlphaFlags();
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    if (FitsBoth(s, x, y, sourceRect, *source)) {
        BlitSource src = MakeSource(*source, *display);
        RunPath(s, src, source->GetAlphaRuns(), x, y, sourceRect, color, true);
    }
    UnlockSurface();
    return true;
}

bool DDImage::BlitAdditive(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    if (sourceImage)
        sourceImage->drawn = true;
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || !display)
        return false;
    source->UpdateAlphaFlags();
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    if (FitsBoth(s, x, y, sourceRect, *source)) {
        BlitSource src = MakeSource(*source, *display);
        AdditivePath(s, src, source->GetAdditiveRuns(*display), x, y, sourceRect, color, false);
    }
    UnlockSurface();
    return true;
}

bool DDImage::BlitMirroredAdditive(Image* sourceImage, int x, int y, const Rect& sourceRect, const Color& color)
{
    if (sourceImage)
        sourceImage->drawn = true;
    auto* source = dynamic_cast<MemoryImage*>(sourceImage);
    if (!source || !display)
        return false;
    source->UpdateAlphaFlags();
    SurfacePixels s;
    if (noReadBack || !OpenSurface(*this, s))
        return false;
    if (FitsBoth(s, x, y, sourceRect, *source)) {
        BlitSource src = MakeSource(*source, *display);
        AdditivePath(s, src, source->GetAdditiveRuns(*display), x, y, sourceRect, color, true);
    }
    UnlockSurface();
    return true;
}

void DDImage::DrawImageAt(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode)
{
    if (source)
        source->drawn = true;
    UpdateAlphaFlags();
    if (IsD3DTarget()) {
        auto* surfaceSource = dynamic_cast<DDImage*>(source);
        if (surfaceSource && surfaceSource->surface && mode == DrawMode::Normal && color.IsWhite()
            && !surfaceSource->hasAlpha)
            SurfaceCopy(*this, *surfaceSource, x, y, sourceRect);
        // Everything else is drawn by the 3-D device, which arrives later.
        return;
    }
    bool cursorArea = display && (this == display->oldCursorImage || this == display->newCursorImage);
    if (display && !hasAlpha && !hasTransparency && (!display->is3D || cursorArea)) {
        bool drew = false;
        if (mode == DrawMode::Normal)
            drew = BlitNormal(source, x, y, sourceRect, color);
        else if (mode == DrawMode::Additive)
            drew = BlitAdditive(source, x, y, sourceRect, color);
        AfterSurfaceDraw(drew);
        return;
    }
    MemoryImage::DrawImageAt(source, x, y, sourceRect, color, mode);
}

void DDImage::DrawImageMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, DrawMode mode)
{
    UpdateAlphaFlags();
    if (IsD3DTarget())
        return; // drawn by the 3-D device, which arrives later
    // The in-memory image has no mirrored copy to fall back on.
    bool drew = false;
    if (mode == DrawMode::Normal)
        drew = BlitMirroredNormal(source, x, y, sourceRect, color);
    else if (mode == DrawMode::Additive)
        drew = BlitMirroredAdditive(source, x, y, sourceRect, color);
    AfterSurfaceDraw(drew);
}
