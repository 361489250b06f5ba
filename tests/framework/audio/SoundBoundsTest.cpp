// The bounds of decoded sounds: each sound and all of them together, put to the
// bounds from the header before any sample is decoded; a refused sound named once
// on standard error while its id stays reserved and silent; samples counted until
// the last instance lets go; a decode abandoned when the run ends, counted by the
// decoder's own pieces; the decoded-sound cache's files bounded each and in
// total; and a sound read from its cache file put to the same bounds.
#include "AudioFixtures.h"

#include "framework/audio/DSoundManager.h"
#include "framework/audio/SoundInstance.h"
#include "framework/core/Common.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace audiotest;

namespace {

constexpr uint64_t kKB = 1024;

// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, not reflected, over
// the page with its checksum field zero.
uint32_t OggPageChecksum(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The Ogg file with its last page's granule position (the stream's declared
// length in frames) replaced, and the page's checksum made good again.
Bytes WithDeclaredFrames(Bytes ogg, uint64_t frames)
{
    size_t page = std::string::npos;
    for (size_t at = 0; at + 27 <= ogg.size(); ++at)
        if (std::memcmp(&ogg[at], "OggS", 4) == 0)
            page = at;
    EXPECT_NE(page, std::string::npos);
    size_t length = 27 + ogg[page + 26];
    for (int segment = 0; segment < ogg[page + 26]; ++segment)
        length += ogg[page + 27 + segment];
    for (int i = 0; i < 8; ++i)
        ogg[page + 6 + i] = uint8_t(frames >> (8 * i));
    std::memset(&ogg[page + 22], 0, 4);
    const uint32_t crc = OggPageChecksum(&ogg[page], length);
    for (int i = 0; i < 4; ++i)
        ogg[page + 22 + i] = uint8_t(crc >> (8 * i));
    return ogg;
}

class SoundBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder = platform::CurrentFolder();
        savedAppData = GetAppDataFolder();
        ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
        SetAppDataFolder(folder / "appdata/");
        manager.SetStopCheck([this] {
            ++stopChecks;
            return stopAtCheck != 0 && stopChecks >= stopAtCheck;
        });
    }
    void TearDown() override
    {
        platform::SetCurrentFolder(savedFolder);
        SetAppDataFolder(savedAppData);
    }
    void Write(const std::string& name, const Bytes& bytes) { folder.Write(name, AsString(bytes)); }
    std::string CachePath(const std::string& name)
    {
        return folder / ("appdata/cached/" + FileNameFromData(name) + ".wav");
    }
    // The bytes of the cache's files on disk.
    uint64_t CacheBytes()
    {
        uint64_t total = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "appdata/cached", ignored))
            total += entry.file_size();
        return total;
    }
    // The lines said naming `file`.
    int LinesNaming(const std::string& file)
    {
        int count = 0;
        for (const std::string& line : said)
            count += line.rfind("reefcast: " + file + ": ", 0) == 0;
        return count;
    }

    TempFolder folder;
    std::string savedFolder, savedAppData;
    DSoundManager manager { std::make_shared<platform::HeadlessAudioDevice>(), false };
    int stopChecks = 0;
    int stopAtCheck = 0; // 0: the run never ends
    std::vector<std::string> said;
    platform::RefusalCapture capture { [this](std::string_view line) { said.emplace_back(line); } };
};

