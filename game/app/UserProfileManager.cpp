// Profile queries and changes; each change writes the profile file at once.
#include "game/app/UserProfileManager.h"

#include "framework/core/Common.h"

#include <algorithm>

// Keeps the player profiles in one list, in memory, and finds the active one by name rather than
// by index or pointer. Level results, volumes and flags are read and changed through
// GetCurrentUser, which may itself move the active name to the first profile, so even a query can
// change state. The pointers handed out lead into the list, so adding or deleting a profile can
// leave them dangling.
CUserProfileManager::CUserProfileManager(UserProfileOwner* owner)
    : owner(owner)
{
}

std::string CUserProfileManager::GetFilePath()
{
    return GetAppDataFolder() + "data.dat";
}

CUserProfile* CUserProfileManager::FindUser(const std::u16string& name)
{
    for (CUserProfile& profile : profiles) {
        if (profile.name == name)
            return &profile;
    }
    return nullptr;
}

CUserProfile* CUserProfileManager::GetCurrentUser()
{
    if (CUserProfile* active = FindUser(activeName))
        return active;
    if (profiles.empty())
        return nullptr;
    activeName = profiles.front().name;
    return &profiles.front();
}

std::u16string CUserProfileManager::GetActiveUserName()
{
    // The condition runs first and may replace a stale activeName with the first profile's name,
    // so the name returned is the corrected one.
    return GetCurrentUser() ? activeName : std::u16string();
}

std::u16string CUserProfileManager::BoundedName(std::u16string_view name, size_t limit)
{
    if (name.size() <= limit)
        return std::u16string(name);
    // With a limit of 8 and a lead unit at index 7, the length drops to 7. The check for length
    // above 0 keeps a limit of 0 from indexing before the start.
    size_t length = limit;
    // A lead unit whose trail would be cut goes with it.
    if (length > 0 && name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF)
        --length;
    return std::u16string(name.substr(0, length));
}

void CUserProfileManager::SelectUser(const std::u16string& name, bool save)
{
    activeName = name;
    if (save)
        Save();
    // Runs after activeName is set, so that the owner finds the newly selected profile when it
    // asks for the current one.
    if (owner)
        owner->ApplyUserVolumes();
}

void CUserProfileManager::AddUser(const std::u16string& name)
{
    CUserProfile profile(name);
    // A new player starts with the volumes now in use, so selecting the profile below brings no
    // jump in loudness. Without an owner the profile keeps the volumes it was constructed with.
    if (owner) {
        profile.musicVolume = owner->GetMusicVolume();
        profile.soundVolume = owner->GetSfxVolume();
    }
    profiles.push_back(std::move(profile));
    SelectUser(name, true);
}

void CUserProfileManager::DeleteUser(const std::u16string& name)
{
    auto found = std::find_if(
        profiles.begin(), profiles.end(), [&](const CUserProfile& profile) { return profile.name == name; });
    if (found != profiles.end()) {
        profiles.erase(found);
        // Deleting a player who is not active leaves the selection alone.
        if (name == activeName && !profiles.empty())
            activeName = profiles.front().name;
    }
    Save();
}

bool CUserProfileManager::IsLevelCompleted(const std::string& levelPath)
{
    CUserProfile* profile = GetCurrentUser();
    if (!profile)
        return false;
    return std::any_of(profile->completedLevels.begin(), profile->completedLevels.end(),
        [&](const LevelResult& result) { return result.levelPath == levelPath; });
}

std::u16string CUserProfileManager::GetLevelRank(const std::string& levelPath)
{
    if (CUserProfile* profile = GetCurrentUser()) {
        for (const LevelResult& result : profile->completedLevels) {
            if (result.levelPath == levelPath)
                return result.rank;
        }
    }
    return std::u16string();
}

void CUserProfileManager::RecordLevelResult(const std::string& levelPath, const std::u16string& rank)
{
    if (levelPath.empty() || rank.empty())
        return;
    if (IsLevelCompleted(levelPath)) {
        // IsLevelCompleted returned true, so there is a current profile and the pointer needs no
        // null check.
        for (LevelResult& result : GetCurrentUser()->completedLevels) {
            if (result.levelPath != levelPath)
                continue;
            // Gold replaces anything and silver replaces anything but gold: stored silver then
            // gold gives gold, stored gold then silver stays gold. Other ranks leave a completed
            // level's entry alone.
            if (rank == u"gold")
                result.rank = u"gold";
            else if (rank == u"silver" && result.rank != u"gold")
                result.rank = u"silver";
        }
    } else if (CUserProfile* profile = GetCurrentUser()) {
        profile->completedLevels.push_back(LevelResult { levelPath, rank });
    }
    Save();
}

void CUserProfileManager::SetSoundVolume(double volume)
{
    // Without profiles the volume is dropped.
    if (CUserProfile* profile = GetCurrentUser())
        profile->soundVolume = volume;
    Save();
}

void CUserProfileManager::SetMusicVolume(double volume)
{
    if (CUserProfile* profile = GetCurrentUser())
        profile->musicVolume = volume;
    Save();
}

void CUserProfileManager::SetFlagWide(const std::u16string& key, int32_t value)
{
    if (CUserProfile* profile = GetCurrentUser())
        profile->SetFlag(key, value);
    Save();
}

int32_t CUserProfileManager::GetFlagWide(const std::u16string& key)
{
    CUserProfile* profile = GetCurrentUser();
    // A result of -1 is what callers get without profiles.
    return profile ? profile->GetFlag(key) : -1;
}

void CUserProfileManager::SetFlag(const std::string& key, int32_t value)
{
    // Narrow keys are widened, so both kinds of call reach the same stored flags.
    SetFlagWide(NarrowToWide(key), value);
}

int32_t CUserProfileManager::GetFlag(const std::string& key)
{
    return GetFlagWide(NarrowToWide(key));
}
