// The definitions of the game's particle files by ".psi" path, read once and kept
// until exit: every effect the game shows is built from one of these records.
// Owned by the application; one thread at a time (the loading thread fills a
// cache of its own with the folder's files, which the main thread then takes).
#pragma once

#include "game/app/ParticleDefinition.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

// The most particle files a preload reads. The game ships about a dozen; a
// folder holding more has the rest refused unread (named once on standard
// error), so that a folder of thousands of files costs a bounded read.
inline constexpr size_t kMostParticleFiles = 256;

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
    // the order the directory search gives, at most `most` of them: a folder
    // holding more has the first file past the bound named on standard error,
    // and that file and those after it are not read. Nothing when none matches.
    // `stop` is asked before each file and as its records are read: when it
    // answers true the preload ends, and the file it ended is not kept (a later
    // Get reads it). Returns how many files were past the bound.
    size_t Preload(const std::string& folder = "particles", const std::function<bool()>& stop = {},
        size_t most = kMostParticleFiles);

    size_t GetCount() const { return entries.size(); }
    // Frees every definition; references handed out before are void.
    void Clear() { entries.clear(); }
    bool Contains(const std::string& path) const { return entries.count(path) != 0; }

private:
    std::map<std::string, CachedParticleDefinition> entries;
};
