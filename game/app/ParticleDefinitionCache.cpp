// Loading particle definitions into the cache through a temporary effect.
#include "game/app/ParticleDefinitionCache.h"

#include "framework/platform/Files.h"
#include "game/app/ParticleEffect.h"

const CachedParticleDefinition& ParticleDefinitionCache::Get(const std::string& path)
{
    auto found = entries.find(path);
    if (found != entries.end())
        return found->second;
    std::unique_ptr<CParticleEffect> effect = CParticleEffect::LoadFromFile(path, nullptr, 0.0f, true);
    CachedParticleDefinition record;
    effect->CopyDefinition(record.definition);
    record.blend = effect->blend;
    return entries.emplace(path, record).first->second;
}

void ParticleDefinitionCache::Preload(const std::string& folder, const std::function<bool()>& stop)
{
    platform::DirectorySearch search;
    platform::FindData found;
    for (bool more = search.First(folder + "/*.psi", found); more; more = search.Next(found)) {
        if (stop && stop())
            return;
        const std::string path = folder + "/" + found.fileName;
        if (entries.count(path) != 0)
            continue;
        std::unique_ptr<CParticleEffect> effect = CParticleEffect::LoadFromFile(path, nullptr, 0.0f, true, stop);
        if (stop && stop())
            return;
        CachedParticleDefinition record;
        effect->CopyDefinition(record.definition);
        record.blend = effect->blend;
        entries.emplace(path, record);
    }
}
