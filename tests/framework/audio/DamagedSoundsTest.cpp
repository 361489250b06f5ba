// Damaged WAV and AU sounds: each is named once on standard error with what is
// wrong with it, and fails to load as a missing sound does; a damaged file of the
// decoded-sound cache is decoded again from its source without a word.
#include "AudioFixtures.h"

#include "framework/audio/DSoundManager.h"
#include "framework/core/Common.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace audiotest;

namespace {

// Writes damaged sound files into a temporary folder, loads them through DSoundManager and
// compares the messages with the expected ones. The fixture makes that folder the current one and
// puts the application data inside it, so messages carry bare file names and the cache of decoded
// sounds lands there too. The capture adds each message to `said`, which the tests clear before
// the step they judge. The helpers cut and join byte strings, so most damaged files are a whole
// one with a piece removed, replaced or wrongly declared.
class DamagedSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders are settings of the whole process, so they are kept before either is
        // changed. TearDown runs even if the assertion below fails, and must then find the old
        // values here.
        savedFolder = platform::CurrentFolder();
        savedAppData = GetAppDataFolder();
        ASSERT_TRUE(platform::SetCurrentFolder(folder.Path()));
        SetAppDataFolder(folder / "appdata/");
    }
    void TearDown() override
    {
        // This runs before the fixture's members are destroyed, so the process has left the
        // temporary folder by the time `folder` goes away.
        platform::SetCurrentFolder(savedFolder);
        SetAppDataFolder(savedAppData);
    }

    TempFolder folder;
    std::string savedFolder, savedAppData;
    std::vector<std::string> said;
    // Declared after `said`, which its callback writes to: members are destroyed in reverse order,
    // so the capture ends while the vector still exists.
    platform::RefusalCapture capture { [this](std::string_view line) { said.emplace_back(line); } };
};

// Copies the bytes from `from` up to, not including, `to`. `to` is clamped to the size but `from`
// is not, so `from` must not lie past the clamped end. Part(format, 8, 24) skips the chunk's
// 8-byte header and gives its 16 bytes of fields.
Bytes Part(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(std::min(to, bytes.size())));
}

