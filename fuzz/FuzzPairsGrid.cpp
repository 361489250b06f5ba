// libFuzzer target: the pairs card grid's readers over arbitrary bytes: the
// level's grid settings with the deal they lead to, and the same bytes read as a
// card file. The grid is then clicked and updated so that a deal that broke the
// grid's own rules shows.
#include "game/app/SilentBoardServices.h"
#include "game/levels/PairManager.h"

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
        / ("fuzz_pairsgrid_" + std::to_string(std::random_device {}()) + ".xml"))
                                        .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const PairCardConfig card = CPairManager::ReadCardConfig(path);
    volatile size_t length = card.name.size() + static_cast<size_t>(card.score != 0);
    (void)length;

    SilentBoardServices application;
    CPairManager grid(&application, path, nullptr);
    if (!grid.GetError().empty()) {
        if (grid.CountCards() != 0)
            std::abort();
        return 0;
    }
    // A grid that plays keeps every bound of the level grid, so that each card's
    // place stays inside an int.
    if (grid.GetWidth() < 1 || grid.GetWidth() > LevelGrid::kMaxSide || grid.GetHeight() < 1
        || grid.GetHeight() > LevelGrid::kMaxSide || grid.GetCellSize() < 1
        || grid.GetCellSize() > LevelGrid::kMaxCellSize || std::abs(grid.GetOriginX()) > LevelGrid::kMaxOrigin
        || std::abs(grid.GetOriginY()) > LevelGrid::kMaxOrigin)
        std::abort();
    if (grid.CountCards() + grid.CountEmptyCells() > grid.GetWidth() * grid.GetHeight())
        std::abort();
    const float cell = static_cast<float>(grid.GetCellSize());
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(grid.GetOriginX()) + cell * (static_cast<float>(i) + 0.5f);
        grid.HandleClick(x, static_cast<float>(grid.GetOriginY()) + cell / 2, 1);
        grid.Update();
    }
    volatile bool done = grid.NoPairsLeft();
    (void)done;
    return 0;
}
