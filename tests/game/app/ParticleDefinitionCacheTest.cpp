// The particle-definition cache: one read per path, the preload of a folder's
// ".psi" files, records for files that do not exist, files past the size bound,
// and a preload that ends with the run.
#include "ParticleFileFixtures.h"

#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "game/app/ParticleDefinitionCache.h"
#include "game/app/ParticleFileReader.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A file of `size` bytes: the definition, one-byte records of an unknown tag,
// and a blend record as its last two bytes, so that a reading that reaches the
// end shows it.
std::string PsiOfSize(const ParticleDefinition& definition, size_t size)
{
    PsiBytes file(definition);
    file.bytes.resize(size - 2, 9);
    file.Bytes({ 0, 1 });
    return file.String();
}

// A file over the bound is refused unread, named once however often it is asked
// for; a file at the bound is read to its end. The bound holds when the file is
// preloaded and when an effect asks for it, however large the file is.
TEST(ParticleDefinitionCache, AFileLargerThanTheBoundIsRefusedUnreadAndNamedOnce)
{
    TempFolder folder;
    std::vector<std::string> said;
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    ParticleDefinition d;
    d.emissionRate = 12;
    const struct {
        const char* name;
        size_t size;
        bool read;
    } cases[] = {
        { "at.psi", kMaxParticleFileBytes, true },
        { "over.psi", kMaxParticleFileBytes + 1, false },
        { "far_over.psi", 8 * kMaxParticleFileBytes, false },
    };
    for (const auto& c : cases)
        folder.Write(std::string("particles/") + c.name, PsiOfSize(d, c.size));
    ParticleDefinitionCache cache;
    cache.Preload(folder / "particles");
    EXPECT_EQ(cache.GetCount(), 3u);
    ParticleDefinitionCache later;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / (std::string("particles/") + c.name);
        const CachedParticleDefinition& record = cache.Get(path);
        EXPECT_EQ(record.definition.emissionRate, c.read ? 12 : 0);
        EXPECT_EQ(record.blend, c.read);
        EXPECT_EQ(later.Get(path).definition, record.definition);
        const std::string line = "reefcast: " + path
            + ": the particle file is larger than 1 MB and is not read; its effect shows nothing\n";
        EXPECT_EQ(std::count(said.begin(), said.end(), line), c.read ? 0 : 1);
    }
    EXPECT_EQ(said.size(), 2u);
}

// The preload asks before each file, between pieces of its records and after
// it: a run that ends keeps the files read whole before, and reads no further.
TEST(ParticleDefinitionCache, APreloadEndsWithTheRun)
{
    TempFolder folder;
    ParticleDefinition d;
    d.emissionRate = 5;
    // Three pieces of records a file: five checks a file (before it, three in
    // its records, after it).
    for (const char* name : { "a.psi", "b.psi", "c.psi" })
        folder.Write(std::string("particles/") + name, PsiOfSize(d, 128 + 3 * kParticleRecordsBetweenChecks));
    const struct {
        int stopAt; // the first check that answers true (and every later one); 0: none
        size_t kept;
    } cases[] = {
        { 0, 3 }, { 1, 0 }, // before the first file
        { 3, 0 }, // in the first file's records
        { 5, 0 }, // after the first file's records
        { 6, 1 }, // before the second file
        { 8, 1 }, // in the second file's records
        { 11, 2 }, // before the third file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        int checks = 0;
        ParticleDefinitionCache cache;
        cache.Preload(folder / "particles", [&] { return ++checks >= c.stopAt && c.stopAt != 0; });
        EXPECT_EQ(cache.GetCount(), c.kept);
        if (c.stopAt == 0)
            EXPECT_EQ(checks, 3 * 5);
        else
            EXPECT_LE(checks, c.stopAt + 1) << "nothing is read after the run ended";
    }
}

// The preload reads at most its count of files and its total of bytes: the
// first file past either is named once, and neither it nor any after it is
// read; a folder within both is read whole and nothing is said.
TEST(ParticleDefinitionCache, APreloadReadsWithinItsCountAndBytesAndNamesTheFirstPast)
{
    const struct {
        const char* what;
        size_t most;
        uint64_t mostBytes;
        size_t kept;
    } cases[] = {
        { "count", 3, 1 << 20, 3 },
        { "bytes", 100, 3 * 200 + 199, 3 },
        { "within both", 5, 5 * 200, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        for (int i = 0; i < 5; ++i)
            folder.Write("particles/p" + std::to_string(i) + ".psi", PsiOfSize(ParticleDefinition(), 200));
        std::vector<std::string> said;
        platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
        ParticleDefinitionCache cache;
        const size_t past = cache.Preload(folder / "particles", {}, c.most, c.mostBytes);
        EXPECT_EQ(cache.GetCount(), c.kept);
        EXPECT_EQ(past, 5 - c.kept);
        EXPECT_EQ(said.size(), c.kept < 5 ? 1u : 0u);
        for (const std::string& line : said)
            EXPECT_NE(line.find("those listed after it are not read"), std::string::npos) << line;
    }
}

} // namespace
