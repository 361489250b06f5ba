// The growing file: the opener's read hook appends to it.
#include "tests/support/GrowingFile.h"

#include "framework/platform/FileOpener.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

GrowingFile::GrowingFile(std::string path, uint64_t step, uint64_t most, char fill)
    : path(std::move(path))
    , step(step)
    , most(most)
    , fill(fill)
{
    platform::SetReadHookForTests([this](int) {
        if (added >= this->most)
            return;
        const std::string piece(static_cast<size_t>(std::min(this->step, this->most - added)), this->fill);
        // The test's own write, in the writer's way: not a read of the program's.
        std::FILE* more = std::fopen(this->path.c_str(), "ab");
        if (!more)
            return;
        added += std::fwrite(piece.data(), 1, piece.size(), more);
        std::fclose(more);
    });
}

GrowingFile::~GrowingFile()
{
    platform::SetReadHookForTests({});
}

} // namespace testsupport
