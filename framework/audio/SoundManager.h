// The sound-effect manager: owns loaded sounds and the playing instances, applies
// the effects volume, and reads and sets the system's wave-out volume. SoundManager
// is the interface the application uses; DSoundManager is the manager over the
// platform's sound buffers. Decoding, loading and the mixer arrive with the audio
// subsystem; the volumes and instance slots are here.
#pragma once

#include "framework/platform/Messages.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class SoundInstance;

class SoundManager {
public:
    virtual ~SoundManager() = default;
    virtual void SetWindow(platform::WindowHandle window, bool windowed) = 0;
    virtual void StopAllSounds() = 0;
    // A new playing instance of the sound, or null (id out of range, nothing
    // loaded under it, all instance slots busy).
    virtual SoundInstance* CreateInstance(int soundId) = 0;
    virtual void SetEffectsVolume(double volume) = 0;
    virtual double GetSystemVolume() = 0;
    virtual void SetSystemVolume(double volume) = 0;
    // Loads the named sound (a path without extension) into the id, replacing what
    // the id held; false when the id is out of range or no reader accepts the file.
    virtual bool LoadSoundAt(int soundId, const std::string& fileName) = 0;
    virtual void ReleaseSound(int soundId) = 0;
    // Base volume (0..1) and pan of the id, used by instances made later; false for
    // an id out of range.
    virtual bool SetSoundBaseVolume(int soundId, double volume) = 0;
    virtual bool SetSoundBasePan(int soundId, int pan) = 0;
    // The lowest id with nothing loaded; -1 when every id is in use.
    virtual int FindFreeSoundId() = 0;
};

// One sound that plays (or may play): its own volume and pan on the sound's samples.
class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    virtual void SetPan(int pan) = 0;
    virtual void SetVolume(double volume) = 0;
    // Starts (stopping first); with auto-release the instance frees itself when it ends.
    virtual bool Play(bool looping, bool autoRelease) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
};

class DSoundManager : public SoundManager {
public:
    static constexpr int kMaxSounds = 256;
    static constexpr int kMaxInstances = 32;

    DSoundManager(platform::WindowHandle window, bool useFmod);
    ~DSoundManager() override;

    void SetWindow(platform::WindowHandle newWindow, bool newWindowed) override;
    void StopAllSounds() override;
    SoundInstance* CreateInstance(int soundId) override;
    void SetEffectsVolume(double volume) override;
    double GetSystemVolume() override { return systemVolume; }
    void SetSystemVolume(double volume) override;
    bool LoadSoundAt(int soundId, const std::string& fileName) override;
    void ReleaseSound(int soundId) override;
    bool SetSoundBaseVolume(int soundId, double volume) override;
    bool SetSoundBasePan(int soundId, int pan) override;
    int FindFreeSoundId() override;

    double GetEffectsVolume() const { return effectsVolume; }
    bool IsSoundLoaded(int soundId) const;

private:
    class Instance;
    friend class Instance;

    platform::WindowHandle window;
    bool windowed = true;
    [[maybe_unused]] bool useFmod; // the product leaves the FMOD switch off
    double effectsVolume = 1.0;
    double systemVolume = 1.0;
    // A loaded sound's base volume and pan; null when nothing is loaded under the id.
    struct LoadedSound {
        double baseVolume = 1.0;
        int basePan = 0;
    };
    std::array<std::unique_ptr<LoadedSound>, kMaxSounds> sounds;
    std::array<Instance*, kMaxInstances> instances {};
};
