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
