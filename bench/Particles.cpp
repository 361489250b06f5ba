// The particle system's frame: 2000 live particles (four effects of 500) updated
// and drawn into a 1024 x 768 in-memory image through the software triangle
// fillers, beside the same 2000 turned, scaled and tinted quads drawn by SDL's
// software renderer with SDL_RenderGeometry. After the runs the ratios of our
// time per frame to SDL's are printed.
#include "framework/core/VelaAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/rasterizer/TriangleFillerTable.h"
#include "game/app/ParticleManager.h"
#include "game/app/ParticleRandom.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTexture = 32;
constexpr int kEffects = 4;
constexpr float kStep = 0.01f;

// A soft round spark: white, alpha falling from the middle to the edge.
std::vector<uint32_t> MakeSpark()
{
    std::vector<uint32_t> words(size_t(kTexture) * kTexture);
    const float r = kTexture / 2.0f;
    for (int y = 0; y < kTexture; ++y)
        for (int x = 0; x < kTexture; ++x) {
            const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r) / r;
            const uint32_t alpha = d >= 1 ? 0 : uint32_t(255 * (1 - d));
            words[size_t(y) * kTexture + size_t(x)] = alpha << 24 | 0xFFFFFFu;
        }
    return words;
}

// Endless fountains of 500 particles each, spread over the screen, turning and
// changing size and colour as the game's effects do.
ParticleDefinition Fountain()
{
    ParticleDefinition d;
    d.emissionRate = 700;
    d.effectLifetime = -1;
    d.lifeMin = 0.8f;
    d.lifeMax = 0.8f; // more than 500 would be alive at this rate: the cap holds 500
    d.spread = 6.2832f;
    d.speedMin = 0.5f;
    d.speedMax = 3;
    d.gravityMin = 1;
    d.gravityMax = 3;
    d.radialMin = -2;
    d.radialMax = 0;
    d.tangentialMin = -3;
    d.tangentialMax = 3;
    d.sizeStart = 1.2f;
    d.sizeEnd = 0.4f;
    d.sizeVariation = 0.3f;
    d.spinStart = -4;
    d.spinEnd = 4;
    d.spinVariation = 1;
    const float start[4] = { 1, 0.8f, 0.4f, 1 }, end[4] = { 0.3f, 0.6f, 1, 0.2f };
    for (int c = 0; c < 4; ++c) {
        d.colourStart[c] = start[c];
        d.colourEnd[c] = end[c];
    }
    d.colourVariation = 0.2f;
    return d;
}

struct Scene {
    VelaAppBase app;
    MemoryImage target { &app };
    MemoryImage spark { &app };
    CParticleManager manager { 60 };

    Scene()
    {
        InitTriangleFillerTable();
        SeedParticleRandom(2024);
        target.SetSize(kWidth, kHeight);
        target.ClearPixels();
        const std::vector<uint32_t> words = MakeSpark();
        spark.SetPixels(words.data(), kTexture, kTexture, true);
        for (int i = 0; i < kEffects; ++i)
            manager.SpawnEffect(Fountain(), &spark, 200.0f + 210.0f * float(i), 300.0f + 50.0f * float(i % 2));
        for (int i = 0; i < 200; ++i)
            manager.Update(kStep);
    }
    int Live() const
    {
        int live = 0;
        for (int i = 0; i < manager.GetCount(); ++i)
            live += manager.GetEffectAt(i)->GetLiveCount();
        return live;
    }
};

void OursUpdateAndDraw(benchmark::State& state)
{
    Scene scene;
    Graphics g(&scene.target);
    for (auto _ : state) {
        scene.manager.Update(kStep);
        scene.manager.Render(g);
        benchmark::DoNotOptimize(scene.target.pixels.get());
    }
    state.counters["particles"] = scene.Live();
}

