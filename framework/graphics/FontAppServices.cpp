// The fonts' seam to the application object. Errors go to the application's error
// popup. Layer images are the application's to load (its display images, within its
// picture budget); an application without its own loader reads them with the image
// readers into in-memory images, the way the display-image loader fills its display
// images. Once the display back-end provides its image copy (surface images),
// DuplicateImage hands over to it.
#include "framework/graphics/FontAppServices.h"

#include "framework/graphics/GraphicsApp.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

#include <memory>
#include <string>

namespace {

// A picture read into an in-memory image of `app` (which may be null).
Image* ReadPictureIntoMemory(GraphicsApp* app, const std::string& path)
{
    std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
    if (!picture)
        return nullptr;
    auto image = std::make_unique<MemoryImage>(app);
    image->name = path;
    image->SetPixels(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
    return image.release();
}

} // namespace

namespace FontAppServices {

void ShowError(GraphicsApp* app, const std::string& text)
{
    if (app)
        app->ShowError(text);
}

Image* LoadDisplayImage(GraphicsApp* app, const std::string& path)
{
    return app ? app->LoadPictureImage(path) : ReadPictureIntoMemory(nullptr, path);
}

std::string PictureRefusal(GraphicsApp* app, const std::string& path)
{
    return app ? app->PictureRefusal(path) : std::string();
}

Image* DuplicateImage(GraphicsApp*, Image* image)
{
    // The images a font duplicates are the scaled layer images it made itself.
    // The copy counts in the picture budget like the layer it copies; one that
    // does not fit is refused (null), and the font draws from its layer's own
    // picture instead.
    auto* memoryImage = dynamic_cast<MemoryImage*>(image);
    if (!memoryImage)
        return nullptr;
    auto copy = std::make_unique<MemoryImage>(*memoryImage);
    const std::string name = "a copy of " + (image->name.empty() ? std::string("a font's layer") : image->name);
    if (!ImageAppServices::AdmitPicture(copy.get(), name, copy->width, copy->height))
        return nullptr;
    return copy.release();
}

void ConvertToPalette(Image* image)
{
    if (auto* memoryImage = dynamic_cast<MemoryImage*>(image))
        memoryImage->ConvertToPalette();
}

} // namespace FontAppServices

Image* GraphicsApp::LoadPictureImage(const std::string& path)
{
    return ReadPictureIntoMemory(this, path);
}
