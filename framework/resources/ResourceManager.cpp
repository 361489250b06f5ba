// The resource manager's records, getters, error recording and unloading.
#include "framework/resources/ResourceManager.h"

#include "framework/core/XMLParser.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceAppServices.h"

// Keeps images, sounds and fonts as records in one map per kind, looked up by id. Deleting a group
// empties its records but leaves them in the maps, so a deleted sound then reads as -1 and a
// deleted font as null. The Get methods hand such empty results back, while the Require methods
// record an error through Fail and throw.
void ResourceManager::SoundRes::DeleteResource()
{
    if (soundId >= 0 && services)
        services->ReleaseSound(soundId);
    soundId = -1;
}

ResourceManager::FontRes::FontRes()
    : BaseRes(ResourceKind::Font)
{
}

ResourceManager::FontRes::~FontRes()
{
    // The call keeps the font-before-picture order on destruction too, whatever order the members
    // are declared in.
    DeleteResource();
}

void ResourceManager::FontRes::DeleteResource()
{
    // The font draws from the picture: it goes first.
    font.reset();
    image.reset();
}

ResourceManager::ResourceManager(ResourceAppServices* services)
    : services(services)
{
}

ResourceManager::~ResourceManager()
{
    // Sound records release their ids through their services pointer here, so those services must
    // still be alive.
    for (ResourceMap* map : { &imageMap, &soundMap, &fontMap })
        for (auto& [id, record] : *map)
            record->DeleteResource();
}

// Keeps the first error until ClearError; later calls change nothing, so a Require method then
// throws with the earlier text. The result is false on both paths.
bool ResourceManager::Fail(const std::string& message, const std::string& file)
{
    if (hadError)
        return false;
    hadError = true;
    errorText = message;
    errorFile = !file.empty() ? file : parser ? parser->SourceName() : std::string();
    if (parser) {
        if (parser->LineNumber() > 0)
            errorText += " on Line " + std::to_string(parser->LineNumber());
        if (!parser->SourceName().empty())
            errorText += " in File '" + parser->SourceName() + "'";
    }
    return false;
}

void ResourceManager::ClearError()
{
    errorText.clear();
    errorFile.clear();
    hadError = false;
}

// The cast is unchecked, so the caller must pair each map with the record type stored in it.
template <typename Record> Record* ResourceManager::FindRecord(ResourceMap& map, const std::string& id)
{
    auto found = map.find(id);
    return found == map.end() ? nullptr : static_cast<Record*>(found->second.get());
}

SharedImageHandle ResourceManager::GetImage(const std::string& id)
{
    if (ImageRes* record = FindRecord<ImageRes>(imageMap, id))
        return record->image;
    return SharedImageHandle();
}

int ResourceManager::GetSound(const std::string& id)
{
    if (SoundRes* record = FindRecord<SoundRes>(soundMap, id))
        return record->soundId;
    return -1;
}

// The record keeps ownership: the pointer is valid only until the record's DeleteResource runs.
Font* ResourceManager::GetFont(const std::string& id)
{
    if (FontRes* record = FindRecord<FontRes>(fontMap, id))
        return record->font.get();
    return nullptr;
}

SharedImageHandle ResourceManager::GetImageByIndex(int n)
{
    // Valid positions run from 0 to size - 1 in the map's own order; advancing past the end would
    // be undefined.
    if (n < 0 || static_cast<size_t>(n) >= imageMap.size())
        return SharedImageHandle();
    auto position = imageMap.begin();
    std::advance(position, n);
    return static_cast<ImageRes*>(position->second.get())->image;
}

SharedImageHandle ResourceManager::RequireImage(const std::string& id)
{
    ImageRes* record = FindRecord<ImageRes>(imageMap, id);
    // A record whose handle holds no image counts as not found, whereas GetImage returns that
    // handle as it is.
    if (record && record->image.GetSharedImage())
        return record->image;
    Fail("Image resource not found: " + id);
    throw ResourceManagerException(errorText);
}

int ResourceManager::RequireSound(const std::string& id)
{
    SoundRes* record = FindRecord<SoundRes>(soundMap, id);
    if (record && record->soundId != -1)
        return record->soundId;
    Fail("Sound resource not found: " + id);
    throw ResourceManagerException(errorText);
}

Font* ResourceManager::RequireFont(const std::string& id)
{
    FontRes* record = FindRecord<FontRes>(fontMap, id);
    if (record && record->font)
        return record->font.get();
    Fail("Font resource not found: " + id);
    throw ResourceManagerException(errorText);
}

// Counts records whether or not they are loaded. An empty group name counts the whole map,
// program-made records included; a named group leaves those out. With three records in "A", one of
// them program-made, "A" gives 2.
int ResourceManager::CountGroup(const ResourceMap& map, const std::string& group) const
{
    if (group.empty())
        return static_cast<int>(map.size());
    int count = 0;
    for (const auto& [id, record] : map)
        if (record->group == group && !record->madeByProgram)
            ++count;
    return count;
}

int ResourceManager::CountGroupImages(const std::string& group)
{
    return CountGroup(imageMap, group);
}

int ResourceManager::CountGroupSounds(const std::string& group)
{
    return CountGroup(soundMap, group);
}

int ResourceManager::CountGroupFonts(const std::string& group)
{
    return CountGroup(fontMap, group);
}

int ResourceManager::CountGroupResources(const std::string& group)
{
    return CountGroupImages(group) + CountGroupSounds(group) + CountGroupFonts(group);
}

void ResourceManager::DeleteResourceMap(ResourceMap& map, const std::string& group)
{
    // An empty name matches all records. Nothing is erased from the map, so the loop's iterators
    // stay valid.
    for (auto& [id, record] : map)
        if (group.empty() || record->group == group)
            record->DeleteResource();
}

void ResourceManager::DeleteGroup(const std::string& group)
{
    DeleteResourceMap(imageMap, group);
    DeleteResourceMap(soundMap, group);
    DeleteResourceMap(fontMap, group);
    loadedGroups.erase(group);
}
