// Fixtures of the board and cell tests: an application stand-in that records
// what it is asked, a match-three test board that records removals and shot
// charges, a folder of cell-kind files with one character per kind, and grids
// laid out from small text maps.
#pragma once

#include "framework/audio/SoundInstance.h"
#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Image.h"
#include "game/app/BoardAppServices.h"
#include "game/app/FrameChecks.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"
#include "game/board/HelpDialogView.h"
#include "game/board/MatchBoardRules.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace boardtest {

class FakeSoundInstance : public SoundInstance {
public:
    explicit FakeSoundInstance(int* released)
        : released(released)
    {
    }
    // The manager of real instances deletes them once released; so does this.
    void Release() override
    {
        ++*released;
        delete this;
    }
    void SetBaseVolume(double) override { }
    void SetBasePan(int) override { }
    void ShiftPitch(double) override { }
    void SetVolume(double) override { }
    void SetPan(int) override { }
    bool Play(bool, bool) override { return true; }
    void Stop() override { }
    bool IsPlaying() override { return false; }
    bool IsReleased() override { return false; }
    double GetVolume() override { return 1; }

private:
    int* released;
};

class FakeBoardServices : public BoardAppServices {
public:
    std::map<std::string, Image*> images; // by resource id or path; not owned
    std::vector<std::unique_ptr<Image>> cached; // images put in the cache
    std::vector<std::string> sounds; // "id/cooldown"
    CachedParticleDefinition definition;
    CBaseBoard* board = nullptr;
    bool active = true;
    std::string previousLevel;
    CUserProfileManager* profiles = nullptr;
    float playTime = 0;
    int soundInstancesReleased = 0;
    bool soundLoaded = true;
    std::vector<std::string> errors;
    int levelSelections = 0;
    int boardsRemoved = 0;
    std::map<std::u16string, int> comicsPhrases; // comics name -> phrase count
    std::vector<std::u16string> comicsAsked;
    std::map<int, std::u16string> texts; // the game texts asked for, by number

    int mouseX = 0; // pixels
    int mouseY = 0;
    std::vector<std::string> cursors; // the cached image path of every cursor shown
    std::vector<int> dialogsAdded; // dialog ids
    // Makes the help dialogs; none without it.
    std::function<HelpDialogView*(Image*, const std::u16string&)> helpMaker;
    std::string lastCachedPath;
    // A demo playback's counts of wall-time-bounded loops, taken in order; while
    // any are left the services play back. The counts a recording was handed.
    std::vector<int> playedCounts;
    std::vector<int> recordedCounts;