// Each case is loaded twice: a sound past a bound is refused on its header, said
// once with its reason, its id kept silent, and nothing held for it.
TEST_F(SoundBounds, ASoundPastItsBoundIsRefusedOnItsHeaderAndNamedOnce)
{
    const Bytes stereoTone = ReadFileBytes(Fixture("tone_stereo_44100.ogg"));
    // Its last page's length is a claim of its own (the single page of the short
    // tone declares both where the stream starts and where it ends).
    const Bytes longTone = ReadFileBytes(Fixture("tone_mono_22050_8s.ogg"));
    const struct {
        const char* what;
        const char* file; // written as the sound's source
        Bytes bytes;
        uint64_t eachSound; // the bound of one sound
        const char* reason; // empty: the sound fits and plays
    } cases[] = {
        // Half a day of mono declared by a 12 KB file: the program's own bound.
        { "an Ogg that declares 2 GB", "big.ogg", WithDeclaredFrames(longTone, uint64_t(1) << 30),
            DSoundManager::kMaxSoundBytes,
            "the sound decodes to 2048 MB, more than the 16 MB a sound may take; the game plays on without it" },
        { "an Ogg that declares more", "ogg_over.ogg", stereoTone, 3000,
            "the sound decodes to 4 KB, more than the 3 KB a sound may take; the game plays on without it" },
        { "an Ogg at the bound", "ogg_at.ogg", stereoTone, 4000, "" },
        { "a WAV one byte over", "wav_over.wav", MakeWav({}, Samples16(5, 32 * 1024 + 1)), 64 * kKB,
            "the sound decodes to 65 KB, more than the 64 KB a sound may take; the game plays on without it" },
        { "a WAV at the bound", "wav_at.wav", MakeWav({}, Samples16(5, 32 * 1024)), 64 * kKB, "" },
        // The header's size "unknown": the file decides, two bytes a code.
        { "an AU of unknown size whose codes decode past it", "au_over.au",
            MakeAu(24, 0xFFFFFFFF, 1, 8000, 1, Bytes(32 * 1024 + 1, 0x55)), 64 * kKB,
            "the sound decodes to 65 KB, more than the 64 KB a sound may take; the game plays on without it" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        DSoundManager sounds { std::make_shared<platform::HeadlessAudioDevice>(), false };
        sounds.SetBounds({ .eachSound = c.eachSound });
        int checks = 0;
        sounds.SetStopCheck([&] { return ++checks, false; });
        Write(c.file, c.bytes);
        const std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
        for (int load = 0; load < 2; ++load) {
            ASSERT_TRUE(sounds.LoadSoundAt(7, name)) << "the game plays on";
            EXPECT_EQ(sounds.IsRefused(7), *c.reason != 0);
            EXPECT_EQ(sounds.GetSoundData(7) != nullptr, *c.reason == 0);
        }
        if (*c.reason) {
            // Asked once a load and never by a decode: nothing was decoded.
            EXPECT_EQ(checks, 2);
            EXPECT_EQ(sounds.SoundBytesHeld(), 0u);
            EXPECT_EQ(sounds.CreateInstance(7), nullptr) << "a refused sound is silent";
            EXPECT_FALSE(std::filesystem::exists(CachePath(name)));
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0], "reefcast: " + std::string(c.file) + ": " + c.reason + "\n");
        } else {
            EXPECT_TRUE(said.empty());
        }
        std::filesystem::remove_all(folder / "appdata/cached");
    }
}

// Sounds each within their bound fill the budget; the next is refused by name
// with what is left, its id kept apart from the sounds that play; a sound let go
// while an instance plays it counts until the instance goes.
TEST_F(SoundBounds, ManySoundsEachUnderTheBoundStopAtTheBudget)
{
    manager.SetBounds({ .eachSound = 64 * kKB, .allSounds = 200 * kKB });
    for (int i = 0; i < 5; ++i)
        Write("fx/s" + std::to_string(i) + ".wav", MakeWav({}, Samples16(int16_t(100 + i), 30 * 1024)));
    int ids[5];
    for (int i = 0; i < 5; ++i)
        ids[i] = manager.LoadSoundFile("fx/s" + std::to_string(i));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(ids[i], 0) << "a refused sound still has its id";
        for (int j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]);
        EXPECT_EQ(manager.IsRefused(ids[i]), i >= 3);
    }
    EXPECT_EQ(manager.SoundBytesHeld(), 3 * 60 * kKB);
    EXPECT_EQ(manager.CountSounds(), 3);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0],
        "reefcast: fx/s3.wav: the sound decodes to 60 KB, and the sounds' budget of 200 KB has 20 KB left; the game "
        "plays on without it\n");
    EXPECT_EQ(LinesNaming("fx/s4.wav"), 1);
    // The sounds that fit play their own samples.
    EXPECT_EQ(manager.GetSoundData(ids[2])->Bytes(), Samples16(102, 30 * 1024));

    // Let go while playing: held until the instance goes.
    SoundInstance* playing = manager.CreateInstance(ids[0]);
    ASSERT_NE(playing, nullptr);
    manager.ReleaseSound(ids[0]);
    EXPECT_EQ(manager.SoundBytesHeld(), 3 * 60 * kKB);
    EXPECT_EQ(manager.LoadSoundFile("fx/s3"), ids[3]) << "still refused: the samples are still kept";
    EXPECT_TRUE(manager.IsRefused(ids[3]));
    manager.ReleaseAllInstances();
    EXPECT_EQ(manager.SoundBytesHeld(), 2 * 60 * kKB);
    manager.ReleaseSound(ids[3]);
    EXPECT_GE(manager.LoadSoundFile("fx/s3"), 0);
    EXPECT_EQ(manager.SoundBytesHeld(), 3 * 60 * kKB);
    EXPECT_EQ(manager.CountSounds(), 3);
}

