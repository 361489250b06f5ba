// The one place through which the game plays sound effects by resource id, with
// an optional cooldown per id so that a burst of events plays a sound once.
// One instance for the process; main thread only.
#pragma once

#include <map>
#include <string>

// What the sound player needs of the application: the current resource manager's
// sound number for an id (-1 when unknown) and playing a sound number once.
class SoundPlayerServices {
public:
    virtual ~SoundPlayerServices() = default;
    virtual int GetSoundNumber(const std::string& id) = 0;
    virtual void PlaySample(int soundNumber) = 0;
};

class CSoundPlayer {
public:
    static CSoundPlayer* Instance();
    static void DestroyInstance();

    CSoundPlayer() = default;
    ~CSoundPlayer();
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    // Not owned; set once at start-up. Without it nothing is played, though a
    // cooldown still starts.
    void SetApp(SoundPlayerServices* application) { app = application; }
    // Ignored while the id's cooldown runs; a cooldown above 0 (seconds of game
    // time) then blocks the id until it has run out.
    void Play(const std::string& id, float cooldown);
    // Once per update: every cooldown 0.01 shorter; spent ones are removed.
    void Update();

    bool IsCoolingDown(const std::string& id) const { return cooldowns.count(id) != 0; }

private:
    SoundPlayerServices* app = nullptr;
    std::map<std::string, float> cooldowns;
};
