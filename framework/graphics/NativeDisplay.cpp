// Widths and shifts of a display format's channel masks.
#include "framework/graphics/NativeDisplay.h"

// Scans channel masks bit by bit from either end, and FromMasks stores the results beside the
// masks.
int32_t NativeDisplay::MaskShift(uint32_t mask)
{
    if (mask == 0)
        return 0;
    int32_t shift = 0;
    // Without the zero check above, this would never find a set bit; 0x07E0 stops at 5.
    while (!((mask >> shift) & 1))
        ++shift;
    return shift;
}

int32_t NativeDisplay::MaskWidth(uint32_t mask)
{
    if (mask == 0)
        return 0;
    int32_t highest = 31;
    while (!((mask >> highest) & 1))
        --highest;
    // Unset bits between the two ends count too; 0x07E0 gives 10 - 5 + 1 = 6.
    return highest - MaskShift(mask) + 1;
}

NativeDisplay NativeDisplay::FromMasks(int32_t depth, uint32_t red, uint32_t green, uint32_t blue)
{
    NativeDisplay format;
    format.pixelDepth = depth;
    // A mask using bit 31 turns negative here, so widths and shifts come from the unsigned
    // parameters.
    format.redMask = static_cast<int32_t>(red);
    format.greenMask = static_cast<int32_t>(green);
    format.blueMask = static_cast<int32_t>(blue);
    format.redBits = MaskWidth(red);
    format.greenBits = MaskWidth(green);
    format.blueBits = MaskWidth(blue);
    format.redShift = MaskShift(red);
    format.greenShift = MaskShift(green);
    format.blueShift = MaskShift(blue);
    return format;
}
