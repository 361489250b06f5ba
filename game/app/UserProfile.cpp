// The user profile record.
#include "game/app/UserProfile.h"

int32_t CUserProfile::GetFlag(const std::u16string& key) const
{
    auto found = flags.find(key);
    return found == flags.end() ? -1 : found->second;
}
