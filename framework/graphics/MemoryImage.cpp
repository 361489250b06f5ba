// The in-memory image's storage: the pixel forms, the caches derived from the
// pixels and exactly when each is built and thrown away, the alpha flags, and the
// exact palette conversion.
#include "framework/graphics/MemoryImage.h"

#include "framework/graphics/GraphicsApp.h"
#include "framework/graphics/ImageAppServices.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Tells the image's application the bytes its buffers now hold.
void TellKeptBytes(void* owner, uint64_t bytes)
{
    auto* image = static_cast<MemoryImage*>(owner);
    ImageAppServices::NoteKeptBytes(image->app, image, bytes);
}

// Writes the run lengths of one map: for each pixel the pixels left in its run
// (itself included), capped at 255. Runs are stretches of one class within a row.
template <typename ClassOf> void BuildRunMap(uint8_t* out, int width, int height, ClassOf classOf)
{
    for (int row = 0; row < height; ++row) {
        size_t rowStart = size_t(row) * size_t(width);
        int runStart = 0;
        int current = width > 0 ? classOf(rowStart) : 0;
        for (int col = 1; col <= width; ++col) {
            int cls = col < width ? classOf(rowStart + size_t(col)) : -1;
            if (col < width && cls == current)
                continue;
            int length = col - runStart;
            for (int k = 0; k < length; ++k) {
                int left = length - k;
                out[rowStart + size_t(runStart + k)] = static_cast<uint8_t>(left > 255 ? 255 : left);
            }
            runStart = col;
            current = cls;
        }
    }
}

int AlphaClass(uint32_t word)
{
    uint32_t alpha = word >> 24;
    return alpha == 0 ? 0 : alpha == 255 ? 1 : 2;
}

// One channel of a colour premultiplied by f = alpha + 1, reduced to the
// channel's width and moved to its place.
uint32_t NativeField(uint32_t channel, uint32_t f, int32_t bits, int32_t shift, int32_t mask)
{
    if (bits <= 0 || shift < 0 || shift > 31)
        return 0;
    uint32_t p = (channel * f) >> 8;
    uint32_t field = bits <= 8 ? p >> (8 - bits) : p << (bits - 8);
    return (field << shift) & static_cast<uint32_t>(mask);
}

// The reverse: divides the premultiplied field by alpha + 1 in place (a result too
// large for the field wraps), then moves the field so that its top bit becomes
// bit 7 of an 8-bit channel.
uint32_t ChannelFromNative(uint32_t word, uint32_t alphaPlusOne, int32_t bits, int32_t shift, int32_t mask)
{
    if (bits <= 0 || shift < 0 || shift > 31)
        return 0;
    uint32_t v = ((word & static_cast<uint32_t>(mask)) * 256u) / alphaPlusOne;
    v &= static_cast<uint32_t>(mask);
    uint32_t field = v >> shift;
    return (bits <= 8 ? field << (8 - bits) : field >> (bits - 8)) & 0xFF;
}

} // namespace

size_t MemoryImage::CheckedPixelCount(int width, int height)
{
    if (width < 0 || height < 0)
        throw std::bad_alloc();
    // The largest pixel count whose 32-bit words, guard word included, still fit
    // in an allocation request.
    constexpr size_t kMaxPixels = std::numeric_limits<size_t>::max() / sizeof(uint32_t) / 2 - 1;
    size_t w = size_t(width), h = size_t(height);
    if (w != 0 && h > kMaxPixels / w)
        throw std::bad_alloc();
    return w * h;
}

MemoryImage::MemoryImage()
    : MemoryImage(gGraphicsApp)
{
}

MemoryImage::MemoryImage(GraphicsApp* app)
    : app(app)
{
    ClearAll();
}

void MemoryImage::ClearAll()
{
    pixels.reset();
    colorTable.reset();
    colorIndices.reset();
    nativeColors.reset();
    alphaRuns.reset();
    additiveRuns.reset();
    changeCount = 0;
    textureData = nullptr;
    fixedAlphaFlags = hasTransparency = hasAlpha = fastBlitHint = false;
    dropPixelsRequested = paletteWish = pixelsChanged = false;
    // Listening starts before the image is registered: from then on the
    // display's walks over every image (on the main thread, under the display
    // lock) may reach its buffers.
    kept.Listen(&TellKeptBytes, this);
    ImageAppServices::RegisterMemoryImage(app, this);
}