// `first` is a copy that grows, so a chain such as riff + Chunk(...) + data leaves the named
// pieces unchanged for later cases.
Bytes operator+(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A chunk of `tag` declaring `size` bytes, with `bytes` after its header.
Bytes Chunk(const char* tag, uint32_t size, const Bytes& bytes = {})
{
    Bytes out;
    PutTag(out, tag);
    PutLittle(out, size, 4);
    return out + bytes;
}

const std::string kDoesNotLoad = "; the sound does not load";

TEST_F(DamagedSounds, ADamagedWavOrAuIsNamedWithWhatIsWrong)
{
    const Bytes samples = Samples16(7, 50);
    const Bytes wav = MakeWav({}, samples); // RIFF header 12, format chunk 24, data header 8, samples 100
    const Bytes riff = Part(wav, 0, 12), format = Part(wav, 12, 36), data = Part(wav, 36, wav.size());
    // Encoding 2 is 8-bit linear, so the 100 bytes count as 100 mono frames here. With the 24-byte
    // header the file has 124 bytes, the length the far offset's message gives.
    const Bytes au = MakeAu(24, uint32_t(samples.size()), 2, 8000, 1, samples);
    // The numbers in the reasons follow from the pieces of `wav`, which start at bytes 0, 12 and
    // 36. Cut to 40 bytes, it keeps 4 of the data header's 8, so the message names byte 36; cut to
    // 86, it keeps 86 - 44 = 42 of its 100 bytes of samples. Several cases sit just past a limit:
    // 99 and 100001 Hz, 3 channels, 101 bytes declared over 100.
    const struct {
        const char* name; // each its own: a file is named once a run
        Bytes file;
        std::string reason;
    } cases[] = {
        { "empty.wav", {}, "the WAV file ends within its RIFF header (0 bytes)" },
        { "header_cut.wav", Part(wav, 0, 10), "the WAV file ends within its RIFF header (10 bytes)" },
        { "not_riff.wav", ReadFileBytes(Fixture("tone_mono_22050.ogg")), "the WAV file is not a RIFF WAVE file" },
        { "avi.wav", Part(wav, 0, 8) + Bytes { 'A', 'V', 'I', ' ' } + Part(wav, 12, wav.size()),
            "the WAV file is not a RIFF WAVE file" },
        { "chunk_header_cut.wav", Part(wav, 0, 40), "the WAV file ends within a chunk's header at byte 36" },
        { "format_cut.wav", riff + Chunk("fmt ", 8, Part(format, 8, 16)),
            "the WAV file has a format chunk cut short (8 bytes of the 16 it needs)" },
        { "format_small.wav", riff + Chunk("fmt ", 4, Part(format, 8, 24)) + data,
            "the WAV file has a format chunk cut short (4 bytes of the 16 it needs)" },
        { "float.wav", MakeWav({ .formatTag = 3 }, samples),
            "the WAV file holds samples in format 3; the game plays plain PCM (format 1)" },
        { "extensible.wav", MakeWav({ .formatTag = 0xFFFE }, samples),
            "the WAV file holds samples in format 65534; the game plays plain PCM (format 1)" },
        { "three_channels.wav", MakeWav({ .channels = 3 }, samples),
            "the WAV file holds samples the game cannot play (3 channels of 16 bits at 44100 Hz; it plays 1 or 2 "
            "channels of 8 or 16 bits at 100 to 100000 Hz)" },
        { "twelve_bits.wav", MakeWav({ .bits = 12 }, samples),
            "the WAV file holds samples the game cannot play (1 channel of 12 bits at 44100 Hz; it plays 1 or 2 "
            "channels of 8 or 16 bits at 100 to 100000 Hz)" },
        { "rate.wav", MakeWav({ .rate = 99 }, samples),
            "the WAV file holds samples the game cannot play (1 channel of 16 bits at 99 Hz; it plays 1 or 2 "
            "channels of 8 or 16 bits at 100 to 100000 Hz)" },
        { "empty_data.wav", MakeWav({ .declaredDataSize = 0 }, samples), "the WAV file has an empty samples' chunk" },
        { "data_past_end.wav", MakeWav({ .declaredDataSize = 101 }, samples),
            "the WAV file declares 101 bytes of samples, past the end of the file (100 bytes after the chunk's "
            "header)" },
        { "data_cut.wav", Part(wav, 0, 86),
            "the WAV file declares 100 bytes of samples, past the end of the file (42 bytes after the chunk's "
            "header)" },
        { "chunk_past_end.wav", riff + format + Chunk("LIST", 0x7FFFFFF0, Bytes(8, 0)) + data,
            "the WAV file has a chunk ('LIST') of 2147483632 bytes that reaches past the end of the file at byte 36" },
        { "no_data.wav", riff + format + Chunk("LIST", 4, Bytes(4, 1)),
            "the WAV file ends before its samples (no data chunk)" },
        { "au_header_cut.au", Part(au, 0, 20), "the AU file ends within its header (20 bytes of 24)" },
        { "au_magic_only.au", Part(au, 0, 4), "the AU file ends within its header (4 bytes of 24)" },
        { "au_not_au.au", wav, "the AU file is not an AU file (no .snd header)" },
        { "au_linear16.au", MakeAu(24, 100, 3, 8000, 1, samples),
            "the AU file holds samples in encoding 3; the game plays 8-bit mu-law (1) and 8-bit linear (2)" },
        { "au_no_channels.au", MakeAu(24, 100, 1, 8000, 0, samples),
            "the AU file holds samples the game cannot play (0 channels at 8000 Hz; it plays 1 or 2 channels at 100 "
            "to 100000 Hz)" },
        { "au_rate.au", MakeAu(24, 100, 1, 100001, 1, samples),
            "the AU file holds samples the game cannot play (1 channel at 100001 Hz; it plays 1 or 2 channels at "
            "100 to 100000 Hz)" },
        { "au_offset_at_end.au", MakeAu(4000, 100, 1, 8000, 1, {}), "the AU file holds no samples" },
        { "au_offset_far.au", Part(au, 0, 4) + Bytes { 0x7F, 0, 0, 0 } + Part(au, 8, au.size()),
            "the AU file places its samples at byte 2130706432, past the end of the file (124 bytes)" },
        { "au_no_samples.au", MakeAu(24, 0, 1, 8000, 1, samples), "the AU file holds no samples" },
    };
    DSoundManager sounds { std::make_shared<platform::HeadlessAudioDevice>(), false };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        said.clear();
        folder.Write(c.name, AsString(c.file));
        // Sounds are loaded by name without extension, and earlier files stay in the folder, so
        // the stems have to differ as well as the full names.
        const std::string sound = std::filesystem::path(c.name).stem().string();
        // Loaded twice, as a level's objects may name it again: named once.
        for (int load = 0; load < 2; ++load) {
            EXPECT_FALSE(sounds.LoadSoundAt(3, sound)) << "fails as a missing sound does";
            EXPECT_FALSE(sounds.GetSoundData(3));
            // A refused sound would load as true and keep its id silent; a damaged one must not be
            // taken for that.
            EXPECT_FALSE(sounds.IsRefused(3));
        }
        // Comparing the whole vector also catches a second line from the second load.
        EXPECT_EQ(said,
            std::vector<std::string> { "reefcast: " + std::string(c.name) + ": " + c.reason + kDoesNotLoad + "\n" });
        sounds.ReleaseSound(3);
    }
    // The same files whole load, saying nothing.
    said.clear();
    folder.Write("whole.wav", AsString(wav));
    folder.Write("whole_au.au", AsString(au));
    // Loading the undamaged originals shows that the refusals above come from the damage, not from
    // the way the files are built.
    EXPECT_TRUE(sounds.LoadSoundAt(4, "whole"));
    EXPECT_TRUE(sounds.LoadSoundAt(5, "whole_au"));
    EXPECT_TRUE(said.empty());
}

