// libFuzzer target: the profile file "data.dat" over arbitrary bytes, followed by
// the queries the game makes at start-up and the writer.
#include "game/app/UserProfileManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUserProfileManager profiles(nullptr);
    profiles.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    // Names are bounded where they are read, whatever the file holds.
    for (int i = 0; i < profiles.GetUserCount(); ++i)
        if (profiles.GetUserAt(i).name.size() > CUserProfileManager::kMaxNameLength)
            std::abort();
    if (profiles.GetActiveUserName().size() > CUserProfileManager::kMaxNameLength)
        std::abort();
    profiles.GetFlag("disable_tips");
    profiles.GetLevelRank("data/configs/level_1.xml");
    CUserProfileManager again(nullptr);
    again.LoadFromBytes(profiles.SaveToBytes());
    return 0;
}
