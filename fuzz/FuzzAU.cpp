// libFuzzer target: the AU reader over arbitrary bytes.
#include "FuzzSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSoundFile<&DSoundManager::LoadAuFile>(data, size, ".au");
}
