// libFuzzer target: the cell-kind file reader over arbitrary bytes, read from a
// file as the game reads it.
#include "game/board/CellConfig.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file per process, so that parallel workers do not share it.
    static const std::string path = (std::filesystem::temp_directory_path()
        / ("fuzz_cellkind_" + std::to_string(std::random_device {}()) + ".xml"))
                                        .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string refusal;
    const CCellConfig kind = ReadCellConfigFile(path, &refusal);
    // Every cell of the kind refers to its name: a name past the bound is refused.
    if (kind.Name().size() > kMaxCellKindNameLength || (!refusal.empty() && !kind.Name().empty()))
        __builtin_trap();
    volatile size_t length = kind.Name().size() + static_cast<size_t>(kind.birthCoins != 0);
    (void)length;
    return 0;
}
