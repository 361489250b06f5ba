// The decoded-sound cache: the file's layout byte for byte, the cache tried before
// the source, a touched source decoded again, and pak-only sources.
#include "AudioFixtures.h"

#include "framework/audio/DSoundManager.h"
#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "support/FileSizeLimit.h"
#include "support/KilledWriters.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"
#include "tools/pakwriter/PakWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace audiotest;

namespace {

constexpr int64_t kFirstTime = 1577836800; // 2020-01-01, seconds since 1970
constexpr int64_t kLaterTime = 1609459200; // 2021-01-01

class SoundCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder = platform::CurrentFolder();
        savedAppData = GetAppDataFolder();
        ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
        SetAppDataFolder(folder / "appdata/");
    }
    void TearDown() override
    {
        platform::SetCurrentFolder(savedFolder);
        SetAppDataFolder(savedAppData);
    }

    // Writes a source file relative to the working folder with a known write time.
    void WriteSource(const std::string& name, const Bytes& bytes, int64_t seconds)
    {
        folder.Write(name, AsString(bytes));
        std::filesystem::last_write_time(
            folder / name, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
    }
    std::string CachePath(const std::string& name)
    {
        return folder / ("appdata/cached/" + FileNameFromData(name) + ".wav");
    }
    std::unique_ptr<DSoundManager> NewManager()
    {
        return std::make_unique<DSoundManager>(std::make_shared<platform::HeadlessAudioDevice>(), false);
    }
    // Changes the cached samples in place, so a later load shows whether it read the cache.
    void MarkCachedSamples(const std::string& name)
    {
        Bytes cache = ReadFileBytes(CachePath(name));
        ASSERT_GT(cache.size(), 2u);
        cache[cache.size() - 2] ^= 0x11;
        ASSERT_TRUE(platform::WriteFileAtomically(CachePath(name), cache.data(), cache.size()));
    }

    TempFolder folder;
    std::string savedFolder, savedAppData;
};

