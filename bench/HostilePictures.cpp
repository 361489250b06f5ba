// What crafted picture files and many picture loads cost in a Release build: the
// JPEG 2000 reader on a grey 4096 x 4096 codestream of 1024 tiles whose main header
// repeats a COC segment 50 000 times (550 KB), its header check alone and the whole
// read; and 10 000 pictures loaded through the application's picture budget, each
// held, on the headless back-end. Each should stay far under a second.
#include "HeadlessStart.h"
#include "framework/core/VelaAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include "ImageLibFixtures.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The crafted file with `repeats` COC segments (0: the same picture without them,
// for comparison).
Bytes RepeatedStylesFile(int repeats)
{
    Bytes tiled = MakeEmptyJPEG2000(4096, 1, 64, 6);
    SetJPEG2000TileSide(tiled, 128);
    const Bytes style = JPEG2000ComponentStyle(tiled, 0, 5, 6);
    Bytes segments;
    for (int i = 0; i < repeats; ++i)
        segments.insert(segments.end(), style.begin(), style.end());
    return WithJPEG2000Segments(tiled, segments, false);
}

void BM_J2kRepeatedStylesCheck(benchmark::State& state)
{
    const Bytes file = RepeatedStylesFile(static_cast<int>(state.range(0)));
    uint64_t weighed = 0;
    for (auto _ : state) {
        ImageLib::MemoryByteSource source(file.data(), file.size());
        const ImageLib::JPEG2000HeaderCheck check = ImageLib::CheckJPEG2000Headers(source);
        weighed = check.stylesWeighed;
        benchmark::DoNotOptimize(check.withinLimits);
    }
    state.counters["file_kb"] = static_cast<double>(file.size()) / 1024;
    state.counters["styles_weighed"] = static_cast<double>(weighed);
}
BENCHMARK(BM_J2kRepeatedStylesCheck)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_J2kRepeatedStylesRead(benchmark::State& state)
{
    const Bytes file = RepeatedStylesFile(static_cast<int>(state.range(0)));
    ImageLib::LoadJPEG2000Codec();
    for (auto _ : state) {
        ImageLib::MemoryByteSource source(file.data(), file.size());
        benchmark::DoNotOptimize(ImageLib::DecodeJPEG2000Image(source));
    }
    ImageLib::UnloadJPEG2000Codec();
}
BENCHMARK(BM_J2kRepeatedStylesRead)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ManyPictureLoads(benchmark::State& state)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "reefcast-bench-budget-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    if (!StartHeadlessForBench(state))
        return;
    const int loads = static_cast<int>(state.range(0));
    {
        auto app = std::make_unique<VelaAppBase>();
        app->programFolder = home.string();
        app->companyName = "Maker";
        app->productName = "Bench";
        app->width = 64, app->height = 48, app->windowed = true;
        app->StartUp();
        app->pictureReader = [](const std::string&, std::vector<uint32_t>& pixels, int& width, int& height) {
            width = height = 4;
            pixels.assign(16, 0xFF336699);
            return true;
        };
        std::vector<std::unique_ptr<DDImage>> held;
        held.reserve(static_cast<size_t>(loads));
        for (auto _ : state) {
            for (int i = 0; i < loads; ++i)
                held.emplace_back(app->LoadDisplayImage("pictures/p" + std::to_string(i) + ".png", false));
            state.PauseTiming();
            held.clear();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * loads);
    }
    platform::StopPlatform();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_ManyPictureLoads)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
