// The sound manager over the platform's mixer: 256 sound ids whose decoded samples
// (WAV, Ogg Vorbis, AU) are shared by the instances that play them, a cache of
// decoded sounds as WAV files under the application-data folder, and 32 instance
// slots swept of finished instances at most once a second.
//
// Threads: the loading thread loads sounds into ids while the main thread plays
// others, so the sound table (samples, names, lengths, base volumes and pans) is
// guarded by `tableLock`; the instances, the effects volume and the sweep belong
// to the main thread. The mixer guards its own voices.
#pragma once

#include "framework/audio/SoundManager.h"
#include "framework/platform/Audio.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DSoundInstance;

// A volume 0..1 in hundredths of a decibel: (log10(9v + 1) - 1) x 2333, truncated;
// below -2000 it is -10000 (silence).
int VolumeToAttenuation(double volume);

// The last-write time of a file on disk (never the pak archive) as a FILETIME;
// 0 when it cannot be found.
uint64_t GetSourceFileTime(const std::string& path);

class DSoundManager : public SoundManager {
public:
    static constexpr int kMaxSounds = 256;
    static constexpr int kMaxInstances = 32;

    // A null window makes a manager without a device (sound switched off); else the
    // platform's device, or none when it cannot be opened.
    DSoundManager(platform::WindowHandle window, bool useFmod);
    // A manager on a given device (null: none).
    DSoundManager(std::shared_ptr<platform::AudioDevice> device, bool useFmod);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool IsReady() override { return device != nullptr; }
    int LoadSoundFile(const std::string& fileName) override;
    bool LoadSoundAt(int soundId, const std::string& fileName) override;
    void ReleaseSound(int soundId) override;
    void SetEffectsVolume(double volume) override;
    bool SetSoundBaseVolume(int soundId, double volume) override;
    bool SetSoundBasePan(int soundId, int pan) override;
    SoundInstance* CreateInstance(int soundId) override;
    void ReleaseAllSounds() override;
    void ReleaseAllInstances() override;
    double GetSystemVolume() override;
    void SetSystemVolume(double volume) override;
    void Flush() override { }
    void SetWindow(platform::WindowHandle, bool) override { }
    void StopAllSounds() override;
    int FindFreeSoundId() override;
    int CountSounds() override;

    // The readers: each fills the id from a file (path with extension), through
    // the pak-aware file functions. A WAV file read as the decoded-sound cache of
    // the sound `cacheOf` (its name without extension) counts only when its
    // "dep " chunk names a source of that very sound, unchanged: two names that
    // meet in one cache file never play each other's samples.
    bool LoadWavFile(int soundId, const std::string& path, const std::string* cacheOf = nullptr);
    bool LoadOggFile(int soundId, const std::string& path);
    bool LoadAuFile(int soundId, const std::string& path);
    bool LoadFmodFile(int soundId, const std::string& path);
    // Writes the id's samples as a cached WAV file naming its source file.
    bool WriteCachedWav(const std::string& cachePath, int soundId, const std::string& sourcePath);

    int FindFreeInstanceSlot();
    void ReleaseFinishedInstances();

    double GetEffectsVolume() const { return effectsVolume; }
    platform::AudioDevice* GetDevice() const { return device.get(); }
    std::shared_ptr<const platform::SoundData> GetSoundData(int soundId) const;
    int GetDataLength(int soundId) const;
    std::string GetFileName(int soundId) const;

private:
    // Makes the id's samples from a decoded block; false when the format cannot play.
    bool StoreSound(int soundId, const platform::PcmFormat& format, std::vector<uint8_t> bytes);
    static bool IsValidId(int soundId) { return soundId >= 0 && soundId < kMaxSounds; }

    std::shared_ptr<platform::AudioDevice> device; // declared first: outlives the instances
    bool useFmod;

    mutable std::mutex tableLock;
    std::array<std::shared_ptr<const platform::SoundData>, kMaxSounds> sounds; // guarded by tableLock
    std::array<std::string, kMaxSounds> fileNames; // guarded by tableLock
    std::array<int, kMaxSounds> dataLengths {}; // guarded by tableLock
    std::array<double, kMaxSounds> baseVolumes; // guarded by tableLock
    std::array<int, kMaxSounds> basePans {}; // guarded by tableLock

    std::array<DSoundInstance*, kMaxInstances> instances {}; // owned
    double effectsVolume = 1.0;
    double systemVolume = 1.0; // without a device
    uint32_t lastCleanup = 0;
    std::atomic<bool> saidCacheUnwritable { false };
};
