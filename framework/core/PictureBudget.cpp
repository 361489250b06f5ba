// The pictures' running total and their order by size (see PictureBudget.h).
#include "framework/core/PictureBudget.h"

#include <algorithm>

// Keeps one count for each image in two linked containers: byImage finds an image's entry, and
// that entry holds an iterator into bySize, where the pictures stand in order of counted bytes.
// Hold and Keep set the admitted and kept figures, and Recount moves the picture when they change
// the count. Every change to bySize adjusts held too, so held stays the sum of its counts.
void PictureBudget::Hold(const void* image, uint64_t bytes, const std::string& path, uint64_t kept)
{
    auto found = byImage.find(image);
    if (found != byImage.end()) {
        if (found->second.admitted != 0)
            return;
        found->second.admitted = bytes;
        found->second.kept = kept;
        Recount(found->second, &path);
        return;
    }
    const uint64_t counted = std::max(bytes, kept);
    auto [position, inserted] = bySize.insert(Picture { counted, path, image });
    if (!inserted)
        return;
    byImage.emplace(image, HeldPicture { position, bytes, kept });
    held += counted;
}

void PictureBudget::Keep(const void* image, uint64_t kept, const std::string& name)
{
    auto found = byImage.find(image);
    if (found == byImage.end()) {
        // An admission of zero marks an image counted by its buffers alone, which a later Hold may
        // still admit.
        if (kept != 0)
            Hold(image, 0, name, kept);
        return;
    }
    found->second.kept = kept;
    if (found->second.admitted == 0 && kept == 0) {
        Release(image);
        return;
    }
    Recount(found->second);
}

void PictureBudget::Recount(HeldPicture& entry, const std::string* path)
{
    // Admitted for 100 with 60 kept counts 100; kept growing to 140 counts 140.
    const uint64_t counted = std::max(entry.admitted, entry.kept);
    if (counted == entry.picture->bytes && !path)
        return;
    // Elements of a set cannot be changed in place, since bytes decides their order, so the
    // picture is copied out, erased and inserted again.
    Picture picture = *entry.picture;
    held -= picture.bytes;
    bySize.erase(entry.picture);
    picture.bytes = counted;
    if (path)
        picture.path = *path;
    entry.picture = bySize.insert(std::move(picture)).first;
    held += counted;
}

uint64_t PictureBudget::Counted(const void* image) const
{
    auto found = byImage.find(image);
    return found == byImage.end() ? 0 : found->second.picture->bytes;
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
