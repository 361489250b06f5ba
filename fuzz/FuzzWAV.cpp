// libFuzzer target: the WAV reader over arbitrary bytes.
#include "FuzzSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSoundReader(data, size, [](DSoundManager& manager, const uint8_t* bytes, size_t count) {
        const std::string path = FuzzFolder() + "/input.wav";
        WriteFuzzFile(path, bytes, count);
        return manager.LoadWavFile(0, path);
    });
}