// The decode asks the stop check between its pieces (64 KB of samples each) and
// ends when it answers: the 8 s tone decodes to 352 800 bytes, six pieces.
TEST_F(SoundBounds, ADecodeEndsWhenTheRunEnds)
{
    Write("tone.ogg", ReadFileBytes(Fixture("tone_mono_22050_8s.ogg")));
    const struct {
        int stopAt; // the check that answers "stop"; 0: none
        int checks; // the checks asked in all
        bool loaded;
    } cases[] = {
        { 0, 1 + 6, true }, { 1, 1, false }, // before the load begins
        { 2, 2, false }, // before the first piece
        { 4, 4, false }, // after two pieces
        { 7, 7, false }, // before the last piece
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        stopChecks = 0;
        stopAtCheck = c.stopAt;
        std::filesystem::remove_all(folder / "appdata/cached");
        ASSERT_TRUE(manager.LoadSoundAt(2, "tone")) << "an ended run is no error";
        EXPECT_EQ(stopChecks, c.checks);
        EXPECT_EQ(manager.GetSoundData(2) != nullptr, c.loaded);
        EXPECT_FALSE(manager.IsRefused(2));
        EXPECT_EQ(manager.SoundBytesHeld(), c.loaded ? 352800u : 0u);
        EXPECT_EQ(std::filesystem::exists(CachePath("tone")), c.loaded);
        manager.ReleaseSound(2);
    }
    EXPECT_TRUE(said.empty());
}

// The cache's files: one larger than any the program writes is removed unread
// and the sound decoded from its source; a new file that would take the cache
// past its total is not written (the sound plays all the same), one that fits is.
TEST_F(SoundBounds, TheCacheIsBoundedEachFileAndInTotal)
{
    manager.SetBounds({ .eachSound = 64 * kKB, .wholeCache = 100 * kKB });
    Write("fx/a.wav", MakeWav({}, Samples16(1, 5 * 1024))); // 10 KB
    Write("fx/b.au", MakeAu(24, 0xFFFFFFFF, 2, 8000, 1, Bytes(30 * 1024, 0x10))); // 30 KB
    Write("fx/c.au", MakeAu(24, 0xFFFFFFFF, 2, 8000, 1, Bytes(5 * 1024, 0x20))); // 5 KB

    // An oversized file under b's cache name.
    const uint64_t oversized = 64 * kKB + DSoundManager::kMaxCacheHeaderBytes + 1;
    Write("appdata/cached/" + FileNameFromData("fx/b") + ".wav", Bytes(oversized, 0));
    // Other cache files: 70 KB.
    Write("appdata/cached/" + FileNameFromData("old") + ".wav", Bytes(70 * kKB, 0));

    ASSERT_TRUE(manager.LoadSoundAt(1, "fx/b"));
    EXPECT_FALSE(std::filesystem::exists(CachePath("fx/b"))) << "removed, and 30 KB more do not fit beside 70 KB";
    ASSERT_TRUE(manager.GetSoundData(1));
    EXPECT_EQ(manager.GetSoundData(1)->Bytes(), Bytes(30 * 1024, 0x90));

    ASSERT_TRUE(manager.LoadSoundAt(2, "fx/c"));
    EXPECT_TRUE(std::filesystem::exists(CachePath("fx/c")));
    EXPECT_LE(CacheBytes(), 100 * kKB);
    // A plain WAV is not cached; its source is read again.
    ASSERT_TRUE(manager.LoadSoundAt(3, "fx/a"));
    EXPECT_FALSE(std::filesystem::exists(CachePath("fx/a")));

    // A later manager counts the files it finds: b still does not fit.
    DSoundManager later { std::make_shared<platform::HeadlessAudioDevice>(), false };
    later.SetBounds({ .eachSound = 64 * kKB, .wholeCache = 100 * kKB });
    ASSERT_TRUE(later.LoadSoundAt(1, "fx/b"));
    EXPECT_FALSE(std::filesystem::exists(CachePath("fx/b")));
    std::filesystem::remove(CachePath("old"));
    DSoundManager emptied { std::make_shared<platform::HeadlessAudioDevice>(), false };
    emptied.SetBounds({ .eachSound = 64 * kKB, .wholeCache = 100 * kKB });
    ASSERT_TRUE(emptied.LoadSoundAt(1, "fx/b"));
    EXPECT_TRUE(std::filesystem::exists(CachePath("fx/b")));
    EXPECT_LE(CacheBytes(), 100 * kKB);
}

