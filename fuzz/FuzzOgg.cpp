// libFuzzer target: the Ogg Vorbis sound reader and the music stream decoder over
// arbitrary bytes, both through the Vorbis check and then the real decoder.
//
// A mutated byte almost always breaks its page's checksum, and the check refuses
// such a page before anything else is read; so inputs of even length have every
// whole page's checksum set right first, which takes the fuzzer past the pages
// into the Vorbis headers and the decoder. Inputs of odd length are read as they
// are.
#include "FuzzSound.h"

#include "framework/platform/AudioStream.h"

#include <cstring>
#include <vector>

namespace {

uint32_t OggChecksum(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Sets the checksum of each whole page that follows the one before it.
void SetPageChecksums(std::vector<uint8_t>& file)
{
    size_t at = 0;
    while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
        const size_t segments = file[at + 26];
        if (at + 27 + segments > file.size())
            return;
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            size += file[at + 27 + i];
        if (at + size > file.size())
            return;
        std::memset(&file[at + 22], 0, 4);
        const uint32_t crc = OggChecksum(&file[at], size);
        for (int i = 0; i < 4; ++i)
            file[at + 22 + i] = uint8_t(crc >> (8 * i));
        at += size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    if (size % 2 == 0)
        SetPageChecksums(file);
    FuzzSoundFile<&DSoundManager::LoadOggFile>(file.data(), file.size(), ".ogg");
    // The same file as music: decoded through the stream and mixed until it ends.
    static auto device = std::make_shared<platform::HeadlessAudioDevice>();
    auto stream = platform::OpenMusicStream(device, FuzzFolder() + "/input.ogg");
    if (stream) {
        stream->SetVolume(1.0f);
        stream->Play();
        for (int block = 0; block < 64 && stream->IsPlaying(); ++block) {
            stream->Refill();
            device->Render(1024);
        }
    }
    return 0;
}
