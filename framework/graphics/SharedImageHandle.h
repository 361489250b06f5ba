// Reference-counted handles on images that the application shares by file name.
// Copying a handle adds a reference to its entry, destroying it drops one, and the
// last drop asks the application to clean up; the handle never deletes a shared
// image itself. A handle may instead hold a direct image outside the shared map,
// owned or not.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class Image;

// One entry of the application's shared-image map. The loading thread makes
// entries, fills in their images and copies handles while the main thread copies
// and drops handles on the same entries, so both fields are atomic; entries are
// made and removed under the application's display lock.
struct SharedImageEntry {
    std::atomic<Image*> image { nullptr }; // owned by the application
    std::atomic<int32_t> refCount { 0 };
};

class SharedImageHandle {
public:
    SharedImageHandle() = default;
    // Takes the other's entry (one more reference) and the same direct image.
    SharedImageHandle(const SharedImageHandle& other);
    // Release, then the other's entry; the other's direct image is not taken.
    SharedImageHandle& operator=(const SharedImageHandle& other);
    ~SharedImageHandle();

    void Release();
    void AssignHandle(const SharedImageHandle& other) { *this = other; }
    // Release, then one more reference on the given entry (which must not be null).
    void AssignEntry(SharedImageEntry* entry);
    // Holds an image outside the shared map; with owns set, the image is deleted
    // once no handle holds it any more.
    void AssignDirect(Image* image, bool owns);

    // The direct image when there is one, else the entry's image, else null.
    Image* GetImage() const;
    Image* ToImage() const { return GetImage(); }
    operator Image*() const { return GetImage(); }
    Image* operator->() const { return GetImage(); }
    // The entry's image, or null without an entry.
    Image* GetSharedImage() const;

    SharedImageEntry* GetEntry() const { return entry; }
    bool OwnsDirect() const { return ownsDirect; }

private:
    SharedImageEntry* entry = nullptr;
    // Copies share ownership of the direct image, so a copy that outlives the
    // handle that owned the image never points at a deleted image.
    std::shared_ptr<Image> directImage;
    bool ownsDirect = false;
};
