// The image cache's lookups and loads.
#include "game/app/ImageCache.h"

#include "framework/graphics/Image.h"
#include "framework/platform/FreeMemory.h"
#include "framework/platform/Refusals.h"

#include <algorithm>
#include <cassert>

namespace {

// Moves pictures between two maps: the ready one, filled ahead through AddReadyImage, and the
// cached one, which owns what has been asked for or put in. An ask looks among the cached images
// first and falls back on TakeReady, so a picture changes owner without being copied. Hold counts
// decide when it leaves: the last LetGoImage deletes it, keeps it, or puts it back among the ready
// ones. HeldImages lists the paths one screen holds and ends those holds together.
constexpr const char* kNotReadAheadReason = "it was not read ahead; the object shows without it";

} // namespace

ImageCache::ImageCache(MissingLog logMissing)
    : logMissing(std::move(logMissing))
{
}

Image* ImageCache::TakeReady(const std::string& path)
{
    auto found = ready.find(path);
    if (found == ready.end()) {
        platform::TellRefused(path, kNotReadAheadReason);
        return nullptr;
    }
    // A picture is taken over; a path without one stays (asked again, it
    // gives none again).
    Image* image = found->second.release();
    if (image)
        ready.erase(found);
    return image;
}

ImageCache::~ImageCache()
{
    CutHoldersLoose();
}

void ImageCache::CutHoldersLoose()
{
    assert(holders.empty() && "a holder of cached pictures outlived the image cache");
    for (HeldImages* holder : holders) {
        // The holder's destructor tests this pointer before reaching into the cache, which may be
        // gone by then.
        holder->cache = nullptr;
        holder->paths.clear();
    }
    holders.clear();
}

Image* ImageCache::GetCachedImage(const std::string& path)
{
    Image* image = HoldImage(path);
    if (image) {
        // The mark must be set before the hold ends: LetGoImage takes the count from 1 to 0 and
        // would otherwise delete the image about to be returned.
        keptToTheEnd.insert(path);
        LetGoImage(path);
    }
    return image;
}

void ImageCache::DropReadyCopy(const std::string& path)
{
    // The path is answered from the cache: a copy read ahead for it could only
    // be taken once the cached one has gone, by an ask that the load's picture
    // was for already. It goes now rather than with the next load.
    auto found = ready.find(path);
    if (found != ready.end() && found->second)
        ready.erase(found);
}

Image* ImageCache::HoldImage(const std::string& path)
{
    auto found = images.find(path);
    if (found != images.end()) {
        DropReadyCopy(path);
    } else {
        std::unique_ptr<Image> image(TakeReady(path));
        if (!image) {
            if (logMissing)
                logMissing(path);
            return nullptr;
        }
        found = images.emplace(path, std::move(image)).first;
    }
    // A missing count starts at 0, so the first hold makes it 1; a path without a picture has
    // returned earlier and gets no count.
    ++holds[path];
    return found->second.get();
}

bool ImageCache::LetGoImage(const std::string& path)
{
    auto held = holds.find(path);
    if (held == holds.end())
        return false;
    if (--held->second > 0)
        return false;
    holds.erase(held);
    if (keptToTheEnd.count(path))
        return false;
    auto found = images.find(path);
    if (found == images.end())
        return false;
    // When the ready map already has an entry for the path, emplace would not replace it, so the
    // picture is deleted below instead.
    if (readForTheLoad.count(path) && !ready.count(path)) {
        ready.emplace(path, std::move(found->second));
        images.erase(found);
        // False because the picture has only moved: no memory was freed for LetGoAll to hand back.
        return false;
    }
    images.erase(found);
    return true;
}

int ImageCache::GetHoldCount(const std::string& path) const
{
    auto held = holds.find(path);
    return held == holds.end() ? 0 : held->second;
}

bool ImageCache::LoadImageIntoCache(const std::string& path)
{
    if (images.count(path)) {
        DropReadyCopy(path);
        return true;
    }
    std::unique_ptr<Image> image(TakeReady(path));
    if (!image)
        return false;
    images.emplace(path, std::move(image));
    return true;
}

void ImageCache::AddReadyImage(const std::string& path, std::unique_ptr<Image> image, ReadyFor use)
{
    // An existing entry is left alone, so a duplicate path adds no load mark either.
    const bool added = ready.emplace(path, std::move(image)).second;
    if (added && use == ReadyFor::kTheLoad)
        readForTheLoad.insert(path);
}

void ImageCache::DropReadyImages()
{
    // Asked before the map is cleared; null entries hold no picture memory to hand back.
    const bool hadPictures
        = std::any_of(ready.begin(), ready.end(), [](const auto& entry) { return entry.second != nullptr; });
    ready.clear();
    readForTheLoad.clear();
    if (hadPictures)
        platform::ReturnFreeMemory();
}

bool ImageCache::PutImageInCache(Image* image, const std::string& path, bool keep)
{
    // Tested before a unique_ptr takes the pointer, as that would delete the caller's image when
    // the path is already cached.
    if (!image || images.count(path))
        return false;
    images.emplace(path, std::unique_ptr<Image>(image));
    if (keep)
        keptToTheEnd.insert(path);
    return true;
}

void ImageCache::ForEachImage(const std::function<void(Image*)>& visit) const
{
    for (const auto& [path, image] : images)
        visit(image.get());
}

bool ImageCache::ReleaseImage(const std::string& path)
{
    // Holds and the kept mark do not protect the image here, so no pointer to it may be used
    // afterwards.
    holds.erase(path);
    keptToTheEnd.erase(path);
    readForTheLoad.erase(path);
    return images.erase(path) != 0;
}

void ImageCache::Clear()
{
    CutHoldersLoose();
    images.clear();
    holds.clear();
    keptToTheEnd.clear();
    ready.clear();
    readForTheLoad.clear();
}

HeldImages::~HeldImages()
{
    LetGoAll();
    // Leaving the set keeps CutHoldersLoose from writing to a destroyed holder.
    if (cache)
        cache->holders.erase(this);
}

Image* HeldImages::Hold(const std::string& path)
{
    if (!cache)
        return nullptr;
    Image* image = cache->HoldImage(path);
    // A path held twice is listed twice, so LetGoAll ends as many holds as were taken.
    if (image)
        paths.push_back(path);
    return image;
}

Image* HeldImages::Put(Image* image, const std::string& path)
{
    if (!cache)
        return nullptr;
    if (!cache->PutImageInCache(image, path, false))
        return nullptr;
    // Storing the image counts no hold; without this one, no last hold would come to delete it.
    return Hold(path);
}

void HeldImages::LetGoAll()
{
    if (!cache)
        return;
    bool deleted = false;
    // The |= calls LetGoImage even once deleted is true, where a short-circuiting || would leave
    // the remaining holds in place.
    for (const std::string& path : paths)
        deleted |= cache->LetGoImage(path);
    paths.clear();
    // Screen-sized pictures freed in the middle of the heap stay in the
    // allocator until it is told to hand them back.
    if (deleted)
        platform::ReturnFreeMemory();
}
