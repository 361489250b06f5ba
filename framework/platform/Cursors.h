// The two cursors the program draws itself (the pointing hand and the open hand)
// as monochrome masks, and their colour pixels for back-ends that take colour
// cursors. The cursor numbers are the application's CursorId: 1 the pointing
// hand, 2 the open hand.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct CursorMasks {
    uint8_t andMask[128] = {}; // 1: the screen shows through
    uint8_t xorMask[128] = {}; // 1: the pixel is flipped (white over the cleared black)
    int hotX = 0;
    int hotY = 0;
};

const CursorMasks& FingerCursorMasks();
const CursorMasks& DragCursorMasks();
// 32 x 32 ARGB words, row by row: transparent, black or white.
std::vector<uint32_t> CursorPixels(const CursorMasks& masks);

} // namespace platform
