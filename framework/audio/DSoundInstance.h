// A sound instance on the platform's mixer: its own voice over the sound's shared
// samples, with volume and pan in hundredths of a decibel and pitch in semitones.
// Without a device (or samples) it has no voice and every operation does nothing.
// Main thread only.
#pragma once

#include "framework/audio/SoundInstance.h"
#include "framework/platform/Audio.h"

#include <cstdint>
#include <memory>

class DSoundManager;

class DSoundInstance : public SoundInstance {
public:
    DSoundInstance(std::shared_ptr<const platform::SoundData> source, DSoundManager& manager);
    ~DSoundInstance() override;

    void Release() override;
    void SetBaseVolume(double volume) override;
    void SetBasePan(int pan) override;
    void ShiftPitch(double semitones) override;
    void SetVolume(double volume) override;
    void SetPan(int pan) override;
    bool Play(bool looping, bool releaseWhenFinished) override;
    void Stop() override;
    bool IsPlaying() override;
    bool IsReleased() override;
    double GetVolume() override { return volume; }

    void ApplyVolume();
    void ApplyPan();

    // What the voice was last given: attenuation, pan (both within the device's
    // range), frequency.
    int32_t GetAppliedAttenuation() const { return appliedAttenuation; }
    int32_t GetAppliedPan() const { return appliedPan; }
    uint32_t GetAppliedFrequency() const { return appliedFrequency; }
    bool GetReleaseWhenFinished() const { return releaseWhenFinished; }
    void SetReleaseWhenFinished(bool release) { releaseWhenFinished = release; }
    bool HasBuffer() const { return buffer != nullptr; }

private:
    DSoundManager& manager;
    std::unique_ptr<platform::SoundVoice> buffer;
    bool releaseWhenFinished = false;
    bool hasPlayed = false;
    bool released = false;
    int basePan = 0;
    double baseVolume = 1.0;
    int pan = 0;
    double volume = 1.0;
    uint32_t baseFrequency = 44100;
    int32_t appliedAttenuation = 0;
    int32_t appliedPan = 0;
    uint32_t appliedFrequency = 44100;
};
