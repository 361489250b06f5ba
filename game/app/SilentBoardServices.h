// Board services with nothing behind them: no images, sounds, texts or profiles,
// one optional current board. For programs that run the cell engine alone (the
// grid benchmark, the cell-settings fuzz target).
#pragma once

#include "game/app/BoardAppServices.h"
#include "game/app/GameTexts.h"
#include "game/app/ParticleDefinition.h"

#include <string>

// Lets cell code run without an application by answering its requests with fixed values: null for
// images, fonts, sounds and dialogs, and empty bodies for actions. The exceptions are the two
// public members, which the running program may fill in and which are handed back as they are.
// Nothing is recorded, so a call here has no effect on the answer to a later one.
class SilentBoardServices : public BoardAppServices {
public:
    CBaseBoard* board = nullptr;
    // Returned by reference for every name asked, so a change to it is seen by all who hold that
    // reference, and it lives only as long as this object.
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
    const std::u16string& GetGameText(int) override { return TextRef::Empty(); }
    CUserProfileManager* GetUserProfiles() override { return nullptr; }
    bool IsAppActive() override { return true; }
    CBaseBoard* GetCurrentBoard() override { return board; }
    std::string GetPreviousLevelPath() override { return {}; }
    void AddLevelPlayTime(float) override { }
    // Together with the height below this is the design size, which corresponds to a display scale
    // of 1.0.
    int GetWindowWidth() override { return 1024; }
    int GetWindowHeight() override { return 768; }
    Widget* MakeStartComics(const std::string&, const std::u16string&) override { return nullptr; }
    void DrawDialogTransitions(Graphics&) override { }
    Widget* ShowStatsDialog(CBaseBoard*) override { return nullptr; }
    HelpDialogView* MakeHelpDialog(Image*, const std::u16string&) override { return nullptr; }
    void RemoveBoard(CBaseBoard*) override { }
    void ShowError(const std::string&) override { }
    void GoToSelectLevel() override { }
};
