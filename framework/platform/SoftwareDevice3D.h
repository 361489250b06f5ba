// The 3-D device in software: draws into a display surface of the display's
// 16- or 32-bit layout with the pixel-centre, texel-centre, filtering, texture
// operation and blend conventions of a hardware device, a row of pixels at a
// time. The headless back-end uses it; so do tests, which switch on its
// deliberate faults to check that the display's hardware test notices a card
// that has them.
#pragma once

#include "framework/platform/Device3D.h"

#include <array>
#include <vector>

namespace platform {

// Faults of real cards that a test can switch on.
struct DeviceFaults3D {
    bool ignoreBlending = false; // writes the source as it is
    bool ignoreDiffuseAlpha = false; // ALPHAOP MODULATE takes the texture's alpha only
    bool halfPixelShift = false; // samples pixels at their corners instead of their centres
    bool alwaysDither = false; // dithers whatever DITHERENABLE says
    DisplayCode failDraws = DD_OK; // every DrawPrimitive fails with this code
};

class SoftwareDevice3D : public Device3D {
public:
    SoftwareDevice3D();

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

    // Test controls.
    DeviceCaps3D caps;
    DeviceIdentity3D identity;
    DeviceFaults3D faults;
    int32_t drawCalls = 0;
    int32_t stateCalls = 0;

private:
    struct Target;
    struct Shading;
    Shading MakeShading() const;
    void DrawTriangle(Target& target, const Shading& shading, const Vertex3D& a, const Vertex3D& b, const Vertex3D& c);
    void DrawLine(Target& target, const Shading& shading, const Vertex3D& a, const Vertex3D& b);
    // Blends the first `count` source colours of the row buffer onto the
    // target's row y from x on, dithers and stores them.
    void WriteSpan(Target& target, const Shading& shading, int32_t x, int32_t y, int32_t count);
    // The row buffers hold a row of the viewport.
    void ReserveRows();
    uint32_t RenderState(uint32_t state) const;
    uint32_t StageState(uint32_t state) const;

    std::shared_ptr<DisplaySurface> renderTarget;
    Viewport3D viewport;
    bool inScene = false;
    Texture3D* texture = nullptr;
    // By state number (every number the device knows is below the size; others
    // are kept nowhere and read as 0).
    std::array<uint32_t, 256> renderStates {};
    std::array<uint32_t, 32> stageStates {};
    // A row's source colours and the target's pixels under them, kept between
    // draws.
    std::vector<uint32_t> rowSource;
    std::vector<uint32_t> rowTarget;
};

} // namespace platform
