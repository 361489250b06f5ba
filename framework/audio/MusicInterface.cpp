// The music player's volumes and fades.
#include "framework/audio/MusicInterface.h"

#include <algorithm>

// Moves track fades one step per update and scales track volumes by the master volume, which
// reaches the playing tracks at once when it changes.
AudiereMusicInterface::AudiereMusicInterface() = default;

void AudiereMusicInterface::StopAllMusic()
{
    for (auto& entry : tracks)
        entry.second.playing = false;
}

void AudiereMusicInterface::UpdateMusic()
{
    for (auto& entry : tracks) {
        Track& track = entry.second;
        if (!track.playing || track.fadeStep == 0)
            continue;
        track.volume += track.fadeStep;
        // The sign of the step picks the test, and an overshoot is cut back: volume 0.9 with step
        // 0.2 and target 1.0 reaches 1.1 and ends at 1.0.
        bool reached = track.fadeStep > 0 ? track.volume >= track.fadeTarget : track.volume <= track.fadeTarget;
        if (reached) {
            track.volume = track.fadeTarget;
            track.fadeStep = 0;
        }
        track.appliedVolume = masterVolume * track.volume;
    }
}

void AudiereMusicInterface::SetMasterMusicVolume(double volume)
{
    masterVolume = volume;
    for (auto& entry : tracks)
        if (entry.second.playing)
            entry.second.appliedVolume = masterVolume * entry.second.volume;
}
