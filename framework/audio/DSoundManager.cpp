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
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"

#include <algorithm>
#include <cmath>

// Loads sounds into a table of ids and plays them through instances held in a fixed set of slots.
// AdmitSound books a decoded size against the budget, StoreSound settles that booking and fills
// the table, and CreateInstance hands the shared samples to a new instance, which keeps them alive
// even if the id is released. The table is guarded by tableLock, whereas the instance slots have
// no lock and must stay on one thread. Finished instances are freed when a slot is looked for or
// on an explicit sweep.
int VolumeToAttenuation(double volume)
{
    // Volumes from 0 to 1 become 1 to 10 for the logarithm: 1 gives an attenuation of 0, 0.5 gives
    // -605 and 0.05 gives -1956.
    const double scaled = 9.0 * volume + 1.0;
    // Written as a negated test so that NaN is silent too and never reaches the conversion to int.
    if (!(scaled > 0.0))
        return platform::kAttenuationSilent;
    // Volumes above 1 give positive values; the bound only keeps the conversion defined.
    const int attenuation = int(std::min((std::log10(scaled) - 1.0) * 2333.0, 1.0e6));
    // Volumes of about 0.043 and less are cut to full silence; 0.04, for one, comes to -2021.
    return attenuation < -2000 ? platform::kAttenuationSilent : attenuation;
}

uint64_t GetSourceFileTime(const std::string& path)
{
    platform::FindData found;
    if (!platform::FindFile(path, found) || (found.attributes & platform::kFileAttributeDirectory))
        return 0;
    return found.lastWriteTime;
}

bool SoundBudget::Admit(uint64_t bytes, uint64_t limit)
{
    std::lock_guard guard(lock);
    // The first test keeps limit - bytes from wrapping. With 70 held of 100, 30 more are admitted
    // and 31 are not. Test and addition share one lock, so two loads cannot both take the last
    // room.
    if (bytes > limit || held > limit - bytes)
        return false;
    held += bytes;
    return true;
}

// Checks no limit, so the total can pass it; Admit then refuses until enough has been released.
void SoundBudget::Add(uint64_t bytes)
{
    std::lock_guard guard(lock);
    held += bytes;
}

void SoundBudget::Release(uint64_t bytes)
{
    std::lock_guard guard(lock);
    held -= std::min(bytes, held);
}

uint64_t SoundBudget::Held() const
{
    std::lock_guard guard(lock);
    return held;
}

