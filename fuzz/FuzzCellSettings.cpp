// libFuzzer target: the cell manager's reader of a level file's cell settings
// over arbitrary bytes, with the grid it then allocates checked against its
// geometry limits.
#include "game/app/BoardAppServices.h"
#include "game/app/ParticleDefinition.h"
#include "game/board/CellManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

class NoApplication : public BoardAppServices {
public:
    CachedParticleDefinition definition;
    Image* GetCachedImage(const std::string&) override { return nullptr; }
    Image* GetResourceImage(const std::string&) override { return nullptr; }
    const CachedParticleDefinition& GetParticleDefinition(const std::string&) override { return definition; }
    CParticleManager* GetBoardParticleManager() override { return nullptr; }
    void PlaySound(const std::string&, int) override { }
    Image* DuplicateImage(Image*) override { return nullptr; }
    void MirrorImage(Image*) override { }
    void GetMousePosition(int& x, int& y) override { x = y = 0; }
    bool PutImageInCache(Image*, const std::string&) override { return false; }
    Font* GetResourceFont(const std::string&) override { return nullptr; }
    SoundInstance* CreateSoundInstance(const std::string&) override { return nullptr; }
    std::u16string GetGameText(int) override { return {}; }
    CUserProfileManager* GetUserProfiles() override { return nullptr; }
    bool IsAppActive() override { return true; }
    CBaseBoard* GetCurrentBoard() override { return nullptr; }
    std::string GetPreviousLevelPath() override { return {}; }
    void AddLevelPlayTime(float) override { }
    int GetWindowWidth() override { return 1024; }
    int GetWindowHeight() override { return 768; }
    Widget* MakeStartComics(const std::string&, const std::u16string&) override { return nullptr; }
    void DrawDialogTransitions(Graphics&) override { }
    Widget* ShowStatsDialog(CBaseBoard*) override { return nullptr; }
    void RemoveBoard(CBaseBoard*) override { }
    void ShowError(const std::string&) override { }
    void GoToSelectLevel() override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file per process, so that parallel workers do not share it.
    static const std::string path = (std::filesystem::temp_directory_path()
        / ("fuzz_cellsettings_" + std::to_string(std::random_device {}()) + ".xml"))
                                        .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    NoApplication application;
    CCellManager cells(&application, path, CCellManager::Build::EmptyGrid);
    if (cells.GetColumns() < 1 || cells.GetColumns() > CCellManager::kMaxGridSide || cells.GetRows() < 1
        || cells.GetRows() > CCellManager::kMaxGridSide || cells.GetCellSize() < 1)
        std::abort();
    volatile bool corner = cells.GetCell(cells.GetColumns() - 1, cells.GetRows() - 1) == nullptr;
    (void)corner;
    return 0;
}
