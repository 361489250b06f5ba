// Fixtures of the profile tests: profile files written by hand as lists of lines,
// an application that records what the profiles ask of it, and a temporary
// application-data folder.
#pragma once

#include "framework/core/Common.h"
#include "game/app/UserProfileManager.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace gametest {

// Lines as the profile file holds them: UTF-16LE units, each line ended by one
// line feed unit, no byte-order mark.
inline std::string ProfileFileBytes(const std::vector<std::u16string>& lines, const std::u16string& end = u"\n")
{
    std::string bytes;
    for (const std::u16string& line : lines) {
        for (char16_t unit : line + end) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    }
    return bytes;
}

class RecordingOwner : public UserProfileOwner {
public:
    double GetMusicVolume() override { return musicVolume; }
    double GetSfxVolume() override { return sfxVolume; }
    void SetMusicVolume(double volume) override { musicVolume = volume; }
    void SetSfxVolume(double volume) override { sfxVolume = volume; }
    void ApplyUserVolumes() override { ++applied; }
    void ProfilesCannotBeSaved(SaveFault fault, const std::string& detail) override
    {
        ++toldUnsaved;
        lastFault = fault;
        lastDetail = detail;
    }

    double musicVolume = 0.25;
    double sfxVolume = 0.75;
    int applied = 0;
    int toldUnsaved = 0;
    SaveFault lastFault = SaveFault::kCannotWrite;
    std::string lastDetail;
};

// A temporary folder that is the application-data folder while it lives.
class ProfileFolder : public TempFolder {
public:
    ProfileFolder()
        : saved(GetAppDataFolder())
    {
        SetAppDataFolder(Path() + "/");
    }
    ~ProfileFolder() { SetAppDataFolder(saved); }

    std::string ProfileFile() const { return Read("data.dat"); }

private:
    std::string saved;
};

} // namespace gametest
