// fuzz_make_sound_seeds <folder>: writes small valid sound files as corpora for
// the sound-reader fuzz targets: <folder>/wav, au, ogg (the audio tests' Ogg
// fixtures) and soundcache (a cache file written by the manager itself).
#include "framework/audio/DSoundManager.h"
#include "framework/core/Common.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low bytes of value, lowest first, as RIFF fields are stored: 22050 (0x5622) in two
// bytes becomes 22 56. Higher bytes are dropped, and a count above 4 would shift past the value's
// width.
void PutLittle(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Always four bytes, highest first, the order of AU header fields: 8000 becomes 00 00 1F 40.
void PutBig(Bytes& out, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

Bytes Wav(uint16_t channels, uint16_t bits, uint32_t rate, size_t dataBytes)
{
    Bytes out { 'R', 'I', 'F', 'F' };
    // The RIFF size leaves out its own 8 bytes of the 44-byte header, hence 36 plus the samples:
    // 100 for 64 data bytes.
    PutLittle(out, uint32_t(dataBytes + 36), 4);
    out.insert(out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    PutLittle(out, 16, 4);
    // Format 1 is plain PCM.
    PutLittle(out, 1, 2);
    PutLittle(out, channels, 2);
    PutLittle(out, rate, 4);
    // Bytes per second, multiplied before dividing: 22050 * 1 * 16 / 8 = 44100.
    PutLittle(out, rate * channels * bits / 8, 4);
    PutLittle(out, channels * bits / 8, 2);
    PutLittle(out, bits, 2);
    out.insert(out.end(), { 'd', 'a', 't', 'a' });
    PutLittle(out, uint32_t(dataBytes), 4);
    for (size_t i = 0; i < dataBytes; ++i)
        out.push_back(uint8_t(i * 37));
    return out;
}

Bytes Au(uint32_t encoding, uint32_t channels, size_t count)
{
    Bytes out { '.', 's', 'n', 'd' };
    // The samples start at byte 24, after the magic and these five fields. Encoding 1 is mu-law, 2
    // is 8-bit linear.
    for (uint32_t value : { 24u, uint32_t(count), encoding, 8000u, channels })
        PutBig(out, value);
    for (size_t i = 0; i < count; ++i)
        out.push_back(uint8_t(i * 11));
    return out;
}

void Save(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file can be read back
    // straight after.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_sound_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    Save(root / "wav" / "mono16.wav", Wav(1, 16, 22050, 64));
    Save(root / "wav" / "stereo8.wav", Wav(2, 8, 11025, 32));
    Save(root / "au" / "mulaw.au", Au(1, 1, 48));
    Save(root / "au" / "linear8.au", Au(2, 2, 32));
    const std::filesystem::path fixtures = std::filesystem::path(REEFCAST_AUDIO_FIXTURES);
    for (const char* name : { "tone_mono_22050.ogg", "tone_stereo_44100.ogg" }) {
        std::filesystem::create_directories(root / "ogg");
        // Without overwriting, a second run into the same folder would throw here.
        std::filesystem::copy_file(
            fixtures / name, root / "ogg" / name, std::filesystem::copy_options::overwrite_existing);
    }
    // A cache file as the manager writes it, from an AU source.
    const std::filesystem::path work = root / "soundcache-work";
    Save(work / "fx" / "beep.au", Au(1, 1, 40));
    DSoundManager manager(std::make_shared<platform::HeadlessAudioDevice>(), false);
    // The sound must be in slot 0 before the cache is written from it; a failed load skips the
    // write.
    if (!manager.LoadAuFile(0, (work / "fx" / "beep.au").string())
        || !manager.WriteCachedWav((root / "soundcache" / "beep.wav").string(), 0, "fx/beep.au")) {
        std::fprintf(stderr, "fuzz_make_sound_seeds: the cache seed could not be written\n");
        return 1;
    }
    std::filesystem::remove_all(work);
    return 0;
}