MemoryImage::MemoryImage(const MemoryImage& source)
    : Image(source)
    , changeCount(source.changeCount)
    , fixedAlphaFlags(source.fixedAlphaFlags)
    , hasTransparency(source.hasTransparency)
    , hasAlpha(source.hasAlpha)
    , fastBlitHint(source.fastBlitHint)
    , dropPixelsRequested(source.dropPixelsRequested)
    , paletteWish(source.paletteWish)
    , textureFlags(source.textureFlags)
    , pixelsChanged(source.pixelsChanged)
    , app(source.app)
    , nativeFormat(source.nativeFormat)
{
    size_t count = PixelCount();
    MemoryImage& from = const_cast<MemoryImage&>(source);
    if (!from.pixels && !from.colorTable) {
        // Make the source's pixels for the copy, then give the source back its
        // earlier form.
        uint32_t* made = from.GetPixels();
        if (made) {
            pixels.Allocate(count + 1);
            std::memcpy(pixels.get(), made, (count + 1) * sizeof(uint32_t));
        }
        from.pixels.reset();
    } else {
        pixels.CopyFrom(from.pixels, count + 1);
    }
    colorTable.CopyFrom(from.colorTable, 256);
    colorIndices.CopyFrom(from.colorIndices, count);
    nativeColors.CopyFrom(from.nativeColors, from.NativeColorCount());
    alphaRuns.CopyFrom(from.alphaRuns, count);
    additiveRuns.CopyFrom(from.additiveRuns, count);
    kept.Listen(&TellKeptBytes, this);
    ImageAppServices::RegisterMemoryImage(app, this);
    // The buffers were copied before anyone listened: the application learns
    // what they hold now, as it would have learnt it buffer by buffer.
    TellKeptBytes(this, kept.Bytes());
}

MemoryImage::~MemoryImage()
{
    // The buffers go after this body: the application forgets the image first,
    // and only then does the image stop telling it of them.
    ImageAppServices::UnregisterMemoryImage(app, this);
    kept.Listen(nullptr, nullptr);
}

uint64_t MemoryImage::ShownBytes(int64_t width, int64_t height, uint32_t surfaceBytesPerPixel)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    // A display surface's rows are made up to whole 16 bytes (the display
    // system's pitch).
    const uint64_t surfaceRow = (uint64_t(width) * surfaceBytesPerPixel + 15) / 16 * 16;
    // Pixels and guard word, surface, native colours, alpha and additive runs.
    return (count + 1) * sizeof(uint32_t) + surfaceRow * uint64_t(height) + count * sizeof(uint32_t) + count * 2;
}

size_t MemoryImage::NativeColorCount() const
{
    return colorTable ? 256 : PixelCount();
}

uint32_t* MemoryImage::AllocatePixels()
{
    size_t count = PixelCount();
    pixels.Allocate(count + 1);
    pixels[count] = kGuardWord;
    return pixels.get();
}

uint32_t* MemoryImage::GetPixels()
{
    if (pixels)
        return pixels.get();
    size_t count = PixelCount();
    uint32_t* out = AllocatePixels();
    if (colorTable && colorIndices) {
        for (size_t i = 0; i < count; ++i)
            out[i] = colorTable[colorIndices[i]];
        // Leaving palette form; no colour changed, so the run maps stay valid.
        colorIndices.reset();
        colorTable.reset();
        nativeColors.reset();
    } else if (nativeColors) {
        const NativeDisplay& f = nativeFormat;
        for (size_t i = 0; i < count; ++i) {
            uint32_t word = nativeColors[i];
            uint32_t alpha = word >> 24;
            uint32_t r = ChannelFromNative(word, alpha + 1, f.redBits, f.redShift, f.redMask);
            uint32_t g = ChannelFromNative(word, alpha + 1, f.greenBits, f.greenShift, f.greenMask);
            uint32_t b = ChannelFromNative(word, alpha + 1, f.blueBits, f.blueShift, f.blueMask);
            out[i] = (alpha << 24) | (r << 16) | (g << 8) | b;
        }
    } else if (!(textureData && ImageAppServices::ReadBackTextures(app, this))) {
        std::memset(out, 0, count * sizeof(uint32_t));
    }
    return out;
}

