// The application's images: the set of live in-memory images and the walks over
// it when the display loses and regains its surfaces, the shared images by file
// name and variant with their clean-up pass, display images loaded, copied,
// duplicated and mirrored, and the clipboard's text. The live set and the shared
// map are touched only under the display lock (re-entrant), because the loading
// thread makes and destroys images while the main thread walks them.
#include "framework/core/VelaAppBase.h"

#include "framework/core/PakInterface.h"

#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Refusals.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

LockSection& VelaAppBase::DisplayLock()
{
    return ddInterface ? ddInterface->displayLock : imageLock;
}

ImageAppServices::DisplayLink* VelaAppBase::GetDisplayLink()
{
    return ddInterface.get();
}

void VelaAppBase::RegisterMemoryImage(MemoryImage* image)
{
    ScopedSectionLock lock(DisplayLock());
    liveImages.insert(image);
}

void VelaAppBase::NoteKeptBytes(MemoryImage* image, uint64_t bytes)
{
    ScopedSectionLock lock(DisplayLock());
    // Only a live image counts: one on its way out tells of the buffers it
    // frees after the budget let go of it.
    if (liveImages.count(image))
        pictureBudget.Keep(image, bytes, image->name);
}

void VelaAppBase::UnregisterMemoryImage(MemoryImage* image)
{
    ScopedSectionLock lock(DisplayLock());
    liveImages.erase(image);
    ReleaseImageFromDisplay(image);
    pictureBudget.Release(image);
}

void VelaAppBase::ReleaseImageFromDisplay(MemoryImage* image)
{
    if (ImageAppServices::DisplayLink* link = ImageAppServices::GetDisplayLink(this))
        link->ReleaseImageFromDisplay(image);
}

void VelaAppBase::FreeAllImageCaches()
{
    ScopedSectionLock lock(DisplayLock());
    for (MemoryImage* image : liveImages)
        image->DiscardColorCaches();
}

void VelaAppBase::ReleaseAllImageSurfaces()
{
    ScopedSectionLock lock(DisplayLock());
    for (MemoryImage* image : liveImages)
        image->DiscardCachesAndTextures();
}

void VelaAppBase::RestoreAllImages()
{
    ScopedSectionLock lock(DisplayLock());
    for (MemoryImage* image : liveImages)
        image->ApplyPendingOptions();
}

SharedImageHandle VelaAppBase::ObtainSharedImage(
    const std::string& fileName, const std::string& variant, bool* created, uint32_t alphaOnlyColor)
{
    SharedImageHandle handle;
    SharedImageEntry* entry;
    bool made;
    {
        ScopedSectionLock lock(DisplayLock());
        auto [position, inserted] = sharedImages.try_emplace({ ToUpperCase(fileName), ToUpperCase(variant) });
        entry = &position->second;
        made = inserted;
        handle.AssignEntry(entry);
    }
    if (created)
        *created = made;
    if (made) {
        Image* image = nullptr;
        if (!fileName.empty() && fileName[0] == '!')
            image = ddInterface ? static_cast<MemoryImage*>(new DDImage(ddInterface.get())) : new MemoryImage(this);
        else
            image = LoadDisplayImage(fileName, false, alphaOnlyColor);
        // Published under the lock, so that the clean-up pass and a thread that
        // finds the entry meanwhile see either no image or the whole one.
        ScopedSectionLock lock(DisplayLock());
        entry->image = image;
    }
    return handle;
}

