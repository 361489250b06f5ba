// The game log.
#include "game/app/GameLog.h"

#include "framework/platform/DebugOutput.h"

// Passes each diagnostic line, newline added, to the debug output; the log instance starts null.
CLogFile* CLogFile::gInstance = nullptr;

void GameLog(const std::string& text)
{
    platform::DebugOutput(text + "\n");
}

CLogFile::CLogFile(const std::string& name)
    : fileName(name)
    , stream(name)
{
}
