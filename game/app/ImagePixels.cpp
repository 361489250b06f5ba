// The pixel functions on MemoryImage buffers.
#include "game/app/ImagePixels.h"

#include "framework/graphics/BoxBlur.h"
#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <cstddef>

namespace {

// Negative dimensions count as zero, since converting them straight to size_t would give a huge
// count.
size_t PixelCount(MemoryImage* image)
{
    return static_cast<size_t>(std::max(image->GetWidth(), 0)) * static_cast<size_t>(std::max(image->GetHeight(), 0));
}

// Wide arithmetic, so that an offset far outside the image cannot overflow.
bool Inside(MemoryImage* image, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < image->GetWidth() && y < image->GetHeight();
}

// Rows lie one after another: in an image 10 wide, (3, 2) is at 3 + 2 * 10 = 23. Nothing is
// checked here, so the coordinates must already be known to be inside.
size_t IndexOf(MemoryImage* image, int x, int y)
{
    return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(image->GetWidth());
}

} // namespace

void SetImageAlpha(MemoryImage* image, uint8_t alpha, bool keepFaint)
{
    // This return also skips the change notification.
    if (keepFaint && alpha < 10)
        return;
    uint32_t* pixels = image->GetPixels();
    const size_t count = PixelCount(image);
    for (size_t i = 0; pixels && i < count; ++i) {
        // A pixel left at alpha 10 by one call is passed over by later calls with keepFaint.
        if (keepFaint && (pixels[i] >> 24) <= 10)
            continue;
        // Only the top byte is replaced: 0xFF112233 with alpha 0x80 becomes 0x80112233.
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
    }
    image->NoteBitsChanged();
}

void FillImage(MemoryImage* image, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue)
{
    const uint32_t value = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16
        | static_cast<uint32_t>(green) << 8 | blue;
    uint32_t* pixels = image->GetPixels();
    if (pixels)
        std::fill(pixels, pixels + PixelCount(image), value);
    image->NoteBitsChanged();
}

void SetImagePixel(MemoryImage* image, int x, int y, uint32_t value, bool markChanged)
{
    if (!Inside(image, x, y))
        return;
    uint32_t* pixels = image->GetPixels();
    if (!pixels)
        return;
    pixels[IndexOf(image, x, y)] = value;
    // With markChanged false the image is not told of the write, so a caller setting many pixels
    // can notify once after the last.
    if (markChanged)
        image->NoteBitsChanged();
}

bool GetOpaquePixel(MemoryImage* image, int x, int y, uint32_t* value)
{
    if (!Inside(image, x, y))
        return false;
    const uint32_t* pixels = image->GetPixels();
    if (!pixels)
        return false;
    *value = pixels[IndexOf(image, x, y)];
    // The pixel is stored even when its alpha is 0, so false does not mean that the output is
    // untouched.
    return (*value >> 24) != 0;
}

void BlurImage(MemoryImage* destination, MemoryImage* source, int radius)
{
    BlurImage(destination, source, radius, {}, nullptr);
}

bool BlurImage(MemoryImage* destination, MemoryImage* source, int radius, const std::function<bool()>& keepGoing,
    BoxBlurWork* work)
{
    const uint32_t* from = source->GetPixels();
    uint32_t* to = destination->GetPixels();
    // Stays true when either buffer is null: nothing is blurred, but nothing was stopped either.
    bool finished = true;
    if (from && to)
        finished = BoxBlurPixels(from, source->GetWidth(), source->GetHeight(), to, destination->GetWidth(),
            destination->GetHeight(), radius, keepGoing, work);
    // Sent after a stopped blur too, as some rows may already be written.
    destination->NoteBitsChanged();
    return finished;
}

void AddImageAdditive(MemoryImage* destination, MemoryImage* source, int x, int y)
{
    uint32_t* target = destination->GetPixels();
    const uint32_t* from = source->GetPixels();
    if (target && from) {
        for (int i = 0; i < source->GetWidth(); ++i) {
            for (int j = 0; j < source->GetHeight(); ++j) {
                // The sum is widened before the addition; once it passes, x + i and y + j below
                // are known to fit an int.
                if (!Inside(destination, int64_t { x } + i, int64_t { y } + j))
                    continue;
                uint32_t& pixel = target[IndexOf(destination, x + i, y + j)];
                const uint32_t added = from[IndexOf(source, i, j)];
                if ((pixel >> 24) < 0x7D || (added >> 24) < 0x7D)
                    continue;
                // The destination keeps its own alpha; only the colours are added.
                uint32_t result = pixel & 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    // Each channel is summed apart, so a carry cannot spill into its neighbour:
                    // 200 + 100 gives 300, stored as 255.
                    const uint32_t sum = (pixel >> shift & 0xFF) + (added >> shift & 0xFF);
                    result |= std::min(sum, 255u) << shift;
                }
                pixel = result;
            }
        }
    }
    destination->NoteBitsChanged();
}
