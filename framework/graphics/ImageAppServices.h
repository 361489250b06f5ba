// What images need of the application object and of its display, gathered in one
// narrow seam over GraphicsApp. The live-image set and its lock (the display lock)
// belong to the application: registering goes through it. The display is reached through a
// DisplayLink: the application's display object once it is made, or, for an
// application without one, a stand-in that a test installs. With neither the
// images behave as on a machine whose display is not made yet: 2-D, format
// unknown, no textures to release or read back.
#pragma once

#include "framework/graphics/NativeDisplay.h"

#include <cstdint>
#include <string>

class GraphicsApp;
class MemoryImage;
class Image;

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

// Installs the stand-in display for applications without a display of their own
// (null removes it). The caller keeps it alive.
void SetDisplayLink(DisplayLink* link);
// The application's display, else the stand-in, else null.
DisplayLink* GetDisplayLink(GraphicsApp* app);

// Through the application, under its display lock: adds the image to / removes it
// from the set of live images. Nothing without an application. Unregistering also
// releases the image from the display, still under the lock.
void RegisterMemoryImage(GraphicsApp* app, MemoryImage* image);
void UnregisterMemoryImage(GraphicsApp* app, MemoryImage* image);
// Tells the application the bytes the image's buffers hold now; nothing without one.
void NoteKeptBytes(GraphicsApp* app, MemoryImage* image, uint64_t bytes);
void ReleaseImageFromDisplay(GraphicsApp* app, MemoryImage* image);
// GraphicsApp::AdmitPicture of the image's application (true without one).
bool AdmitPicture(MemoryImage* image, const std::string& name, int width, int height);
// GraphicsApp::LongWorkShouldStop of the application (false without one).
bool LongWorkShouldStop(GraphicsApp* app);
bool Is3DAccelerated(GraphicsApp* app);
const NativeDisplay* GetNativeDisplay(GraphicsApp* app);
bool ReadBackTextures(GraphicsApp* app, MemoryImage* image);
// Asks the display of the image's application; false for an image that is not an
// in-memory image and while there is no display.
bool IsD3DTargetImage(Image* image);

// The shared-image clean-up request: set when a shared entry's count reaches 0,
// taken (read and cleared) by the application's clean-up pass.
void RequestSharedImageCleanup();
bool IsSharedImageCleanupRequested();
bool TakeSharedImageCleanupRequest();

// The additive saturation table of the image's application, or a built-in copy
// of the same 512 entries for an image made without one.
const uint8_t* SaturationTable(GraphicsApp* app);

} // namespace ImageAppServices
