// The body every picture-reader fuzz target shares: decode arbitrary bytes and
// read the first and last pixel of any picture that comes back, so a pixel array
// shorter than its declared size shows up at once.
#pragma once

#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <cstddef>
#include <cstdint>

template <typename Decode> int FuzzPictureReader(const uint8_t* data, size_t size, Decode decode)
{
    ImageLib::MemoryByteSource source(data, size);
    auto image = decode(source);
    if (image) {
        const size_t count = size_t(image->GetWidth()) * size_t(image->GetHeight());
        if (count > 0) {
            volatile uint32_t first = image->GetBits()[0];
            volatile uint32_t last = image->GetBits()[count - 1];
            (void)first;
            (void)last;
        }
    }
    return 0;
}
