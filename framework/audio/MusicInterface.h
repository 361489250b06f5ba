// The music player: tracks by id with their volumes and fades, under one master
// volume. MusicInterface is what the application uses; AudiereMusicInterface is
// the player over the default output device. Streaming and decoding arrive with
// the audio subsystem; the volume bookkeeping is here.
#pragma once

#include <map>

class MusicInterface {
public:
    virtual ~MusicInterface() = default;
    virtual void StopAllMusic() = 0;
    // One fade step; called once per update.
    virtual void UpdateMusic() = 0;
    // Stores the master volume and applies master x track volume to every track.
    virtual void SetMasterMusicVolume(double volume) = 0;
};

class AudiereMusicInterface : public MusicInterface {
public:
    AudiereMusicInterface();
    ~AudiereMusicInterface() override = default;

    void StopAllMusic() override;
    void UpdateMusic() override;
    void SetMasterMusicVolume(double volume) override;

    double GetMasterMusicVolume() const { return masterVolume; }

private:
    struct Track {
        double volume = 1.0; // the track's own volume
        double fadeStep = 0.0; // added to the volume per update while fading
        double fadeTarget = 1.0;
        bool playing = false;
        double appliedVolume = 0.0; // what the output gets: master x volume
    };

    double masterVolume = 1.0;
    std::map<int, Track> tracks;
};
