// How fast the triangle fillers fill: a few representative members on a
// triangle with 256-pixel legs (about 32 000 pixels), and the strip driver
// drawing a rotated 256 x 256 textured quad.
#include "framework/rasterizer/TriangleFillerTable.h"
#include "framework/rasterizer/TriangleStrip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Times single entries of the filler table on one right triangle, and the strip driver on a turned
// quad with bilinear sampling off and on. The bodies share one lazily built scene with a noise
// texture and 32-bit and 16-bit destinations. Its constructor also sets up the filler table, so a
// body has to fetch the scene before it reads an entry. The destinations are not cleared between
// iterations or benchmarks, so a blend works on what earlier draws left.
constexpr int kSize = 512;
constexpr int kTexture = 64;

struct Scene {
    // The member initialisers below size the three vectors before this body runs, so the loops
    // here find full buffers although the vectors are declared later.
    Scene()
    {
        InitTriangleFillerTable();
        uint32_t seed = 12345;
        for (uint32_t& t : texels) {
            seed = seed * 1664525u + 1013904223u;
            // A third transparent, a third translucent, a third opaque.
            uint32_t alpha = (seed >> 30) == 0 ? 0 : (seed >> 30) == 1 ? (seed >> 8) & 0xFF : 0xFF;
            t = alpha << 24 | (seed & 0xFFFFFF);
        }
        for (uint32_t& p : pixels32)
            p = 0xFF336699;
        for (uint16_t& p : pixels16)
            p = 0x39AC;
    }
    std::vector<uint32_t> texels = std::vector<uint32_t>(kTexture * kTexture);
    std::vector<uint32_t> pixels32 = std::vector<uint32_t>(kSize * kSize);
    std::vector<uint16_t> pixels16 = std::vector<uint16_t>(kSize * kSize);
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void FillEntry(benchmark::State& state, int entry)
{
    Scene& scene = TheScene();
    FillerTexture texture { scene.texels.data(), kTexture, kTexture * kTexture };
    FillerColor tint { 200, 255, 180, 120 };
    // Positions, colours and texture coordinates are 16.16 fixed point: 0x4000 is a quarter, so
    // the first corner lies at (10.25, 10.125). Texture coordinates count texels here, up to 64.
    const int32_t one = 1 << 16;
    // Legs of 256 pixels, the texture stretched four times across them.
    FillerVertex v[3] = { { 10 * one + 0x4000, 10 * one + 0x2000, 255 * one, 255 * one, 128 * one, 64 * one, 0, 0 },
        { 266 * one, 10 * one, 200 * one, 255 * one, 255 * one, 255 * one, kTexture * one, 0 },
        { 10 * one, 266 * one, 255 * one, 64 * one, 255 * one, 128 * one, 0, kTexture * one } };
    // Each format code from TFB_FORMAT_565 up is taken as two bytes a pixel, so this depends on
    // the numeric order of the codes. The pitch is in bytes: 1024 or 2048.
    bool sixteen = (entry & TFB_FORMAT_MASK) >= TFB_FORMAT_565;
    void* destination = sixteen ? static_cast<void*>(scene.pixels16.data()) : scene.pixels32.data();
    uint32_t pitch = kSize * (sixteen ? 2 : 4);
    TriangleFiller filler = TriangleFillerTable[entry];
    for (auto _ : state) {
        filler(v, destination, pitch, texture, tint, { 0, 0, kSize, kSize });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256 * 257 / 2);
}

void DriverRotatedQuad(benchmark::State& state)
{
    Scene& scene = TheScene();
    RasterTexture texture { scene.texels.data(), kTexture, kTexture, true };
    // Half the side times cosine and sine, about 122.3 and 37.8, which puts the first corner near
    // (171.5, 95.9). Texture coordinates run from 0 to 1 here, not in texels.
    const float c = std::cos(0.3f) * 128, s = std::sin(0.3f) * 128;
    const float cx = 256, cy = 256;
    TriangleVertex quad[4] = { { cx - c + s, cy - s - c, 0, 0, 0 }, { cx + c + s, cy + s - c, 1, 0, 0 },
        { cx - c - s, cy - s + c, 0, 1, 0 }, { cx + c - s, cy + s + c, 1, 1, 0 } };
    const bool bilinear = state.range(0) != 0;
    for (auto _ : state) {
        RasterizeTriangleStrip({ 0, 0, kSize, kSize }, { 255, 255, 255, 255 }, quad, 4, &texture, scene.pixels32.data(),
            kSize * 4, PixelFormatCode::Argb8888, bilinear, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}

} // namespace

BENCHMARK_CAPTURE(FillEntry, argb8888_textured_tint, TFB_TEXTURED | TFB_TINT);
BENCHMARK_CAPTURE(FillEntry, argb8888_textured_alpha_tint, TFB_TEXTURED | TFB_TEXTURE_ALPHA | TFB_TINT);
BENCHMARK_CAPTURE(FillEntry, rgb888_textured_alpha_tint, TFB_FORMAT_888 | TFB_TEXTURED | TFB_TEXTURE_ALPHA | TFB_TINT);
BENCHMARK_CAPTURE(FillEntry, rgb565_textured_alpha, TFB_FORMAT_565 | TFB_TEXTURED | TFB_TEXTURE_ALPHA);
BENCHMARK_CAPTURE(FillEntry, rgb555_textured_alpha_tint, TFB_FORMAT_555 | TFB_TEXTURED | TFB_TEXTURE_ALPHA | TFB_TINT);
BENCHMARK_CAPTURE(FillEntry, argb8888_bilinear_alpha, TFB_TEXTURED | TFB_TEXTURE_ALPHA | TFB_BILINEAR);
BENCHMARK_CAPTURE(
    FillEntry, rgb888_bilinear_alpha_tint, TFB_FORMAT_888 | TFB_TEXTURED | TFB_TEXTURE_ALPHA | TFB_TINT | TFB_BILINEAR);
BENCHMARK_CAPTURE(FillEntry, argb8888_vertex_color_tint, TFB_VERTEX_COLOR | TFB_TINT);
BENCHMARK(DriverRotatedQuad)->Arg(0)->Arg(1);
