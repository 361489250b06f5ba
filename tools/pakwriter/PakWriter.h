// Builds pak archives: the names in the archive's form, the directory and the
// data, every byte scrambled. The program itself only reads archives; the
// pakwriter command and the tests write them with this code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PakWriterEntry {
    std::string name; // a relative path, either separator
    std::vector<uint8_t> data;
    uint64_t fileTime = 0; // FILETIME
};

// The stored form of a relative path: separator runs become one '\', case is
// kept. False for a name the archive cannot hold: empty, absolute, with a "." or
// ".." component, or longer than 255 bytes.
bool MakePakEntryName(const std::string& path, std::string& stored);

// Builds the scrambled archive with the entries in the given order. False, with a
// message, when a name cannot be stored, two names differ only in case, or the
// archive would pass the readers' limits of 2^31 - 1 bytes or kPakMaxEntries files.
bool BuildPakArchive(const std::vector<PakWriterEntry>& entries, std::vector<uint8_t>& archive, std::string& error);

// Every regular file below the folder, named relative to it and ordered by name.
// Symbolic links are skipped.
bool CollectPakFolder(const std::string& folder, std::vector<PakWriterEntry>& entries, std::string& error);

// Packs the folder into an archive written atomically at `archivePath`.
bool PackFolder(const std::string& folder, const std::string& archivePath, std::string& error);
