// The pictures' running total and their order by size (see PictureBudget.h).
#include "framework/core/PictureBudget.h"

#include <algorithm>

void PictureBudget::Hold(const void* image, uint64_t bytes, const std::string& path, uint64_t kept)
{
    if (byImage.count(image))
        return;
    const uint64_t counted = std::max(bytes, kept);
    auto [position, inserted] = bySize.insert(Picture { counted, path, image });
    if (!inserted)
        return;
    byImage.emplace(image, HeldPicture { position, bytes, kept });
    held += counted;
}

void PictureBudget::Keep(const void* image, uint64_t kept)
{
    auto found = byImage.find(image);
    if (found == byImage.end())
        return;
    found->second.kept = kept;
    Recount(found->second);
}

void PictureBudget::Recount(HeldPicture& entry)
{
    const uint64_t counted = std::max(entry.admitted, entry.kept);
    if (counted == entry.picture->bytes)
        return;
    Picture picture = *entry.picture;
    held -= picture.bytes;
    bySize.erase(entry.picture);
    picture.bytes = counted;
    entry.picture = bySize.insert(std::move(picture)).first;
    held += counted;
}

void PictureBudget::Release(const void* image)
{
    auto found = byImage.find(image);
    if (found == byImage.end())
        return;
    held -= found->second.picture->bytes;
    bySize.erase(found->second.picture);
    byImage.erase(found);
}

std::vector<std::pair<std::string, uint64_t>> PictureBudget::Largest(size_t count)
{
    std::vector<std::pair<std::string, uint64_t>> largest;
    for (auto it = bySize.begin(); it != bySize.end() && largest.size() < count; ++it) {
        ++picturesLookedAt;
        largest.emplace_back(it->path, it->bytes);
    }
    return largest;
}
