// The display's Direct3D side as far as the software display needs it: the text
// of the last failed Direct3D call, the scene end, the bookkeeping of the images
// that own textures, and the initialisation, which fails while the display facility
// offers no 3-D device (the display then runs in software, as on a card without
// Direct3D). The drawing routines arrive with the software 3-D device.
#pragma once

#include <cstdint>
#include <set>
#include <string>

class DDInterface;
class MemoryImage;

// The last failed Direct3D call: operation text, ": ", error name. Empty means no
// failure since the last present looked at it.
extern std::string D3DErrorText;

// What a texture image owns on the display; made and deleted by the display.
struct D3DTextureData {
    virtual ~D3DTextureData() = default;
    // The texture format (one of the four below) and the bytes its textures hold.
    enum Format : int { A8R8G8B8 = 0, A4R4G4B4 = 1, R5G6B5 = 2, Palette8 = 3, FormatCount = 4 };
    int format = A8R8G8B8;
    uint64_t bytes = 0;
};

// The textures by format: how many images hold them and their bytes.
struct D3DTextureCounts {
    int images[D3DTextureData::FormatCount] = {};
    uint64_t bytes[D3DTextureData::FormatCount] = {};
};

class D3DInterface {
public:
    explicit D3DInterface(DDInterface* display)
        : display(display)
    {
    }
    ~D3DInterface();
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    // Makes the device on the display's draw surface; false with D3DErrorText set.
    bool InitD3D(DDInterface* display);
    // Closes the scene. D3DErrorText stays: the present that shows this frame reads
    // it and clears it.
    void EndDraw();
    // Lets go of every texture.
    void ReleaseTextures();
    // The image's textures go: under the display lock it leaves the set and its
    // pointer is cleared, then (outside the lock) the data is freed.
    void RemoveImageTextures(MemoryImage* image);
    // Hands the image's new texture data to the bookkeeping.
    void AdoptTextures(MemoryImage* image, D3DTextureData* data);
    bool ReadBackTextures(MemoryImage*) { return false; }
    bool HasTextures(MemoryImage* image) const { return textureImages.count(image) != 0; }
    // Sums the textures of every image that holds some (under the display lock).
    D3DTextureCounts CountTextures() const;

    bool sceneOpen = false;

private:
    DDInterface* display;
    std::set<MemoryImage*> textureImages;
};
