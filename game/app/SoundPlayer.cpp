// The sound player.
#include "game/app/SoundPlayer.h"

namespace {

// Plays a sound unless its id is still in the cooldown map. Play adds the id and Update counts it
// down and removes it, so without calls to Update an id stays blocked.
CSoundPlayer* gSoundPlayer = nullptr;

} // namespace

CSoundPlayer* CSoundPlayer::Instance()
{
    if (!gSoundPlayer)
        gSoundPlayer = new CSoundPlayer();
    return gSoundPlayer;
}

void CSoundPlayer::DestroyInstance()
{
    delete gSoundPlayer;
    gSoundPlayer = nullptr;
}

CSoundPlayer::~CSoundPlayer()
{
    cooldowns.clear();
}

void CSoundPlayer::Play(const std::string& id, float cooldown)
{
    if (cooldowns.count(id))
        return;
    if (app)
        app->PlaySample(app->GetSoundNumber(id));
    if (cooldown > 0)
        cooldowns[id] = cooldown;
}

void CSoundPlayer::Update()
{
    for (auto entry = cooldowns.begin(); entry != cooldowns.end();) {
        entry->second -= 0.01f;
        if (entry->second <= 0)
            entry = cooldowns.erase(entry);
        else
            ++entry;
    }
}
