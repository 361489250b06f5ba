// What the resource manager needs of the application, gathered in one narrow seam:
// the shared-image cache, display images for font pictures, descriptor fonts, the
// sound effects of the application's sound manager, and the display's mode and
// surfaces. The application implements it; tests hand the manager a stand-in.
#pragma once

#include "framework/graphics/SharedImageHandle.h"

#include <cstdint>
#include <string>

class Image;
class ImageFont;

class ResourceAppServices {
public:
    virtual ~ResourceAppServices() = default;

    // A handle on the application's shared image of (path, variant); the entry and
    // its image are made when missing, and `created` tells whether this call made
    // them. A picture that exists only as an alpha mask gets `alphaOnlyColor`
    // (0xRRGGBB) as its colour. The handle holds no image when the picture cannot
    // be read. Safe to call from the loading thread.
    virtual SharedImageHandle ObtainSharedImage(
        const std::string& path, const std::string& variant, uint32_t alphaOnlyColor, bool* created)
        = 0;
    // A new display image read from the picture at the path, owned by the caller;
    // with computeAlpha it scans its pixels for transparency at once. Null when the
    // picture cannot be read.
    virtual Image* LoadDisplayImage(const std::string& path, bool computeAlpha) = 0;
    // Why the picture at the path could not be had although it was read (too much
    // picture memory held), naming the pictures; empty otherwise.
    virtual std::string PictureRefusal(const std::string&) { return {}; }
    // A new font read from a descriptor file, owned by the caller; its font data's
    // loaded flag tells whether the reading succeeded.
    virtual ImageFont* LoadDescriptorFont(const std::string& path) = 0;
    // Sound effects by id in the application's sound manager (ids 0 to 255). Without
    // a sound manager no id is free and nothing loads.
    // The lowest id with nothing loaded; -1 when none is free.
    virtual int FindFreeSoundId() = 0;
    // Loads the sound named by a path without extension into the id.
    virtual bool LoadSoundAt(int soundId, const std::string& path) = 0;
    // Base volume (0..1) and pan of the id for instances made later.
    virtual bool SetSoundBaseVolume(int soundId, double volume) = 0;
    virtual bool SetSoundBasePan(int soundId, int pan) = 0;
    virtual void ReleaseSound(int soundId) = 0;
    // The display draws through Direct3D.
    virtual bool Is3DAccelerated() = 0;
    // Asks the display to keep the image in a display surface of its own once it can.
    virtual void RequestDisplaySurface(Image* image) = 0;
    // The image already lives in a display surface.
    virtual bool HasDisplaySurface(Image* image) = 0;
};
