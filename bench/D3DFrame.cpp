// The frame time of a full game frame with 3-D drawing on and off. A frame is
// an opaque 800 x 600 background and 150 sprites of 64 x 64 with soft alpha
// edges, a third of them added, a third tinted; with 3-D on they are textured
// quads on the software 3-D device, with 3-D off the in-memory image's software
// drawing. (The match-three board is not built yet, so its frame is stood in for
// by a frame of as many images as a full board shows.)
#include "framework/display/D3DInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Display.h"
#include "framework/platform/Platform.h"
#include "framework/platform/SoftwareDevice3D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSprites = 150;

void FillBackground(MemoryImage& image)
{
    image.SetSize(kWidth, kHeight);
    uint32_t* pixels = image.GetPixels();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[y * kWidth + x] = 0xFF000000u | static_cast<uint32_t>((x * 3) & 255) << 16
                | static_cast<uint32_t>((y * 5) & 255) << 8 | static_cast<uint32_t>((x + y) & 255);
    ++image.changeCount;
}

void FillSprite(MemoryImage& image)
{
    image.SetSize(64, 64);
    uint32_t* pixels = image.GetPixels();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double d = std::hypot(x - 31.5, y - 31.5);
            uint32_t alpha = d < 24 ? 255u : d < 32 ? static_cast<uint32_t>((32 - d) * 31) : 0u;
            pixels[y * 64 + x] = alpha << 24 | 0x3080F0u;
        }
    ++image.changeCount;
    image.UpdateAlphaFlags();
}

struct Frame {
    MemoryImage background { nullptr };
    MemoryImage sprite { nullptr };
    Frame()
    {
        FillBackground(background);
        FillSprite(sprite);
    }
    static int SpriteX(int i) { return (i * 97) % (kWidth - 64); }
    static int SpriteY(int i) { return (i * 61) % (kHeight - 64); }
    static DrawMode Mode(int i) { return i % 3 == 1 ? DrawMode::Additive : DrawMode::Normal; }
    static Color Tint(int i) { return i % 3 == 2 ? Color(255, 200, 120, 200) : Color(255, 255, 255); }
};

void FrameWith3DOff(benchmark::State& state)
{
    Frame frame;
    MemoryImage screen(nullptr);
    screen.SetSize(kWidth, kHeight);
    for (auto _ : state) {
        screen.DrawImageAt(
            &frame.background, 0, 0, Rect(0, 0, kWidth, kHeight), Color(255, 255, 255), DrawMode::Normal);
        for (int i = 0; i < kSprites; ++i)
            screen.DrawImageAt(&frame.sprite, Frame::SpriteX(i), Frame::SpriteY(i), Rect(0, 0, 64, 64), Frame::Tint(i),
                Frame::Mode(i));
        benchmark::DoNotOptimize(screen.GetPixels());
    }
}
BENCHMARK(FrameWith3DOff)->Unit(benchmark::kMillisecond);

void FrameWith3DOn(benchmark::State& state)
{
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        std::unique_ptr<platform::DisplayDevice> display;
        platform::GetDisplaySystem().CreateDevice(display);
        platform::SurfaceDescription d;
        d.fields = platform::FIELD_CAPS | platform::FIELD_WIDTH | platform::FIELD_HEIGHT;
        d.caps = platform::CAPS_OFFSCREENPLAIN | platform::CAPS_3DDEVICE;
        d.width = kWidth;
        d.height = kHeight;
        std::shared_ptr<platform::DisplaySurface> target;
        display->CreateSurface(d, target);
        platform::SoftwareDevice3D device;
        Frame frame;
        D3DInterface d3d(nullptr);
        d3d.InitDevice(&device, target);
        for (auto _ : state) {
            d3d.DrawImage(
                &frame.background, 0, 0, Rect(0, 0, kWidth, kHeight), Color(255, 255, 255), DrawMode::Normal, false);
            for (int i = 0; i < kSprites; ++i)
                d3d.DrawImage(&frame.sprite, static_cast<float>(Frame::SpriteX(i)),
                    static_cast<float>(Frame::SpriteY(i)), Rect(0, 0, 64, 64), Frame::Tint(i), Frame::Mode(i), false);
            d3d.EndDraw();
        }
        d3d.RemoveImageTextures(&frame.background);
        d3d.RemoveImageTextures(&frame.sprite);
    }
    platform::StopPlatform();
}
BENCHMARK(FrameWith3DOn)->Unit(benchmark::kMillisecond);

} // namespace
