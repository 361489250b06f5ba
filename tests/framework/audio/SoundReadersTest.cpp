// The WAV, AU and Ogg Vorbis readers: what they accept, the samples they give,
// and the damaged headers they refuse before allocating anything.
#include "AudioFixtures.h"

#include "framework/audio/DSoundManager.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace {

// Builds small sound files in memory, writes them to a temporary folder and loads them through the
// manager's WAV, AU and Ogg readers. The loaded sound is then fetched by id, and its format and
// bytes are compared with what the file should decode to. The refusal tests expect false from the
// loader, and where they look up the id afterwards they find no sound there. The files of a
// failing case usually differ from a playable one in a single respect, which ties the refusal to
// that respect.
class SoundReaders : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) { return folder.Write(name, AsString(bytes)); }

    TempFolder folder;
    DSoundManager manager { std::make_shared<platform::HeadlessAudioDevice>(), false };
};

TEST_F(SoundReaders, WavReadsFormatAndSamples)
{
    const Bytes data = Samples16(1234, 10);
    ASSERT_TRUE(manager.LoadWavFile(3, Write("a.wav", MakeWav({ .channels = 2, .rate = 32000 }, data))));
    auto sound = manager.GetSoundData(3);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Format(), (platform::PcmFormat { 2, 16, 32000 }));
    EXPECT_EQ(sound->Bytes(), data);
    // The length is in bytes: ten 16-bit samples. A stereo frame takes four of them, hence five
    // frames.
    EXPECT_EQ(manager.GetDataLength(3), 20);
    EXPECT_EQ(sound->FrameCount(), 5u);
}

TEST_F(SoundReaders, WavWithoutFormatChunkIsSixteenBitMonoAt22050)
{
    ASSERT_TRUE(manager.LoadWavFile(0, Write("a.wav", MakeWav({ .withFormat = false }, Samples16(7, 4)))));
    EXPECT_EQ(manager.GetSoundData(0)->Format(), (platform::PcmFormat { 1, 16, 22050 }));
}

TEST_F(SoundReaders, WavHeadersThatCannotPlayAreRefused)
{
    const struct {
        const char* what;
        WavFields fields;
    } cases[] = {
        { "floating point", { .formatTag = 3 } },
        { "extensible", { .formatTag = 0xFFFE } },
        { "no channels", { .channels = 0 } },
        { "three channels", { .channels = 3 } },
        { "12 bits", { .bits = 12 } },
        { "0 bits", { .bits = 0 } },
        { "rate 99", { .rate = 99 } },
        { "rate 100001", { .rate = 100001 } },
        { "data beyond the file", { .declaredDataSize = 0x7FFFFFF0 } },
        { "empty data", { .declaredDataSize = 0 } },
    };
    // Only the named field departs from the defaults. The oversized case declares almost 2 GB over
    // 16 bytes of samples, so the declared size has to be compared with the file before it is
    // used.
    for (const auto& test : cases) {
        EXPECT_FALSE(manager.LoadWavFile(1, Write("bad.wav", MakeWav(test.fields, Samples16(1, 8))))) << test.what;
        EXPECT_FALSE(manager.GetSoundData(1)) << test.what;
    }
    // The edges of what plays.
    EXPECT_TRUE(manager.LoadWavFile(1, Write("lo.wav", MakeWav({ .rate = 100, .bits = 8 }, Bytes(4, 0x80)))));
    // Both limits, 100 and 100000 Hz, are themselves allowed; they match the range that pitch
    // shifts are held to.
    EXPECT_TRUE(manager.LoadWavFile(1, Write("hi.wav", MakeWav({ .rate = 100000 }, Samples16(1, 2)))));
}

