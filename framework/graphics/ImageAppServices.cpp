// The seam between images and the application object / display: live-image
// registration, the display link, the shared-image clean-up request and the
// saturation table.
#include "framework/graphics/ImageAppServices.h"

#include "framework/core/LockSection.h"
#include "framework/core/VelaAppBase.h"

#include <array>
#include <atomic>

namespace ImageAppServices {
namespace {

std::atomic<DisplayLink*> gDisplayLink { nullptr };
std::atomic<bool> gSharedImageCleanup { false };

constexpr std::array<uint8_t, 512> MakeSaturationTable()
{
    std::array<uint8_t, 512> table {};
    for (int i = 0; i < 512; ++i)
        table[size_t(i)] = static_cast<uint8_t>(i < 256 ? i : 255);
    return table;
}
constexpr std::array<uint8_t, 512> kSaturationTable = MakeSaturationTable();

} // namespace

void SetDisplayLink(DisplayLink* link)
{
    gDisplayLink.store(link);
}

DisplayLink* GetDisplayLink()
{
    return gDisplayLink.load();
}

LockSection& LiveImagesLock()
{
    static LockSection lock;
    return lock;
}

void RegisterMemoryImage(VelaAppBase* app, MemoryImage* image)
{
    if (!app)
        return;
    ScopedSectionLock hold(LiveImagesLock());
    app->liveImages.insert(image);
}

void UnregisterMemoryImage(VelaAppBase* app, MemoryImage* image)
{
    if (!app)
        return;
    ScopedSectionLock hold(LiveImagesLock());
    app->liveImages.erase(image);
    ReleaseImageFromDisplay(app, image);
}

void ReleaseImageFromDisplay(VelaAppBase*, MemoryImage* image)
{
    if (DisplayLink* link = GetDisplayLink())
        link->ReleaseImageFromDisplay(image);
}

bool Is3DAccelerated(VelaAppBase*)
{
    DisplayLink* link = GetDisplayLink();
    return link && link->Is3DAccelerated();
}

const NativeDisplay* GetNativeDisplay(VelaAppBase*)
{
    DisplayLink* link = GetDisplayLink();
    return link ? link->GetNativeDisplay() : nullptr;
}

bool ReadBackTextures(VelaAppBase*, MemoryImage* image)
{
    DisplayLink* link = GetDisplayLink();
    return link && link->ReadBackTextures(image);
}

bool IsD3DTargetImage(Image* image)
{
    DisplayLink* link = GetDisplayLink();
    return link && image && link->IsD3DTargetImage(image);
}

void RequestSharedImageCleanup()
{
    gSharedImageCleanup.store(true);
}

bool IsSharedImageCleanupRequested()
{
    return gSharedImageCleanup.load();
}

bool TakeSharedImageCleanupRequest()
{
    return gSharedImageCleanup.exchange(false);
}

const uint8_t* SaturationTable(VelaAppBase* app)
{
    return app ? app->saturationTable : kSaturationTable.data();
}

} // namespace ImageAppServices
