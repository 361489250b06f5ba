// The 3-D device on OpenGL: fixed-function OpenGL 2.1 through an SDL GL context of
// its own (a hidden window), drawing into an off-screen frame buffer of the render
// target's size. A scene starts from the target surface's pixels and ends by
// reading the drawn frame back into it, so that the display's software drawing
// and the device's drawing meet in one surface that the display then presents.
// The projection puts pixel centres on integer coordinates and the texture
// environment, blend factors and filters follow the device conventions the
// display's hardware test checks. Main thread only (SDL and the context).
#pragma once

#include "framework/platform/Device3D.h"

#include <memory>

namespace platform {

class GlDevice3D : public Device3D {
public:
    // A device, or null when no OpenGL context with off-screen frame buffers can
    // be made (no display, no driver); `why` then says what failed.
    static std::unique_ptr<GlDevice3D> Create(std::string& why);
    ~GlDevice3D() override;

    const DeviceCaps3D& Caps() const override { return caps; }
    const DeviceIdentity3D& Identity() const override { return identity; }
    void SetVideoMemory(uint64_t bytes) override { identity.videoMemoryBytes = bytes; }
    DisplayCode SetRenderTarget(const std::shared_ptr<DisplaySurface>& target) override;
    DisplayCode SetViewport(const Viewport3D& viewport) override;
    DisplayCode BeginScene() override;
    DisplayCode EndScene() override;
    DisplayCode Clear(uint32_t argb) override;
    DisplayCode SetRenderState(uint32_t state, uint32_t value) override;
    DisplayCode SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    DisplayCode CreateTexture(int32_t width, int32_t height, uint32_t format, std::shared_ptr<Texture3D>& out) override;
    DisplayCode SetTexture(uint32_t stage, Texture3D* texture) override;
    DisplayCode DrawPrimitive(uint32_t primitive, const Vertex3D* vertices, int32_t count) override;

private:
    struct Context;
    explicit GlDevice3D(std::unique_ptr<Context> context);
    bool MakeCurrent();
    bool SizeFrameBuffer(int32_t width, int32_t height);
    void ApplyViewport();
    void ApplyStates();
    // Copies between the render target surface and the frame buffer.
    DisplayCode UploadTarget();
    DisplayCode ReadBackTarget();

    std::unique_ptr<Context> context;
    DeviceCaps3D caps;
    DeviceIdentity3D identity;
    std::shared_ptr<DisplaySurface> renderTarget;
    Viewport3D viewport;
    bool inScene = false;
    Texture3D* texture = nullptr;
    uint32_t srcBlend = BLEND3D_ONE, destBlend = BLEND3D_ZERO;
    bool blending = false, dithering = false;
    uint32_t alphaOp = TOP3D_SELECTARG1;
    uint32_t magFilter = FILTER3D_POINT, minFilter = FILTER3D_POINT;
    uint32_t addressU = ADDRESS3D_WRAP, addressV = ADDRESS3D_WRAP;
};

} // namespace platform