TEST_F(SoundReaders, WavThatIsNotRiffWaveOrEndsEarlyIsRefused)
{
    Bytes wav = MakeWav({}, Samples16(1, 8));
    Bytes notWave = wav;
    // Bytes 8 to 11 hold the form type, after the "RIFF" tag and the size, so this is a proper
    // RIFF file of another kind.
    std::memcpy(&notWave[8], "AVI ", 4);
    EXPECT_FALSE(manager.LoadWavFile(0, Write("a.wav", notWave)));
    Bytes cut(wav.begin(), wav.begin() + 40); // ends inside the data chunk's header
    EXPECT_FALSE(manager.LoadWavFile(0, Write("b.wav", cut)));
    EXPECT_FALSE(manager.LoadWavFile(0, folder / "missing.wav"));
    // The file itself is good, so the id alone causes the refusal.
    EXPECT_FALSE(manager.LoadWavFile(-1, Write("c.wav", wav)));
}

TEST_F(SoundReaders, WavSkipsUnknownChunksBySize)
{
    Bytes out;
    PutTag(out, "RIFF");
    // The overall size is left at 0 and the load must still succeed: the reader goes by the
    // chunks, not by this field.
    PutLittle(out, 0, 4);
    PutTag(out, "WAVE");
    PutTag(out, "LIST");
    PutLittle(out, 3, 4); // an odd size: no pad byte follows
    out.insert(out.end(), { 'a', 'b', 'c' });
    Bytes rest = MakeWav({ .rate = 8000 }, Samples16(-5, 3));
    // Leaves out the second file's 12-byte RIFF header, so that its chunks follow "LIST" directly.
    // Rounding the odd size 3 up to 4 would start one byte late and miss the format chunk.
    out.insert(out.end(), rest.begin() + 12, rest.end());
    ASSERT_TRUE(manager.LoadWavFile(0, Write("a.wav", out)));
    EXPECT_EQ(manager.GetSoundData(0)->Bytes(), Samples16(-5, 3));
}

// The index counts 16-bit values across channels, not frames, and must be below half the byte
// count. Copying the two bytes avoids reading an int16_t through a byte pointer that may not be
// aligned for it.
int16_t SampleAt(const platform::SoundData& sound, size_t index)
{
    int16_t value;
    std::memcpy(&value, &sound.Bytes()[index * 2], 2);
    return value;
}

TEST_F(SoundReaders, AuMuLawDecodesThroughItsTable)
{
    // Codes that differ only in the top bit give the same size with opposite signs, such as 0xF0
    // for 120 and 0x70 for -120. The middle codes pin other segments of the table: for 0xE0, (247
    // - 224) * 16 = 368.
    const Bytes codes { 0xFF, 0x7F, 0xF0, 0x70, 0xE0, 0xA0, 0x81, 0x80, 0x00, 0x01 };
    ASSERT_TRUE(manager.LoadAuFile(0, Write("a.au", MakeAu(24, uint32_t(codes.size()), 1, 8000, 1, codes))));
    auto sound = manager.GetSoundData(0);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Format(), (platform::PcmFormat { 1, 16, 8000 }));
    const int16_t expected[] = {
        0,
        0,
        120,
        -120,
        (0xF7 - 0xE0) * 4 * 4,
        (0x2FA0 - 0xA0 * 64) * 4,
        (0x9EE0 - 0x81 * 256) * 4,
        32124,
        -32124, // the loudest codes, as the standard decoder gives them
        -(0x9EE0 - 0x81 * 256) * 4,
    };
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(SampleAt(*sound, i), expected[i]) << "code " << int(codes[i]);
}

TEST_F(SoundReaders, AuLinearEightBitBecomesUnsigned)
{
    const Bytes codes { 0x00, 0x7F, 0x80, 0xFF };
    // The samples start at 32 instead of right after the 24-byte header, so the reader has to
    // follow the offset field.
    ASSERT_TRUE(manager.LoadAuFile(0, Write("a.au", MakeAu(32, 4, 2, 11025, 2, codes))));
    auto sound = manager.GetSoundData(0);
    EXPECT_EQ(sound->Format(), (platform::PcmFormat { 2, 8, 11025 }));
    // AU stores these samples signed, while 8-bit sound data is unsigned around 0x80. Flipping the
    // top bit converts them: 0x00 becomes 0x80 and 0x80 becomes 0x00.
    EXPECT_EQ(sound->Bytes(), (Bytes { 0x80, 0xFF, 0x00, 0x7F }));
}

