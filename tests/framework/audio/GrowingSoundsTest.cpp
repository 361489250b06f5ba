// Sound files that grow while they are read, as when another process appends to
// them: every sound reader (WAV, AU, Ogg and the Vorbis decoder behind it) and the
// music stream read no byte past the length they checked at the open, and make
// of the file what it held then. The growth is made by the reads themselves:
// each read through the pak layer (or the music's stream) appends to the file.
// And a sound whose name is taken by something the opener refuses (a pipe) is
// refused by name and kept silent, as the refusal's words say.
#include "AudioFixtures.h"
#include "OggWriter.h"

#include "framework/audio/DSoundManager.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/AudioStream.h"
#include "framework/platform/Refusals.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace audiotest;

namespace {

void AppendToFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The pak layer, its disk reads each followed by `more` appended to the file
// read; it keeps the furthest byte any read of the file reached.
class AppendingPak : public PakInterface {
public:
    size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) override
    {
        const long before = Tell(handle);
        const size_t got = PakInterface::Read(buffer, size, count, handle);
        if (handle->file && before >= 0) {
            furthest = std::max<uint64_t>(furthest, uint64_t(before) + got * size);
            AppendToFile(path, more);
            ++reads;
        }
        return got;
    }

    std::string path;
    Bytes more;
    uint64_t furthest = 0;
    int reads = 0;
};

// A C library stream over a file, unbuffered, whose every read appends `more` to
// the file; it keeps the furthest byte read.
struct AppendingStream {
    std::FILE* file = nullptr;
    std::string path;
    Bytes more;
    uint64_t furthest = 0;
    int reads = 0;

    static ssize_t Read(void* cookie, char* buffer, size_t size)
    {
        auto& self = *static_cast<AppendingStream*>(cookie);
        const long before = std::ftell(self.file);
        const size_t got = std::fread(buffer, 1, size, self.file);
        std::clearerr(self.file);
        self.furthest = std::max<uint64_t>(self.furthest, uint64_t(before) + got);
        AppendToFile(self.path, self.more);
        ++self.reads;
        return ssize_t(got);
    }
    static int Seek(void* cookie, off64_t* offset, int origin)
    {
        auto& self = *static_cast<AppendingStream*>(cookie);
        if (std::fseek(self.file, long(*offset), origin) != 0)
            return -1;
        *offset = std::ftell(self.file);
        return 0;
    }
    static int Close(void* cookie)
    {
        auto& self = *static_cast<AppendingStream*>(cookie);
        return std::fclose(std::exchange(self.file, nullptr));
    }

    // The stream the decoder is given (it closes it).
    std::FILE* Open()
    {
        file = std::fopen(path.c_str(), "rb");
        std::FILE* stream = fopencookie(this, "rb", { &Read, nullptr, &Seek, &Close });
        std::setvbuf(stream, nullptr, _IONBF, 0);
        return stream;
    }
};

// An Ogg stream of 300 silent packets cut before its last page: the file as
// checked ends at 255 packets (254 x 128 frames by its last granule position),
// and the page cut off, appended at every read, would make it 299 x 128.
struct CutOgg {
    Bytes file, rest;
};

CutOgg OggCutBeforeItsLastPage()
{
    const Bytes whole = MakeVorbis({ .audioPackets = 300 });
    size_t last = 0;
    for (size_t at = 0; at + 4 <= whole.size(); ++at)
        if (std::memcmp(&whole[at], "OggS", 4) == 0)
            last = at;
    return { Bytes(whole.begin(), whole.begin() + long(last)), Bytes(whole.begin() + long(last), whole.end()) };
}

} // namespace