void VelaAppBase::ReleaseUnusedSharedImages()
{
    ScopedSectionLock lock(DisplayLock());
    if (!ImageAppServices::TakeSharedImageCleanupRequest())
        return;
    for (auto it = sharedImages.begin(); it != sharedImages.end();) {
        if (it->second.refCount == 0) {
            delete it->second.image.load();
            it = sharedImages.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

std::string Megabytes(uint64_t bytes)
{
    return std::to_string((bytes + (uint64_t { 1 } << 20) - 1) >> 20) + " MB";
}

// What is left, in whole megabytes (a part of one is not room for one).
std::string MegabytesLeft(uint64_t bytes)
{
    return std::to_string(bytes >> 20) + " MB";
}

// Whether a file the picture readers would try for the name is there (in the
// pak archive or on disk): the name as given, or with each picture extension.
bool PictureFileExists(const std::string& name)
{
    static const char* const kExtensions[] = { "", ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" };
    for (const char* extension : kExtensions) {
        if (PakFileHandle* file = PakFileOpen(name + extension, "rb", platform::files::kPicture)) {
            PakFileClose(file);
            return true;
        }
    }
    return false;
}

// The reason named for a picture file that is there and gave no picture: what its
// reader found, in the reader's own words.
std::string UnreadablePictureReason(const ImageLib::DecodeFailure& failure)
{
    const std::string why = failure.Describe();
    // Nothing wrong with the file: its load had spent what it may.
    if (failure.fault == ImageLib::DecodeFault::PastLoadTotal || failure.fault == ImageLib::DecodeFault::LoadTotalSpent)
        return why + "; the object shows without it";
    return why.empty() ? "cannot be read as a picture" : "cannot be read as a picture: " + why;
}

const std::string& PictureName(const std::string& name)
{
    static const std::string unnamed = "a picture drawn in memory";
    return name.empty() ? unnamed : name;
}

} // namespace

std::string VelaAppBase::PictureRefusal(const std::string& path)
{
    ScopedSectionLock lock(DisplayLock());
    return path == refusedPicturePath ? pictureRefusal : std::string();
}

uint64_t VelaAppBase::PictureCost(int64_t pictureWidth, int64_t pictureHeight)
{
    // A surface takes the display's depth (a window the desktop's, whatever
    // depth was asked); before the display is made, the deeper of the two.
    const int32_t depth = !ddInterface ? 32
        : ddInterface->pixelDepth > 0  ? ddInterface->pixelDepth
                                       : ddInterface->colorDepth;
    const uint32_t surfaceBytes = depth == 16 ? 2 : 4;
    return MemoryImage::ShownBytes(pictureWidth, pictureHeight, surfaceBytes);
}

DDImage* VelaAppBase::LoadDisplayImage(const std::string& path, bool rescan, uint32_t alphaOnlyColor)
{
    if (!ddInterface || LongWorkShouldStop())
        return nullptr;
    std::vector<uint32_t> readPixels;
    std::unique_ptr<ImageLib::Image> picture;
    const uint32_t* pixels = nullptr;
    int pictureWidth = 0, pictureHeight = 0;
    if (pictureReader) {
        if (!pictureReader(path, readPixels, pictureWidth, pictureHeight))
            return nullptr;
        if (pictureWidth < 0 || pictureHeight < 0
            || readPixels.size() != MemoryImage::CheckedPixelCount(pictureWidth, pictureHeight))
            return nullptr;
        pixels = readPixels.data();
    } else {
        // The decoders ask, on the header, whether the picture fits the budget
        // before they allocate its pixels, and stop between rows when the run is
        // ending: a refused or abandoned picture costs no decoding.
        ImageLib::ScopedDecodeLimits limits(
            [this, &path](uint64_t width, uint64_t height) {
                return width <= INT32_MAX && height <= INT32_MAX && PictureFits(path, int(width), int(height));
            },
            [this] { return LongWorkShouldStop(); });
        picture.reset(ImageLib::GetImage(path, true, alphaOnlyColor));
        if (!picture || picture->GetWidth() < 0 || picture->GetHeight() < 0) {
            // A refusal for the budget was named where it was made; a file that
            // is there and still gave no picture is named here, with the reason its
            // reader gave (the decoders record it on this thread).
            if (!LongWorkShouldStop() && PictureRefusal(path).empty() && PictureFileExists(path))
                NameRefusal(path, UnreadablePictureReason(ImageLib::LastDecodeFailure()));
            return nullptr;
        }
        pictureWidth = picture->GetWidth();
        pictureHeight = picture->GetHeight();
        pixels = picture->GetBits();
        if (!pixels && size_t(pictureWidth) * size_t(pictureHeight) != 0)
            return nullptr;
    }
    if (LongWorkShouldStop())
        return nullptr;
    // The check, the image's making and its place in the budget happen under one
    // hold of the display lock, so that loads on two threads never pass the budget
    // together; the budget is a running total, so a load looks at no other image.
    ScopedSectionLock lock(DisplayLock());
    if (!PictureFits(path, pictureWidth, pictureHeight))
        return nullptr;
    auto* image = new DDImage(ddInterface.get());
    image->name = path;
    pictureBudget.Hold(image, PictureCost(pictureWidth, pictureHeight), path, image->kept.Bytes());
    image->SetPixels(pixels, pictureWidth, pictureHeight, rescan);
    return image;
}

bool VelaAppBase::PictureFits(const std::string& path, int pictureWidth, int pictureHeight, const MemoryImage* counting)
{
    ScopedSectionLock lock(DisplayLock());
    const uint64_t bytes = PictureCost(pictureWidth, pictureHeight);
    const uint64_t held = pictureBudget.Held() - (counting ? pictureBudget.Counted(counting) : 0);
    if (bytes <= pictureBudgetBytes && held <= pictureBudgetBytes - bytes)
        return true;
    const std::string size = std::to_string(pictureWidth) + " x " + std::to_string(pictureHeight);
    std::string message = "The game's pictures need more memory than the " + Megabytes(pictureBudgetBytes)
        + " it allows: " + path + " (" + size + ", " + Megabytes(bytes) + ") does not fit beside the " + Megabytes(held)
        + " loaded";
    const auto largest = pictureBudget.Largest(5);
    for (size_t i = 0; i < largest.size(); ++i)
        message += (i == 0 ? ", the largest being " : ", ") + PictureName(largest[i].first) + " ("
            + Megabytes(largest[i].second) + ")";
    refusedPicturePath = path;
    pictureRefusal = message + ".";
    NameRefusal(path,
        size + " needs " + Megabytes(bytes) + ", the picture budget has "
            + MegabytesLeft(held < pictureBudgetBytes ? pictureBudgetBytes - held : 0) + " left");
    return false;
}

bool VelaAppBase::AdmitPicture(MemoryImage* image, const std::string& name, int pictureWidth, int pictureHeight)
{
    ScopedSectionLock lock(DisplayLock());
    if (pictureWidth < 0 || pictureHeight < 0 || !PictureFits(name, pictureWidth, pictureHeight, image))
        return false;
    if (image->name.empty())
        image->name = name;
    pictureBudget.Hold(image, PictureCost(pictureWidth, pictureHeight), name, image->kept.Bytes());
    return true;
}

void VelaAppBase::NameRefusal(const std::string& name, const std::string& reason)
{
    // Named once a run (the refusals' own record), whatever the budget has left
    // each time the picture is asked for again.
    platform::TellRefused(name, reason);
}

Image* VelaAppBase::LoadPictureImage(const std::string& path)
{
    return LoadDisplayImage(path, true);
}

DDImage* VelaAppBase::CopyImageRegion(const Rect& rect, Image* image)
{
    // A copy holds as much memory as a picture of its size read from a file, and
    // counts in the same budget.
    if (LongWorkShouldStop())
        return nullptr;
    const int copyWidth = std::max(rect.width, 0), copyHeight = std::max(rect.height, 0);
    const std::string path = CopyName(image);
    DDImage* copy = nullptr;
    {
        ScopedSectionLock lock(DisplayLock());
        if (!PictureFits(path, copyWidth, copyHeight))
            return nullptr;
        copy = new DDImage(ddInterface.get());
        pictureBudget.Hold(copy, PictureCost(copyWidth, copyHeight), path, copy->kept.Bytes());
        copy->SetSize(copyWidth, copyHeight);
    }
    if (image) {
        Graphics g(copy);
        g.DrawImage(image, -rect.x, -rect.y);
        copy->CopyAttributes(*image);
    }
    return copy;
}

std::string VelaAppBase::CopyName(Image* image)
{
    return "a copy of " + (image && !image->name.empty() ? image->name : std::string("a picture"));
}

DDImage* VelaAppBase::DuplicateImage(Image* image)
{
    return CopyImageRegion(Rect(0, 0, image ? image->width : 0, image ? image->height : 0), image);
}

void VelaAppBase::MirrorImage(Image* image)
{
    auto* memoryImage = dynamic_cast<MemoryImage*>(image);
    if (!memoryImage)
        return;
    uint32_t* pixels = memoryImage->GetPixels();
    if (!pixels)
        return;
    for (int32_t y = 0; y < memoryImage->height; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(memoryImage->width);
        std::reverse(row, row + memoryImage->width);
    }
    memoryImage->NoteBitsChanged();
}

void VelaAppBase::CopyTextToClipboard(const std::string& text)
{
    if (playing || !platform::IsPlatformStarted())
        return;
    platform::GetDisplaySystem().SetClipboardNarrowText(text);
}

std::string VelaAppBase::ReadClipboardText()
{
    if (playing || !platform::IsPlatformStarted())
        return std::string();
    return platform::GetDisplaySystem().GetClipboardNarrowText();
}