// The expected cache file, laid out field by field.
Bytes ExpectedCache(
    const platform::PcmFormat& format, const std::string& source, uint64_t fileTime, uint8_t key, const Bytes& samples)
{
    Bytes out;
    PutTag(out, "RIFF");
    PutLittle(out, uint32_t(samples.size() + 36), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLittle(out, 16, 4);
    PutLittle(out, 1, 2);
    PutLittle(out, format.channels, 2);
    PutLittle(out, format.sampleRate, 4);
    PutLittle(out, format.sampleRate * format.BlockAlign(), 4);
    PutLittle(out, format.BlockAlign(), 2);
    PutLittle(out, format.bitsPerSample, 2);
    PutTag(out, "dep ");
    PutLittle(out, uint32_t(source.size() + 10), 4);
    PutLittle(out, uint32_t(source.size()), 2);
    out.insert(out.end(), source.begin(), source.end());
    PutLittle(out, uint32_t(fileTime), 4);
    PutLittle(out, uint32_t(fileTime >> 32), 4);
    PutTag(out, "xor ");
    PutLittle(out, 1, 4);
    out.push_back(key);
    PutTag(out, "data");
    PutLittle(out, uint32_t(samples.size()), 4);
    for (uint8_t byte : samples)
        out.push_back(byte ^ key);
    return out;
}

TEST_F(SoundCache, AuSoundIsCachedInTheWavLayout)
{
    // An 11-byte source path: the "dep " chunk is 21 bytes and the samples start at 82.
    const Bytes codes { 0xF0, 0x70, 0xFF, 0x80 };
    WriteSource("abcd/efg.au", MakeAu(24, 4, 1, 8000, 1, codes), kFirstTime);
    auto manager = NewManager();
    ASSERT_TRUE(manager->LoadSoundAt(5, "abcd/efg"));
    const Bytes cache = ReadFileBytes(CachePath("abcd/efg"));
    ASSERT_EQ(cache.size(), 82u + 8u);
    const uint8_t key = cache[62 + 11];
    const Bytes samples = manager->GetSoundData(5)->Bytes();
    EXPECT_EQ(samples, (Bytes { 120, 0, 0x88, 0xFF, 0, 0, 0x7C, 0x7D }));
    EXPECT_EQ(
        cache, ExpectedCache({ 1, 16, 8000 }, "abcd/efg.au", platform::FileTimeFromUnix(kFirstTime), key, samples));
}

TEST_F(SoundCache, OggSoundIsCachedInTheWavLayout)
{
    WriteSource("music/tone.ogg", ReadFileBytes(Fixture("tone_stereo_44100.ogg")), kFirstTime);
    auto manager = NewManager();
    ASSERT_TRUE(manager->LoadSoundAt(6, "music/tone"));
    const Bytes cache = ReadFileBytes(CachePath("music/tone"));
    const std::string source = "music/tone.ogg";
    ASSERT_GT(cache.size(), 62 + source.size());
    const uint8_t key = cache[62 + source.size()];
    const Bytes samples = manager->GetSoundData(6)->Bytes();
    ASSERT_EQ(samples.size(), 4000u);
    EXPECT_EQ(cache, ExpectedCache({ 2, 16, 44100 }, source, platform::FileTimeFromUnix(kFirstTime), key, samples));
}

TEST_F(SoundCache, CacheIsReadBeforeTheSourceAndATouchedSourceIsDecodedAgain)
{
    WriteSource("fx/beep.au", MakeAu(24, 2, 1, 8000, 1, { 0xF0, 0xF0 }), kFirstTime);
    ASSERT_TRUE(NewManager()->LoadSoundAt(1, "fx/beep"));

    MarkCachedSamples("fx/beep");
    auto fromCache = NewManager();
    ASSERT_TRUE(fromCache->LoadSoundAt(1, "fx/beep"));
    EXPECT_NE(fromCache->GetSoundData(1)->Bytes(), (Bytes { 120, 0, 120, 0 })) << "the cache was not read";

    // New samples and a new time: the stale cache is refused and written again.
    WriteSource("fx/beep.au", MakeAu(24, 2, 1, 8000, 1, { 0x70, 0x70 }), kLaterTime);
    auto redecoded = NewManager();
    ASSERT_TRUE(redecoded->LoadSoundAt(1, "fx/beep"));
    const Bytes fresh { 0x88, 0xFF, 0x88, 0xFF };
    EXPECT_EQ(redecoded->GetSoundData(1)->Bytes(), fresh);
    const Bytes cache = ReadFileBytes(CachePath("fx/beep"));
    EXPECT_EQ(cache,
        ExpectedCache({ 1, 16, 8000 }, "fx/beep.au", platform::FileTimeFromUnix(kLaterTime), cache[62 + 10], fresh));
}

TEST_F(SoundCache, PakOnlySourceKeepsItsCache)
{
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(BuildPakArchive({ { "paks/beep.au", MakeAu(24, 2, 1, 8000, 1, { 0xF0, 0x70 }) } }, archive, error))
        << error;
    folder.Write("main.pak", AsString(archive));
    auto pak = std::make_unique<PakInterface>();
    ASSERT_TRUE(pak->LoadPakFile(folder / "main.pak"));

    ASSERT_TRUE(NewManager()->LoadSoundAt(2, "paks/beep"));
    const Bytes cache = ReadFileBytes(CachePath("paks/beep"));
    ASSERT_EQ(cache.size(), 71u + 12u + 4u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cache[58 + i], 0) << "the time of a source that is not on disk is 0";

    MarkCachedSamples("paks/beep");
    auto again = NewManager();
    ASSERT_TRUE(again->LoadSoundAt(2, "paks/beep"));
    EXPECT_NE(again->GetSoundData(2)->Bytes(), (Bytes { 120, 0, 0x88, 0xFF })) << "the cache was not read";
}

TEST_F(SoundCache, LongSourceNamesKeepTheirCache)
{
    const std::string name = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
    WriteSource(name + ".au", MakeAu(24, 2, 1, 8000, 1, { 0xF0, 0xF0 }), kFirstTime);
    ASSERT_TRUE(NewManager()->LoadSoundAt(3, name));
    MarkCachedSamples(name);
    auto again = NewManager();
    ASSERT_TRUE(again->LoadSoundAt(3, name));
    EXPECT_NE(again->GetSoundData(3)->Bytes(), (Bytes { 120, 0, 120, 0 })) << "the cache was not read";
}

// Each sound has its own cache: names that differ only in case meet in no file,
// even where files are looked up without regard to case, and a cache file that
// another sound's name reached (two long names whose hashes are alike) names its
// source, so the sound is decoded again instead of playing the other's samples.
TEST_F(SoundCache, EverySoundPlaysItsOwnSamplesWhateverTheirNamesShare)
{
    WriteSource("fx/Beep.au", MakeAu(24, 2, 1, 8000, 1, { 0xF0, 0xF0 }), kFirstTime);
    WriteSource("fx/beep.au", MakeAu(24, 2, 1, 8000, 1, { 0x70, 0x70 }), kFirstTime);
    const Bytes upper { 120, 0, 120, 0 }, lower { 0x88, 0xFF, 0x88, 0xFF };
    for (int run = 0; run < 2; ++run) { // decoded, then from the caches
        auto manager = NewManager();
        ASSERT_TRUE(manager->LoadSoundAt(1, "fx/Beep"));
        ASSERT_TRUE(manager->LoadSoundAt(2, "fx/beep"));
        EXPECT_EQ(manager->GetSoundData(1)->Bytes(), upper);
        EXPECT_EQ(manager->GetSoundData(2)->Bytes(), lower);
    }
    EXPECT_NE(CachePath("fx/Beep"), CachePath("fx/beep"));

    // Another sound's cache file under this sound's cache name.
    WriteSource("fx/other.au", MakeAu(24, 2, 1, 8000, 1, { 0xF0, 0x70 }), kFirstTime);
    ASSERT_TRUE(NewManager()->LoadSoundAt(3, "fx/other"));
    const Bytes others = ReadFileBytes(CachePath("fx/other"));
    ASSERT_TRUE(platform::WriteFileAtomically(CachePath("fx/beep"), others.data(), others.size()));
    auto manager = NewManager();
    ASSERT_TRUE(manager->LoadSoundAt(2, "fx/beep"));
    EXPECT_EQ(manager->GetSoundData(2)->Bytes(), lower);
    // A cache file that names no source at all is not played either.
    folder.Write("appdata/cached/" + FileNameFromData("fx/beep") + ".wav", AsString(MakeWav({}, Samples16(3, 4))));
    ASSERT_TRUE(manager->LoadSoundAt(2, "fx/beep"));
    EXPECT_EQ(manager->GetSoundData(2)->Bytes(), lower);
}

// A manifest's name with ".." or folders in it is cached in "cached" itself: the
// file it would name outside (a "victim.wav" the user can write) is never touched.
TEST_F(SoundCache, NamesFromTheManifestNeverWriteOutsideTheCache)
{
    const Bytes au = MakeAu(24, 2, 1, 8000, 1, { 0xF0, 0xF0 });
    folder.Write("victim.wav", "the user's own");
    folder.Write("appdata/victim.wav", "the user's own");
    WriteSource("victim.au", au, kFirstTime);
    WriteSource("game/victim.au", au, kFirstTime);
    WriteSource("game/run/fx/beep.au", au, kFirstTime);
    ASSERT_TRUE(platform::SetCurrentFolder(folder / "game/run"));
    for (const char* name : { "../victim", "../../victim", "..\\..\\victim", "fx/../../../victim", "./../victim" }) {
        SCOPED_TRACE(name);
        auto manager = NewManager();
        ASSERT_TRUE(manager->LoadSoundAt(1, name));
        EXPECT_TRUE(platform::FileExists(CachePath(name)));
    }
    EXPECT_EQ(folder.Read("victim.wav"), "the user's own");
    EXPECT_EQ(folder.Read("appdata/victim.wav"), "the user's own");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "appdata")) {
        if (entry.path() != folder / "appdata/victim.wav") {
            EXPECT_TRUE(entry.is_regular_file() ? entry.path().parent_path() == folder / "appdata/cached"
                                                : entry.path() == folder / "appdata/cached")
                << entry.path();
        }
    }
}

