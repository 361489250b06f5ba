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
//
// Before main: from the program's first constructor (priority 101, before every
// static object of the program and its static libraries) to the start of its
// tests, every read of a file outside the system's folders (/proc, /sys, /dev,
// /etc, /usr, /lib) is recorded wherever it is, and the tests' start fails the
// program by naming them: a static object that reads a game file fails it. The
// shared libraries' own constructors run before that one and are not seen.
//
// Child processes: a command started by popen or system while a watch is on is
// recorded as such (what the child reads cannot be seen, so starting one counts
// as a read around the opener). Children started by fork and exec or by
// posix_spawn are not recorded: the program's own (the 3-D device's server, the
// shell's opener of links) are started that way and read no game file.
//
// What the watch cannot see: the system call itself (syscall(SYS_openat, ...),
// or an open made in assembly), which is how the opener opens, so that a read
// made that way around the opener passes; reads in a child process; and opens
// in shared libraries' constructors before the program's first. Those are held
// to the rule by review, not by this check.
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

    // The reads of files outside the system's folders made before the tests
    // began (the first call, or the first watch, ends the recording). The tests'
    // start asks it, and fails the program on any.
    static std::vector<std::string> OpensBeforeMain();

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
