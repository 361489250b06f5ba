// The growing file: the opener's read hook appends to it.
#include "tests/support/GrowingFile.h"

#include "framework/platform/FileOpener.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace testsupport {

GrowingFile::GrowingFile(std::string path, std::string piece, uint64_t most)
    : path(std::move(path))
    , piece(std::move(piece))
    , most(most)
{
    platform::SetReadHookForTests([this](int) {
        if (added >= this->most)
            return;
        // The test's own write, in the writer's way: not a read of the program's.
        std::FILE* more = std::fopen(this->path.c_str(), "ab");
        if (!more)
            return;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(this->piece.size(), this->most - added));
        added += std::fwrite(this->piece.data(), 1, length, more);
        std::fclose(more);
    });
}

GrowingFile::~GrowingFile()
{
    platform::SetReadHookForTests({});
}

} // namespace testsupport
