// What the fuzz targets of the file readers share: the input handed over as a
// file, since those readers take a path. The bytes live in an anonymous memory
// file named through /proc/self/fd, so a run touches no disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInputFile {
public:
    FuzzInputFile(const uint8_t* data, size_t size)
    {
        fd = memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd < 0)
            return;
        size_t written = 0;
        while (written < size) {
            ssize_t n = write(fd, data + written, size - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        lseek(fd, 0, SEEK_SET);
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~FuzzInputFile()
    {
        if (fd >= 0)
            close(fd);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    bool IsOpen() const { return fd >= 0; }
    const std::string& Path() const { return path; }

private:
    int fd = -1;
    std::string path;
};
