// The sound manager's volumes and instance slots.
#include "framework/audio/SoundManager.h"

#include <algorithm>

// Keeps loaded sounds and their live instances in two fixed tables and works out the instances'
// volumes. A sound must be loaded under its id before CreateInstance can use it; the new instance
// takes the first free slot and copies the sound's base volume and pan. The manager fills a slot
// and the instance's destructor empties it, so deleting an instance is enough to free its place. A
// change of effects volume is passed on to the instances that exist at that moment.
class DSoundManager::Instance : public SoundInstance {
public:
    Instance(DSoundManager& owner, int slot, const LoadedSound& sound)
        : owner(owner)
        , slot(slot)
        , baseVolume(sound.baseVolume)
        , pan(sound.basePan)
    {
    }
    ~Instance() override { owner.instances[slot] = nullptr; }

    void SetPan(int newPan) override { pan = newPan; }
    void SetVolume(double newVolume) override { volume = newVolume; }
    bool Play(bool newLooping, bool newAutoRelease) override
    {
        Stop();
        looping = newLooping;
        autoRelease = newAutoRelease;
        // No output buffer exists yet: the start fails as on a machine without a sound card.
        return false;
    }
    void Stop() override { playing = false; }
    bool IsPlaying() const override { return playing; }

    DSoundManager& owner;
    int slot;
    double baseVolume;
    double volume = 1.0;
    int pan;
    bool looping = false;
    bool autoRelease = false;
    bool playing = false;
};

DSoundManager::DSoundManager(platform::WindowHandle window, bool useFmod)
    : window(window)
    , useFmod(useFmod)
{
}

DSoundManager::~DSoundManager()
{
    for (Instance*& instance : instances)
        delete instance; // its destructor clears the slot
}

void DSoundManager::SetWindow(platform::WindowHandle newWindow, bool newWindowed)
{
    window = newWindow;
    windowed = newWindowed;
}

void DSoundManager::StopAllSounds()
{
    for (Instance* instance : instances)
        if (instance)
            instance->Stop();
}

bool DSoundManager::IsSoundLoaded(int soundId) const
{
    // The range tests come first so that a bad id never indexes the table.
    return soundId >= 0 && soundId < kMaxSounds && sounds[soundId] != nullptr;
}

SoundInstance* DSoundManager::CreateInstance(int soundId)
{
    if (!IsSoundLoaded(soundId))
        return nullptr;
    for (int slot = 0; slot < kMaxInstances; ++slot) {
        if (!instances[slot]) {
            // The instance copies what it needs and keeps no pointer to the sound, so the sound
            // can be released or replaced while the instance lives.
            instances[slot] = new Instance(*this, slot, *sounds[soundId]);
            // With effects volume 0.8 and base volume 0.5 the instance starts at 0.4.
            instances[slot]->SetVolume(effectsVolume * sounds[soundId]->baseVolume);
            return instances[slot];
        }
    }
    return nullptr;
}

void DSoundManager::SetEffectsVolume(double volume)
{
    effectsVolume = volume;
    // Works from the base volume copied at creation, and replaces a volume set on the instance
    // since then.
    for (Instance* instance : instances)
        if (instance)
            instance->SetVolume(volume * instance->baseVolume);
}

void DSoundManager::SetSystemVolume(double volume)
{
    systemVolume = std::clamp(volume, 0.0, 1.0);
}

bool DSoundManager::LoadSoundAt(int soundId, const std::string&)
{
    if (soundId < 0 || soundId >= kMaxSounds)
        return false;
    // A base volume or pan set earlier for this id goes with the old sound.
    ReleaseSound(soundId);
    // No decoder yet: the id is taken with silent samples, as without a device.
    sounds[soundId] = std::make_unique<LoadedSound>();
    return true;
}

void DSoundManager::ReleaseSound(int soundId)
{
    if (soundId >= 0 && soundId < kMaxSounds)
        sounds[soundId].reset();
}

bool DSoundManager::SetSoundBaseVolume(int soundId, double volume)
{
    // An id in range with nothing loaded answers true although nothing is stored.
    if (!IsSoundLoaded(soundId))
        return soundId >= 0 && soundId < kMaxSounds;
    sounds[soundId]->baseVolume = volume;
    return true;
}

bool DSoundManager::SetSoundBasePan(int soundId, int pan)
{
    if (!IsSoundLoaded(soundId))
        return soundId >= 0 && soundId < kMaxSounds;
    sounds[soundId]->basePan = pan;
    return true;
}

int DSoundManager::FindFreeSoundId()
{
    for (int soundId = 0; soundId < kMaxSounds; ++soundId)
        if (!sounds[soundId])
            return soundId;
    return -1;
}
