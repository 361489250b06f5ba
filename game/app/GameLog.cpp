// The game log.
#include "game/app/GameLog.h"

CLogFile* CLogFile::gInstance = nullptr;

void GameLog(const std::string&)
{
}

CLogFile::CLogFile(const std::string& name)
    : fileName(name)
    , stream(name)
{
}
