// The byte sources of the picture decoders.
#include "framework/graphics/ImageLibByteSource.h"

#include "framework/core/PakInterface.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace ImageLib {

size_t MemoryByteSource::Read(void* buffer, size_t count)
{
    // Seek never leaves the position past size, so this subtraction cannot wrap.
    size_t copied = std::min(count, size - position);
    // An empty source may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (copied > 0)
        std::memcpy(buffer, data + position, copied);
    position += copied;
    return copied;
}

bool MemoryByteSource::Seek(uint64_t offset)
{
    // Clamped in 64 bits before the cast, so a huge offset cannot wrap where size_t is narrower.
    // With 10 bytes, Seek(12) stops at 10 and returns false.
    position = static_cast<size_t>(std::min<uint64_t>(offset, size));
    return position == offset;
}

size_t PakByteSource::Read(void* buffer, size_t count)
{
    return PakFileRead(buffer, 1, count, file);
}

bool PakByteSource::Seek(uint64_t offset)
{
    // An archive entry's seek stops at its end and still reports success; the
    // position tells.
    if (offset > static_cast<uint64_t>(LONG_MAX))
        return false;
    PakFileSeek(file, static_cast<long>(offset), SEEK_SET);
    return Tell() == offset;
}

uint64_t PakByteSource::Tell()
{
    long position = PakFileTell(file);
    // A negative position would otherwise turn into a huge unsigned one.
    return position > 0 ? static_cast<uint64_t>(position) : 0;
}

uint64_t PakByteSource::Size()
{
    // Measuring moves the file's own position, so it is kept here and put back for the next Read.
    long position = PakFileTell(file);
    PakFileSeek(file, 0, SEEK_END);
    long end = PakFileTell(file);
    PakFileSeek(file, position, SEEK_SET);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

} // namespace ImageLib
