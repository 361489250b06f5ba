// The body every sound-reader fuzz target shares: the bytes become a file (the
// readers open files through the pak-aware file functions), the reader runs on a
// manager with a headless device, and any sound that loads is played for a few
// frames so that a frame count beyond the samples shows up at once.
#pragma once

#include "framework/audio/DSoundManager.h"
#include "framework/audio/SoundInstance.h"
#include "framework/core/Common.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A folder of this process's own under the system's temporary folder.
inline const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        std::random_device random;
        auto path = std::filesystem::temp_directory_path() / ("reefcast-fuzz-" + std::to_string(random()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

inline void WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

template <typename Load> int FuzzSoundReader(const uint8_t* data, size_t size, Load load)
{
    static std::shared_ptr<platform::HeadlessAudioDevice> device = std::make_shared<platform::HeadlessAudioDevice>();
    DSoundManager manager(device, false);
    if (load(manager, data, size)) {
        for (int soundId = 0; soundId < DSoundManager::kMaxSounds; ++soundId) {
            if (!manager.GetSoundData(soundId))
                continue;
            SoundInstance* instance = manager.CreateInstance(soundId);
            instance->ShiftPitch(7);
            instance->Play(true, false);
            device->Render(256);
        }
    }
    return 0;
}

// One reader of the manager over a file holding the bytes.
template <bool (DSoundManager::*Reader)(int, const std::string&)>
int FuzzSoundFile(const uint8_t* data, size_t size, const char* extension)
{
    return FuzzSoundReader(data, size, [extension](DSoundManager& manager, const uint8_t* bytes, size_t count) {
        const std::string path = FuzzFolder() + "/input" + extension;
        WriteFuzzFile(path, bytes, count);
        return (manager.*Reader)(0, path);
    });
}
