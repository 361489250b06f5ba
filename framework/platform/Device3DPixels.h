// Pixels of the 3-D devices' textures and render targets as 0xAARRGGBB: texels of
// the four texel formats widened as cards widen them, and the pixels of a locked
// display surface in its own 16- or 32-bit channel layout.
#pragma once

#include "framework/platform/Device3D.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

// Texel x of a row as 0xAARRGGBB; 4-, 5- and 6-bit fields are widened by
// repeating their top bits; an 8-bit texel is looked up in the palette.
inline uint32_t TexelArgb(const uint8_t* row, int32_t x, uint32_t format, const uint32_t* palette)
{
    switch (format) {
    case TEXEL3D_A8R8G8B8: {
        uint32_t t;
        std::memcpy(&t, row + x * 4, 4);
        return t;
    }
    case TEXEL3D_A4R4G4B4: {
        uint16_t t;
        std::memcpy(&t, row + x * 2, 2);
        uint32_t a = (t >> 12) & 15, r = (t >> 8) & 15, g = (t >> 4) & 15, b = t & 15;
        return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    }
    case TEXEL3D_R5G6B5: {
        uint16_t t;
        std::memcpy(&t, row + x * 2, 2);
        uint32_t r = (t >> 11) & 31, g = (t >> 5) & 63, b = t & 31;
        return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
    }
    case TEXEL3D_PALETTE8:
        return palette ? palette[row[x]] : 0;
    default:
        return 0;
    }
}

// What both devices accept: a 16- or 32-bit render target, a viewport inside it,
// and a texture of a size and format the device's limits allow.
bool IsRenderTargetUsable(const DisplaySurface* target);
bool IsViewportInside(const Viewport3D& viewport, const DisplaySurface& target);
bool IsTextureRequestValid(const DeviceCaps3D& caps, int32_t width, int32_t height, uint32_t format);
// A clear outside a scene: the viewport of the target filled where it lies.
DisplayCode FillViewportInPlace(DisplaySurface& target, const Viewport3D& viewport, uint32_t argb);

// A texture whose texels live in memory: one lock at a time, a palette for the
// 8-bit format. Both devices keep their textures so.
class MemoryTexture3D : public Texture3D {
public:
    MemoryTexture3D(int32_t width, int32_t height, uint32_t format);
    DisplayCode Lock(uint32_t flags, void*& texels, int32_t& pitch) override;
    DisplayCode Unlock() override;
    void SetPalette(const uint32_t* argb256) override;

    // The texel as 0xAARRGGBB.
    uint32_t Texel(int32_t x, int32_t y) const
    {
        return TexelArgb(memory.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch), x, format, palette);
    }
    // The texels as they are stored, rows one pitch apart, and the palette.
    const uint8_t* Texels() const { return memory.data(); }
    int32_t Pitch() const { return pitch; }
    const uint32_t* Palette() const { return palette; }

protected:
    // The texels or the palette have changed (an unlock or a new palette).
    virtual void OnTexelsChanged() { }

private:
    std::vector<uint8_t> memory;
    int32_t pitch = 0;
    uint32_t palette[256] = {};
    bool locked = false;
};

// One channel of a surface's pixel layout.
struct PixelChannel {
    uint32_t mask = 0;
    int32_t shift = 0;
    int32_t bits = 0;
};

// The pixels of a locked surface.
class SurfacePixels {
public:
    explicit SurfacePixels(const SurfaceDescription& locked);

    // The pixel as 0xFFRRGGBB.
    uint32_t Read(int32_t x, int32_t y) const;
    // Stores the colour of 0xAARRGGBB (alpha dropped; unused bits of a 32-bit
    // pixel set).
    void Write(int32_t x, int32_t y, uint32_t argb) const;
    // The same for `count` pixels of row y from x on, a whole row in one loop.
    void ReadRow(int32_t x, int32_t y, int32_t count, uint32_t* argb) const;
    void WriteRow(int32_t x, int32_t y, int32_t count, const uint32_t* argb) const;

private:
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    int32_t bytes = 0;
    PixelChannel red, green, blue;
    // 32-bit pixels with red, green and blue in bits 16, 8 and 0: rows are read
    // and written without taking the channels apart.
    bool plain32 = false;
};

} // namespace platform
