// The sound manager: the sound table, loading by name with the decoded-sound cache
// tried first, the instance slots and their sweep, and the volumes.
#include "framework/audio/DSoundManager.h"

#include "framework/audio/DSoundInstance.h"
#include "framework/core/Common.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Dialogs.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"

#include <algorithm>
#include <cmath>

int VolumeToAttenuation(double volume)
{
    const double scaled = 9.0 * volume + 1.0;
    if (!(scaled > 0.0))
        return platform::kAttenuationSilent;
    // Volumes above 1 give positive values; the bound only keeps the conversion defined.
    const int attenuation = int(std::min((std::log10(scaled) - 1.0) * 2333.0, 1.0e6));
    return attenuation < -2000 ? platform::kAttenuationSilent : attenuation;
}

uint64_t GetSourceFileTime(const std::string& path)
{
    platform::FindData found;
    if (!platform::FindFile(path, found) || (found.attributes & platform::kFileAttributeDirectory))
        return 0;
    return found.lastWriteTime;
}

namespace {

// The MP3 decoder's library is not part of this program: asking for it reports
// that it cannot be found, and the manager goes on without it.
bool AcquireFmod()
{
    if (platform::IsPlatformStarted())
        platform::GetDialogs().MessageBox(
            platform::kNoWindow, u"Can't find fmod.dll.", u"Error", platform::MB_OK | platform::MB_ICONERROR);
    return false;
}

} // namespace

DSoundManager::DSoundManager(platform::WindowHandle window, bool useFmod)
    : DSoundManager(window == platform::kNoWindow ? nullptr : platform::AcquireAudioDevice(), useFmod)
{
}

DSoundManager::DSoundManager(std::shared_ptr<platform::AudioDevice> device, bool useFmod)
    : device(std::move(device))
    , useFmod(useFmod)
{
    baseVolumes.fill(1.0);
    if (this->device && this->useFmod && !AcquireFmod())
        this->useFmod = false;
}

DSoundManager::~DSoundManager()
{
    ReleaseAllInstances();
    ReleaseAllSounds();
}

std::shared_ptr<const platform::SoundData> DSoundManager::GetSoundData(int soundId) const
{
    if (!IsValidId(soundId))
        return nullptr;
    std::lock_guard guard(tableLock);
    return sounds[soundId];
}

int DSoundManager::GetDataLength(int soundId) const
{
    if (!IsValidId(soundId))
        return 0;
    std::lock_guard guard(tableLock);
    return dataLengths[soundId];
}

std::string DSoundManager::GetFileName(int soundId) const
{
    if (!IsValidId(soundId))
        return std::string();
    std::lock_guard guard(tableLock);
    return fileNames[soundId];
}

bool DSoundManager::StoreSound(int soundId, const platform::PcmFormat& format, std::vector<uint8_t> bytes)
{
    if (!IsValidId(soundId))
        return false;
    const size_t length = bytes.size();
    auto data = platform::SoundData::Create(format, std::move(bytes));
    if (!data)
        return false;
    std::lock_guard guard(tableLock);
    sounds[soundId] = std::move(data);
    dataLengths[soundId] = int(length);
    return true;
}

int DSoundManager::LoadSoundFile(const std::string& fileName)
{
    int freeId = -1;
    {
        std::lock_guard guard(tableLock);
        for (int soundId = 0; soundId < kMaxSounds; ++soundId)
            if (fileNames[soundId] == fileName)
                return soundId;
        for (int soundId = kMaxSounds - 1; soundId >= 0 && freeId < 0; --soundId)
            if (!sounds[soundId])
                freeId = soundId;
    }
    if (freeId < 0 || !LoadSoundAt(freeId, fileName))
        return -1;
    return freeId;
}

bool DSoundManager::LoadSoundAt(int soundId, const std::string& fileName)
{
    if (!IsValidId(soundId))
        return false;
    ReleaseSound(soundId);
    if (!device)
        return true;
    {
        std::lock_guard guard(tableLock);
        fileNames[soundId] = fileName;
    }

    std::string cachePath;
    const bool relative = fileName.size() > 2 && fileName[0] != '\\' && fileName[0] != '/' && fileName[1] != ':';
    if (relative) {
        // One file in "cached" whatever the name holds: a manifest's ".." or
        // folders never reach outside it.
        const std::string cacheFolder = AddTrailingSlash(GetAppDataFolder()) + "cached\\";
        cachePath = cacheFolder + FileNameFromData(fileName) + ".wav";
        if (LoadWavFile(soundId, cachePath, &fileName))
            return true;
        CreateDirectories(cacheFolder);
    }

    if (LoadWavFile(soundId, fileName + ".wav"))
        return true;
    // A failed cache write costs only the next run's decoding: the result stands.
    for (const char* extension : { ".mp3", ".ogg", ".au" }) {
        const std::string path = fileName + extension;
        bool loaded = false;
        if (extension[1] == 'm')
            loaded = LoadFmodFile(soundId, path);
        else if (extension[1] == 'o')
            loaded = LoadOggFile(soundId, path);
        else
            loaded = LoadAuFile(soundId, path);
        if (loaded) {
            // A full disk or a read-only folder fails every write after it: said once.
            if (!WriteCachedWav(cachePath, soundId, path) && !cachePath.empty() && !saidCacheUnwritable.exchange(true))
                platform::DebugOutput("Sounds: could not write the decoded-sound cache " + cachePath
                    + "; the sounds are decoded again on every run\r\n");
            return true;
        }
    }
    return false;
}

