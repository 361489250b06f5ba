// The program's entry.
#include "framework/core/Common.h"
#include "framework/platform/Files.h"

#include <cstdio>

int main(int, char**)
{
    // The application object does not exist yet: say what this build is.
    SetAppDataFolder(platform::UserDataFolder() + "/Cobaltwhisk/Lagoon_pet_store");
    std::printf("Reefcast 1.0: framework foundation only; the game cannot be played yet.\n");
    std::printf("Application-data folder: %s\n", GetAppDataFolder().c_str());
    return 0;
}
