// All user profiles and the name of the active one, kept in step with the profile
// file "data.dat" in the application-data folder: every change rewrites the whole
// file at once (a temporary file renamed over the old one), nothing is written at
// exit. Main thread only.
#pragma once

#include "game/app/UserProfile.h"

#include <string>
#include <string_view>
#include <vector>

// What the profiles need of the application: its current volumes, and applying
// the active profile's volumes when a profile is selected.
class UserProfileOwner {
public:
    virtual ~UserProfileOwner() = default;
    virtual double GetMusicVolume() = 0;
    virtual double GetSfxVolume() = 0;
    virtual void SetMusicVolume(double volume) = 0;
    virtual void SetSfxVolume(double volume) = 0;
    virtual void ApplyUserVolumes() = 0;
    // The profile file cannot be written: progress is kept only until the game
    // ends. Called once, at the first save that fails (and again only after a
    // save has worked meanwhile).
    virtual void ProfilesCannotBeSaved() { }
};

class CUserProfileManager {
public:
    // The owner may be null (nothing is applied then).
    explicit CUserProfileManager(UserProfileOwner* owner);
    // Does not save.
    ~CUserProfileManager() = default;
    CUserProfileManager(const CUserProfileManager&) = delete;
    CUserProfileManager& operator=(const CUserProfileManager&) = delete;

    // The application-data folder followed by "data.dat".
    static std::string GetFilePath();

    // A player's profile takes a few kilobytes, and this holds hundreds; a larger file is not read: it is
    // moved aside to "data.dat.bad" and the game starts as on a first run, so
    // that the next save does not write over it. A file with anything in it
    // that the reader does not understand is read as far as it can be, and the
    // whole original is copied to "data.dat.bad" before any save. (When that
    // name holds another file already, "data.dat.bad2" to "data.dat.bad9".)
    static constexpr long kMaxFileBytes = 4L * 1024 * 1024;

    void Load();
    // False when the file could not be written, or when a file that was not
    // read whole could not be kept aside; the old file then stays as it was.
    // The first failure is said in the debug output and told to the owner.
    bool Save();
    // The file's contents as Load reads and Save writes them. False when
    // anything in them was not understood (what was is read all the same).
    bool LoadFromBytes(std::string_view bytes);
    std::string SaveToBytes();

    int GetUserCount() const { return static_cast<int>(profiles.size()); }
    CUserProfile& GetUserAt(int index) { return profiles[static_cast<size_t>(index)]; }
    CUserProfile* FindUser(const std::u16string& name);
    // The active profile; when its name matches none, the first profile becomes
    // active (without saving). Null without profiles.
    CUserProfile* GetCurrentUser();
    std::u16string GetActiveUserName();

    void SelectUser(const std::u16string& name, bool save);
    void AddUser(const std::u16string& name);
    void DeleteUser(const std::u16string& name);

    bool IsLevelCompleted(const std::string& levelPath);
    std::u16string GetLevelRank(const std::string& levelPath);
    // A medal is only ever improved; an empty path or rank writes nothing.
    void RecordLevelResult(const std::string& levelPath, const std::u16string& rank);

    void SetSoundVolume(double volume);
    void SetMusicVolume(double volume);
    void SetFlagWide(const std::u16string& key, int32_t value);
    int32_t GetFlagWide(const std::u16string& key);
    void SetFlag(const std::string& key, int32_t value);
    int32_t GetFlag(const std::string& key);

private:
    std::u16string activeName;
    std::vector<CUserProfile> profiles;
    UserProfileOwner* owner;
    bool keepUnreadFile = false; // a file not read whole that could not be kept aside
    bool saidUnsaved = false; // the last save failed, and that was said
};
