// The comics of a level: pictures with phrases shown before or after it. This
// form counts the phrases the level file gives the named comics; showing them
// arrives with the level files.
#pragma once

#include <string>

class GameApp;

class CComicsPlayer {
public:
    CComicsPlayer(GameApp* app, const std::string& levelPath, const std::u16string& comicsName);
    // 0 when the level has no such comics.
    int GetPhraseCount() const { return phraseCount; }

private:
    std::string levelPath;
    std::u16string comicsName;
    int phraseCount = 0;
};
