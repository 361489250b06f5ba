// The streaming music player: loading, playing, pausing by saved position, the
// volume cap, the master volume and the fades, with their strict comparisons.
#include "framework/audio/AudiereMusicInterface.h"

#include "framework/platform/AudioStream.h"

namespace {

// Keeps music tracks in a map by id and drives each through MusicTrackStream, so the player does
// not depend on the platform's own stream; the adapter here forwards to that one. A load has two
// steps: OpenMusicApart gets a stream from the opener, and LoadOpenedMusic puts it in the map.
// Playing, pausing or fading an id that is not loaded does nothing. Fades move only while
// UpdateMusic keeps being called, since the fade calls leave the volume steps to it.
class PlatformTrackStream : public MusicTrackStream {
public:
    explicit PlatformTrackStream(std::shared_ptr<platform::MusicStream> stream)
        : stream(std::move(stream))
    {
    }
    void Play() override { stream->Play(); }
    void Stop() override { stream->Stop(); }
    bool IsPlaying() override { return stream->IsPlaying(); }
    void SetRepeat(bool repeat) override { stream->SetRepeat(repeat); }
    void SetVolume(float volume) override { stream->SetVolume(volume); }
    void SetPosition(int position) override { stream->SetPosition(position); }
    int GetPosition() override { return int(stream->GetPosition()); }
    void Refill() override { stream->Refill(); }

private:
    std::shared_ptr<platform::MusicStream> stream;
};

} // namespace

AudiereMusicInterface::AudiereMusicInterface()
    : AudiereMusicInterface(platform::AcquireAudioDevice())
{
}

AudiereMusicInterface::AudiereMusicInterface(std::shared_ptr<platform::AudioDevice> device)
    : device(std::move(device))
{
    // Without a device the opener stays empty, and OpenMusicApart then gives no stream. The lambda
    // holds this, so a copy of the player would still open files on the first one's device.
    if (this->device)
        opener = [this](const std::string& fileName) -> std::shared_ptr<MusicTrackStream> {
            auto stream = platform::OpenMusicStream(this->device, fileName);
            // A null stream must not be wrapped: the adapter would pass for an opened track and
            // crash on its first call.
            if (!stream)
                return nullptr;
            return std::make_shared<PlatformTrackStream>(std::move(stream));
        };
}

AudiereMusicInterface::AudiereMusicInterface(StreamOpener opener)
    : opener(std::move(opener))
{
}

AudiereMusicInterface::~AudiereMusicInterface()
{
    tracks.clear(); // the streams go before the device
}

MusicRecord* AudiereMusicInterface::Find(int trackId)
{
    auto found = tracks.find(trackId);
    return found == tracks.end() ? nullptr : &found->second;
}

const MusicRecord* AudiereMusicInterface::FindTrack(int trackId) const
{
    auto found = tracks.find(trackId);
    return found == tracks.end() ? nullptr : &found->second;
}

void AudiereMusicInterface::ApplyVolume(MusicRecord& record)
{
    // A track at 0.8 under a master of 0.5 plays at 0.4. The cap is not looked at here;
    // SetMusicVolume and the fade-in keep to it before they call.
    record.stream->SetVolume(masterVolume * float(record.volume));
}

bool AudiereMusicInterface::LoadMusic(int trackId, const std::string& fileName)
{
    return LoadOpenedMusic(trackId, OpenMusicApart(fileName));
}

OpenedMusic AudiereMusicInterface::OpenMusicApart(const std::string& fileName)
{
    OpenedMusic opened;
    opened.fileName = fileName;
    opened.tried = true;
    opened.stream = opener ? opener(fileName) : nullptr;
    return opened;
}

bool AudiereMusicInterface::LoadOpenedMusic(int trackId, OpenedMusic opened)
{
    // A failed opening leaves a track already under this id as it was. It also keeps null streams
    // out of the map, which is why the other methods use record.stream untested.
    if (!opened.stream)
        return false;
    MusicRecord record;
    record.fileName = std::move(opened.fileName);
    record.stream = std::move(opened.stream);
    // The whole record is replaced, so the track starts at volume 0 with a cap of 1, no fade and
    // no pause.
    tracks[trackId] = std::move(record);
    return true;
}

bool AudiereMusicInterface::IsMusicLoaded(int trackId)
{
    return Find(trackId) != nullptr;
}

void AudiereMusicInterface::PlayMusic(int trackId, int position, bool noLoop)
{
    MusicRecord* record = Find(trackId);
    if (!record)
        return;
    record->stream->SetPosition(position);
    record->stream->SetRepeat(!noLoop);
    ApplyVolume(*record);
    record->stream->Play();
}

void AudiereMusicInterface::StopMusic(int trackId)
{
    if (MusicRecord* record = Find(trackId))
        record->stream->Stop();
}

