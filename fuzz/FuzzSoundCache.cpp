// libFuzzer target: a decoded-sound cache file over arbitrary bytes, reached the
// way the sound manager reaches it: a sound loaded by a relative name finds the
// cache file under the application-data folder first.
#include "FuzzSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSoundReader(data, size, [](DSoundManager& manager, const uint8_t* bytes, size_t count) {
        SetAppDataFolder(FuzzFolder() + "/");
        WriteFuzzFile(FuzzFolder() + "/cached/fuzz/sound.wav", bytes, count);
        return manager.LoadSoundAt(0, "fuzz/sound");
    });
}
