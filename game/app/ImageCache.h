// The game's images loaded by file path outside the resource manifests (win
// images, particle and sprite pictures, cursors) and the images it makes at run
// time under names of its own; kept until exit, except pictures a screen has
// shown for the last time in the run (the logos), which it releases. Owned by
// the application; main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

class Image;

class ImageCache {
public:
    // Reads a picture into a new image the caller owns, null when it cannot be
    // read; scanAlpha asks for the image's transparency flags at once. The loader
    // also marks the image the way cached images are kept (32-bit ARGB textures
    // under Direct3D, never a 256-colour palette).
    using Loader = std::function<Image*(const std::string& path, bool scanAlpha)>;
    // Told the path of every picture that GetCachedImage could not read.
    using MissingLog = std::function<void(const std::string& path)>;

    ImageCache(Loader loader, MissingLog logMissing);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image of the path (compared exactly), loaded on first use; null when it
    // cannot be loaded, and then tried again on the next call.
    Image* GetCachedImage(const std::string& path);
    // True when the path is cached afterwards; loads with the transparency scan.
    bool LoadImageIntoCache(const std::string& path);
    // Stores an image made elsewhere unless the path is cached already. True when
    // the cache took the image (and owns it from now on); false leaves it with
    // the caller.
    bool PutImageInCache(Image* image, const std::string& path);
    // Every cached image in path order (the warm-up draws them all once).
    void ForEachImage(const std::function<void(Image*)>& visit) const;
    size_t GetCount() const { return images.size(); }
    // Deletes the image of the path: false when none is cached. A later
    // GetCachedImage reads the picture again.
    bool ReleaseImage(const std::string& path);
    bool Holds(const std::string& path) const { return images.count(path) != 0; }
    // Deletes every cached image.
    void Clear();

private:
    Loader loader;
    MissingLog logMissing;
    std::map<std::string, std::unique_ptr<Image>> images;
};
