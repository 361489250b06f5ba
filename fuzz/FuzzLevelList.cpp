// libFuzzer target: the level map's list "data/levels.xml" over arbitrary bytes,
// every entry read as the map reads it.
#include "FuzzFile.h"
#include "game/screens/LevelList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    for (const LevelIconEntry& entry : ReadLevelList(input.Path())) {
        volatile size_t length = entry.config.size();
        volatile float place = entry.x + entry.y;
        (void)length;
        (void)place;
    }
    return 0;
}
