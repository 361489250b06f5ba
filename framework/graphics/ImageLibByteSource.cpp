// The byte sources of the picture decoders.
#include "framework/graphics/ImageLibByteSource.h"

#include <algorithm>
#include <cstring>

namespace ImageLib {

size_t MemoryByteSource::Read(void* buffer, size_t count)
{
    size_t copied = std::min(count, size - position);
    if (copied > 0)
        std::memcpy(buffer, data + position, copied);
    position += copied;
    return copied;
}

bool MemoryByteSource::Seek(uint64_t offset)
{
    position = static_cast<size_t>(std::min<uint64_t>(offset, size));
    return position == offset;
}

} // namespace ImageLib
