// A board's cells drawn at their own size: the quick stretch of a 60 x 60 cell
// picture (opaque middle, an edge of falling alpha, clear corners) across an
// 8 x 8 grid of places on the display's draw surface (the headless display) in
// 32-bit 8-8-8 and 16-bit 5-6-5, once through the blitters (the way it is drawn)
// and once through the stretch itself, from a picture in memory and from a
// surface image. The pixels are the same either way (SurfaceResampleTest); after
// the runs a table prints the blitters' time divided by the stretch's.
#include "framework/core/VelaAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include "CpuTimeReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 60;
constexpr int kGrid = 8;
constexpr int kDestWidth = 1024;
constexpr int kDestHeight = 768;

std::vector<uint32_t> MakeCell()
{
    std::vector<uint32_t> words(size_t(kCell) * kCell);
    uint32_t seed = 4242;
    const double middle = (kCell - 1) / 2.0;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            seed = seed * 1664525 + 1013904223;
            const double d = std::hypot(x - middle, y - middle);
            const uint32_t alpha = d < 24 ? 255 : d < 30 ? uint32_t(255 * (30 - d) / 6) : 0;
            words[size_t(y) * kCell + size_t(x)] = (alpha << 24) | (seed >> 8);
        }
    return words;
}

struct Stage {
    std::unique_ptr<VelaAppBase> app;
    std::unique_ptr<MemoryImage> memoryCell;
    std::unique_ptr<DDImage> surfaceCell;
};

Stage* gStage = nullptr;

bool OpenDisplay(int depth)
{
    gStage->app = std::make_unique<VelaAppBase>();
    VelaAppBase& app = *gStage->app;
    app.width = kDestWidth;
    app.height = kDestHeight;
    app.colorDepth = depth;
    app.ddInterface = std::make_unique<DDInterface>(&app);
    platform::WindowHandle window = platform::GetWindowSystem().CreateWindow(
        platform::WS_EX_TOPMOST, "BenchWindow", u"bench", platform::WS_POPUP, 0, 0, kDestWidth, kDestHeight);
    if (app.ddInterface->InitDisplay(window, false) != RESULT_OK)
        return false;
    std::vector<uint32_t> cell = MakeCell();
    gStage->memoryCell = std::make_unique<MemoryImage>(&app);
    gStage->memoryCell->SetPixels(cell.data(), kCell, kCell, true);
    gStage->surfaceCell = std::make_unique<DDImage>(app.ddInterface.get());
    gStage->surfaceCell->SetPixels(cell.data(), kCell, kCell, true);
    gStage->surfaceCell->PrepareSurface();
    return true;
}

// One grid of cells a run, as a board's paint draws them.
void Cells(benchmark::State& state, bool blitters, bool onSurface)
{
    DDImage* screen = gStage->app->ddInterface->GetScreenImage();
    MemoryImage* cell = onSurface ? gStage->surfaceCell.get() : gStage->memoryCell.get();
    const Rect whole(0, 0, kCell, kCell), clip(0, 0, kDestWidth, kDestHeight);
    DDImage::blitSameSizeStretches = blitters;
    screen->LockSurface();
    for (auto _ : state)
        for (int row = 0; row < kGrid; ++row)
            for (int column = 0; column < kGrid; ++column)
                screen->DrawImageStretched(cell, Rect(300 + column * kCell, 150 + row * kCell, kCell, kCell), whole,
                    clip, Color::White, DrawMode::Normal, true);
    screen->UnlockSurface();
    DDImage::blitSameSizeStretches = true;
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    platform::GetWindowSystem().RegisterWindowClass(
        "BenchWindow",
        [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
            return platform::GetWindowSystem().DefWindowProc(w, m, wp, lp);
        },
        0);
    benchmark::Initialize(&argc, argv);
    CpuTimeReporter reporter;
    Stage stage;
    gStage = &stage;
    const int depths[] = { 32, 16 };
    const char* const sources[] = { "memory picture", "surface image" };
    for (int depth : depths) {
        if (!OpenDisplay(depth)) {
            std::fprintf(stderr, "the headless display could not be made\n");
            return 1;
        }
        benchmark::ClearRegisteredBenchmarks();
        for (int source = 0; source < 2; ++source)
            for (bool blitters : { true, false })
                benchmark::RegisterBenchmark(
                    (std::to_string(depth) + "-bit/" + sources[source] + "/" + (blitters ? "blitters" : "stretch"))
                        .c_str(),
                    Cells, blitters, source == 1);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        stage.memoryCell.reset();
        stage.surfaceCell.reset();
        stage.app.reset();
    }
    std::printf("\n%-16s %16s %16s\n", "blitters/stretch", "memory picture", "surface image");
    for (int depth : depths) {
        auto ratio = [&](const char* source) {
            const std::string prefix = std::to_string(depth) + "-bit/" + source + "/";
            const double stretch = reporter.Time(prefix + "stretch");
            return stretch > 0 ? reporter.Time(prefix + "blitters") / stretch : 0.0;
        };
        std::printf(
            "%-16s %16.2f %16.2f\n", (std::to_string(depth) + "-bit").c_str(), ratio(sources[0]), ratio(sources[1]));
    }
    gStage = nullptr;
    platform::StopPlatform();
    return 0;
}
