// libFuzzer target: the resource manifest parser over arbitrary documents. The
// bytes are written to a file (the parser reads manifests by name) and parsed into
// a fresh manager; an error must come back as text, never as a crash or a hang.
#include "framework/resources/ResourceManager.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::string& ManifestPath()
{
    static const std::string path = (std::filesystem::temp_directory_path()
        / ("reefcast-fuzz-manifest-" + std::to_string(std::random_device {}()) + ".xml"))
                                        .string();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(ManifestPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    ResourceManager manager(nullptr);
    if (!manager.ParseManifestFile(ManifestPath()) && !manager.HadError())
        __builtin_trap(); // a failed parse always says why
    volatile int count = manager.CountGroupResources("");
    (void)count;
    return 0;
}
