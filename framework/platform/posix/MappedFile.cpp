// MappedFile on POSIX: a private read-only mmap of the whole file. The file
// descriptor is closed at once; the mapping keeps the contents reachable.
#include "framework/platform/MappedFile.h"

#include "framework/platform/Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

MappedFile::~MappedFile()
{
    Close();
}

bool MappedFile::Open(std::string_view path)
{
    Close();
    int fd = OpenRegularFile(path, O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size <= 0) {
        close(fd);
        return false;
    }
    size_t length = static_cast<size_t>(info.st_size);
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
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