uint32_t* MemoryImage::GetNativeColors(const NativeDisplay& display)
{
    if (nativeColors)
        return nativeColors.get();
    UpdateAlphaFlags();
    const uint32_t* colors;
    size_t count;
    if (colorTable) {
        colors = colorTable.get();
        count = 256;
    } else {
        colors = GetPixels();
        count = PixelCount();
    }
    uint32_t* native = nativeColors.Allocate(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = colors[i];
        uint32_t alpha = c >> 24;
        uint32_t f = alpha + 1;
        native[i] = NativeField((c >> 16) & 0xFF, f, display.redBits, display.redShift, display.redMask)
            | NativeField((c >> 8) & 0xFF, f, display.greenBits, display.greenShift, display.greenMask)
            | NativeField(c & 0xFF, f, display.blueBits, display.blueShift, display.blueMask) | (alpha << 24);
    }
    nativeFormat = display;
    return native;
}

uint8_t* MemoryImage::GetAlphaRuns()
{
    if (alphaRuns)
        return alphaRuns.get();
    UpdateAlphaFlags();
    size_t count = PixelCount();
    uint8_t* runs = alphaRuns.Allocate(count);
    if (colorTable && colorIndices) {
        const uint32_t* table = colorTable.get();
        const uint8_t* indices = colorIndices.get();
        BuildRunMap(runs, width, height, [&](size_t i) { return AlphaClass(table[indices[i]]); });
    } else if (nativeColors) {
        const uint32_t* native = nativeColors.get();
        BuildRunMap(runs, width, height, [&](size_t i) { return AlphaClass(native[i]); });
    } else {
        const uint32_t* words = GetPixels();
        BuildRunMap(runs, width, height, [&](size_t i) { return AlphaClass(words[i]); });
    }
    return runs;
}

uint8_t* MemoryImage::GetAdditiveRuns(const NativeDisplay& display)
{
    if (additiveRuns)
        return additiveRuns.get();
    const uint32_t* native = GetNativeColors(display);
    size_t count = PixelCount();
    uint8_t* runs = additiveRuns.Allocate(count);
    // Black after premultiplication adds nothing, so additive blits skip it whole.
    if (colorTable && colorIndices) {
        const uint8_t* indices = colorIndices.get();
        BuildRunMap(runs, width, height, [&](size_t i) { return (native[indices[i]] & 0xFFFFFF) != 0; });
    } else {
        BuildRunMap(runs, width, height, [&](size_t i) { return (native[i] & 0xFFFFFF) != 0; });
    }
    return runs;
}

void MemoryImage::DropPixelBuffer()
{
    dropPixelsRequested = true;
    if (ImageAppServices::Is3DAccelerated(app)) {
        if (!textureData)
            return;
        // The textures hold the content.
        pixels.reset();
        colorTable.reset();
        colorIndices.reset();
        return;
    }
    if (!pixels && !colorIndices)
        return;
    // Without a made display the native colours could not hold the content, so
    // the pixels stay until the request is applied again on a real display.
    const NativeDisplay* display = ImageAppServices::GetNativeDisplay(app);
    if (!display || display->pixelDepth == 0)
        return;
    GetNativeColors(*display);
    pixels.reset();
}

void MemoryImage::DiscardAllCaches()
{
    if (!pixels && !colorIndices)
        GetPixels();
    nativeColors.reset();
    additiveRuns.reset();
    alphaRuns.reset();
}

void MemoryImage::ReleaseDisplayTextures()
{
    ImageAppServices::ReleaseImageFromDisplay(app, this);
}

void MemoryImage::DiscardCachesAndTextures()
{
    DiscardAllCaches();
    ReleaseDisplayTextures();
}

void MemoryImage::ApplyPendingOptions()
{
    if (paletteWish)
        ConvertToPalette();
    if (dropPixelsRequested)
        DropPixelBuffer();
}

void MemoryImage::NoteBitsChanged()
{
    ++changeCount;
    pixelsChanged = true;
    nativeColors.reset();
    alphaRuns.reset();
    additiveRuns.reset();
}

