// Functions that prepare in-memory images pixel by pixel: alpha and colour fills,
// single pixels, a box blur and an additive merge. They work on the 32-bit ARGB
// buffer and send one change notification per call.
#pragma once

#include <cstdint>
#include <functional>

struct BoxBlurWork;

class MemoryImage;

// With keepFaint, an alpha below 10 changes nothing, and pixels of alpha 10 or
// less keep their alpha.
void SetImageAlpha(MemoryImage* image, uint8_t alpha, bool keepFaint);
void FillImage(MemoryImage* image, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
// Nothing outside the image.
void SetImagePixel(MemoryImage* image, int x, int y, uint32_t value, bool markChanged);
// False outside the image (output untouched); inside, stores the pixel and tells
// whether its alpha is not 0.
bool GetOpaquePixel(MemoryImage* image, int x, int y, uint32_t* value);
// A box blur of radius r over the source's opaque pixels into the destination;
// the destination's last row and column are never written. It costs the same for
// any radius (BoxBlurPixels).
void BlurImage(MemoryImage* destination, MemoryImage* source, int radius);
// The same, asking `keepGoing` before each row: false when it stopped the blur
// part way (see BoxBlurPixels); `work`, when given, counts what it read.
bool BlurImage(MemoryImage* destination, MemoryImage* source, int radius, const std::function<bool()>& keepGoing,
    BoxBlurWork* work = nullptr);
// Adds the source's colours (capped at 255) onto the destination at (x, y) where
// both pixels have an alpha of 125 or more.
void AddImageAdditive(MemoryImage* destination, MemoryImage* source, int x, int y);
