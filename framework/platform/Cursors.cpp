// The program's two cursors of its own: a pointing hand (index finger up, hot
// spot at the finger tip) for things that can be clicked, and an open hand (four
// fingers up, the thumb out to the left) for dragging. Each is a 32 x 32
// monochrome cursor as a pair of masks (AND and XOR, one bit a pixel, rows of four
// bytes, most significant bit first), made from the pictures below: '.' leaves
// the screen as it is, '#' is black, 'o' is white.
#include "framework/platform/Cursors.h"

#include <cstddef>

namespace platform {

namespace {

constexpr const char* kFingerPicture[32] = {
    "................................",
    "................................",
    "................................",
    "..........###...................",
    ".........#ooo#..................",
    ".........#ooo#..................",
    ".........#ooo#..................",
    ".........#ooo#..................",
    ".........#ooo#..................",
    ".........#ooo###................",
    ".........#ooo#oo###.............",
    ".........#ooo#oo#oo###..........",
    ".........#ooo#oo#oo#oo#.........",
    ".....###.#ooo#oo#oo#oo#.........",
    "....#ooo##oooooooooooo#.........",
    "....#oooo#oooooooooooo#.........",
    ".....#oooooooooooooooo#.........",
    "......#ooooooooooooooo#.........",
    ".......#oooooooooooooo#.........",
    "........#ooooooooooooo#.........",
    ".........#oooooooooooo#.........",
    ".........#oooooooooooo#.........",
    ".........#oooooooooooo#.........",
    "..........#oooooooooo#..........",
    "..........#oooooooooo#..........",
    "..........#oooooooooo#..........",
    "...........##########...........",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

constexpr const char* kDragPicture[32] = {
    "................................",
    "................................",
    "................................",
    "...........##...................",
    "..........#oo###................",
    "..........#oo#oo#...............",
    "........###oo#oo#...............",
    ".......#oo#oo#oo###.............",
    ".......#oo#oo#oo#oo#............",
    ".......#oo#oo#oo#oo#............",
    "..###..#oo#oo#oo#oo#............",
    ".#ooo#.#oo#oo#oo#oo#............",
    ".#oooo##oo#oo#oo#oo#............",
    "..#oooo#oo#oo#oo#oo#............",
    "...#oooooooooooooooo#...........",
    "....#ooooooooooooooo#...........",
    ".....#oooooooooooooo#...........",
    "......#ooooooooooooo#...........",
    ".......#oooooooooooo#...........",
    ".......#oooooooooooo#...........",
    ".......#oooooooooooo#...........",
    ".......#oooooooooooo#...........",
    ".......#oooooooooooo#...........",
    ".......#oooooooooooo#...........",
    "........#oooooooooo#............",
    "........#oooooooooo#............",
    "........#oooooooooo#............",
    ".........##########.............",
    "................................",
    "................................",
    "................................",
    "................................",
};

CursorMasks MasksFromPicture(const char* const (&picture)[32], int hotX, int hotY)
{
    CursorMasks masks;
    masks.hotX = hotX;
    masks.hotY = hotY;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            char c = picture[y][x];
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            int byte = y * 4 + x / 8;
            if (c == '.')
                masks.andMask[byte] |= bit;
            else if (c == 'o')
                masks.xorMask[byte] |= bit;
        }
    }
    return masks;
}

} // namespace

const CursorMasks& FingerCursorMasks()
{
    static const CursorMasks masks = MasksFromPicture(kFingerPicture, 11, 4);
    return masks;
}

const CursorMasks& DragCursorMasks()
{
    static const CursorMasks masks = MasksFromPicture(kDragPicture, 15, 10);
    return masks;
}

std::vector<uint32_t> CursorPixels(const CursorMasks& masks)
{
    std::vector<uint32_t> pixels(32 * 32);
    for (int i = 0; i < 32 * 32; ++i) {
        uint8_t bit = static_cast<uint8_t>(0x80 >> (i % 8));
        bool keep = masks.andMask[i / 8] & bit;
        bool flip = masks.xorMask[i / 8] & bit;
        // A pixel that inverts the screen cannot be a colour: it shows black.
        if (keep && !flip)
            pixels[std::size_t(i)] = 0x00000000;
        else
            pixels[std::size_t(i)] = flip && !keep ? 0xFFFFFFFF : 0xFF000000;
    }
    return pixels;
}

} // namespace platform