void MemoryImage::UpdateAlphaFlags()
{
    if (!pixelsChanged || fixedAlphaFlags)
        return;
    hasAlpha = false;
    auto scan = [this](const uint32_t* words, size_t count) {
        hasTransparency = false;
        for (size_t i = 0; i < count; ++i) {
            uint32_t alpha = words[i] >> 24;
            if (alpha == 0)
                hasTransparency = true;
            else if (alpha != 255)
                hasAlpha = true;
        }
    };
    if (pixels)
        scan(pixels.get(), PixelCount());
    else if (colorTable)
        scan(colorTable.get(), 256); // unused slots count too
    else
        hasTransparency = true;
    pixelsChanged = false;
}

void MemoryImage::DiscardColorCaches()
{
    if (!pixels && !colorIndices)
        GetPixels();
    // The alpha runs do not depend on the display's format, so they stay.
    nativeColors.reset();
    additiveRuns.reset();
}

void MemoryImage::ClearPixels()
{
    uint32_t* out = GetPixels();
    std::memset(out, 0, PixelCount() * sizeof(uint32_t));
    NoteBitsChanged();
}

void MemoryImage::SetPixels(const uint32_t* source, int newWidth, int newHeight, bool rescan)
{
    if (source && source == pixels.get())
        return;
    size_t count = CheckedPixelCount(newWidth, newHeight);
    colorTable.reset();
    colorIndices.reset();
    if (newWidth != width || newHeight != height || !pixels) {
        pixels.reset();
        width = newWidth;
        height = newHeight;
        AllocatePixels();
    }
    if (count)
        std::memcpy(pixels.get(), source, count * sizeof(uint32_t));
    pixels[count] = kGuardWord;
    NoteBitsChanged();
    if (rescan)
        UpdateAlphaFlags();
}

void MemoryImage::SetSize(int newWidth, int newHeight)
{
    CheckedPixelCount(newWidth, newHeight);
    pixels.reset();
    colorTable.reset();
    colorIndices.reset();
    width = newWidth;
    height = newHeight;
    // The worst case until a scan of real pixels.
    hasTransparency = true;
    hasAlpha = true;
    NoteBitsChanged();
}

void MemoryImage::ForceAlphaFlags(bool transparency, bool alpha)
{
    fixedAlphaFlags = true;
    hasTransparency = transparency;
    hasAlpha = alpha;
}

void MemoryImage::SetFastBlitHint(bool hint)
{
    fastBlitHint = hint;
}

bool MemoryImage::ConvertToPalette()
{
    UpdateAlphaFlags();
    if (colorTable)
        return true;
    const uint32_t* words = GetPixels();
    if (!words)
        return false;
    size_t count = PixelCount();
    colorIndices.Allocate(count);
    colorTable.AllocateZeroed(256);
    if (QuantizeToPalette(words, colorIndices.get(), width, height, colorTable.get())) {
        pixels.reset();
        nativeColors.reset();
        paletteWish = true;
        return true;
    }
    colorIndices.reset();
    colorTable.reset();
    paletteWish = false;
    return false;
}

bool QuantizeToPalette(const uint32_t* pixels, uint8_t* indices, int width, int height, uint32_t* colorTable)
{
    // The colours seen so far, sorted as whole unsigned words, with their slots.
    uint32_t sorted[256];
    uint8_t slotOf[256];
    int used = 0;
    size_t count = MemoryImage::CheckedPixelCount(width, height);
    for (size_t i = 0; i < count; ++i) {
        uint32_t color = pixels[i];
        int low = 0, high = used - 1;
        int found = -1;
        while (low <= high) {
            int mid = (low + high) / 2;
            if (sorted[mid] == color) {
                found = mid;
                break;
            }
            if (sorted[mid] < color)
                low = mid + 1;
            else
                high = mid - 1;
        }
        if (found < 0) {
            if (used == 256)
                return false;
            for (int k = used; k > low; --k) {
                sorted[k] = sorted[k - 1];
                slotOf[k] = slotOf[k - 1];
            }
            sorted[low] = color;
            slotOf[low] = static_cast<uint8_t>(used);
            colorTable[used] = color;
            found = low;
            ++used;
        }
        indices[i] = slotOf[found];
    }
    return true;
}