void DSoundManager::ReleaseSound(int soundId)
{
    if (!IsValidId(soundId))
        return;
    std::lock_guard guard(tableLock);
    if (!sounds[soundId])
        return;
    sounds[soundId].reset();
    dataLengths[soundId] = 0;
    fileNames[soundId].clear();
}

void DSoundManager::ReleaseAllSounds()
{
    std::lock_guard guard(tableLock);
    for (int soundId = 0; soundId < kMaxSounds; ++soundId) {
        sounds[soundId].reset();
        dataLengths[soundId] = 0;
    }
}

bool DSoundManager::SetSoundBaseVolume(int soundId, double volume)
{
    if (!IsValidId(soundId))
        return false;
    std::lock_guard guard(tableLock);
    baseVolumes[soundId] = volume;
    return true;
}

bool DSoundManager::SetSoundBasePan(int soundId, int pan)
{
    if (!IsValidId(soundId))
        return false;
    std::lock_guard guard(tableLock);
    basePans[soundId] = pan;
    return true;
}

int DSoundManager::FindFreeSoundId()
{
    std::lock_guard guard(tableLock);
    for (int soundId = 0; soundId < kMaxSounds; ++soundId)
        if (!sounds[soundId])
            return soundId;
    return -1;
}

int DSoundManager::CountSounds()
{
    std::lock_guard guard(tableLock);
    return int(std::count_if(sounds.begin(), sounds.end(), [](const auto& sound) { return sound != nullptr; }));
}

void DSoundManager::ReleaseFinishedInstances()
{
    for (DSoundInstance*& instance : instances) {
        if (instance && instance->IsReleased()) {
            delete instance;
            instance = nullptr;
        }
    }
}

int DSoundManager::FindFreeInstanceSlot()
{
    const uint32_t now = platform::GetClock().Milliseconds();
    if (now - lastCleanup > 1000) {
        ReleaseFinishedInstances();
        lastCleanup = now;
    }
    for (int slot = 0; slot < kMaxInstances; ++slot) {
        if (!instances[slot])
            return slot;
        if (instances[slot]->IsReleased()) {
            delete instances[slot];
            instances[slot] = nullptr;
            return slot;
        }
    }
    return -1;
}

SoundInstance* DSoundManager::CreateInstance(int soundId)
{
    if (!IsValidId(soundId))
        return nullptr;
    const int slot = FindFreeInstanceSlot();
    if (slot < 0)
        return nullptr;
    std::shared_ptr<const platform::SoundData> sound;
    int basePan;
    double baseVolume;
    {
        std::lock_guard guard(tableLock);
        sound = sounds[soundId];
        basePan = basePans[soundId];
        baseVolume = baseVolumes[soundId];
    }
    if (device && !sound)
        return nullptr;
    auto* instance = new DSoundInstance(std::move(sound), *this);
    instances[slot] = instance;
    instance->SetBasePan(basePan);
    instance->SetBaseVolume(baseVolume);
    return instance;
}

void DSoundManager::ReleaseAllInstances()
{
    for (DSoundInstance*& instance : instances) {
        delete instance;
        instance = nullptr;
    }
}

void DSoundManager::SetEffectsVolume(double volume)
{
    effectsVolume = volume;
    for (DSoundInstance* instance : instances)
        if (instance)
            instance->ApplyVolume();
}

void DSoundManager::StopAllSounds()
{
    for (DSoundInstance* instance : instances) {
        if (!instance)
            continue;
        const bool release = instance->GetReleaseWhenFinished();
        instance->Stop();
        instance->SetReleaseWhenFinished(release);
    }
}

double DSoundManager::GetSystemVolume()
{
    if (!device)
        return systemVolume;
    return device->Mixer().GetFinalGain() / 65535.0;
}

void DSoundManager::SetSystemVolume(double volume)
{
    volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    systemVolume = volume;
    if (device)
        device->Mixer().SetFinalGain(uint16_t(volume * 65535));
}
