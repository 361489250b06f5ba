// The streaming music player: each track is a music stream of the platform's
// mixer (an Ogg Vorbis file on disk, decoded ahead as it plays), under a master
// volume, with fades advanced once per update. Without a device every load fails.
// Main thread only, but for OpenMusicApart; the streams are refilled here and by
// the device's feeder.
#pragma once

#include "framework/audio/MusicInterface.h"
#include "framework/platform/Audio.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// What the player needs of a streaming sound; the platform's MusicStream is one,
// tests give a recording one.
class MusicTrackStream {
public:
    virtual ~MusicTrackStream() = default;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetRepeat(bool repeat) = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetPosition(int position) = 0;
    virtual int GetPosition() = 0;
    virtual void Refill() { }
};

struct MusicRecord {
    std::string fileName;
    double volume = 0.0;
    double volumeCap = 1.0;
    int fadeDirection = 0; // 1 in, -1 out, 0 none
    double fadeSpeed = 0.0; // volume change per update
    bool stopWhenFaded = true;
    std::shared_ptr<MusicTrackStream> stream;
    double pausedPosition = 0;
    bool paused = false;
};

class AudiereMusicInterface : public MusicInterface {
public:
    using StreamOpener = std::function<std::shared_ptr<MusicTrackStream>(const std::string& fileName)>;

    // On the platform's device; without one, every load fails.
    AudiereMusicInterface();
    // On the given device (null: none).
    explicit AudiereMusicInterface(std::shared_ptr<platform::AudioDevice> device);
    // Tracks opened by `opener` (null: none can be opened).
    explicit AudiereMusicInterface(StreamOpener opener);
    ~AudiereMusicInterface() override;

    bool LoadMusic(int trackId, const std::string& fileName) override;
    // Safe on any thread: only the opener is used, which touches no track.
    OpenedMusic OpenMusicApart(const std::string& fileName) override;
    bool LoadOpenedMusic(int trackId, OpenedMusic opened) override;
    bool IsMusicLoaded(int trackId) override;
    void PlayMusic(int trackId, int position, bool noLoop) override;
    void StopMusic(int trackId) override;
    void PauseMusic(int trackId) override;
    void ResumeMusic(int trackId) override;
    void StopAllMusic() override;
    void UnloadMusic(int trackId) override;
    void UnloadAllMusic() override;
    void PauseAllMusic() override;
    void ResumeAllMusic() override;
    void FadeInMusic(int trackId, int position, double speed, bool noLoop) override;
    void FadeOutMusic(int trackId, bool stopWhenFaded, double speed) override;
    void FadeOutAllMusic(bool stopWhenFaded, double speed) override;
    void SetMusicVolume(int trackId, double volume) override;
    void SetMusicVolumeCap(int trackId, double cap) override;
    bool IsMusicPlaying(int trackId) override;
    void SetMasterMusicVolume(double volume) override;
    void UpdateMusic() override;

    double GetMasterMusicVolume() const { return masterVolume; }
    const MusicRecord* FindTrack(int trackId) const;

private:
    MusicRecord* Find(int trackId);
    void ApplyVolume(MusicRecord& record);

    std::shared_ptr<platform::AudioDevice> device;
    StreamOpener opener;
    std::map<int, MusicRecord> tracks;
    float masterVolume = 0.5f;
};