TEST_F(SoundReaders, AuSizeIsCappedAtWhatTheFileHolds)
{
    const Bytes codes(6, 0xFF);
    // "Unknown size" and a size larger than the file both give the six bytes there are.
    for (uint32_t size : { 0xFFFFFFFFu, 1000u }) {
        ASSERT_TRUE(manager.LoadAuFile(0, Write("a.au", MakeAu(24, size, 1, 8000, 1, codes)))) << size;
        // Each mu-law byte becomes a 16-bit sample, so six codes give 12 bytes.
        EXPECT_EQ(manager.GetDataLength(0), 12) << size;
    }
    ASSERT_TRUE(manager.LoadAuFile(0, Write("b.au", MakeAu(24, 2, 1, 8000, 1, codes))));
    // A declared size below what the file holds is obeyed: two codes, four bytes, and the rest
    // ignored.
    EXPECT_EQ(manager.GetDataLength(0), 4);
}

TEST_F(SoundReaders, AuDamageIsRefused)
{
    const Bytes codes(6, 0xFF);
    const Bytes good = MakeAu(24, 6, 1, 8000, 1, codes);
    struct Case {
        const char* what;
        Bytes file;
    };
    // A size of 0 is refused even though six bytes follow; only an oversized value falls back to
    // the file's contents. The 20-byte file stops just before the channel count, the header's last
    // field.
    std::vector<Case> cases {
        { "16-bit linear", MakeAu(24, 6, 3, 8000, 1, codes) },
        { "no channels", MakeAu(24, 6, 1, 8000, 0, codes) },
        { "rate 0", MakeAu(24, 6, 1, 0, 1, codes) },
        { "offset past the end", MakeAu(4000, 6, 1, 8000, 1, {}) },
        { "no data", MakeAu(24, 0, 1, 8000, 1, codes) },
        { "short header", Bytes(good.begin(), good.begin() + 20) },
        { "wrong magic", Bytes { 'R', 'I', 'F', 'F' } },
    };
    for (const auto& test : cases)
        EXPECT_FALSE(manager.LoadAuFile(0, Write("bad.au", test.file))) << test.what;
}

TEST_F(SoundReaders, OggDecodesEveryFrame)
{
    // 1000 stereo frames at 44100 Hz.
    ASSERT_TRUE(manager.LoadOggFile(9, Fixture("tone_stereo_44100.ogg")));
    auto sound = manager.GetSoundData(9);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Format(), (platform::PcmFormat { 2, 16, 44100 }));
    // 1000 frames of two channels and two bytes each; a decoder that stopped early would give
    // less.
    EXPECT_EQ(manager.GetDataLength(9), 4000);
    int peak = 0;
    // Vorbis is lossy, so exact samples are not compared; the peak over both channels shows that a
    // tone came out and not silence.
    for (size_t i = 0; i < 2000; ++i)
        peak = std::max(peak, std::abs(int(SampleAt(*sound, i))));
    EXPECT_GT(peak, 8000); // a half-scale tone
}

TEST_F(SoundReaders, OggThatIsNotOggOrIsDamagedIsRefused)
{
    EXPECT_FALSE(manager.LoadOggFile(0, Write("a.ogg", MakeWav({}, Samples16(1, 100)))));
    const Bytes whole = ReadFileBytes(Fixture("tone_stereo_44100.ogg"));
    // Keeps the subtraction below from passing the start of the file.
    ASSERT_GT(whole.size(), 1000u);
    // A damaged audio page: the declared length can no longer be decoded.
    Bytes damaged = whole;
    // Ogg pages carry a checksum, so one changed byte is enough to invalidate a page. The sound is
    // then refused as a whole rather than kept with a part missing.
    damaged[damaged.size() - 300] ^= 0x55;
    EXPECT_FALSE(manager.LoadOggFile(0, Write("damaged.ogg", damaged)));
    EXPECT_FALSE(manager.GetSoundData(0));
}

} // namespace