    Image* GetCachedImage(const std::string& path) override
    {
        lastCachedPath = path;
        return Find(path);
    }
    Image* GetResourceImage(const std::string& id) override { return Find(id); }
    const CachedParticleDefinition& GetParticleDefinition(const std::string&) override { return definition; }
    CParticleManager* GetBoardParticleManager() override { return board ? board->GetParticleManager() : nullptr; }
    void PlaySound(const std::string& id, int cooldown) override
    {
        sounds.push_back(id + "/" + std::to_string(cooldown));
    }
    Image* DuplicateImage(Image* image) override;
    void MirrorImage(Image*) override { }
    void GetMousePosition(int& x, int& y) override
    {
        x = mouseX;
        y = mouseY;
    }
    // The cursor shown is the one the caller just took from the cache.
    void ShowCustomCursor(Image*) override { cursors.push_back(lastCachedPath); }
    void AddBoardDialog(int id, Dialog*) override { dialogsAdded.push_back(id); }
    bool PutImageInCache(Image* image, const std::string& path) override
    {
        if (images.count(path))
            return false;
        cached.emplace_back(image);
        images[path] = image;
        return true;
    }
    Font* GetResourceFont(const std::string&) override { return font; }
    SoundInstance* CreateSoundInstance(const std::string&) override
    {
        return soundLoaded ? new FakeSoundInstance(&soundInstancesReleased) : nullptr;
    }
    // "text" and the number's last digit, unless the test put a text of its own
    // in `texts`; the table keeps each in place, as the game's does.
    const std::u16string& GetGameText(int id) override
    {
        auto found = texts.find(id);
        if (found == texts.end())
            found = texts.emplace(id, u"text" + std::u16string(1, char16_t(u'0' + id % 10))).first;
        return found->second;
    }
    CUserProfileManager* GetUserProfiles() override { return profiles; }
    bool IsAppActive() override { return active; }
    CBaseBoard* GetCurrentBoard() override { return board; }
    std::string GetPreviousLevelPath() override { return previousLevel; }
    void AddLevelPlayTime(float seconds) override { playTime += seconds; }
    int GetWindowWidth() override { return 1024; }
    int GetWindowHeight() override { return 768; }
    Widget* MakeStartComics(const std::string&, const std::u16string& name) override
    {
        comicsAsked.push_back(name);
        return comicsPhrases[name] > 0 ? new Widget() : nullptr;
    }
    void DrawDialogTransitions(Graphics&) override { }
    Widget* ShowStatsDialog(CBaseBoard*) override { return nullptr; }
    HelpDialogView* MakeHelpDialog(Image* image, const std::u16string& text) override
    {
        return helpMaker ? helpMaker(image, text) : nullptr;
    }
    void RemoveBoard(CBaseBoard*) override { ++boardsRemoved; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void GoToSelectLevel() override { ++levelSelections; }
    bool TakeRecordedCount(int& count) override
    {
        if (playedCounts.empty())
            return false;
        count = playedCounts.front();
        playedCounts.erase(playedCounts.begin());
        return true;
    }
    void RecordCount(int count) override { recordedCounts.push_back(count); }

    Font* font = nullptr;

    // Forgets the sounds played so far.
    void ClearSounds() { sounds.clear(); }

private:
    Image* Find(const std::string& key)
    {
        auto found = images.find(key);
        return found == images.end() ? nullptr : found->second;
    }
};

// A match-three board for the tests: removes every cell it is handed (a locked
// one only loses its lock), records the runs' shot charges, and answers the
// match-board questions from its fields.
class TestBoard : public CBaseBoard, public MatchBoardRules {
public:
    TestBoard(FakeBoardServices* app, const std::string& levelPath)
        : CBaseBoard(app, levelPath)
    {
        app->board = this;
    }

    bool KillCell(CCell* cell, bool count) override
    {
        if (cell->Kind().locked) {
            cell->BreakLock();
            return false;
        }
        killed.push_back(cell->Kind().Name() + (count ? "" : "!"));
        return true;
    }
    void AddPlayerShotCharge(int runLength) override
    {
        playerRuns.push_back(runLength);
        CBaseBoard::AddPlayerShotCharge(runLength);
    }
    void AddAiShotCharge(int runLength) override
    {
        aiRuns.push_back(runLength);
        CBaseBoard::AddAiShotCharge(runLength);
    }
    bool IsLevelWon() override { return false; }
    bool ArePlayerGoalsComplete() override { return playerGoalsComplete; }
    bool AreAiGoalsComplete() override { return aiGoalsComplete; }
    CCell* FindCellByName(const std::string& name) override { return cells ? cells->FindCellByName(name) : nullptr; }
    void CountArrivedCollect(const std::string& name, bool rightSide) override
    {
        arrived.push_back(name + (rightSide ? ">" : "<"));
    }
    CCellManager* GetCellManager() override { return cells; }

    bool IsShowingHint() override { return showingHint; }
    bool IsPlayerGoalOpen(const std::string& name) override { return openGoals.count(name) != 0; }
    bool IsAiGoalOpen(const std::string& name) override { return aiGoals.count(name) != 0; }
    void GetOpenAiGoals(std::vector<std::string>& names) override
    {
        names.insert(names.end(), aiGoalOrder.begin(), aiGoalOrder.end());
    }
    float GetAiOxygen() override { return aiOxygen; }
    void SpawnExplosionEffect(CCell*) override { ++explosionEffects; }
    void ShowNoTurnsDialog() override { ++noTurnsDialogs; }
    void EndLevelWithoutMoves() override { ++endedWithoutMoves; }