TEST(GrowingSounds, EverySoundReaderStopsAtTheLengthItChecked)
{
    TempFolder folder;
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    Bytes noSamples;
    {
        // A WAV header and format chunk, no samples' chunk yet.
        const Bytes whole = MakeWav({}, Samples16(1, 4));
        noSamples.assign(whole.begin(), whole.begin() + 36);
    }
    Bytes samplesChunk { 'd', 'a', 't', 'a', 8, 0, 0, 0 };
    samplesChunk.insert(samplesChunk.end(), 8, 0x11);
    const CutOgg ogg = OggCutBeforeItsLastPage();
    const struct {
        const char* name;
        Bytes file, more;
        bool (DSoundManager::*load)(int, const std::string&); // null: the WAV reader
        bool loads;
        int frames; // of the sound loaded
        const char* said; // the refusal, if any
    } cases[] = {
        { "samples.wav", MakeWav({}, Samples16(3, 1000)), samplesChunk, nullptr, true, 1000, "" },
        { "appended.wav", noSamples, samplesChunk, nullptr, false, 0,
            "the WAV file ends before its samples (no data chunk); the sound does not load" },
        { "unknown.au", MakeAu(24, 0xFFFFFFFF, 2, 8000, 1, Bytes(500, 0x40)), Bytes(4096, 0x40),
            &DSoundManager::LoadAuFile, true, 500, "" },
        { "cut.ogg", ogg.file, ogg.rest, &DSoundManager::LoadOggFile, true, 254 * 128, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        said.clear();
        AppendingPak pak;
        ASSERT_EQ(FindPakInterface(), &pak);
        pak.path = folder.Write(c.name, AsString(c.file));
        pak.more = c.more;
        DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
        const bool loaded = c.load ? (sounds.*c.load)(1, pak.path) : sounds.LoadWavFile(1, pak.path);
        EXPECT_EQ(loaded, c.loads);
        EXPECT_GT(pak.reads, 0);
        EXPECT_LE(pak.furthest, c.file.size()) << "read past the length checked";
        if (c.loads) {
            ASSERT_TRUE(sounds.GetSoundData(1));
            EXPECT_EQ(sounds.GetSoundData(1)->FrameCount(), uint64_t(c.frames));
        }
        if (*c.said) {
            EXPECT_EQ(said, std::vector<std::string> { "reefcast: " + pak.path + ": " + c.said + "\n" });
        } else {
            EXPECT_TRUE(said.empty());
        }
    }
}

TEST(GrowingSounds, TheMusicStreamStopsAtTheLengthItChecked)
{
    TempFolder folder;
    const CutOgg ogg = OggCutBeforeItsLastPage();
    AppendingStream stream;
    stream.path = folder.Write("music.ogg", AsString(ogg.file));
    stream.more = ogg.rest;
    auto decoder = platform::OpenOggStreamDecoder(stream.Open(), stream.path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->TotalFrames(), 254 * 128);
    std::vector<int16_t> samples(300 * 128);
    long frames = 0;
    for (long got = 1; got > 0 && frames < long(samples.size()); frames += std::max(got, 0L))
        got = decoder->Read(samples.data() + frames, long(samples.size()) - frames);
    EXPECT_EQ(frames, 254 * 128);
    ASSERT_TRUE(decoder->Seek(0));
    EXPECT_GT(decoder->Read(samples.data(), 128), 0);
    decoder.reset();
    EXPECT_GT(stream.reads, 0);
    EXPECT_LE(stream.furthest, ogg.file.size()) << "read past the length checked";
}

// A sound whose file is a pipe: the opener refuses it without blocking and says
// the game plays on without it; the sound is refused, its id kept silent, and
// the load goes on. A sound that is not there at all still fails to load.
TEST(GrowingSounds, ASoundTheOpenerRefusesPlaysOnSilentAsItsRefusalSays)
{
    TempFolder folder;
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
    for (const char* extension : { ".wav", ".ogg", ".au" }) {
        SCOPED_TRACE(extension);
        said.clear();
        const std::string name = folder / (std::string("pipe") + (extension + 1));
        ASSERT_EQ(mkfifo((name + extension).c_str(), 0600), 0);
        EXPECT_TRUE(sounds.LoadSoundAt(2, name));
        EXPECT_TRUE(sounds.IsRefused(2));
        EXPECT_FALSE(sounds.GetSoundData(2));
        EXPECT_EQ(said,
            std::vector<std::string> { "reefcast: " + name + extension
                + ": the sound file is not a plain file (a pipe, a device or a folder has its name) and is not read; "
                  "the game plays on without it\n" });
        sounds.ReleaseSound(2);
    }
    said.clear();
    EXPECT_FALSE(sounds.LoadSoundAt(2, folder / "nothing"));
    EXPECT_FALSE(sounds.IsRefused(2));
    EXPECT_TRUE(said.empty());
}
