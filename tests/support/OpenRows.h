// The rows of the opener's bounds (framework/platform/FileOpener.h) that the
// readers open their files with: while a watch lives, the opener's observer
// (platform::SetOpenObserver: every open to read through the opener, on any
// thread, and every entry of the data archive) notes each open with its row
// and the path as the reader named it. For the tests that each reader opens
// with its own row, not another's larger bound.
//
// One watch at a time; the observer is the program's only one while it lives
// (MainThreadReadWatch sets it too: the two are not made together).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class OpenRowWatch {
public:
    OpenRowWatch();
    ~OpenRowWatch();
    OpenRowWatch(const OpenRowWatch&) = delete;
    OpenRowWatch& operator=(const OpenRowWatch&) = delete;

    // The rows, as the docs' table names them, of the opens of paths that
    // hold `part`: each row once, in the order first seen.
    std::vector<std::string> RowsOpening(std::string_view part) const;
    // Every open noted, "row: path" one a line, for a failure message.
    std::string Describe() const;
    void Clear();
};

} // namespace testsupport
