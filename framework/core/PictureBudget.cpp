// The pictures' running total and their order by size (see PictureBudget.h).
#include "framework/core/PictureBudget.h"

void PictureBudget::Hold(const void* image, uint64_t bytes, const std::string& path)
{
    auto [position, inserted] = bySize.insert(Picture { bytes, path, image });
    if (!inserted)
        return;
    if (!byImage.emplace(image, position).second) {
        bySize.erase(position);
        return;
    }
    held += bytes;
}

void PictureBudget::Release(const void* image)
{
    auto found = byImage.find(image);
    if (found == byImage.end())
        return;
    held -= found->second->bytes;
    bySize.erase(found->second);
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
