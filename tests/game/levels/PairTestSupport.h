// Fixtures of the pairs tests: an application stand-in that records what the
// board asks of it, a host that records the board's dialogs and level changes,
// and a working folder holding card kinds "a" to "f" (10 points each) and "air"
// (5 points, half the oxygen) under "data/cells/".
#pragma once

#include "framework/graphics/MemoryImage.h"
#include "game/app/BoardAppServices.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/UserProfileManager.h"
#include "game/levels/PairBoard.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pairtest {

class FakeServices : public BoardAppServices {
public:
    std::map<std::string, Image*> images; // by resource id or path; not owned
    std::vector<std::string> sounds;
    CachedParticleDefinition definition;
    CBaseBoard* board = nullptr;
    CUserProfileManager* profiles = nullptr;
    std::vector<std::string> errors;
    int levelSelections = 0;
    int boardsRemoved = 0;
    int mouseX = 0, mouseY = 0;

    Image* GetCachedImage(const std::string& path) override { return Find(path); }
    Image* GetResourceImage(const std::string& id) override { return Find(id); }
    const CachedParticleDefinition& GetParticleDefinition(const std::string&) override { return definition; }
    CParticleManager* GetBoardParticleManager() override { return board ? board->GetParticleManager() : nullptr; }
    void PlaySound(const std::string& id, int) override { sounds.push_back(id); }
    Image* DuplicateImage(Image* image) override
    {
        auto* memory = dynamic_cast<MemoryImage*>(image);
        return memory ? new MemoryImage(*memory) : nullptr;
    }
    void MirrorImage(Image*) override { }
    void GetMousePosition(int& x, int& y) override
    {
        x = mouseX;
        y = mouseY;
    }
    bool PutImageInCache(Image*, const std::string&) override { return false; }
    Font* GetResourceFont(const std::string&) override { return nullptr; }
    SoundInstance* CreateSoundInstance(const std::string&) override { return nullptr; }
    // "text " and the number's last digit, kept in place as the game's table keeps its texts.
    const std::u16string& GetGameText(int id) override
    {
        auto found = texts.find(id);
        if (found == texts.end())
            found = texts.emplace(id, u"text " + std::u16string(1, char16_t(u'0' + id % 10))).first;
        return found->second;
    }
    std::map<int, std::u16string> texts;
    CUserProfileManager* GetUserProfiles() override { return profiles; }
    bool IsAppActive() override { return true; }
    CBaseBoard* GetCurrentBoard() override { return board; }
    std::string GetPreviousLevelPath() override { return {}; }
    void AddLevelPlayTime(float) override { }
    int GetWindowWidth() override { return 1024; }
    int GetWindowHeight() override { return 768; }
    Widget* MakeStartComics(const std::string&, const std::u16string&) override { return nullptr; }
    void DrawDialogTransitions(Graphics&) override { }
    Widget* ShowStatsDialog(CBaseBoard*) override { return nullptr; }
    HelpDialogView* MakeHelpDialog(Image*, const std::u16string&) override { return nullptr; }
    void RemoveBoard(CBaseBoard*) override { ++boardsRemoved; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void GoToSelectLevel() override { ++levelSelections; }

    int CountSounds(const std::string& id) const
    {
        int count = 0;
        for (const std::string& sound : sounds)
            count += sound == id ? 1 : 0;
        return count;
    }

private:
    Image* Find(const std::string& key)
    {
        auto found = images.find(key);
        return found == images.end() ? nullptr : found->second;
    }
};

// An end comics that ends after a number of updates.
class FakeComics : public PairComics {
public:
    explicit FakeComics(int updates)
        : left(updates)
    {
    }
    bool Update() override { return --left <= 0; }
    void Draw(Graphics*) override { }
    void HurryPhrase() override { }

private:
    int left;
};

// What the board asked of the game, in order.
struct HostRecord {
    std::vector<std::string> calls;
    std::map<int, bool> openDialogs;
    int endComicsUpdates = 0; // 0: the level has no end comics
};

class FakeHost : public PairBoardHost {
public:
    explicit FakeHost(HostRecord* record)
        : record(record)
    {
    }
    void SwitchMusic(int track) override { record->calls.push_back("music " + std::to_string(track)); }
    bool HasDialog(int id) override { return record->openDialogs[id]; }
    void ShowExitDialog() override { record->calls.push_back("exit dialog"); }
    void ShowLoseDialog() override { record->calls.push_back("lose dialog"); }
    void ShowFindHelp(CPairBoard&, const std::u16string&) override
    {
        record->calls.push_back("find help");
        record->openDialogs[0] = true;
    }
    void StartIncludedLevel(const std::string& path, const std::string& parentName) override
    {
        record->calls.push_back("start " + path + " for " + parentName);
    }
    Image* GetOxygenImage() override { return nullptr; }
    void WarmUpImages(Graphics*) override { }
    std::unique_ptr<PairComics> MakeEndComics(const std::string&) override
    {
        if (record->endComicsUpdates <= 0)
            return nullptr;
        record->calls.push_back("end comics");
        return std::make_unique<FakeComics>(record->endComicsUpdates);
    }

private:
    HostRecord* record;
};

// The working folder of a test with the card kinds in it.
class CardFolder {
public:
    CardFolder()
        : saved(std::filesystem::current_path())
    {
        for (char kind = 'a'; kind <= 'f'; ++kind)
            folder.Write(std::string("data/cells/") + kind + ".xml",
                std::string("<Root_Element name=\"") + kind + "\" scores=\"10\"/>");
        folder.Write(
            "data/cells/air.xml", R"(<Root_Element name="air" scores="5"><oxigen value="50"/></Root_Element>)");
        std::filesystem::current_path(folder.Path());
    }
    ~CardFolder() { std::filesystem::current_path(saved); }
    CardFolder(const CardFolder&) = delete;
    CardFolder& operator=(const CardFolder&) = delete;

    std::string Write(const std::string& name, const std::string& contents) const
    {
        return folder.Write(name, contents);
    }

private:
    TempFolder folder;
    std::filesystem::path saved;
};

inline std::string CardPath(const std::string& kind)
{
    return "data/cells/" + kind + ".xml";
}

// A pairs level: a grid of the size at (0, 0) with cards of 60 units, the kinds
// each weighted 1 ("kind:weight" gives another weight), the extra settings inside
// CellManagerSettings, the root attributes and more elements under the root.
inline std::string PairsLevel(int columns, int rows, const std::vector<std::string>& kinds,
    const std::string& settings = "", const std::string& rootAttributes = "", const std::string& children = "")
{
    std::string xml = "<Root_Element " + rootAttributes + "><PairsConfig/><CellManagerSettings x_cells_count=\""
        + std::to_string(columns) + "\" y_cells_count=\"" + std::to_string(rows)
        + "\" cell_size=\"60\" game_arey_x_start=\"0\" game_arey_y_start=\"0\"><CellsConfigs>";
    for (const std::string& entry : kinds) {
        const size_t colon = entry.find(':');
        const std::string kind = entry.substr(0, colon);
        xml += "<Cell config=\"" + CardPath(kind) + "\"";
        if (colon != std::string::npos)
            xml += " prob=\"" + entry.substr(colon + 1) + "\"";
        xml += "/>";
    }
    return xml + "</CellsConfigs>" + settings + "</CellManagerSettings>" + children + "</Root_Element>";
}

} // namespace pairtest
