// One playing copy of a loaded sound: the caller sets its volume, pan and pitch,
// plays it once or in a loop, and releases it or lets it release itself when it
// has finished. The manager that made it owns it. Main thread only.
#pragma once

class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    // Stops and marks the instance finished with; the manager deletes it later.
    virtual void Release() = 0;
    virtual void SetBaseVolume(double volume) = 0;
    virtual void SetBasePan(int pan) = 0;
    // Semitones up (or down, negative) from the sound's own frequency.
    virtual void ShiftPitch(double semitones) = 0;
    virtual void SetVolume(double volume) = 0; // 0..1
    virtual void SetPan(int pan) = 0; // hundredths of a decibel, -10000 left to 10000 right
    // Stops, then plays from the start; false when nothing can play.
    virtual bool Play(bool looping, bool releaseWhenFinished) = 0;
    // Stops and rewinds; the instance no longer releases itself.
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    // Releases a finished one-shot instance first; true once released.
    virtual bool IsReleased() = 0;
    virtual double GetVolume() = 0;
};
