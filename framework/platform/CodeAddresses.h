// What the platform knows about addresses in the running program's code: which
// module holds an address, in which of its loaded segments and at which offset, and
// the function, source file and line there (from the module's symbol table and
// debugging lines). Also the program's own loaded segments, and a short-lived
// write permission on them, for tools that patch constants in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CodeLocation {
    std::string modulePath; // empty when the address is in no module
    int segment = 0; // loaded segment of the module, from 1; 0 when in none
    uint64_t segmentOffset = 0; // from the segment's start
    std::string function; // demangled; empty when unknown
    uint64_t functionOffset = 0; // the address's distance from the function's start
    std::string sourceFile; // empty when no line is known
    int line = 0;
};

// Describes an address. The module, segment and offset come from the loader's
// list; the function and line from the symbol library, loaded on first use.
// False when the address lies in no module.
bool DescribeCodeAddress(uint64_t address, CodeLocation& location);

// A C++ symbol or type name as it is written in the source; the name itself
// when it cannot be read.
std::string Demangle(const char* name);

// A readable loaded segment of the running program itself (not of its libraries).
struct ImageSegment {
    const unsigned char* start;
    size_t length;
};
std::vector<ImageSegment> ProgramImageSegments();
// The running program's own file.
std::string ProgramFilePath();

// Makes the bytes [address, address + length) of the program's image writable,
// runs `write`, and puts the segment's protection back. False when the pages'
// protection could not be changed (nothing is written then).
bool WriteIntoImage(const void* address, size_t length, void (*write)(void* context), void* context);

} // namespace platform
