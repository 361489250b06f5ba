// The check on what runs that every file the program reads comes through the
// opener (framework/platform/FileOpener.h). The test program's own definitions of
// the C library's open entry points (open, open64, openat, openat64, their
// fortified forms, creat, creat64, fopen, fopen64, freopen, freopen64) stand in
// front of the library's, in the program and in every shared library it loads
// (the C++ library's streams, libpng's and SDL's own file functions), and pass
// each call on to the next definition (the sanitizers' or the C library's).
// While a watch lives, every such open of a path inside one of its folders that
// can read (not write-only, not a folder) is recorded. The opener opens with the
// system call itself and never passes here, so what a watch records is an open
// that went around it. Writers (write-only opens) are not recorded.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class OpenWatch {
public:
    // Watches the folders (made absolute, links resolved) until it goes.
    explicit OpenWatch(std::vector<std::string> folders);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The opens seen so far: the entry point and the path, one a line.
    std::vector<std::string> Opens() const;
    // The opens seen, as one text for a failure message.
    std::string Describe() const;
    void Clear();

    // A test's own reads of what the program wrote are not the program's: a
    // pause stops the recording (on every thread) until it goes.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };
};

} // namespace testsupport
