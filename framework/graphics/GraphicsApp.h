// What images and fonts need of the application object, in one narrow interface
// that the application implements: the live-image set (under the display lock),
// the display's side of the images, the additive saturation table and the error
// popup of a font descriptor. Tests hand images and fonts a fake of their own.
#pragma once

#include <cstdint>
#include <string>

class Image;
class MemoryImage;
namespace ImageAppServices {
class DisplayLink;
}

class GraphicsApp {
public:
    virtual ~GraphicsApp() = default;

    // The application's display, or null while it has none.
    virtual ImageAppServices::DisplayLink* GetDisplayLink() = 0;
    // Under the display lock: adds the image to / removes it from the set of live
    // images. Unregistering also releases the image from the display.
    virtual void RegisterMemoryImage(MemoryImage* image) = 0;
    virtual void UnregisterMemoryImage(MemoryImage* image) = 0;
    // A live image's buffers now hold `bytes` in all (see MemoryImage::kept).
    virtual void NoteKeptBytes(MemoryImage*, uint64_t) { }
    // 512 entries: entry i is min(i, 255).
    virtual const uint8_t* GetSaturationTable() = 0;
    // Shows an error at once (a font descriptor error, possibly from the loading thread).
    virtual void ShowError(const std::string& text) = 0;
    // Reads a picture file into a new image (a font layer's picture), counted in the
    // application's budget of pictures read from files; null when it cannot be read
    // or does not fit. Without an application of its own display and budget, the
    // picture becomes an in-memory image (FontAppServices.cpp).
    virtual Image* LoadPictureImage(const std::string& path);
    // Why LoadPictureImage refused the picture at the path for the budget; empty
    // when it did not.
    virtual std::string PictureRefusal(const std::string&) { return {}; }
    // Admits `image`, still without buffers, as a picture of width x height into
    // the budget before it is drawn: true when it fits beside the pictures held,
    // and it then counts what it keeps once shown until it is freed; false names
    // the refusal (under `name`) and the caller goes without the image. Without
    // an application of its own budget every picture fits.
    virtual bool AdmitPicture(MemoryImage*, const std::string&, int, int) { return true; }
    // Whether long work (packing a font's scaled layer) should stop at its next
    // step because the run is ending.
    virtual bool LongWorkShouldStop() const { return false; }
};

// The application that images and fonts made without one use: the application
// object while it exists. Set by its constructor before any thread starts and
// cleared by its destructor after they ended.
extern GraphicsApp* gGraphicsApp;
