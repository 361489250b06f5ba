// The box blur of 32-bit ARGB pixels that the game blurs its level backdrops with
// and the data generator makes their shipped copies with. It keeps running sums
// of the columns and of the row, so every source pixel is read twice whatever the
// radius: a 4096 x 4096 picture costs the same at radius 1 as at radius 64.
#pragma once

#include <cstdint>
#include <functional>

// What one blur did: tests bound its work by these.
struct BoxBlurWork {
    uint64_t sourceReads = 0; // source pixels read (each is added once and taken off once)
    int rowsWritten = 0; // destination rows finished
};

// Writes into the destination (width x height) the box blur of radius `radius` of
// the source: every destination pixel (x, y) but those of the last column and the
// last row becomes, channel by channel, the whole-number mean of the source pixels
// of alpha above 0 in the (2r + 1) x (2r + 1) square around (x, y) that lie inside
// the source; a destination pixel without such a neighbour (and every pixel for a
// negative radius) keeps its value. The two may differ in size. When they are the
// same buffer the blur reads the picture as it was before the call.
// `keepGoing`, when given, is asked before every destination row; when it answers
// false the blur stops there (the rows before written, the rest untouched) and
// returns false.
bool BoxBlurPixels(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
    int destinationWidth, int destinationHeight, int radius, const std::function<bool()>& keepGoing = {},
    BoxBlurWork* work = nullptr);

// The same blur with 64-bit sums and a division for every channel, whatever the
// square holds. BoxBlurPixels takes this way only when a square holds too many
// pixels for its 32-bit sums (see BoxBlurMultiplier); tests hold the two to the
// same pixels.
bool BoxBlurPixelsWide(const uint32_t* source, int sourceWidth, int sourceHeight, uint32_t* destination,
    int destinationWidth, int destinationHeight, int radius, const std::function<bool()>& keepGoing = {},
    BoxBlurWork* work = nullptr);

// The mean of a channel as a multiply and a shift instead of a division: for a
// count below kBoxBlurCountLimit and a sum of at most 255 per pixel counted,
// BoxBlurQuotient(sum, BoxBlurMultiplier(count)) == sum / count exactly. The
// multiplier m = 2^54 / count + 1 makes m * count exceed 2^54 by at most count, so
// sum * m / 2^54 exceeds sum / count by at most sum / 2^54 <= 255 * count / 2^54,
// under 1 / count while 255 * count^2 < 2^54: the whole part is the true
// quotient's. The product stays under 2^62.
inline constexpr uint32_t kBoxBlurCountLimit = uint32_t { 1 } << 23;
inline constexpr int kBoxBlurShift = 54;

inline uint64_t BoxBlurMultiplier(uint32_t count)
{
    return (uint64_t { 1 } << kBoxBlurShift) / count + 1;
}

inline uint32_t BoxBlurQuotient(uint32_t sum, uint64_t multiplier)
{
    return static_cast<uint32_t>(sum * multiplier >> kBoxBlurShift);
}