// Many sounds, each cached: the files together stay within the cache's total.
TEST_F(SoundBounds, ManyCachedSoundsStayWithinTheCachesTotal)
{
    manager.SetBounds({ .eachSound = 64 * kKB, .allSounds = 10 << 20, .wholeCache = 200 * kKB });
    for (int i = 0; i < 12; ++i) {
        const std::string name = "fx/n" + std::to_string(i);
        Write(name + ".au", MakeAu(24, 0xFFFFFFFF, 2, 8000, 1, Bytes(30 * 1024, uint8_t(i))));
        ASSERT_TRUE(manager.LoadSoundAt(i, name));
        ASSERT_TRUE(manager.GetSoundData(i));
        EXPECT_LE(CacheBytes(), 200 * kKB) << i;
    }
    EXPECT_TRUE(std::filesystem::exists(CachePath("fx/n0")));
    EXPECT_FALSE(std::filesystem::exists(CachePath("fx/n11")));
}

// From the second run on a sound comes from its cache file, not its source: the
// cache file's samples are put to the same bounds before anything is read, by a
// run whose bounds are lower than those of the run that wrote the cache, or whose
// budget fills. A sound that does not fit is refused by name as its source would
// be, and nothing is held for it.
TEST_F(SoundBounds, ASoundFromItsCacheFileIsPutToTheBoundsAsItsSourceIs)
{
    constexpr int kSounds = 4;
    constexpr uint64_t kSoundBytes = 60 * kKB; // each AU's codes decode to as many bytes
    const auto name = [](int i) { return "fx/c" + std::to_string(i); };
    const struct {
        const char* what;
        DSoundManager::Bounds bounds; // of the second run
        int fromCache; // the sounds that load, from their cache files; the rest are refused
        const char* reason; // the refusal of the first one refused
    } cases[] = {
        { "room for every sound", { .eachSound = 64 * kKB, .allSounds = 1 << 20 }, kSounds, "" },
        { "a budget that holds three", { .eachSound = 64 * kKB, .allSounds = 200 * kKB }, 3,
            "the sound decodes to 60 KB, and the sounds' budget of 200 KB has 20 KB left; the game plays on without "
            "it" },
        { "a budget that holds none", { .eachSound = 64 * kKB, .allSounds = 59 * kKB }, 0,
            "the sound decodes to 60 KB, and the sounds' budget of 59 KB has 59 KB left; the game plays on without "
            "it" },
        { "a bound of one sound below the cached ones", { .eachSound = 50 * kKB, .allSounds = 1 << 20 }, 0,
            "the sound decodes to 60 KB, more than the 50 KB a sound may take; the game plays on without it" },
    };
    for (int i = 0; i < kSounds; ++i)
        Write(name(i) + ".au", MakeAu(24, 0xFFFFFFFF, 2, 8000, 1, Bytes(kSoundBytes, uint8_t(0x10 * (i + 1)))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first run decodes every sound and writes its cache file; the
        // cached samples are then changed, so that a load shows where it read.
        std::filesystem::remove_all(folder / "appdata/cached");
        {
            DSoundManager first { std::make_shared<platform::HeadlessAudioDevice>(), false };
            for (int i = 0; i < kSounds; ++i)
                ASSERT_TRUE(first.LoadSoundAt(i, name(i)));
        }
        for (int i = 0; i < kSounds; ++i) {
            Bytes cache = ReadFileBytes(CachePath(name(i)));
            ASSERT_GT(cache.size(), kSoundBytes);
            cache.back() ^= 0x01;
            Write("appdata/cached/" + FileNameFromData(name(i)) + ".wav", cache);
        }

        // Each case is a run of its own: the files the cases before named are forgotten.
        said.clear();
        platform::RefusalCapture run { [this](std::string_view line) { said.emplace_back(line); } };
        DSoundManager second { std::make_shared<platform::HeadlessAudioDevice>(), false };
        second.SetBounds(c.bounds);
        for (int i = 0; i < kSounds; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(second.LoadSoundAt(i, name(i))) << "the game plays on";
            const bool loads = i < c.fromCache;
            EXPECT_EQ(second.IsRefused(i), !loads);
            ASSERT_EQ(second.GetSoundData(i) != nullptr, loads);
            if (loads) {
                // The source's samples (8-bit codes offset by 128) with the cache's mark.
                Bytes expected(kSoundBytes, uint8_t((0x10 * (i + 1)) ^ 0x80));
                expected.back() ^= 0x01;
                EXPECT_EQ(second.GetSoundData(i)->Bytes(), expected) << "not read from its cache file";
            }
            EXPECT_LE(second.SoundBytesHeld(), c.bounds.allSounds);
        }
        EXPECT_EQ(second.SoundBytesHeld(), uint64_t(c.fromCache) * kSoundBytes);
        ASSERT_EQ(said.size(), size_t(kSounds - c.fromCache));
        if (c.fromCache < kSounds) {
            EXPECT_EQ(said[0], "reefcast: " + name(c.fromCache) + ".au: " + c.reason + "\n");
        }
    }
}

} // namespace

