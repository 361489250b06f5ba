// Sound effects by id, the music and effect volumes and the mute counters (one
// part fed by losing the focus), and the platform's wave-out volume.
#include "framework/core/VelaAppBase.h"

#include "framework/audio/MusicInterface.h"
#include "framework/audio/SoundManager.h"

// Plays effects through instances taken from the sound manager, and sets volumes against a shared
// mute count. The stored music and effect levels survive muting: their setters keep the wanted
// level but send 0.0 while muteCount is above zero, so unmuting just passes the stored levels in
// again. Without a sound manager or music interface the levels are still stored.
void VelaAppBase::PlaySampleWithPan(int soundId, int pan)
{
    if (!soundManager)
        return;
    if (SoundInstance* instance = soundManager->CreateInstance(soundId)) {
        instance->SetPan(pan);
        instance->Play(false, true);
    }
}

void VelaAppBase::PlaySample(int soundId)
{
    if (!soundManager)
        return;
    if (SoundInstance* instance = soundManager->CreateInstance(soundId))
        instance->Play(false, true);
}

double VelaAppBase::GetSystemWaveVolume()
{
    return soundManager ? soundManager->GetSystemVolume() : 0.0;
}

void VelaAppBase::SetSystemWaveVolume(double volume)
{
    sfxVolume = volume;
    if (soundManager)
        soundManager->SetSystemVolume(volume);
}

void VelaAppBase::SetMusicVolume(double volume)
{
    musicVolume = volume;
    if (musicInterface)
        musicInterface->SetMasterMusicVolume(muteCount > 0 ? 0.0 : volume);
}

void VelaAppBase::SetSfxVolume(double volume)
{
    sfxVolume = volume;
    if (soundManager)
        soundManager->SetEffectsVolume(muteCount > 0 ? 0.0 : volume);
}

void VelaAppBase::Mute(bool focusLoss)
{
    ++muteCount;
    if (focusLoss)
        ++autoMuteCount;
    // Must follow the increment, since the setter reads muteCount to choose between silence and
    // the stored level.
    SetSfxVolume(sfxVolume);
    if (musicInterface)
        musicInterface->SetMasterMusicVolume(0.0);
}

void VelaAppBase::Unmute(bool focusLoss)
{
    // Mutes nest: from a count of 2, one Unmute leaves 1 and the sound stays silent.
    if (muteCount > 0) {
        --muteCount;
        if (focusLoss)
            --autoMuteCount;
    }
    SetMusicVolume(musicVolume);
    SetSfxVolume(sfxVolume);
}
