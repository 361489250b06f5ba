// libFuzzer target: a decoded-sound cache file over arbitrary bytes, reached the
// way the sound manager reaches it: a sound loaded by a relative name finds the
// cache file under the application-data folder first.
#include "FuzzSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSoundReader(data, size, [](DSoundManager& manager, const uint8_t* bytes, size_t count) {
        // The seed's name ("fx/beep", from "fx/beep.au"), whose source is nowhere on
        // disk: a cache file that names it is played.
        SetAppDataFolder(FuzzFolder() + "/");
        WriteFuzzFile(FuzzFolder() + "/cached/" + FileNameFromData("fx/beep") + ".wav", bytes, count);
        return manager.LoadSoundAt(0, "fx/beep");
    });
}
