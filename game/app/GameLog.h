// Where the game's diagnostic lines go: the debug output, on standard error only
// with REEFCAST_DEBUG_OUTPUT set. A data file the game refuses is not only logged
// here: the application names it on standard error whatever the switch
// (VelaAppBase::NameRefusal). The log file object exists for builds that keep
// one, and nothing creates it.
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
