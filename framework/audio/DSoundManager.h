// The sound manager over the platform's mixer: 256 sound ids whose decoded samples
// (WAV, Ogg Vorbis, AU) are shared by the instances that play them, a cache of
// decoded sounds as WAV files under the application-data folder, and 32 instance
// slots swept of finished instances at most once a second.
//
// Decoded samples are bounded, each sound and all of them together (the sound
// budget, counted by the bytes the samples' buffers keep until the last instance
// playing them lets go), and so are the cache's files, each and together. A sound's
// size is put to the bounds from its header before anything is decoded; a sound
// that does not fit is refused, named on standard error with the reason, and its
// id stays reserved and silent, so the game plays on without it. A decode asks the
// stop check between pieces and is abandoned when the run ends.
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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DSoundInstance;

namespace platform {
enum class OpenFault; // FileOpener.h
} // namespace platform

// A volume 0..1 in hundredths of a decibel: (log10(9v + 1) - 1) x 2333, truncated;
// below -2000 it is -10000 (silence).
int VolumeToAttenuation(double volume);

// The last-write time of a file on disk (never the pak archive) as a FILETIME;
// 0 when it cannot be found.
uint64_t GetSourceFileTime(const std::string& path);

// The decoded samples the sound manager holds, counted where their buffers are
// made and freed. Shared with the samples' deleters, so a sound still playing
// after its manager went counts until it is freed. Any thread.
class SoundBudget {
public:
    // Takes `bytes` when they fit beside what is held within `limit`.
    bool Admit(uint64_t bytes, uint64_t limit);
    // Takes `bytes` whether or not they fit: a buffer beyond its admission.
    void Add(uint64_t bytes);
    void Release(uint64_t bytes);
    uint64_t Held() const;

private:
    mutable std::mutex lock;
    uint64_t held = 0; // guarded by lock
};

class DSoundManager : public SoundManager {
public:
    static constexpr int kMaxSounds = 256;
    static constexpr int kMaxInstances = 32;

    // The most one decoded sound may take. The data set's effects are short (its
    // longest, 2.2 s of 22 kHz mono, decodes to 97 KB; all 25 to about 1 MB); 16 MB
    // holds 95 s of 44.1 kHz stereo, far more than any sound effect, while a file of
    // a few MB of encoded silence may declare a gigabyte. Music is streamed by the
    // music player and never decoded here.
    static constexpr uint64_t kMaxSoundBytes = uint64_t(16) << 20;
    // The most all decoded sounds may take together: four sounds at the bound, or
    // sixty times the data set's sounds.
    static constexpr uint64_t kSoundBudgetBytes = uint64_t(64) << 20;
    // The most the decoded-sound cache's files may take on disk together (each
    // holds one sound within kMaxSoundBytes and its header).
    static constexpr uint64_t kSoundCacheBytes = uint64_t(64) << 20;
    // The largest header a cache file can have besides its samples: the chunks
    // before the samples and a source name of up to 65535 bytes.
    static constexpr uint64_t kMaxCacheHeaderBytes = 71 + 0xFFFF;

    struct Bounds {
        uint64_t eachSound = kMaxSoundBytes;
        uint64_t allSounds = kSoundBudgetBytes;
        uint64_t wholeCache = kSoundCacheBytes;
    };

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

    // Other bounds than the program's (tests); set before any sound is loaded.
    void SetBounds(const Bounds& newBounds) { bounds = newBounds; }
    const Bounds& GetBounds() const { return bounds; }
    // What decides that a load is to be abandoned (the run is ending); asked
    // before each sound and between the pieces of a decode. The termination
    // request by default. Set before loading begins.
    void SetStopCheck(std::function<bool()> check) { stopCheck = std::move(check); }
    // The bytes the decoded samples of this manager keep now, played or not.
    uint64_t SoundBytesHeld() const { return budget->Held(); }
    // Whether the id's sound was refused for a bound (the id is kept, silent).
    bool IsRefused(int soundId) const;

    double GetEffectsVolume() const { return effectsVolume; }
    platform::AudioDevice* GetDevice() const { return device.get(); }
    std::shared_ptr<const platform::SoundData> GetSoundData(int soundId) const;
    int GetDataLength(int soundId) const;
    std::string GetFileName(int soundId) const;

private:
    // What a reader made of a file: the sound, a file it cannot read (or a cache
    // file that does not count), a sound refused for a bound (said on standard
    // error), or a decode abandoned because the run is ending.
    enum class Outcome { Loaded, Unreadable, Refused, Stopped };
    Outcome ReadWav(int soundId, const std::string& path, const std::string* cacheOf);
    Outcome ReadOgg(int soundId, const std::string& path);
    Outcome ReadAu(int soundId, const std::string& path);
    // What a reader makes of a sound file the opener did not open: a refusal
    // (named by the opener: "the game plays on without it") is Refused, the
    // sound kept silent; a missing file Unreadable.
    static Outcome OutcomeOfUnopened(platform::OpenFault fault);
    // Takes a decoded size declared by a header into the budget, or refuses the
    // sound naming `path`; the caller stores the sound with `admitted` or lets go.
    Outcome AdmitSound(const std::string& path, uint64_t bytes);
    bool ShouldStop() const { return stopCheck && stopCheck(); }
    // Makes the id's samples from a decoded block admitted for `admitted` bytes;
    // false when the format cannot play (the admission is then let go).
    bool StoreSound(int soundId, const platform::PcmFormat& format, std::vector<uint8_t> bytes, uint64_t admitted);
    // Writes the cache file; Full when it does not fit beside the cache's others.
    enum class CacheWrite { Written, Full, Failed };
    CacheWrite WriteCache(const std::string& cachePath, int soundId, const std::string& sourcePath);
    // Whether a cache file of `bytes` fits beside the cache's other files; the
    // first time, the folder's files are counted.
    bool CacheHasRoom(const std::string& cachePath, uint64_t bytes);
    static bool IsValidId(int soundId) { return soundId >= 0 && soundId < kMaxSounds; }

    std::shared_ptr<platform::AudioDevice> device; // declared first: outlives the instances
    bool useFmod;

    mutable std::mutex tableLock;
    std::array<std::shared_ptr<const platform::SoundData>, kMaxSounds> sounds; // guarded by tableLock
    std::array<std::string, kMaxSounds> fileNames; // guarded by tableLock
    std::array<int, kMaxSounds> dataLengths {}; // guarded by tableLock
    std::array<double, kMaxSounds> baseVolumes; // guarded by tableLock
    std::array<int, kMaxSounds> basePans {}; // guarded by tableLock
    std::array<bool, kMaxSounds> refused {}; // guarded by tableLock
    std::shared_ptr<SoundBudget> budget = std::make_shared<SoundBudget>();
    Bounds bounds;
    std::function<bool()> stopCheck;
    std::mutex cacheLock;
    int64_t cacheBytesOnDisk = -1; // guarded by cacheLock; -1 until counted

    std::array<DSoundInstance*, kMaxInstances> instances {}; // owned
    double effectsVolume = 1.0;
    double systemVolume = 1.0; // without a device
    uint32_t lastCleanup = 0;
    std::atomic<bool> saidCacheUnwritable { false };
    std::atomic<bool> saidCacheFull { false };
};
