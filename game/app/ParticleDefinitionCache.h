// The definitions of the game's particle files by ".psi" path, read once and kept
// until exit: every effect the game shows is built from one of these records.
// Owned by the application; one thread at a time (the loading thread fills a
// cache of its own with the folder's files, which the main thread then takes).
#pragma once

#include "game/app/ParticleDefinition.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The most particle files a preload reads, and the most bytes of them. The game
// ships a dozen files of 130 bytes; a folder holding more has the rest refused
// unread (the first of them named on standard error), so that a folder of
// thousands of large files costs a bounded read. A file over the reader's own
// bound is refused unread by it and costs nothing here.
inline constexpr size_t kMostParticleFiles = 256;
inline constexpr uint64_t kMostParticleBytes = 4 * 1024 * 1024;

class ParticleDefinitionCache {
public:
    // The record of the path (exact, case-sensitive), read on first use. A file
    // that cannot be opened still gives a record: an all-zero definition, which
    // emits nothing and stops at once. The reference stays good until the cache
    // is destroyed.
    const CachedParticleDefinition& Get(const std::string& path);
    // The record of the path when it was read before; else the all-zero record
    // (an effect that shows nothing), without reading the file.
    const CachedParticleDefinition& Find(const std::string& path) const;
    // Reads the "*.psi" files on disk in the folder (not in the pak archive), in
    // the order the directory search gives, at most `most` of them and at most
    // `mostBytes` of them together: the first file past either bound is named on
    // standard error, and it and those after it are not read. Nothing when none matches.
    // `stop` is asked before each file and as its records are read: when it
    // answers true the preload ends, and the file it ended is not kept (a later
    // Get reads it). Returns how many files were past the bound.
    size_t Preload(const std::string& folder = "particles", const std::function<bool()>& stop = {},
        size_t most = kMostParticleFiles, uint64_t mostBytes = kMostParticleBytes);

    size_t GetCount() const { return entries.size(); }
    // Frees every definition; references handed out before are void.
    void Clear() { entries.clear(); }
    bool Contains(const std::string& path) const { return entries.count(path) != 0; }

private:
    std::map<std::string, CachedParticleDefinition> entries;
};