// A WAV file walks at most 64 chunks to its samples: a file of more is refused by
// name at the 65th, however many it has, and never reaches its samples.
TEST_F(SoundBounds, AWavWalksABoundedNumberOfChunksToItsSamples)
{
    // The format chunk, `junk` empty chunks, then the samples.
    const auto withChunks = [](size_t junk) {
        Bytes wav = MakeWav({}, Samples16(5, 100));
        Bytes chunks;
        for (size_t i = 0; i < junk; ++i) {
            PutTag(chunks, "JUNK");
            PutLittle(chunks, 0, 4);
        }
        wav.insert(wav.begin() + 12 + 24, chunks.begin(), chunks.end());
        return wav;
    };
    const std::string reason = "the WAV file has more than 64 chunks before its samples; the game plays on without it";
    const struct {
        const char* what;
        const char* name; // each its own: a file is named once a run for a reason
        size_t junk;
        bool loads;
    } cases[] = {
        { "64 chunks with the samples", "chunks64", 62, true },
        { "65 chunks with the samples", "chunks65", 63, false },
        // 8 MB of empty chunks before the samples: 10^6 reads and seeks walked.
        { "a million chunks before the samples", "chunks1e6", 1000000, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        DSoundManager sounds { std::make_shared<platform::HeadlessAudioDevice>(), false };
        Write(std::string(c.name) + ".wav", withChunks(c.junk));
        ASSERT_TRUE(sounds.LoadSoundAt(3, c.name)) << "the game plays on";
        EXPECT_EQ(sounds.GetSoundData(3) != nullptr, c.loads);
        EXPECT_EQ(sounds.IsRefused(3), !c.loads);
        if (c.loads) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0], "reefcast: " + std::string(c.name) + ".wav: " + reason + "\n");
        }
        std::filesystem::remove_all(folder / "appdata/cached");
    }
}
