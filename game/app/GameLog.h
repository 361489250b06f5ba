// Where the game's diagnostic lines go. In this product every line is discarded;
// the log file object exists for builds that keep one, and nothing creates it.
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
