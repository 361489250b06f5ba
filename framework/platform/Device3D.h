// The 3-D device facility: a device that draws pre-transformed, coloured,
// textured vertices (triangle lists, strips, fans and line strips) into a display
// surface, with the render states, texture-stage states and blend factors the
// display's hardware drawing uses, and textures in four texel formats that are
// locked for a pointer and a pitch. Pixel centres lie on integer screen
// coordinates and texel centres at (i + 0.5) / size, so a quad whose corners sit
// half a pixel up and left of the pixel grid maps every texel onto one pixel.
//
// A device is made by the display facility's back-end (software over plain
// memory for the headless back-end, OpenGL for the SDL one); it reports a driver
// year, a description, an identifier and its texture limits, which the display's
// hardware test weighs. Main thread only.
#pragma once

#include "framework/platform/Display.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Render states (the values are the device's own numbering).
enum RenderState3D : uint32_t {
    RS3D_ZENABLE = 7,
    RS3D_ZWRITEENABLE = 14,
    RS3D_SRCBLEND = 19,
    RS3D_DESTBLEND = 20,
    RS3D_CULLMODE = 22,
    RS3D_DITHERENABLE = 26,
    RS3D_ALPHABLENDENABLE = 27,
    RS3D_SPECULARENABLE = 29,
    RS3D_LIGHTING = 137,
};

// Texture-stage states.
enum StageState3D : uint32_t {
    TSS3D_COLOROP = 1,
    TSS3D_ALPHAOP = 4,
    TSS3D_ADDRESSU = 13,
    TSS3D_ADDRESSV = 14,
    TSS3D_MAGFILTER = 16,
    TSS3D_MINFILTER = 17,
    TSS3D_MIPFILTER = 18,
};

enum BlendFactor3D : uint32_t {
    BLEND3D_ZERO = 1,
    BLEND3D_ONE = 2,
    BLEND3D_SRCCOLOR = 3,
    BLEND3D_INVSRCCOLOR = 4,
    BLEND3D_SRCALPHA = 5,
    BLEND3D_INVSRCALPHA = 6,
    BLEND3D_DESTALPHA = 7,
    BLEND3D_INVDESTALPHA = 8,
    BLEND3D_DESTCOLOR = 9,
    BLEND3D_INVDESTCOLOR = 10,
};

// Texture operations of a stage (ALPHAOP); the stage's default is SELECTARG1
// (the texture's own alpha), MODULATE multiplies it by the diffuse alpha.
enum TextureOp3D : uint32_t {
    TOP3D_DISABLE = 1,
    TOP3D_SELECTARG1 = 2,
    TOP3D_SELECTARG2 = 3,
    TOP3D_MODULATE = 4,
};

// Filters: MINFILTER and MAGFILTER take POINT or LINEAR; MIPFILTER takes NONE,
// POINT or LINEAR (its own numbering, as the device has it).
enum Filter3D : uint32_t {
    FILTER3D_POINT = 1,
    FILTER3D_LINEAR = 2,
    MIPFILTER3D_NONE = 1,
    MIPFILTER3D_POINT = 2,
};

enum Cull3D : uint32_t { CULL3D_NONE = 1, CULL3D_CW = 2, CULL3D_CCW = 3 };
enum Address3D : uint32_t { ADDRESS3D_WRAP = 1, ADDRESS3D_CLAMP = 3 };

enum Primitive3D : uint32_t {
    PRIM3D_LINESTRIP = 3,
    PRIM3D_TRIANGLELIST = 4,
    PRIM3D_TRIANGLESTRIP = 5,
    PRIM3D_TRIANGLEFAN = 6,
};

// Texel formats, bit values so that a set of them is one word.
enum TexelFormat3D : uint32_t {
    TEXEL3D_A8R8G8B8 = 1,
    TEXEL3D_A4R4G4B4 = 2,
    TEXEL3D_R5G6B5 = 4,
    TEXEL3D_PALETTE8 = 8,
};

// Bytes of one texel of a format; 0 for anything else.
int32_t TexelBytes(uint32_t format);

// A pre-transformed, lit vertex: screen pixels, z 0 and rhw 1 in this program's
// use, packed 0xAARRGGBB colours, one texture position.
struct Vertex3D {
    float x = 0;
    float y = 0;
    float z = 0;
    float rhw = 1;
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    float u = 0;
    float v = 0;
};

// What the device can do.
struct DeviceCaps3D {
    int32_t maxTextureWidth = 2048;
    int32_t maxTextureHeight = 2048;
    int32_t minTextureWidth = 1;
    int32_t minTextureHeight = 1;
    int32_t maxTextureAspectRatio = 0; // 0: no limit
    bool alphaPalette = false; // palette entries carry alpha
    uint32_t textureFormats = TEXEL3D_A8R8G8B8 | TEXEL3D_A4R4G4B4 | TEXEL3D_R5G6B5;
};

// Who made the device: a 16-byte identifier, the driver's name and a description,
// the year of the driver (0 when unknown) and the video memory.
struct DeviceIdentity3D {
    std::array<uint8_t, 16> guid {};
    std::string driver;
    std::string description;
    int32_t driverYear = 0;
    uint64_t videoMemoryBytes = 0;
};

// A texture: width x height texels of one format, rows one pitch apart; an 8-bit
// texture has a palette of 256 ARGB words.
class Texture3D {
public:
    virtual ~Texture3D() = default;
    // Hands out the texels; one lock at a time.
    virtual DisplayCode Lock(uint32_t flags, void*& texels, int32_t& pitch) = 0;
    virtual DisplayCode Unlock() = 0;
    virtual void SetPalette(const uint32_t* argb256) = 0;
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    uint32_t Format() const { return format; }

protected:
    int32_t width = 0;
    int32_t height = 0;
    uint32_t format = 0;
};

struct Viewport3D {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class Device3D {
public:
    virtual ~Device3D() = default;

    virtual const DeviceCaps3D& Caps() const = 0;
    virtual const DeviceIdentity3D& Identity() const = 0;
    virtual void SetVideoMemory(uint64_t bytes) = 0;

    // The surface drawn into; the viewport is set to the whole target.
    virtual DisplayCode SetRenderTarget(const std::shared_ptr<DisplaySurface>& target) = 0;
    virtual DisplayCode SetViewport(const Viewport3D& viewport) = 0;
    virtual DisplayCode BeginScene() = 0;
    virtual DisplayCode EndScene() = 0;
    // Fills the viewport with an ARGB colour.
    virtual DisplayCode Clear(uint32_t argb) = 0;
    virtual DisplayCode SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual DisplayCode SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual DisplayCode CreateTexture(int32_t width, int32_t height, uint32_t format, std::shared_ptr<Texture3D>& out)
        = 0;
    // Null unbinds.
    virtual DisplayCode SetTexture(uint32_t stage, Texture3D* texture) = 0;
    virtual DisplayCode DrawPrimitive(uint32_t primitive, const Vertex3D* vertices, int32_t count) = 0;
};

} // namespace platform
