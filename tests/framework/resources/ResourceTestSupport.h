// Stand-ins for the resource manager's tests: an application seam that keeps its
// own shared-image cache of in-memory images read with the image readers (so
// pictures come from the pak archive or from disk like the application's) and
// records the sounds it is asked to load, a manager that shows its records,
// and a working folder where pictures, manifests and archives are written.
#pragma once

#include "framework/core/PakInterface.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "framework/resources/ResourceAppServices.h"
#include "framework/resources/ResourceManager.h"
#include "support/TempFolder.h"
#include "tools/pakwriter/PakWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace restest {

using Bytes = std::vector<uint8_t>;

// A PNG of the given size whose pixels (0xAARRGGBB) come from the function.
inline Bytes Png(int width, int height, const std::function<uint32_t(int x, int y)>& pixelAt)
{
    ImageLib::Image picture;
    EXPECT_TRUE(picture.Allocate(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.bits[size_t(y) * width + x] = pixelAt(x, y);
    Bytes file;
    EXPECT_TRUE(ImageLib::EncodePNGImage(picture, file));
    return file;
}

inline Bytes SolidPng(int width, int height, uint32_t pixel = 0xFF336699)
{
    return Png(width, height, [pixel](int, int) { return pixel; });
}

inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The application's sound manager as the manager sees it: records what it is asked.
struct FakeSounds {
    int idCount = 256;
    std::set<std::string> failingNames;
    std::map<int, std::string> loaded;
    std::vector<int> released;
    std::map<int, double> baseVolumes;
    std::map<int, int> basePans;
};

class FakeServices : public ResourceAppServices {
public:
    ~FakeServices() override
    {
        for (auto& [key, entry] : cache)
            delete entry->image;
    }

    SharedImageHandle ObtainSharedImage(
        const std::string& path, const std::string& variant, uint32_t alphaOnlyColor, bool* created) override
    {
        auto [position, made] = cache.try_emplace({ path, variant });
        if (made) {
            position->second = std::make_unique<SharedImageEntry>();
            if (!path.empty() && path[0] == '!')
                position->second->image = new MemoryImage(nullptr);
            else
                position->second->image = Read(path, false, alphaOnlyColor);
        }
        if (created)
            *created = made;
        SharedImageHandle handle;
        handle.AssignEntry(position->second.get());
        return handle;
    }
    Image* LoadDisplayImage(const std::string& path, bool computeAlpha) override
    {
        return Read(path, computeAlpha, ImageLib::kDefaultAlphaOnlyColor);
    }
    ImageFont* LoadDescriptorFont(const std::string& path) override
    {
        // Without an application, as images made by the stand-in have none.
        return new ImageFont(static_cast<decltype(MemoryImage::app)>(nullptr), path);
    }
    int FindFreeSoundId() override
    {
        for (int soundId = 0; soundId < sounds.idCount; ++soundId)
            if (!sounds.loaded.count(soundId))
                return soundId;
        return -1;
    }
    bool LoadSoundAt(int soundId, const std::string& path) override
    {
        if (sounds.failingNames.count(path))
            return false;
        sounds.loaded[soundId] = path;
        return true;
    }
    bool SetSoundBaseVolume(int soundId, double volume) override
    {
        sounds.baseVolumes[soundId] = volume;
        return true;
    }
    bool SetSoundBasePan(int soundId, int pan) override
    {
        sounds.basePans[soundId] = pan;
        return true;
    }
    void ReleaseSound(int soundId) override
    {
        sounds.loaded.erase(soundId);
        sounds.released.push_back(soundId);
    }
    bool Is3DAccelerated() override { return accelerated; }
    void RequestDisplaySurface(Image* image) override { surfacesWanted.insert(image); }
    bool HasDisplaySurface(Image* image) override { return withSurface.count(image) != 0; }

    std::map<std::pair<std::string, std::string>, std::unique_ptr<SharedImageEntry>> cache;
    FakeSounds sounds;
    bool accelerated = false;
    std::set<Image*> surfacesWanted;
    std::set<Image*> withSurface;
    int pictureReads = 0;

private:
    MemoryImage* Read(const std::string& path, bool rescan, uint32_t alphaOnlyColor)
    {
        ++pictureReads;
        std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true, alphaOnlyColor));
        if (!picture)
            return nullptr;
        auto* image = new MemoryImage(nullptr);
        image->name = path;
        image->SetPixels(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), rescan);
        return image;
    }
};

// The manager with its records and parse state in view.
class ProbeManager : public ResourceManager {
public:
    using ResourceManager::ResourceManager;

    ImageRes* Image(const std::string& id) { return Find<ImageRes>(imageMap, id); }
    SoundRes* Sound(const std::string& id) { return Find<SoundRes>(soundMap, id); }
    FontRes* FontRecord(const std::string& id) { return Find<FontRes>(fontMap, id); }
    // The ids of the group's records in group order.
    std::vector<std::string> GroupIds(const std::string& group)
    {
        std::vector<std::string> ids;
        for (BaseRes* record : groups[group])
            ids.push_back(record->id);
        return ids;
    }
    bool HasGroup(const std::string& group) const { return groups.count(group) != 0; }

private:
    template <typename Record> Record* Find(ResourceMap& map, const std::string& id)
    {
        auto found = map.find(id);
        return found == map.end() ? nullptr : static_cast<Record*>(found->second.get());
    }
};

// A test inside its own temporary working folder.
class WorkingFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder = platform::CurrentFolder();
        ASSERT_TRUE(platform::SetCurrentFolder(temp.Path()));
    }
    void TearDown() override { platform::SetCurrentFolder(savedFolder); }

    // Writes a file relative to the working folder, making its folders.
    void WriteFile(const std::string& name, const Bytes& bytes)
    {
        size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            platform::CreateFolderPath(platform::TranslatePath(temp / name.substr(0, slash)));
        std::ofstream(temp / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    void WriteFile(const std::string& name, const std::string& text) { WriteFile(name, Text(text)); }

    void WriteArchive(const std::string& name, const std::vector<PakWriterEntry>& entries)
    {
        Bytes archive;
        std::string error;
        ASSERT_TRUE(BuildPakArchive(entries, archive, error)) << error;
        WriteFile(name, archive);
    }

    TempFolder temp;
    std::string savedFolder;
};

} // namespace restest