TEST_F(SoundCache, AbsoluteAndDriveNamesAreNeverCached)
{
    const Bytes au = MakeAu(24, 2, 1, 8000, 1, { 0xF0, 0xF0 });
    WriteSource("abs/beep.au", au, kFirstTime);
    WriteSource("C:/beep.au", au, kFirstTime);
    auto manager = NewManager();
    EXPECT_TRUE(manager->LoadSoundAt(1, folder / "abs/beep"));
    EXPECT_TRUE(manager->LoadSoundAt(2, "C:/beep"));
    EXPECT_FALSE(platform::FileExists(folder / "appdata/cached"));
}

TEST_F(SoundCache, PlainWavIsNotCached)
{
    WriteSource("fx/plain.wav", MakeWav({}, Samples16(3, 4)), kFirstTime);
    auto manager = NewManager();
    ASSERT_TRUE(manager->LoadSoundAt(1, "fx/plain"));
    EXPECT_FALSE(platform::FileExists(CachePath("fx/plain")));
}

// A cache write killed at any moment leaves the old cache or a new one, never a mix.
TEST_F(SoundCache, KilledWritersLeaveAWholeFile)
{
    // Long sounds, so that a write takes long enough to be killed part-way.
    auto manager = NewManager();
    const char* names[] = { "fx/a", "fx/b", "fx/c" };
    std::vector<std::string> wholeFiles;
    for (int i = 0; i < 3; ++i) {
        WriteSource(std::string(names[i]) + ".au",
            MakeAu(24, 100000, 1, 8000, 1, Bytes(100000, static_cast<uint8_t>(0x10 * (i + 1)))), kFirstTime);
        ASSERT_TRUE(manager->LoadSoundAt(i + 1, names[i]));
        wholeFiles.push_back(AsString(ReadFileBytes(CachePath(names[i]))));
    }

    const std::string path = CachePath("fx/a");
    const KillTrialOutcome outcome = RunKillTrials(
        path, [&](int i) { manager->WriteCachedWav(path, 2 + i % 2, std::string(names[1 + i % 2]) + ".au"); },
        wholeFiles, 100, 20261214);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_GT(outcome.newFiles, 0);
}

