// Reference counting of shared image entries, and the shared ownership of direct
// images between a handle and its copies.
#include "framework/graphics/SharedImageHandle.h"

#include "framework/graphics/Image.h"
#include "framework/graphics/ImageAppServices.h"

SharedImageHandle::SharedImageHandle(const SharedImageHandle& other)
    : entry(other.entry)
    , directImage(other.directImage)
{
    if (entry)
        ++entry->refCount;
}

SharedImageHandle& SharedImageHandle::operator=(const SharedImageHandle& other)
{
    // Assigning a handle to itself would release the only reference it is about
    // to take back.
    if (this == &other)
        return *this;
    SharedImageEntry* newEntry = other.entry;
    if (newEntry)
        ++newEntry->refCount;
    Release();
    entry = newEntry;
    return *this;
}

SharedImageHandle::~SharedImageHandle()
{
    Release();
}

void SharedImageHandle::Release()
{
    directImage.reset();
    ownsDirect = false;
    if (entry) {
        if (--entry->refCount == 0)
            ImageAppServices::RequestSharedImageCleanup();
        entry = nullptr;
    }
}

void SharedImageHandle::AssignEntry(SharedImageEntry* newEntry)
{
    Release();
    entry = newEntry;
    if (entry)
        ++entry->refCount;
}

void SharedImageHandle::AssignDirect(Image* image, bool owns)
{
    directImage.reset();
    if (owns)
        directImage = std::shared_ptr<Image>(image);
    else
        directImage = std::shared_ptr<Image>(image, [](Image*) {});
    ownsDirect = owns && image;
}

Image* SharedImageHandle::GetImage() const
{
    if (directImage)
        return directImage.get();
    return entry ? entry->image.load() : nullptr;
}

Image* SharedImageHandle::GetSharedImage() const
{
    return entry ? entry->image.load() : nullptr;
}