namespace {

// The folder part of a path, with its separator.
std::string FolderOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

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
    , stopCheck(&platform::TerminationRequested)
{
    baseVolumes.fill(1.0);
    if (this->device && this->useFmod && !AcquireFmod())
        this->useFmod = false;
}

DSoundManager::~DSoundManager()
{
    // Instances go first, since they hold a reference to this manager and voices on its device's
    // mixer.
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

bool DSoundManager::IsRefused(int soundId) const
{
    if (!IsValidId(soundId))
        return false;
    std::lock_guard guard(tableLock);
    return refused[soundId];
}

// Loaded means no more than admitted here: the bytes are booked, and StoreSound needs the same
// number to settle them or give them back. A refusal books nothing.
DSoundManager::Outcome DSoundManager::AdmitSound(const std::string& path, uint64_t bytes)
{
    if (bytes > bounds.eachSound) {
        platform::TellRefused(path,
            "the sound decodes to " + platform::DescribeBytes(bytes) + ", more than the "
                + platform::DescribeBytes(bounds.eachSound) + " a sound may take; the game plays on without it");
        return Outcome::Refused;
    }
    if (!budget->Admit(bytes, bounds.allSounds)) {
        const uint64_t held = budget->Held();
        platform::TellRefused(path,
            "the sound decodes to " + platform::DescribeBytes(bytes) + ", and the sounds' budget of "
                + platform::DescribeBytes(bounds.allSounds) + " has "
                + platform::DescribeBytes(bounds.allSounds - std::min(held, bounds.allSounds))
                + " left; the game plays on without it");
        return Outcome::Refused;
    }
    return Outcome::Loaded;
}

bool DSoundManager::StoreSound(
    int soundId, const platform::PcmFormat& format, std::vector<uint8_t> bytes, uint64_t admitted)
{
    const size_t length = bytes.size();
    if (!IsValidId(soundId) || !format.IsPlayable() || length < format.BlockAlign() || length > 0xFFFFFFFFu) {
        budget->Release(admitted);
        return false;
    }
    // The budget counts what the buffer keeps, which may be more than admitted.
    const uint64_t kept = bytes.capacity();
    // With 1000 admitted, a capacity of 1200 books 200 more and one of 800 gives 200 back, so the
    // booking equals what the deleter below returns.
    if (kept > admitted)
        budget->Add(kept - admitted);
    else
        budget->Release(admitted - kept);
    // The samples count until the last instance playing them lets go.
    std::shared_ptr<SoundBudget> owner = budget;
    // The deleter has its own share of the budget, since a holder of the samples, such as a caller
    // of GetSoundData, may outlive the manager.
    std::shared_ptr<const platform::SoundData> data(
        new platform::SoundData(format, std::move(bytes)), [owner, kept](const platform::SoundData* sound) {
            delete sound;
            owner->Release(kept);
        });
    std::lock_guard guard(tableLock);
    // Replacing a sound can run its deleter here, which takes the budget's lock inside tableLock;
    // taking the two in the other order elsewhere could deadlock.
    sounds[soundId] = std::move(data);
    dataLengths[soundId] = int(length);
    refused[soundId] = false;
    return true;
}

bool DSoundManager::CacheHasRoom(const std::string& cachePath, uint64_t bytes)
{
    const std::string folder = FolderOf(cachePath);
    std::lock_guard guard(cacheLock);
    // A negative total means the folder has not been counted yet. The scan runs once, and the
    // total is then kept up to date without reading the folder again.
    if (cacheBytesOnDisk < 0) {
        cacheBytesOnDisk = 0;
        platform::DirectorySearch search;
        platform::FindData found;
        for (bool more = search.First(folder + "*.wav", found); more; more = search.Next(found))
            if (!(found.attributes & platform::kFileAttributeDirectory))
                cacheBytesOnDisk += int64_t(std::min<uint64_t>(found.fileSize, INT64_MAX / 1024));
    }
    // A file written again replaces its old bytes.
    platform::FindData old;
    const uint64_t replaced
        = platform::FindFile(cachePath, old) && !(old.attributes & platform::kFileAttributeDirectory)
        ? std::min<uint64_t>(old.fileSize, uint64_t(cacheBytesOnDisk))
        : 0;
    const uint64_t others = uint64_t(cacheBytesOnDisk) - replaced;
    // With a bound of 1000 and 900 on disk, 200 of them the old file, 300 new bytes just fit: 700
    // others against 1000 - 300. Testing bytes first keeps the subtraction from wrapping.
    if (bytes > bounds.wholeCache || others > bounds.wholeCache - bytes) {
        if (!saidCacheFull.exchange(true))
            platform::DebugOutput("Sounds: the decoded-sound cache in " + folder + " holds "
                + platform::DescribeBytes(uint64_t(cacheBytesOnDisk)) + " of its "
                + platform::DescribeBytes(bounds.wholeCache)
                + "; the sounds that do not fit are decoded again on every run\r\n");
        return false;
    }
    cacheBytesOnDisk = int64_t(others + bytes);
    return true;
}

int DSoundManager::LoadSoundFile(const std::string& fileName)
{
    int freeId = -1;
    {
        std::lock_guard guard(tableLock);
        // The match is on the name alone, so a sound refused for its size gives its id again
        // instead of being decoded once more.
        for (int soundId = 0; soundId < kMaxSounds; ++soundId)
            if (fileNames[soundId] == fileName)
                return soundId;
        // Searched from the top down, while FindFreeSoundId goes from the bottom up, so the two
        // meet only when the table is nearly full.
        for (int soundId = kMaxSounds - 1; soundId >= 0 && freeId < 0; --soundId)
            if (!sounds[soundId] && !refused[soundId])
                freeId = soundId;
    }
    if (freeId < 0 || !LoadSoundAt(freeId, fileName))
        return -1;
    return freeId;
}

// True does not promise samples: without a device, in a run that is ending or for a refused sound
// the id is silent and the result still true. False means a bad id or no readable source.
bool DSoundManager::LoadSoundAt(int soundId, const std::string& fileName)
{
    if (!IsValidId(soundId))
        return false;
    // Done first so that the old samples' bytes are back in the budget before the new ones are
    // counted, unless an instance still holds them.
    ReleaseSound(soundId);
    if (!device)
        return true;
    {
        std::lock_guard guard(tableLock);
        fileNames[soundId] = fileName;
    }
    // A run that is ending loads nothing more; the id stays empty.
    if (ShouldStop())
        return true;

    std::string cachePath;
    // A name such as "sounds/pop" uses the cache; one with a leading separator, a drive as in
    // "c:", or no more than two characters goes straight to the source files.
    const bool relative = fileName.size() > 2 && fileName[0] != '\\' && fileName[0] != '/' && fileName[1] != ':';
    if (relative) {
        // One file in "cached" whatever the name holds: a manifest's ".." or
        // folders never reach outside it.
        const std::string cacheFolder = AddTrailingSlash(GetAppDataFolder()) + "cached\\";
        cachePath = cacheFolder + FileNameFromData(fileName) + ".wav";
        // A cache file larger than any this program writes is put out of the
        // way unread: it would only hold the cache's room.
        platform::FindData found;
        if (platform::FindFile(cachePath, found) && !(found.attributes & platform::kFileAttributeDirectory)
            && found.fileSize > bounds.eachSound + kMaxCacheHeaderBytes)
            platform::DeleteFile(cachePath);
        else if (ReadWav(soundId, cachePath, &fileName) == Outcome::Loaded)
            return true;
        // Any cache result but Loaded, even a refusal, falls through to the source files. The
        // folder is made now for the WriteCache below.
        CreateDirectories(cacheFolder);
    }

    // A sound refused for a bound keeps its id, silent: the game plays on without it.
    const auto finish = [&](Outcome outcome, const std::string& path) {
        if (outcome == Outcome::Refused) {
            std::lock_guard guard(tableLock);
            refused[soundId] = true;
            return true;
        }
        if (outcome == Outcome::Stopped)
            return true;
        // The path is empty for a plain WAV, which is therefore not copied into the cache.
        if (outcome == Outcome::Loaded && !path.empty()) {
            // A full disk or a read-only folder fails every write after it: said
            // once. A failed cache write costs only the next run's decoding.
            if (!cachePath.empty() && WriteCache(cachePath, soundId, path) == CacheWrite::Failed
                && !saidCacheUnwritable.exchange(true))
                platform::DebugOutput("Sounds: could not write the decoded-sound cache " + cachePath
                    + "; the sounds are decoded again on every run\r\n");
        }
        return outcome == Outcome::Loaded;
    };
    // The first source that is anything but Unreadable settles the load: a refused .ogg is not
    // followed by a try at the .au.
    const Outcome plain = ReadWav(soundId, fileName + ".wav", nullptr);
    if (plain != Outcome::Unreadable)
        return finish(plain, std::string());
    for (const char* extension : { ".mp3", ".ogg", ".au" }) {
        const std::string path = fileName + extension;
        Outcome outcome = Outcome::Unreadable;
        if (extension[1] == 'm')
            outcome = LoadFmodFile(soundId, path) ? Outcome::Loaded : Outcome::Unreadable;
        else if (extension[1] == 'o')
            outcome = ReadOgg(soundId, path);
        else
            outcome = ReadAu(soundId, path);
        if (outcome != Outcome::Unreadable)
            return finish(outcome, path);
    }
    return false;
}

// The base volume and pan belong to the id and stay for the next sound loaded there. Instances
// still holding the samples can play on, and the bytes stay in the budget until the last lets go.
void DSoundManager::ReleaseSound(int soundId)
{
    if (!IsValidId(soundId))
        return;
    std::lock_guard guard(tableLock);
    if (refused[soundId]) {
        refused[soundId] = false;
        fileNames[soundId].clear();
    }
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
        refused[soundId] = false;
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

// A refused id counts as taken. Nothing is reserved: the same id comes back until something is
// loaded there.
int DSoundManager::FindFreeSoundId()
{
    std::lock_guard guard(tableLock);
    for (int soundId = 0; soundId < kMaxSounds; ++soundId)
        if (!sounds[soundId] && !refused[soundId])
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
        // IsReleased is more than a query: it releases a one-shot instance that has finished.
        // After the delete, a pointer that CreateInstance gave out for it is dead.
        if (instance && instance->IsReleased()) {
            delete instance;
            instance = nullptr;
        }
    }
}

int DSoundManager::FindFreeInstanceSlot()
{
    const uint32_t now = platform::GetClock().Milliseconds();
    // Unsigned subtraction outlasts the clock's wrap: from 4294967000 to 200 is 496 milliseconds,
    // so no sweep yet. The sweep reaches finished instances behind the first free slot, where the
    // loop below stops.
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
        // The shared copy keeps the samples alive if the id is released before the instance is
        // built.
        sound = sounds[soundId];
        basePan = basePans[soundId];
        baseVolume = baseVolumes[soundId];
    }
    // With a device, an empty or refused id gives no instance; without one, a silent instance is
    // still made.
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
    // Each instance works out its attenuation again: own volume 0.5, base 0.8 and effects 0.5
    // multiply to 0.2, which gives -1289. Later instances read the new volume in their
    // constructor.
    for (DSoundInstance* instance : instances)
        if (instance)
            instance->ApplyVolume();
}

void DSoundManager::StopAllSounds()
{
    for (DSoundInstance* instance : instances) {
        if (!instance)
            continue;
        // Stop clears this flag. Without putting it back, a stopped one-shot instance would never
        // count as finished and would hold its slot.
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
    // Converting a double outside the range of uint16_t is undefined, so NaN and out-of-range
    // volumes are dealt with before the gain is computed.
    volume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    systemVolume = volume;
    // The fraction is dropped: 0.5 becomes 32767, which GetSystemVolume reads back as slightly
    // less than 0.5.
    if (device)
        device->Mixer().SetFinalGain(uint16_t(volume * 65535));
}