TEST_F(DamagedSounds, ADamagedCacheFileIsDecodedAgainFromItsSourceQuietly)
{
    const Bytes samples = Samples16(9, 40);
    // 40 samples of 16 bits are 80 bytes, read here as 80 mono frames of 8 bits.
    folder.Write("tone.au", AsString(MakeAu(24, uint32_t(samples.size()), 2, 8000, 1, samples)));
    {
        // This manager lives just long enough to decode the source and leave the cache file
        // behind.
        DSoundManager sounds { std::make_shared<platform::HeadlessAudioDevice>(), false };
        ASSERT_TRUE(sounds.LoadSoundAt(1, "tone"));
    }
    const std::string cache = folder / ("appdata/cached/" + FileNameFromData("tone") + ".wav");
    // Checked first because resize_file throws when the file does not exist.
    ASSERT_TRUE(std::filesystem::exists(cache));
    // The cache file cut within its samples, then within its header.
    for (const size_t keep : { size_t(90), size_t(30) }) {
        SCOPED_TRACE(keep);
        std::filesystem::resize_file(cache, keep);
        said.clear();
        // A new manager each round has no sound loaded yet, so it has to go back to the files.
        DSoundManager sounds { std::make_shared<platform::HeadlessAudioDevice>(), false };
        ASSERT_TRUE(sounds.LoadSoundAt(1, "tone"));
        ASSERT_TRUE(sounds.GetSoundData(1));
        // All 80 frames must be there; a cache file of 90 or 30 bytes taken as it stands could not
        // supply them.
        EXPECT_EQ(sounds.GetSoundData(1)->FrameCount(), samples.size());
        EXPECT_TRUE(said.empty()) << said.front();
    }
}

} // namespace
