// The image cache's lookups and loads.
#include "game/app/ImageCache.h"

#include "framework/graphics/Image.h"

ImageCache::ImageCache(Loader loader, MissingLog logMissing)
    : loader(std::move(loader))
    , logMissing(std::move(logMissing))
{
}

Image* ImageCache::GetCachedImage(const std::string& path)
{
    auto found = images.find(path);
    if (found != images.end())
        return found->second.get();
    std::unique_ptr<Image> image(loader(path, false));
    if (!image) {
        if (logMissing)
            logMissing(path);
        return nullptr;
    }
    return images.emplace(path, std::move(image)).first->second.get();
}

bool ImageCache::LoadImageIntoCache(const std::string& path)
{
    if (images.count(path))
        return true;
    std::unique_ptr<Image> image(loader(path, true));
    if (!image)
        return false;
    images.emplace(path, std::move(image));
    return true;
}

bool ImageCache::PutImageInCache(Image* image, const std::string& path)
{
    if (!image || images.count(path))
        return false;
    images.emplace(path, std::unique_ptr<Image>(image));
    return true;
}

void ImageCache::ForEachImage(const std::function<void(Image*)>& visit) const
{
    for (const auto& [path, image] : images)
        visit(image.get());
}

bool ImageCache::ReleaseImage(const std::string& path)
{
    return images.erase(path) != 0;
}

void ImageCache::Clear()
{
    images.clear();
}
