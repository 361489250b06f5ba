// Where the game's diagnostic lines go: the debug output, on standard error only
// with REEFCAST_DEBUG_OUTPUT set. The refusals that name their file on standard
// error whatever the switch (every file the opener refuses, and pictures, sounds,
// particle files, fonts, the level map's list and level files, the menu layout,
// the game texts, the credits, the settings and profile files, the video card
// lists, the crash reporter's map file and demo files:
// framework/platform/Refusals.h lists them) do so through platform::TellRefused,
// not through this log; any other line written here is seen only with the
// switch. The log file object exists for
// builds that keep one, and nothing creates it.
#pragma once

#include <fstream>
#include <string>

void GameLog(const std::string& text);

class CLogFile {
public:
    explicit CLogFile(const std::string& fileName);

    // The process-wide log, null unless created; the application deletes it.
    static CLogFile* gInstance;

    std::string fileName;
    std::ofstream stream;
};
