// The sound-effect manager as the program sees it: up to 256 loaded sounds under
// small integer ids, each with a base volume and pan, played through up to 32
// live instances, under one effects volume and the system's output volume.
// DSoundManager (DSoundManager.h) implements it over the platform's mixer.
#pragma once

#include "framework/audio/SoundInstance.h"
#include "framework/platform/Messages.h"

#include <string>

class SoundManager {
public:
    virtual ~SoundManager() = default;
    virtual bool IsReady() = 0;
    // The id that already has this file name, else the highest free id loaded with
    // LoadSoundAt; -1 when no id is free or the load fails.
    virtual int LoadSoundFile(const std::string& fileName) = 0;
    // Loads the named sound (a path without extension) into the id, replacing what
    // the id held; false when the id is out of range or no reader accepts the file.
    virtual bool LoadSoundAt(int soundId, const std::string& fileName) = 0;
    virtual void ReleaseSound(int soundId) = 0;
    virtual void SetEffectsVolume(double volume) = 0;
    // Base volume (0..1) and pan of the id, used by instances made later; false for
    // an id out of range.
    virtual bool SetSoundBaseVolume(int soundId, double volume) = 0;
    virtual bool SetSoundBasePan(int soundId, int pan) = 0;
    // A new instance of the sound, or null (id out of range, nothing loaded under
    // it, all instance slots busy).
    virtual SoundInstance* CreateInstance(int soundId) = 0;
    virtual void ReleaseAllSounds() = 0;
    virtual void ReleaseAllInstances() = 0;
    virtual double GetSystemVolume() = 0;
    virtual void SetSystemVolume(double volume) = 0;
    virtual void Flush() = 0;
    virtual void SetWindow(platform::WindowHandle window, bool windowed) = 0;
    // Stops every live instance, keeping each one's release-when-finished setting.
    virtual void StopAllSounds() = 0;
    // The lowest id with nothing loaded; -1 when every id is in use.
    virtual int FindFreeSoundId() = 0;
    virtual int CountSounds() = 0;
};
