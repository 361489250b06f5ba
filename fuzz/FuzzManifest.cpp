// libFuzzer target: the resource manifest parser over arbitrary documents, parsed
// into a fresh manager; an error must come back as text, never as a crash or a hang.
#include "FuzzFile.h"

#include "framework/resources/ResourceManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    ResourceManager manager(nullptr);
    if (!manager.ParseManifestFile(input.Path()) && !manager.HadError())
        __builtin_trap(); // a failed parse always says why
    volatile int count = manager.CountGroupResources("");
    (void)count;
    return 0;
}
