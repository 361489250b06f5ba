// The definitions of the game's particle files by ".psi" path, read once and kept
// until exit: every effect the game shows is built from one of these records.
// Owned by the application; main thread only.
#pragma once

#include "game/app/ParticleDefinition.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

class ParticleDefinitionCache {
public:
    // The record of the path (exact, case-sensitive), read on first use. A file
    // that cannot be opened still gives a record: an all-zero definition, which
    // emits nothing and stops at once. The reference stays good until the cache
    // is destroyed.
    const CachedParticleDefinition& Get(const std::string& path);
    // Reads every "*.psi" on disk in the folder (not in the pak archive), in the
    // order the directory search gives; nothing when none matches. `stop` is
    // asked before each file and as its records are read: when it answers true
    // the preload ends, and the file it ended is not kept (a later Get reads it).
    void Preload(const std::string& folder = "particles", const std::function<bool()>& stop = {});

    size_t GetCount() const { return entries.size(); }
    // Frees every definition; references handed out before are void.
    void Clear() { entries.clear(); }
    bool Contains(const std::string& path) const { return entries.count(path) != 0; }

private:
    std::map<std::string, CachedParticleDefinition> entries;
};