// With a full disk or a read-only cache folder the sounds still load, the failure
// is said once, and the caches already written stay. Returns the faults found.
std::string TryLoadingWithoutCache(DSoundManager& manager, const std::string& savedCache, const std::string& savedPath)
{
    std::vector<std::string> messages;
    platform::DebugOutputCapture capture([&](std::string_view text) { messages.emplace_back(text); });
    std::string faults;
    if (!manager.LoadSoundAt(2, "fx/other") || !manager.LoadSoundAt(3, "fx/third"))
        faults += "a sound did not load; ";
    else if (manager.GetSoundData(3)->Bytes() != (Bytes { 0x88, 0xFF, 0x88, 0xFF }))
        faults += "a sound loaded wrong; ";
    if (messages.size() != 1 || messages[0].find("cache") == std::string::npos)
        faults += std::to_string(messages.size()) + " message(s) instead of one; ";
    if (AsString(ReadFileBytes(savedPath)) != savedCache)
        faults += "the saved cache changed; ";
    return faults;
}

TEST_F(SoundCache, AFullDiskOrReadOnlyFolderKeepsTheSavedCacheAndSaysSoOnce)
{
    for (const char* name : { "fx/beep.au", "fx/other.au", "fx/third.au" })
        WriteSource(name, MakeAu(24, 2, 1, 8000, 1, { 0x70, 0x70 }), kFirstTime);
    ASSERT_TRUE(NewManager()->LoadSoundAt(1, "fx/beep"));
    const std::string savedCache = AsString(ReadFileBytes(CachePath("fx/beep")));
    {
        ScopedFileSizeLimit limit(64);
        EXPECT_EQ(TryLoadingWithoutCache(*NewManager(), savedCache, CachePath("fx/beep")), "");
    }
    std::filesystem::permissions(folder.Path(), static_cast<std::filesystem::perms>(0755));
    EXPECT_EQ(RunWithReadOnlyFolder(folder / "appdata/cached",
                  [&] { return TryLoadingWithoutCache(*NewManager(), savedCache, CachePath("fx/beep")); }),
        "");
    EXPECT_FALSE(platform::FileExists(CachePath("fx/other")));
}

} // namespace