void AudiereMusicInterface::PauseMusic(int trackId)
{
    MusicRecord* record = Find(trackId);
    if (!record)
        return;
    record->pausedPosition = record->stream->GetPosition();
    record->stream->Stop();
    record->paused = true;
}

void AudiereMusicInterface::ResumeMusic(int trackId)
{
    MusicRecord* record = Find(trackId);
    if (!record || !record->paused)
        return;
    record->stream->SetPosition(int(record->pausedPosition));
    record->stream->Play();
    record->paused = false;
}

void AudiereMusicInterface::StopAllMusic()
{
    for (auto& [trackId, record] : tracks)
        record.stream->Stop();
}

void AudiereMusicInterface::UnloadMusic(int trackId)
{
    auto found = tracks.find(trackId);
    if (found == tracks.end())
        return;
    // Erasing drops only the player's share of the stream; Stop silences it even if the opener
    // kept a share of its own.
    found->second.stream->Stop();
    tracks.erase(found);
}

void AudiereMusicInterface::UnloadAllMusic()
{
    StopAllMusic();
    tracks.clear();
}

void AudiereMusicInterface::PauseAllMusic()
{
    for (auto& entry : tracks)
        PauseMusic(entry.first);
}

void AudiereMusicInterface::ResumeAllMusic()
{
    for (auto& entry : tracks)
        ResumeMusic(entry.first);
}

void AudiereMusicInterface::FadeInMusic(int trackId, int position, double speed, bool noLoop)
{
    MusicRecord* record = Find(trackId);
    if (!record)
        return;
    record->fadeDirection = 1;
    record->fadeSpeed = speed;
    record->stream->SetPosition(position);
    record->stream->SetRepeat(!noLoop);
    record->stream->SetVolume(0.0f);
    record->stream->Play();
}

void AudiereMusicInterface::FadeOutMusic(int trackId, bool stopWhenFaded, double speed)
{
    MusicRecord* record = Find(trackId);
    if (!record)
        return;
    record->fadeDirection = -1;
    record->fadeSpeed = speed;
    record->stopWhenFaded = stopWhenFaded;
}

void AudiereMusicInterface::FadeOutAllMusic(bool stopWhenFaded, double speed)
{
    for (auto& entry : tracks)
        FadeOutMusic(entry.first, stopWhenFaded, speed);
}

void AudiereMusicInterface::SetMusicVolume(int trackId, double volume)
{
    MusicRecord* record = Find(trackId);
    if (!record)
        return;
    // Only the upper end is bounded: with a cap of 0.6, 0.8 becomes 0.6 and 0.3 stays.
    record->volume = volume > record->volumeCap ? record->volumeCap : volume;
    ApplyVolume(*record);
}

// A lower cap does not turn a track down at once; it acts at the next SetMusicVolume or fade-in
// step.
void AudiereMusicInterface::SetMusicVolumeCap(int trackId, double cap)
{
    // Every track from this id up takes the cap.
    for (auto found = tracks.lower_bound(trackId); found != tracks.end(); ++found)
        found->second.volumeCap = cap;
}

bool AudiereMusicInterface::IsMusicPlaying(int trackId)
{
    MusicRecord* record = Find(trackId);
    return record && record->stream->IsPlaying();
}

void AudiereMusicInterface::SetMasterMusicVolume(double volume)
{
    masterVolume = float(volume);
    for (auto& [trackId, record] : tracks)
        if (record.stream->IsPlaying())
            ApplyVolume(record);
}

void AudiereMusicInterface::UpdateMusic()
{
    for (auto& [trackId, record] : tracks) {
        if (record.fadeDirection == 1) {
            record.volume += record.fadeSpeed;
            // Reaching the cap exactly does not end the fade: from 0 at a speed of 0.25 to a cap
            // of 1, the fourth update gives 1 and the fifth goes to 1.25, is cut back to 1 and
            // ends it.
            if (record.volume > record.volumeCap) {
                record.volume = record.volumeCap;
                record.fadeDirection = 0;
            }
            ApplyVolume(record);
        }
        if (record.fadeDirection == -1) {
            record.volume -= record.fadeSpeed;
            // A fade out also ends one step past its limit: from 0.5 at 0.25 the second update
            // gives 0 and the third ends it. The volume stays 0 afterwards, so a later PlayMusic
            // is silent until the volume is raised again.
            if (record.volume < 0.0) {
                record.volume = 0.0;
                record.fadeDirection = 0;
                if (record.stopWhenFaded)
                    record.stream->Stop();
            }
            ApplyVolume(record);
        }
        // Decoding ahead happens here too, off the audio thread.
        record.stream->Refill();
    }
}
