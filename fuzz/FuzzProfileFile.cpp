// libFuzzer target: the profile file "data.dat" over arbitrary bytes, followed by
// the queries the game makes at start-up and the writer.
#include "game/app/UserProfileManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUserProfileManager profiles(nullptr);
    profiles.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    // Names are bounded where they are read, whatever the file holds, and no two
    // players share one: each can be chosen by its name.
    std::set<std::u16string> names;
    for (int i = 0; i < profiles.GetUserCount(); ++i) {
        const std::u16string& name = profiles.GetUserAt(i).name;
        if (name.empty() || name.size() > CUserProfileManager::kMaxNameLength || !names.insert(name).second)
            std::abort();
    }
    if (profiles.GetActiveUserName().size() > CUserProfileManager::kMaxNameLength)
        std::abort();
    profiles.GetFlag("disable_tips");
    profiles.GetLevelRank("data/configs/level_1.xml");
    // What is written reads back as the same players in the same order, the
    // same one active, with the same levels, flags, score and money (a level
    // without a path, which no level matches, is not written).
    CUserProfileManager again(nullptr);
    again.LoadFromBytes(profiles.SaveToBytes());
    if (again.GetUserCount() != profiles.GetUserCount() || again.GetActiveUserName() != profiles.GetActiveUserName())
        std::abort();
    for (int i = 0; i < profiles.GetUserCount(); ++i) {
        const CUserProfile& before = profiles.GetUserAt(i);
        const CUserProfile& after = again.GetUserAt(i);
        std::vector<LevelResult> levels;
        for (const LevelResult& level : before.completedLevels)
            if (!level.levelPath.empty())
                levels.push_back(level);
        if (after.name != before.name || after.score != before.score || after.money != before.money
            || after.flags != before.flags || after.completedLevels.size() != levels.size())
            std::abort();
        for (size_t j = 0; j < levels.size(); ++j)
            if (after.completedLevels[j].levelPath != levels[j].levelPath
                || after.completedLevels[j].rank != levels[j].rank)
                std::abort();
    }
    return 0;
}
