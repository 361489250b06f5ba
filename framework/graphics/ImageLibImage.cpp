// The decoded picture.
#include "framework/graphics/ImageLib.h"

#include <cstdlib>
#include <utility>

namespace ImageLib {

namespace {

thread_local ScopedDecodeLimits* threadLimits = nullptr;

} // namespace

ScopedDecodeLimits::ScopedDecodeLimits(
    std::function<bool(uint64_t width, uint64_t height)> admit, std::function<bool()> stop)
    : admit(std::move(admit))
    , stop(std::move(stop))
    , outer(threadLimits)
{
    threadLimits = this;
}

ScopedDecodeLimits::~ScopedDecodeLimits()
{
    threadLimits = outer;
}

bool DecodeAdmits(uint64_t width, uint64_t height)
{
    for (ScopedDecodeLimits* limits = threadLimits; limits; limits = limits->outer)
        if (limits->admit && !limits->admit(width, height))
            return false;
    return true;
}

bool DecodeShouldStop()
{
    for (ScopedDecodeLimits* limits = threadLimits; limits; limits = limits->outer)
        if (limits->stop && limits->stop())
            return true;
    return false;
}

Image::~Image()
{
    std::free(bits);
}

bool Image::Allocate(size_t newWidth, size_t newHeight)
{
    if (!FitsImageBounds(newWidth, newHeight) || !DecodeAdmits(newWidth, newHeight) || DecodeShouldStop())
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
