// The game's images loaded by file path outside the resource manifests (win
// images, particle and sprite pictures, cursors) and the images it makes at run
// time under names of its own; kept until exit, except pictures a screen has
// shown for the last time in the run (the logos), which it releases, and
// pictures that only screens holding them show (the menus' backdrops, the load
// screen's), which go with the last hold and are read again by the next.
// A picture handed out by GetCachedImage or given by PutImageInCache stays to
// the end whatever its holds, as its pointer may be kept anywhere. Owned by the
// application; main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Image;
class HeldImages;

class ImageCache {
public:
    // Reads a picture into a new image the caller owns, null when it cannot be
    // read; scanAlpha asks for the image's transparency flags at once. The loader
    // also marks the image the way cached images are kept (32-bit ARGB textures
    // under Direct3D, never a 256-colour palette).
    using Loader = std::function<Image*(const std::string& path, bool scanAlpha)>;
    // Told the path of every picture that GetCachedImage could not read.
    using MissingLog = std::function<void(const std::string& path)>;
    // Asked after a failed load: whether the picture was refused for the
    // picture budget (rather than missing).
    using RefusalCheck = std::function<bool(const std::string& path)>;

    ImageCache(Loader loader, MissingLog logMissing, RefusalCheck refused = nullptr);
    // Every holder goes before the cache (see Clear).
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image of the path (compared exactly), loaded on first use; null when it
    // cannot be loaded, and then tried again on the next call. A picture refused
    // for the budget is not tried again (nor read, nor decoded) until an image
    // leaves this cache and its memory with it (memory freed elsewhere does not
    // count): a level naming it for many objects pays for one refusal.
    Image* GetCachedImage(const std::string& path);
    // True when the path is cached afterwards; loads with the transparency scan.
    bool LoadImageIntoCache(const std::string& path);
    // Stores an image made elsewhere unless the path is cached already. True when
    // the cache took the image (and owns it from now on); false leaves it with
    // the caller. Without keptToTheEnd the image goes with the last hold on it
    // (see HeldImages::Put).
    bool PutImageInCache(Image* image, const std::string& path, bool keptToTheEnd = true);
    // Every cached image in path order (the warm-up draws them all once).
    void ForEachImage(const std::function<void(Image*)>& visit) const;
    size_t GetCount() const { return images.size(); }
    // Deletes the image of the path: false when none is cached. A later
    // GetCachedImage reads the picture again.
    bool ReleaseImage(const std::string& path);
    bool Holds(const std::string& path) const { return images.count(path) != 0; }
    // A picture read away from the main thread for what comes next (a level's
    // pictures, read on the loading thread before its board is made), or null for
    // a path that gave no picture there. The next load of the path takes it from
    // here instead of reading the file: the image, or null without reading the
    // file again. A path given twice keeps the first.
    void AddReadyImage(const std::string& path, std::unique_ptr<Image> image);
    // Deletes the ready pictures no load has taken, and forgets the paths that
    // gave none: their files are read again when next asked for.
    void DropReadyImages();
    size_t GetReadyCount() const { return ready.size(); }
    // After a load that passed what one load may read of pictures: until the
    // ready pictures are dropped, a path neither cached nor ready is refused
    // without a read (named once, platform::TellRefused).
    void RefuseUnready() { refuseUnready = true; }
    bool RefusesUnready() const { return refuseUnready; }
    // Deletes every cached image. The holders must have gone first: one still here
    // is a fault of the exit order (a debug build stops at it); it is cut loose,
    // so that it lets go of nothing when it goes.
    void Clear();

    // The image of the path as GetCachedImage gives it, with one more hold on
    // it; null (and no hold) when it cannot be loaded.
    Image* HoldImage(const std::string& path);
    // Ends one hold; the last one deletes the image unless it was handed out
    // without a hold. True when the image was deleted.
    bool LetGoImage(const std::string& path);
    int GetHoldCount(const std::string& path) const;

private:
    friend class HeldImages;
    void CutHoldersLoose();
    // The loader's image, or null; a refusal is remembered.
    Image* Load(const std::string& path, bool scanAlpha);
    void Erased();

    Loader loader;
    MissingLog logMissing;
    RefusalCheck refused;
    std::set<std::string> refusedPaths;
    std::map<std::string, std::unique_ptr<Image>> images;
    std::map<std::string, int> holds;
    // Paths whose image went out without a hold: never deleted by a hold's end.
    std::set<std::string> keptToTheEnd;
    std::set<HeldImages*> holders; // the live holders of this cache
    // Read before they were asked for (AddReadyImage); null: read, and no picture.
    std::map<std::string, std::unique_ptr<Image>> ready;
    bool refuseUnready = false;
};

// The pictures one screen shows while it is up: each held in the cache from
// Hold until this object goes, when the pictures no other holder shows are
// deleted and their memory goes back to the system.
class HeldImages {
public:
    explicit HeldImages(ImageCache& cache)
        : cache(&cache)
    {
        cache.holders.insert(this);
    }
    ~HeldImages();
    HeldImages(const HeldImages&) = delete;
    HeldImages& operator=(const HeldImages&) = delete;

    // The picture of the path, held until LetGoAll; null when it cannot be read.
    Image* Hold(const std::string& path);
    // Gives the cache an image made elsewhere and holds it like Hold: null, with
    // the image left to the caller, when the path is cached already.
    Image* Put(Image* image, const std::string& path);
    void LetGoAll();

private:
    friend class ImageCache;
    ImageCache* cache; // null once the cache has cut it loose
    std::vector<std::string> paths;
};
