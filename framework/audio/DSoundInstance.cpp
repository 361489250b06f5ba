// Sound instances: volume, pan and pitch on a voice of the mixer, playing once or
// looping, and the release of finished one-shot instances.
#include "framework/audio/DSoundInstance.h"

#include "framework/audio/DSoundManager.h"

#include <algorithm>
#include <cmath>

DSoundInstance::DSoundInstance(std::shared_ptr<const platform::SoundData> source, DSoundManager& manager)
    : manager(manager)
{
    // The voice shares the sound's samples; it cannot fail to be made.
    if (source && manager.GetDevice()) {
        buffer = std::make_unique<platform::SoundVoice>(manager.GetDevice()->Mixer(), std::move(source));
        baseFrequency = buffer->GetFrequency();
        appliedFrequency = baseFrequency;
    }
    ApplyVolume();
}

DSoundInstance::~DSoundInstance() = default;

void DSoundInstance::Release()
{
    Stop();
    released = true;
}

void DSoundInstance::SetBaseVolume(double newVolume)
{
    baseVolume = newVolume;
    ApplyVolume();
}

void DSoundInstance::SetBasePan(int newPan)
{
    basePan = newPan;
    ApplyPan();
}

void DSoundInstance::SetVolume(double newVolume)
{
    volume = newVolume;
    ApplyVolume();
}

void DSoundInstance::SetPan(int newPan)
{
    pan = newPan;
    ApplyPan();
}

void DSoundInstance::ApplyVolume()
{
    // The device takes -10000 to 0 only; a louder product of volumes plays at full.
    appliedAttenuation = std::clamp(
        VolumeToAttenuation(volume * baseVolume * manager.GetEffectsVolume()), platform::kAttenuationSilent, 0);
    if (buffer)
        buffer->SetAttenuation(appliedAttenuation);
}

void DSoundInstance::ApplyPan()
{
    // Pans add up; the sum is kept within the device's range.
    appliedPan = int32_t(std::clamp<int64_t>(int64_t(pan) + basePan, platform::kPanLeft, platform::kPanRight));
    if (buffer)
        buffer->SetPan(appliedPan);
}

void DSoundInstance::ShiftPitch(double semitones)
{
    const double frequency = std::pow(1.0594630943592953, semitones) * baseFrequency;
    const double limited = std::isnan(frequency)
        ? double(baseFrequency)
        : std::clamp(frequency, double(platform::kMinFrequency), double(platform::kMaxFrequency));
    appliedFrequency = uint32_t(limited);
    if (buffer)
        buffer->SetFrequency(appliedFrequency);
}

bool DSoundInstance::Play(bool looping, bool newReleaseWhenFinished)
{
    Stop();
    hasPlayed = true;
    releaseWhenFinished = newReleaseWhenFinished;
    if (!buffer)
        return false;
    buffer->Play(looping);
    return true;
}

void DSoundInstance::Stop()
{
    if (buffer) {
        buffer->Stop();
        buffer->Rewind();
    }
    releaseWhenFinished = false;
}

bool DSoundInstance::IsPlaying()
{
    return hasPlayed && buffer && buffer->IsPlaying();
}

bool DSoundInstance::IsReleased()
{
    if (!released && releaseWhenFinished && hasPlayed && !IsPlaying())
        Release();
    return released;
}
