// The game's images loaded by file path outside the resource manifests (win
// images, particle and sprite pictures, cursors) and the images it makes at run
// time under names of its own; kept until exit, except pictures a screen has
// shown for the last time in the run (the logos), which it releases, and
// pictures that only screens holding them show (the menus' backdrops), which go
// with the last hold and are read again by the next.
// A picture handed out by GetCachedImage or given by PutImageInCache stays to
// the end whatever its holds, as its pointer may be kept anywhere. Owned by the
// application; main thread only.
//
// The cache reads no file and decodes nothing: it holds the pictures a loading
// thread read ahead (AddReadyImage) and the images the game makes at run time
// (PutImageInCache). A path that is neither is refused, named once on standard
// error as not read ahead, and the object asking shows without it.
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
    // Told the path of every picture that GetCachedImage could not give.
    using MissingLog = std::function<void(const std::string& path)>;

    explicit ImageCache(MissingLog logMissing = nullptr);
    // Every holder goes before the cache (see Clear).
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image of the path (compared exactly): the cached one, or the one read
    // ahead for it, which is cached from now on; null when the path gave no
    // picture where it was read, or was not read ahead (named once, see above).
    Image* GetCachedImage(const std::string& path);
    // True when the path is cached afterwards (as GetCachedImage takes it).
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
    // Whether a picture read ahead for the path waits to be taken.
    bool HoldsReady(const std::string& path) const
    {
        auto found = ready.find(path);
        return found != ready.end() && found->second != nullptr;
    }
    // How long a picture read ahead may be asked for.
    enum class ReadyFor {
        // The next ask takes it; once its last hold ends it is gone.
        kOneAsk,
        // Until the next load drops the ready pictures: at its last hold's end it
        // goes back to the ready ones instead of being deleted, to be taken again.
        // A level's pictures are read so: its story shows the same pictures
        // before and after it is played, each time held by the story alone.
        kTheLoad,
    };
    // A picture read away from the main thread for what comes next (a level's
    // pictures, read on the loading thread before its board is made), or null for
    // a path that gave no picture there. The next ask for the path takes it from
    // here: the image, or null (asked again, null again). A path given twice
    // keeps the first; a path the cache holds already takes none of it, and its
    // picture is deleted at the first ask.
    void AddReadyImage(const std::string& path, std::unique_ptr<Image> image, ReadyFor use = ReadyFor::kOneAsk);
    // Deletes the ready pictures nothing has taken, and forgets the paths that
    // gave none: asked for again, they are refused as not read ahead. Pictures
    // read for the load that are in use now go with their last hold.
    void DropReadyImages();
    size_t GetReadyCount() const { return ready.size(); }
    // Deletes every cached image. The holders must have gone first: one still here
    // is a fault of the exit order (a debug build stops at it); it is cut loose,
    // so that it lets go of nothing when it goes.
    void Clear();

    // The image of the path as GetCachedImage gives it, with one more hold on
    // it; null (and no hold) when there is none.
    Image* HoldImage(const std::string& path);
    // Ends one hold; the last one deletes the image unless it was handed out
    // without a hold or was read for the load (then it is ready again). True
    // when the image was deleted.
    bool LetGoImage(const std::string& path);
    int GetHoldCount(const std::string& path) const;

private:
    friend class HeldImages;
    void CutHoldersLoose();
    // The ready image of the path, taken over; null for a path that gave none,
    // or that was not read ahead (refused by name).
    Image* TakeReady(const std::string& path);
    // Deletes the picture read ahead for a path the cache answers already.
    void DropReadyCopy(const std::string& path);

    MissingLog logMissing;
    std::map<std::string, std::unique_ptr<Image>> images;
    std::map<std::string, int> holds;
    // Paths whose image went out without a hold: never deleted by a hold's end.
    std::set<std::string> keptToTheEnd;
    std::set<HeldImages*> holders; // the live holders of this cache
    // Read before they were asked for (AddReadyImage); null: read, and no picture.
    std::map<std::string, std::unique_ptr<Image>> ready;
    // The paths read for the load (ReadyFor::kTheLoad), ready or taken, until the
    // next load drops the ready pictures.
    std::set<std::string> readForTheLoad;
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

    // The picture of the path, held until LetGoAll; null when there is none.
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
