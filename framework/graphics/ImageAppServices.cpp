// The seam between images and the application object / display: live-image
// registration through the application, the display link, the shared-image
// clean-up request and the saturation table.
#include "framework/graphics/ImageAppServices.h"

#include "framework/graphics/GraphicsApp.h"
#include "framework/graphics/MemoryImage.h"

#include <array>
#include <atomic>

GraphicsApp* gGraphicsApp = nullptr;

namespace ImageAppServices {
namespace {

// The atomic covers the pointer only; whoever installs a link must keep it alive until calls
// already using it have returned.
std::atomic<DisplayLink*> gDisplayLink { nullptr };
std::atomic<bool> gSharedImageCleanup { false };

// Two bytes add up to at most 510, so a sum can index the table directly: 200 + 100 reads entry
// 300 and gives 255.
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

DisplayLink* GetDisplayLink(GraphicsApp* app)
{
    if (app)
        if (DisplayLink* own = app->GetDisplayLink())
            return own;
    return gDisplayLink.load();
}

void RegisterMemoryImage(GraphicsApp* app, MemoryImage* image)
{
    if (app)
        app->RegisterMemoryImage(image);
}

void UnregisterMemoryImage(GraphicsApp* app, MemoryImage* image)
{
    if (app)
        app->UnregisterMemoryImage(image);
}

void NoteKeptBytes(GraphicsApp* app, MemoryImage* image, uint64_t bytes)
{
    if (app)
        app->NoteKeptBytes(image, bytes);
}

bool AdmitPicture(MemoryImage* image, const std::string& name, int width, int height)
{
    // The image must not be null, since its application is read first.
    return !image->app || image->app->AdmitPicture(image, name, width, height);
}

bool LongWorkShouldStop(GraphicsApp* app)
{
    return app && app->LongWorkShouldStop();
}

void ReleaseImageFromDisplay(GraphicsApp* app, MemoryImage* image)
{
    if (DisplayLink* link = GetDisplayLink(app))
        link->ReleaseImageFromDisplay(image);
}

bool Is3DAccelerated(GraphicsApp* app)
{
    DisplayLink* link = GetDisplayLink(app);
    return link && link->Is3DAccelerated();
}

const NativeDisplay* GetNativeDisplay(GraphicsApp* app)
{
    DisplayLink* link = GetDisplayLink(app);
    // Null can mean no link or a link without a display; callers cannot tell which.
    return link ? link->GetNativeDisplay() : nullptr;
}

bool ReadBackTextures(GraphicsApp* app, MemoryImage* image)
{
    DisplayLink* link = GetDisplayLink(app);
    return link && link->ReadBackTextures(image);
}

bool IsD3DTargetImage(Image* image)
{
    // The cast also turns a null image into null, so that case answers false.
    auto* memoryImage = dynamic_cast<MemoryImage*>(image);
    if (!memoryImage)
        return false;
    DisplayLink* link = GetDisplayLink(memoryImage->app);
    return link && link->IsD3DTargetImage(image);
}

void RequestSharedImageCleanup()
{
    // Requests made before the next pass merge into one.
    gSharedImageCleanup.store(true);
}

bool IsSharedImageCleanupRequested()
{
    return gSharedImageCleanup.load();
}

bool TakeSharedImageCleanupRequest()
{
    // Reading and clearing in one atomic step keeps a request from another thread from being lost
    // in between; one arriving afterwards stays set for the next pass.
    return gSharedImageCleanup.exchange(false);
}

const uint8_t* SaturationTable(GraphicsApp* app)
{
    return app ? app->GetSaturationTable() : kSaturationTable.data();
}

} // namespace ImageAppServices
