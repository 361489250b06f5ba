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
    // Why the profile file is not saved.
    enum class SaveFault {
        kCannotWrite, // the disk or the folder does not take the file
        kCannotRead, // the file is there and cannot be read: it is left as it is
        kNoPlaceAside, // a damaged file cannot be kept: every name for a copy is taken
    };
    // Progress is kept only until the game ends. Called once with the cause: at
    // the start for a file that is left unwritten all run (`detail`: the system's
    // words for a read that failed, or what is wrong with a file that could
    // not be kept aside), else at the first save that fails (and again
    // only after a save has worked meanwhile).
    virtual void ProfilesCannotBeSaved(SaveFault, const std::string& /*detail*/) { }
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
    // that the reader does not understand, cut inside a player's entry, or
    // with a name longer than a player can type, is read as far as it can be,
    // and the whole original is copied to "data.dat.bad" before any save. (When that
    // name holds another file already, "data.dat.bad2" to "data.dat.bad9".)
    static constexpr long kMaxFileBytes = 4L * 1024 * 1024;

    // Only a missing file is a first run. A file that is there and cannot be
    // read (no permission, an I/O error) is never written over in this run, and
    // the owner is told at once. The temporaries of saves killed part-way are
    // removed first.
    void Load();
    // False when the file could not be written, or when a file that was not
    // read whole could not be kept aside; the old file then stays as it was.
    // The first failure is said in the debug output and told to the owner.
    bool Save();
    // The file's contents as Load reads and Save writes them. False when
    // anything in them was not understood or was cut (what was is read all the
    // same); LoadFault then says what, in words for the player. An active name
    // that names none of the profiles is no fault: the queries fall back to the
    // first profile.
    bool LoadFromBytes(std::string_view bytes);
    std::string SaveToBytes();
    const std::string& LoadFault() const { return loadFault; }

    // The most units a name holds, as the create dialog lets a player type it.
    // A longer name read from the file is cut to it (the file then counts as
    // not read whole, and its original is kept), so that nothing the menu or
    // the dialogs do with a name costs more than a name can. Players are told
    // apart by name alone, so the names read are made unique: a cut name that
    // another player already has, a name two players share and a player
    // without a name get a number at the end, within the same units. The
    // active name follows its player through any such change.
    static constexpr size_t kMaxNameLength = 8;
    // The name cut to `limit` units, never between the two units of one
    // character.
    static std::u16string BoundedName(std::u16string_view name, size_t limit = kMaxNameLength);

    int GetUserCount() const { return static_cast<int>(profiles.size()); }
    CUserProfile& GetUserAt(int index) { return profiles[static_cast<size_t>(index)]; }
    CUserProfile* FindUser(const std::u16string& name);
    // The active profile; when its name matches none, the first profile becomes
    // active (without saving). Null without profiles.
    CUserProfile* GetCurrentUser();
    // The active profile's name; empty without profiles (a deleted player's
    // name stays the stored active name, but names no one to greet).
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
    void TellUnsaved(UserProfileOwner::SaveFault fault, const std::string& detail);

    std::u16string activeName;
    std::vector<CUserProfile> profiles;
    std::string loadFault; // why the file last read was not read whole; empty when it was
    UserProfileOwner* owner;
    bool keepUnreadFile = false; // a file not read whole that could not be kept aside
    bool saidUnsaved = false; // the last save failed, and that was said
    UserProfileOwner::SaveFault keepFault = UserProfileOwner::SaveFault::kCannotWrite;
};
