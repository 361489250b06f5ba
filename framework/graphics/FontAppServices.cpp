// The fonts' seam to the application object. Errors go to the application's error
// popup. Layer images are read with the image readers into in-memory images of the
// application, the way the application's display-image loader fills its display
// images; once the display back-end provides that loader and its image copy
// (surface images), LoadDisplayImage and DuplicateImage hand over to them.
#include "framework/graphics/FontAppServices.h"

#include "framework/graphics/GraphicsApp.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

#include <memory>

namespace FontAppServices {

void ShowError(GraphicsApp* app, const std::string& text)
{
    if (app)
        app->ShowError(text);
}

Image* LoadDisplayImage(GraphicsApp* app, const std::string& path)
{
    std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
    if (!picture)
        return nullptr;
    auto image = std::make_unique<MemoryImage>(app);
    image->name = path;
    image->SetPixels(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
    return image.release();
}

Image* DuplicateImage(GraphicsApp*, Image* image)
{
    // The images a font duplicates are the scaled layer images it made itself.
    if (auto* memoryImage = dynamic_cast<MemoryImage*>(image))
        return new MemoryImage(*memoryImage);
    return nullptr;
}

void ConvertToPalette(Image* image)
{
    if (auto* memoryImage = dynamic_cast<MemoryImage*>(image))
        memoryImage->ConvertToPalette();
}

} // namespace FontAppServices
