// libFuzzer target: the cell manager's reader of a level file's cell settings
// over arbitrary bytes, with the grid it then allocates checked against its
// geometry limits.
#include "game/app/ParticleDefinition.h"
#include "game/app/SilentBoardServices.h"
#include "game/board/CellManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file per process, so that parallel workers do not share it.
    static const std::string path = (std::filesystem::temp_directory_path()
        / ("fuzz_cellsettings_" + std::to_string(std::random_device {}()) + ".xml"))
                                        .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    SilentBoardServices application;
    CCellManager cells(&application, path, CCellManager::Build::EmptyGrid);
    if (cells.GetColumns() < 1 || cells.GetColumns() > CCellManager::kMaxGridSide || cells.GetRows() < 1
        || cells.GetRows() > CCellManager::kMaxGridSide || cells.GetCellSize() < 1)
        std::abort();
    volatile bool corner = cells.GetCell(cells.GetColumns() - 1, cells.GetRows() - 1) == nullptr;
    (void)corner;
    return 0;
}