    CCellManager* cells = nullptr; // not owned
    std::vector<std::string> killed; // kind names; "!" marks removals without credit
    std::vector<int> playerRuns;
    std::vector<int> aiRuns;
    std::set<std::string> openGoals;
    std::set<std::string> aiGoals;
    bool playerGoalsComplete = false;
    bool aiGoalsComplete = false;
    std::vector<std::string> arrived; // kind names; ">" for a target right of the middle
    std::vector<std::string> aiGoalOrder; // the opponent's open goals, in file order
    float aiOxygen = 100;
    bool showingHint = false;
    int explosionEffects = 0;
    int noTurnsDialogs = 0;
    int endedWithoutMoves = 0;
};

// The kind files of the text maps, written under "data/cells/" in the test's
// folder: a-f six plain kinds, o oxygen, S stone, P collectable part, A a locked
// kind named "a", C coin, X an exploding kind, K a kind with birth coins, M a
// kind that may be mirrored.
inline const std::map<char, std::pair<std::string, std::string>>& KindFiles()
{
    static const std::map<char, std::pair<std::string, std::string>> files {
        { 'a', { "a", R"(<Root_Element name="a" scores="10"/>)" } },
        { 'b', { "b", R"(<Root_Element name="b" scores="10"/>)" } },
        { 'c', { "c", R"(<Root_Element name="c" scores="10"/>)" } },
        { 'd', { "d", R"(<Root_Element name="d" scores="10"/>)" } },
        { 'e', { "e", R"(<Root_Element name="e" scores="10"/>)" } },
        { 'f', { "f", R"(<Root_Element name="f" scores="10"/>)" } },
        { 'o', { "oxygen", R"(<Root_Element name="oxygen" scores="5"><oxigen value="3"/></Root_Element>)" } },
        { 'S', { "stone", R"(<Root_Element name="stone"><stone/></Root_Element>)" } },
        { 'P', { "part", R"(<Root_Element name="part" collectPart="1"/>)" } },
        { 'A', { "locked_a", R"(<Root_Element name="a" locked="1"/>)" } },
        { 'C', { "coin", R"(<Root_Element name="coin" scores="50"/>)" } },
        { 'X', { "bomb", R"(<Root_Element name="bomb"><explosion/></Root_Element>)" } },
        { 'K', { "rich", R"(<Root_Element name="rich"><birth_coins count="5"/></Root_Element>)" } },
        { 'M', { "mirror", R"(<Root_Element name="mirror" can_mirror="1"/>)" } },
    };
    return files;
}

inline std::string KindPath(char symbol)
{
    return "data/cells/" + KindFiles().at(symbol).first + ".xml";
}

// A test folder that holds the kind files and is the working folder while the
// test runs, so that the kinds' relative paths resolve.
class KindFolder {
public:
    KindFolder()
        : saved(std::filesystem::current_path())
    {
        for (const auto& [symbol, file] : KindFiles())
            folder.Write("data/cells/" + file.first + ".xml", file.second);
        std::filesystem::current_path(folder.Path());
    }
    ~KindFolder() { std::filesystem::current_path(saved); }
    KindFolder(const KindFolder&) = delete;
    KindFolder& operator=(const KindFolder&) = delete;

    std::string Write(const std::string& name, const std::string& contents) const
    {
        return folder.Write(name, contents);
    }

private:
    TempFolder folder;
    std::filesystem::path saved;
};

// A level file with the grid's size and the given extra settings inside
// CellManagerSettings, then `after` under the root.
std::string LevelXml(int columns, int rows, const std::string& settings = "", const std::string& after = "");

// The cell-manager settings line of births by the symbols, each weight 1.
std::string BirthKinds(const std::string& symbols);

// A manager, a board and the services around a grid laid out from a text map
// (one string per row, one character per place; '.' is empty).
class GridFixture {
public:
    explicit GridFixture(const std::vector<std::string>& map, const std::string& settings = "",
        const std::string& after = "", uint32_t seed = 1);
    ~GridFixture();

    // The map as it stands now, in the same characters ('?' for a kind not in the
    // table).
    std::vector<std::string> Map() const;
    CCell* At(int column, int row) const { return manager->GetCell(column, row); }
    CCell* Place(char symbol, int column, int row);
    // Swaps two cells' places in the grid at once.
    void Swap(CCell* first, CCell* second);

    KindFolder folder;
    FakeBoardServices services;
    std::unique_ptr<TestBoard> board;
    std::unique_ptr<CCellManager> manager;
};

// A text kept to the end of the program, for entries that hold their texts by
// reference as they hold the game texts.
inline const std::u16string& KeptText(const std::u16string& text)
{
    static std::set<std::u16string> kept;
    return *kept.insert(text).first;
}

// The character of a kind file path in the table.
char SymbolOf(const CCell* cell);

} // namespace boardtest
