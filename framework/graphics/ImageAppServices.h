// What images need of the application object and of its display, gathered in one
// narrow seam. The application object and the display back-end are still being
// completed; until they provide these services themselves, this file keeps the
// live-image set up to date under a lock of its own, holds the shared-image
// clean-up request, and reaches the display through an optional DisplayLink that
// the display back-end (or a test) installs. With no link installed the images
// behave as on a machine whose display is not made yet: 2-D, format unknown, no
// textures to release or read back.
#pragma once

#include "framework/graphics/NativeDisplay.h"

class VelaAppBase;
class MemoryImage;
class Image;
class LockSection;

namespace ImageAppServices {

// The display's side of the in-memory images.
class DisplayLink {
public:
    virtual ~DisplayLink() = default;
    // Drawing goes through Direct3D (images then keep their content in textures).
    virtual bool Is3DAccelerated() = 0;
    // The display's pixel format, or null while no display exists.
    virtual const NativeDisplay* GetNativeDisplay() = 0;
    // The display drops the textures it made from the image.
    virtual void ReleaseImageFromDisplay(MemoryImage* image) = 0;
    // Fills the image's (already allocated) 32-bit pixels from its textures when
    // they match its change count.
    virtual bool ReadBackTextures(MemoryImage* image) = 0;
    // The image is the display's Direct3D drawing target.
    virtual bool IsD3DTargetImage(Image* image) = 0;
};

// Installs the display's link (null removes it). The caller keeps it alive.
void SetDisplayLink(DisplayLink* link);
DisplayLink* GetDisplayLink();

// The lock that guards every application's set of live images; the display lock
// takes this role once the display back-end exists.
LockSection& LiveImagesLock();

// Under the lock: adds the image to / removes it from the application's set of
// live images. Nothing without an application. Unregistering also releases the
// image from the display, still under the lock.
void RegisterMemoryImage(VelaAppBase* app, MemoryImage* image);
void UnregisterMemoryImage(VelaAppBase* app, MemoryImage* image);
void ReleaseImageFromDisplay(VelaAppBase* app, MemoryImage* image);
bool Is3DAccelerated(VelaAppBase* app);
const NativeDisplay* GetNativeDisplay(VelaAppBase* app);
bool ReadBackTextures(VelaAppBase* app, MemoryImage* image);
// False for every image while no display link is installed.
bool IsD3DTargetImage(Image* image);

// The shared-image clean-up request: set when a shared entry's count reaches 0,
// taken (read and cleared) by the application's clean-up pass.
void RequestSharedImageCleanup();
bool IsSharedImageCleanupRequested();
bool TakeSharedImageCleanupRequest();

// The additive saturation table of the image's application, or a built-in copy
// of the same 512 entries for an image made without one.
const uint8_t* SaturationTable(VelaAppBase* app);

} // namespace ImageAppServices
