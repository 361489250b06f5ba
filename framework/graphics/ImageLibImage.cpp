// The decoded picture.
#include "framework/graphics/ImageLib.h"

#include <cstdlib>

namespace ImageLib {

Image::~Image()
{
    std::free(bits);
}

bool Image::Allocate(size_t newWidth, size_t newHeight)
{
    if (!FitsImageBounds(newWidth, newHeight))
        return false;
    // calloc leaves large blocks untouched until they are written, so a picture the
    // data never fills costs no more than it reaches.
    size_t count = newWidth * newHeight;
    uint32_t* newBits = static_cast<uint32_t*>(std::calloc(count > 0 ? count : 1, sizeof(uint32_t)));
    if (!newBits)
        return false;
    std::free(bits);
    bits = newBits;
    width = static_cast<int32_t>(newWidth);
    height = static_cast<int32_t>(newHeight);
    return true;
}

} // namespace ImageLib
