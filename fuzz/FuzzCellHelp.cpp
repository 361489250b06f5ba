// libFuzzer target: the board's reader of the per-cell helps ("data/cellHelp.xml")
// over arbitrary bytes, through a board built in a folder of its own.
#include "game/app/ParticleDefinition.h"
#include "game/app/SilentBoardServices.h"
#include "game/board/BaseBoard.h"
#include "game/board/CellConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

class HelpBoard : public CBaseBoard {
public:
    using CBaseBoard::CBaseBoard;
    bool IsLevelWon() override { return false; }
    CCellManager* GetCellManager() override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One folder per process, the working folder from the first input on, so that
    // parallel workers do not share the file.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made
            = std::filesystem::temp_directory_path() / ("fuzz_cellhelp_" + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(made / "data");
        std::filesystem::current_path(made);
        return made;
    }();
    std::ofstream("data/cellHelp.xml", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    SilentBoardServices application;
    HelpBoard board(&application, "level.xml");
    for (const DynamicHelpEntry& entry : board.dynamicHelps)
        if (!entry.stepName.empty() || !entry.pictures.empty() || entry.cellName.size() > kMaxCellKindNameLength)
            std::abort();
    return 0;
}