// With REEFCAST_PARTICLE_SNAPSHOT set to a path, one frame of the scene over a
// dark blue ground is written there as a PPM picture, to look at.
void WriteSnapshot(Scene& scene, const char* path)
{
    std::vector<uint32_t> ground(size_t(kWidth) * kHeight, 0xFF102040u);
    scene.target.SetPixels(ground.data(), kWidth, kHeight, true);
    Graphics g(&scene.target);
    scene.manager.Render(g);
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    const uint32_t* pixels = scene.target.GetPixels();
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        const unsigned char rgb[3] = { uint8_t(pixels[i] >> 16), uint8_t(pixels[i] >> 8), uint8_t(pixels[i]) };
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

void OursDrawOnly(benchmark::State& state)
{
    Scene scene;
    if (const char* path = std::getenv("REEFCAST_PARTICLE_SNAPSHOT"))
        WriteSnapshot(scene, path);
    Graphics g(&scene.target);
    for (auto _ : state) {
        scene.manager.Render(g);
        benchmark::DoNotOptimize(scene.target.pixels.get());
    }
    state.counters["particles"] = scene.Live();
}

// The same particles, turned and scaled about their centres as the matrix path
// draws them, as two triangles each with the particle's colour at every vertex.
std::vector<SDL_Vertex> QuadsOf(const Scene& scene)
{
    std::vector<SDL_Vertex> vertices;
    for (int e = 0; e < scene.manager.GetCount(); ++e) {
        const CParticleEffect& effect = *scene.manager.GetEffectAt(e);
        for (int i = 0; i < effect.GetLiveCount(); ++i) {
            const Particle& p = effect.GetParticle(i);
            const uint32_t packed = PackParticleColour(p.red, p.green, p.blue, p.alpha);
            const SDL_Color color = { Uint8(packed >> 16), Uint8(packed >> 8), Uint8(packed), Uint8(packed >> 24) };
            const float angle = p.age * p.spin, half = kTexture * 0.5f * p.size;
            const float c = std::cos(angle) * half, s = std::sin(angle) * half;
            const float xs[4] = { p.x - c + s, p.x + c + s, p.x - c - s, p.x + c - s };
            const float ys[4] = { p.y - s - c, p.y + s - c, p.y - s + c, p.y + s + c };
            const float us[4] = { 0, 1, 0, 1 }, vs[4] = { 0, 0, 1, 1 };
            for (int k : { 0, 1, 2, 1, 3, 2 })
                vertices.push_back({ { xs[k], ys[k] }, color, { us[k], vs[k] } });
        }
    }
    return vertices;
}

void SdlRenderGeometry(benchmark::State& state)
{
    Scene scene;
    const std::vector<SDL_Vertex> vertices = QuadsOf(scene);
    std::vector<uint32_t> sparkWords = MakeSpark();
    SDL_Surface* dest = SDL_CreateRGBSurfaceWithFormatFrom(
        scene.target.GetPixels(), kWidth, kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(
        sparkWords.data(), kTexture, kTexture, 32, kTexture * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(dest);
    SDL_Texture* texture = renderer ? SDL_CreateTextureFromSurface(renderer, image) : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    for (auto _ : state) {
        SDL_RenderGeometry(renderer, texture, vertices.data(), int(vertices.size()), nullptr, 0);
        SDL_RenderFlush(renderer);
        benchmark::DoNotOptimize(scene.target.pixels.get());
    }
    state.counters["particles"] = double(vertices.size() / 6);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(image);
    SDL_FreeSurface(dest);
}

// Keeps each run's time per iteration, to print the ratios after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                nanoseconds[run.benchmark_name()] = run.real_accumulated_time * 1e9 / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("particles/ours_update_and_draw", OursUpdateAndDraw)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("particles/ours_draw", OursDrawOnly)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("particles/sdl_render_geometry", SdlRenderGeometry)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto time = [&](const char* name) {
        auto found = reporter.nanoseconds.find(std::string("particles/") + name);
        return found == reporter.nanoseconds.end() ? 0.0 : found->second;
    };
    const double sdl = time("sdl_render_geometry");
    std::printf("\nTime per frame of 2000 particles in 1024 x 768 (below 1.0: ours is faster)\n");
    for (const char* ours : { "ours_update_and_draw", "ours_draw" }) {
        const double t = time(ours);
        if (t > 0 && sdl > 0)
            std::printf(
                "%-24s %8.0f us   / sdl_render_geometry %8.0f us = %.2f\n", ours, t / 1000, sdl / 1000, t / sdl);
    }
    benchmark::Shutdown();
    return 0;
}
