// MappedFile on POSIX: a private read-only mmap of the whole file. The file
// descriptor is closed at once; the mapping keeps the contents reachable.
#include "framework/platform/MappedFile.h"

#include "framework/platform/FileOpener.h"

#include <sys/mman.h>

namespace platform {

MappedFile::~MappedFile()
{
    Close();
}

bool MappedFile::Open(const FileRow& row, std::string_view path)
{
    Close();
    OpenedFile opened = OpenToRead(row, path);
    if (!opened || opened.Length() == 0)
        return false;
    const size_t length = static_cast<size_t>(opened.Length());
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, opened.Descriptor(), 0);
    if (view == MAP_FAILED)
        return false;
    data = static_cast<const uint8_t*>(view);
    size = length;
    return true;
}

void MappedFile::Close()
{
    if (data)
        munmap(const_cast<uint8_t*>(data), size);
    data = nullptr;
    size = 0;
}

} // namespace platform
