// Where the picture decoders take their bytes from: a small read/seek/tell interface,
// with one source over bytes in memory (tests, fuzzers, benchmarks) and one over a
// file opened through the pak-aware file functions (the file readers).
#pragma once

#include <cstddef>
#include <cstdint>

struct PakFileHandle;

namespace ImageLib {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Copies up to `count` bytes from the position and advances past them; the
    // number copied, less than `count` only at the end.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Moves to `offset` bytes from the start, at most to the end; false when the
    // position could not be set exactly there.
    virtual bool Seek(uint64_t offset) = 0;
    virtual uint64_t Tell() = 0;
    // The number of bytes from the start to the end.
    virtual uint64_t Size() = 0;
};

// Bytes the caller keeps alive for as long as the source is read.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const void* data, size_t size)
        : data(static_cast<const uint8_t*>(data))
        , size(size)
    {
    }

    size_t Read(void* buffer, size_t count) override;
    bool Seek(uint64_t offset) override;
    uint64_t Tell() override { return position; }
    uint64_t Size() override { return size; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// A file opened through the pak-aware file functions, which may lie in the pak
// archive or on disk. The caller opens and closes it. An entry of the archive
// ends at its size; a file on disk reads no further than the bound of the row it
// was opened with, however it grows while it is read (a read there gives
// nothing, and PakFileFault tells why).
class PakByteSource : public ByteSource {
public:
    explicit PakByteSource(PakFileHandle* file)
        : file(file)
    {
    }

    size_t Read(void* buffer, size_t count) override;
    bool Seek(uint64_t offset) override;
    uint64_t Tell() override;
    uint64_t Size() override;

private:
    PakFileHandle* file;
};

} // namespace ImageLib
