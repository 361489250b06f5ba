// The particle-definition cache: one read per path, the preload of a folder's
// ".psi" files, and records for files that do not exist.
#include "ParticleFileFixtures.h"

#include "framework/platform/Files.h"
#include "game/app/ParticleDefinitionCache.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(ParticleDefinitionCache, ReadsEachPathOnceAndKeepsTheBlendFlag)
{
    TempFolder folder;
    ParticleDefinition d;
    d.emissionRate = 12;
    const std::string path = folder.Write("particles/trail.psi", PsiBytes(d).Bytes({ 0, 1 }).String());
    ParticleDefinitionCache cache;
    const CachedParticleDefinition& record = cache.Get(path);
    EXPECT_EQ(record.definition, d);
    EXPECT_TRUE(record.blend);
    // A changed file is not read again: the record stays as first read.
    folder.Write("particles/trail.psi", PsiBytes().String());
    EXPECT_EQ(&cache.Get(path), &record);
    EXPECT_EQ(record.definition.emissionRate, 12);

    const CachedParticleDefinition& missing = cache.Get(folder / "particles/none.psi");
    EXPECT_EQ(missing.definition, ParticleDefinition());
    EXPECT_FALSE(missing.blend);
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST(ParticleDefinitionCache, PreloadReadsTheFoldersParticleFiles)
{
    TempFolder folder;
    folder.Write("particles/a.psi", PsiBytes().String());
    folder.Write("particles/b.psi", PsiBytes().String());
    folder.Write("particles/readme.txt", "not a particle file");
    const std::string empty = folder / "empty";
    ASSERT_TRUE(platform::CreateFolder(empty));

    ParticleDefinitionCache cache;
    cache.Preload(empty);
    EXPECT_EQ(cache.GetCount(), 0u);
    cache.Preload(folder / "particles");
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_TRUE(cache.Contains(folder / "particles/a.psi"));
    EXPECT_TRUE(cache.Contains(folder / "particles/b.psi"));
}

} // namespace
