// The Direct3D side of the display without a 3-D device: the error text, the scene
// end and the texture bookkeeping.
#include "framework/display/D3DInterface.h"

#include "framework/display/DDInterface.h"
#include "framework/display/DirectXErrorName.h"
#include "framework/graphics/MemoryImage.h"

std::string D3DErrorText;

D3DInterface::~D3DInterface()
{
    ReleaseTextures();
}

bool D3DInterface::InitD3D(DDInterface* target)
{
    D3DErrorText.clear();
    platform::DisplayCode code = target && target->device ? target->device->Query3D() : platform::DDERR_NO3D;
    if (platform::DisplayFailed(code)) {
        D3DErrorText = "QueryInterface IID_IDirect3D7: " + DirectXErrorName(code);
        return false;
    }
    return true;
}

void D3DInterface::EndDraw()
{
    sceneOpen = false;
}

void D3DInterface::ReleaseTextures()
{
    std::set<MemoryImage*> images;
    {
        ScopedSectionLock lock(display->displayLock);
        images.swap(textureImages);
    }
    for (MemoryImage* image : images) {
        auto* data = static_cast<D3DTextureData*>(image->textureData);
        image->textureData = nullptr;
        delete data;
    }
}

void D3DInterface::RemoveImageTextures(MemoryImage* image)
{
    D3DTextureData* data = nullptr;
    {
        ScopedSectionLock lock(display->displayLock);
        if (textureImages.erase(image) == 0)
            return;
        data = static_cast<D3DTextureData*>(image->textureData);
        image->textureData = nullptr;
    }
    delete data;
}

D3DTextureCounts D3DInterface::CountTextures() const
{
    D3DTextureCounts counts;
    ScopedSectionLock lock(display->displayLock);
    for (MemoryImage* image : textureImages) {
        const auto* data = static_cast<const D3DTextureData*>(image->textureData);
        if (!data || data->format < 0 || data->format >= D3DTextureData::FormatCount)
            continue;
        ++counts.images[data->format];
        counts.bytes[data->format] += data->bytes;
    }
    return counts;
}

void D3DInterface::AdoptTextures(MemoryImage* image, D3DTextureData* data)
{
    ScopedSectionLock lock(display->displayLock);
    image->textureData = data;
    textureImages.insert(image);
}
