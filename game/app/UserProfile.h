// One player's profile: the levels completed with their medal, flags (help shown,
// tips off), score, money and volumes. A plain record held by value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct LevelResult {
    std::string levelPath; // as the game opens it, compared byte for byte
    std::u16string rank; // "gold", "silver" or another text a board stores
};

class CUserProfile {
public:
    explicit CUserProfile(std::u16string profileName = std::u16string())
        : name(std::move(profileName))
    {
    }

    // -1 when the key is absent.
    int32_t GetFlag(const std::u16string& key) const;
    void SetFlag(const std::u16string& key, int32_t value) { flags[key] = value; }

    std::u16string name;
    std::vector<LevelResult> completedLevels;
    int32_t score = 0;
    int32_t money = 0;
    double musicVolume = 0.8;
    double soundVolume = 0.8;
    std::map<std::u16string, int32_t> flags; // ordered unit by unit, as the file lists them
};
