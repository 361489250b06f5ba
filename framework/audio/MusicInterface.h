// The music player as the program sees it: tracks loaded under small integer ids,
// played, paused, resumed, stopped and faded, each with its own volume under a
// master volume. This base class is the silent player: it does nothing and
// answers false. AudiereMusicInterface (AudiereMusicInterface.h) plays.
#pragma once

#include <memory>
#include <string>

class MusicTrackStream;

// A track's file opened away from the main thread (OpenMusicApart), waiting to
// be taken in by LoadOpenedMusic.
struct OpenedMusic {
    std::string fileName;
    std::shared_ptr<MusicTrackStream> stream; // null when the file could not be opened
    bool tried = false; // false: this player opens files only in LoadMusic
};

class MusicInterface {
public:
    virtual ~MusicInterface() = default;
    virtual bool LoadMusic(int, const std::string&) { return false; }
    // Opens a track's file on any thread, for LoadOpenedMusic on the main thread
    // later: the file is checked and opened here, which takes as long as the file
    // is long, rather than in LoadMusic. Not tried by a player that opens files
    // only in LoadMusic.
    virtual OpenedMusic OpenMusicApart(const std::string&) { return {}; }
    // Takes an opened track in under the id (replacing one loaded under it), as
    // LoadMusic would have; false when the opening gave no stream.
    virtual bool LoadOpenedMusic(int, OpenedMusic) { return false; }
    virtual bool IsMusicLoaded(int) { return false; }
    // Start position in sample frames; no-loop plays the track once.
    virtual void PlayMusic(int, int, bool) { }
    virtual void StopMusic(int) { }
    virtual void PauseMusic(int) { }
    virtual void ResumeMusic(int) { }
    virtual void StopAllMusic() { }
    virtual void UnloadMusic(int) { }
    virtual void UnloadAllMusic() { }
    virtual void PauseAllMusic() { }
    virtual void ResumeAllMusic() { }
    virtual void FadeInMusic(int, int, double, bool) { }
    virtual void FadeOutMusic(int, bool, double) { }
    virtual void FadeOutAllMusic(bool, double) { }
    virtual void SetMusicVolume(int, double) { }
    virtual void SetMusicVolumeCap(int, double) { }
    virtual bool IsMusicPlaying(int) { return false; }
    virtual void SetMasterMusicVolume(double) { }
    virtual void Reserved(int, int, int) { }
    // Advances the fades; called once per update.
    virtual void UpdateMusic() { }
};
