// A file that another process appends to while the program reads it, without a
// clock: while one lives, every read the opener makes of an opened file first
// appends `piece` to the file, until `most` bytes have been added (so that a
// reader that never stops at its bound still ends, and its test fails instead of
// hanging).
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

class GrowingFile {
public:
    GrowingFile(std::string path, std::string piece, uint64_t most);
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    uint64_t Added() const { return added; }

private:
    std::string path;
    std::string piece;
    uint64_t most;
    uint64_t added = 0;
};

} // namespace testsupport
