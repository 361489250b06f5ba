// Loading particle definitions into the cache through a temporary effect.
#include "game/app/ParticleDefinitionCache.h"

#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "game/app/ParticleEffect.h"
#include "game/app/ParticleFileReader.h"

#include <string>

const CachedParticleDefinition& ParticleDefinitionCache::Get(const std::string& path)
{
    auto found = entries.find(path);
    if (found != entries.end())
        return found->second;
    // The load hands back an effect even when the file cannot be read, so no null check is needed.
    // The image is null because only the definition and the blend flag are taken before the effect
    // is dropped.
    std::unique_ptr<CParticleEffect> effect = CParticleEffect::LoadFromFile(path, nullptr, 0.0f, true);
    CachedParticleDefinition record;
    effect->CopyDefinition(record.definition);
    record.blend = effect->blend;
    // A failed load is stored as well, so the path is not tried again until Clear. A map's entries
    // stay where they are when others are added, which keeps references handed out earlier good.
    return entries.emplace(path, record).first->second;
}

const CachedParticleDefinition& ParticleDefinitionCache::Find(const std::string& path) const
{
    // Static, because the reference returned must outlive the call; every path not found shares
    // this one record.
    static const CachedParticleDefinition kNothing {};
    auto found = entries.find(path);
    return found != entries.end() ? found->second : kNothing;
}

size_t ParticleDefinitionCache::Preload(
    const std::string& folder, const std::function<bool()>& stop, size_t most, uint64_t mostBytes)
{
    platform::DirectorySearch search;
    platform::FindData found;
    size_t read = 0;
    uint64_t bytes = 0;
    size_t past = 0;
    for (bool more = search.First(folder + "/*.psi", found); more; more = search.Next(found)) {
        if (stop && stop())
            return past;
        const std::string path = folder + "/" + found.fileName;
        // A path already held uses up neither bound and is not counted as past them.
        if (entries.count(path) != 0)
            continue;
        // An oversized file adds no bytes to the sum but still takes one of the `most` places, and
        // its empty record is kept.
        const uint64_t cost = found.fileSize <= kMaxParticleFileBytes ? found.fileSize : 0;
        // Once one file is past the bound, all later ones not yet held are too, even a small one
        // that would still fit. With `most` at 2 and five new files, two are read and 3 is
        // returned.
        if (past > 0 || read >= most || bytes + cost > mostBytes) {
            // Only counted from here: listing a name costs little next to reading
            // its file.
            if (past++ == 0)
                platform::TellRefused(path,
                    "the particle folder holds more than " + std::to_string(most) + " particle files or "
                        + platform::DescribeBytes(mostBytes)
                        + " of them: this one and those listed after it are not read, and their effects show "
                          "nothing");
            continue;
        }
        ++read;
        bytes += cost;
        std::unique_ptr<CParticleEffect> effect = CParticleEffect::LoadFromFile(path, nullptr, 0.0f, true, stop);
        // Asked again because the load may have been cut short by `stop`, and the effect does not
        // tell: a blend record further on could be missing, so nothing is stored.
        if (stop && stop())
            return past;
        CachedParticleDefinition record;
        effect->CopyDefinition(record.definition);
        record.blend = effect->blend;
        entries.emplace(path, record);
    }
    return past;
}
