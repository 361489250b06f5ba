// What a level's blurred backdrop costs when it opens: the game's box blur of a
// whole 1024 x 768 backdrop (what a level does when no copy came with the data
// set, once per backdrop and radius; later runs read the copy it cached) beside
// reading the copy the data set brings (a JPEG decode), and the summed-table blur
// the data generator makes the copies with. The copy kept in memory is
// width x height x 4 bytes, 3 MiB for a whole screen.
#include "HeadlessGame.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/BoxBlur.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "framework/platform/FreeMemory.h"
#include "framework/platform/Termination.h"
#include "game/app/GameApp.h"
#include "game/app/ImagePixels.h"
#include "game/levels/LevelFile.h"
#include "game/levels/SimpleBoard.h"
#include "tools/datagen/BlurredBackdrops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A reef-like backdrop: smooth gradients with some noise, opaque.
const std::vector<uint32_t>& Backdrop()
{
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> bits(static_cast<size_t>(kWidth) * kHeight);
        uint32_t seed = 1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525 + 1013904223;
                const uint32_t noise = seed >> 28;
                bits[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | ((x / 8 + noise) & 0xFF) << 16
                    | ((y / 4 + noise) & 0xFF) << 8 | (((x + y) / 8 + 64) & 0xFF);
            }
        return bits;
    }();
    return pixels;
}

void GameBoxBlur(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    MemoryImage source(nullptr), copy(nullptr);
    for (MemoryImage* image : { &source, &copy }) {
        image->SetSize(kWidth, kHeight);
        std::copy(Backdrop().begin(), Backdrop().end(), image->GetPixels());
        image->NoteBitsChanged();
    }
    for (auto _ : state) {
        BlurImage(&copy, &source, radius);
        benchmark::DoNotOptimize(copy.GetPixels());
    }
}
BENCHMARK(GameBoxBlur)->Arg(1)->Arg(6)->Arg(64)->Unit(benchmark::kMillisecond);

void DataGeneratorBlur(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(datagen::BoxBlurArgb(Backdrop(), kWidth, kHeight, radius));
}
BENCHMARK(DataGeneratorBlur)->Arg(6)->Unit(benchmark::kMillisecond);

void ReadShippedCopy(benchmark::State& state)
{
    std::vector<uint32_t> blurred = datagen::BoxBlurArgb(Backdrop(), kWidth, kHeight, 6);
    ImageLib::Image picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.bits = blurred.data();
    std::vector<uint8_t> file;
    ImageLib::EncodeJPEGImage(picture, file);
    picture.bits = nullptr;
    state.counters["file bytes"] = static_cast<double>(file.size());
    for (auto _ : state) {
        ImageLib::MemoryByteSource source(file.data(), file.size());
        std::unique_ptr<ImageLib::Image> decoded = ImageLib::DecodeJPEGImage(source);
        benchmark::DoNotOptimize(decoded.get());
    }
}
BENCHMARK(ReadShippedCopy)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

constexpr int kCraftedSide = 4096;

// The crafted level's folder: its picture (a smooth gradient, which compresses to
// some 65 KB) and its level file; made once.
fs::path CraftedFolder()
{
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / "reefcast-bench-crafted-level";
        fs::create_directories(made);
        ImageLib::Image picture;
        picture.Allocate(kCraftedSide, kCraftedSide);
        for (int y = 0; y < kCraftedSide; ++y)
            for (int x = 0; x < kCraftedSide; ++x)
                picture.bits[static_cast<size_t>(y) * kCraftedSide + x]
                    = 0xFF000000u | static_cast<uint32_t>(x / 16) << 16 | static_cast<uint32_t>(y / 16) << 8 | 0x40u;
        ImageLib::WritePNGImage((made / "reef.png").string(), picture);
        std::ofstream level(made / "level_0.xml");
        level << "<Root_Element><BackgroundObjects>";
        for (int radius = 1; radius <= 6; ++radius)
            level << "<BackgroundObject name=\"" << (made / "reef").string() << "\" blur=\"" << radius << "\"/>";
        level << "</BackgroundObjects></Root_Element>";
        return made;
    }();
    return folder;
}

void DecodeCraftedPicture(benchmark::State& state)
{
    const std::string path = (CraftedFolder() / "reef.png").string();
    state.counters["file bytes"] = static_cast<double>(fs::file_size(path));
    for (auto _ : state) {
        std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, false));
        benchmark::DoNotOptimize(picture.get());
    }
}
BENCHMARK(DecodeCraftedPicture)->Unit(benchmark::kMillisecond);

// The blur alone of the crafted level's picture, at the radii its level asks for.
void BlurCraftedPicture(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage((CraftedFolder() / "reef.png").string(), false));
    if (!picture) {
        state.SkipWithError("no crafted picture");
        return;
    }
    std::vector<uint32_t> blurred(static_cast<size_t>(kCraftedSide) * kCraftedSide);
    for (auto _ : state) {
        BoxBlurPixels(picture->bits, kCraftedSide, kCraftedSide, blurred.data(), kCraftedSide, kCraftedSide, radius);
        benchmark::DoNotOptimize(blurred.data());
    }
}
BENCHMARK(BlurCraftedPicture)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void CraftedLevelLoad(benchmark::State& state)
{
    const std::string dataFolder = BenchGameData(state);
    if (dataFolder.empty())
        return;
    const fs::path level = CraftedFolder() / "level_0.xml";
    const fs::path home = UseBenchHome("reefcast-bench-crafted-home");
    fs::remove_all(home);
    HeadlessBenchRun run(state, dataFolder);
    if (!run)
        return;
    {
        BenchGame game(dataFolder);
        auto& app = game.app;
        const fs::path cached = fs::path(BlurCachePath((CraftedFolder() / "reef").string(), 1)).parent_path();
        int copies = 0;
        uint64_t held = 0;
        for (auto _ : state) {
            // Every load is a first run's: no copy cached from the one before.
            state.PauseTiming();
            fs::remove_all(cached);
            state.ResumeTiming();
            auto board = std::make_unique<CSimpleBoard>(app.get(), level.string());
            state.PauseTiming();
            copies = 0;
            for (const BackgroundObject& object : board->backgroundObjects)
                copies += object.blurredImage != nullptr;
            held = app->pictureBudget.Held();
            board.reset();
            state.ResumeTiming();
        }
        state.counters["copies made"] = copies;
        state.counters["budget MiB"] = static_cast<double>(held >> 20);
    }
    run.End();
    fs::remove_all(home);
}
BENCHMARK(CraftedLevelLoad)->Unit(benchmark::kMillisecond);

// The crafted levels of pictures the blur takes (2048 x 2048, at the blur's
// bound): /0 names one picture with blur 1 to 64, /1 twenty different pictures
// with blur 1 to 3 each. Each picture a smooth gradient of its own (some 20 KB
// of PNG).
constexpr int kBlurredSide = 2048;

fs::path CraftedBlurFolder(int level)
{
    const fs::path made = fs::temp_directory_path() / ("reefcast-bench-crafted-blur-" + std::to_string(level));
    if (fs::exists(made / "level_0.xml"))
        return made;
    fs::create_directories(made);
    const int pictures = level == 0 ? 1 : 20;
    ImageLib::Image picture;
    picture.Allocate(kBlurredSide, kBlurredSide);
    std::ofstream file(made / "level_0.xml");
    file << "<Root_Element><BackgroundObjects>";
    for (int p = 0; p < pictures; ++p) {
        for (int y = 0; y < kBlurredSide; ++y)
            for (int x = 0; x < kBlurredSide; ++x)
                picture.bits[static_cast<size_t>(y) * kBlurredSide + x] = 0xFF000000u
                    | static_cast<uint32_t>(x / 8 + p) % 256 << 16 | static_cast<uint32_t>(y / 8) % 256 << 8 | 0x40u;
        const fs::path name = made / ("reef" + std::to_string(p));
        ImageLib::WritePNGImage(name.string() + ".png", picture);
        const int radii = level == 0 ? 64 : 3;
        for (int radius = 1; radius <= radii; ++radius)
            file << "<BackgroundObject name=\"" << name.string() << "\" blur=\"" << radius << "\"/>";
    }
    file << "</BackgroundObjects></Root_Element>";
    return made;
}

// The crafted blur level opened in the game (GameApp, the level's board) on a
// first run (no copies cached) or a later one (arg 2: 1 when the copies a
// first run cached are there); the peak resident memory of the process during
// the load (and, with arg 4, of showing every object once), beside the resident
// memory before it. With arg 3 above 0, a termination request comes that many
// milliseconds into each load, and "answer ms" is the longest time from it to
// the load's end.
void CraftedBlurLevel(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const bool cached = state.range(1) != 0;
    const int stopAfterMs = static_cast<int>(state.range(2));
    const bool drawn = state.range(3) != 0;
    const std::string dataFolder = BenchGameData(state);
    if (dataFolder.empty())
        return;
    const fs::path levelFile = CraftedBlurFolder(level) / "level_0.xml";
    const fs::path home = UseBenchHome("reefcast-bench-crafted-blur-home");
    fs::remove_all(home);
    HeadlessBenchRun run(state, dataFolder);
    if (!run)
        return;
    {
        BenchGame game(dataFolder);
        auto& app = game.app;
        const fs::path cacheFolder
            = fs::path(BlurCachePath((CraftedBlurFolder(level) / "reef0").string(), 1)).parent_path();
        if (cached) // a first run's copies, as a later run finds them
            std::make_unique<CSimpleBoard>(app.get(), levelFile.string()).reset();
        int copies = 0;
        uint64_t held = 0;
        double before = 0, peak = 0, answer = 0;
        for (auto _ : state) {
            state.PauseTiming();
            if (!cached)
                fs::remove_all(cacheFolder);
            platform::ReturnFreeMemory();
            before = StatusMiB("VmRSS");
            std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
            std::atomic<bool> done { false };
            std::chrono::steady_clock::time_point requested {};
            std::thread stopper;
            if (stopAfterMs > 0)
                stopper = std::thread([&] {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopAfterMs);
                    while (!done && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (done)
                        return;
                    requested = std::chrono::steady_clock::now();
                    platform::RequestTermination();
                });
            state.ResumeTiming();
            auto board = std::make_unique<CSimpleBoard>(app.get(), levelFile.string());
            state.PauseTiming();
            const auto ended = std::chrono::steady_clock::now();
            done = true;
            if (stopper.joinable())
                stopper.join();
            if (requested != std::chrono::steady_clock::time_point {})
                answer = std::max(answer, std::chrono::duration<double, std::milli>(ended - requested).count());
            if (drawn) {
                // Shown: every object's picture and copy drawn onto a screen, as a
                // frame of the level draws them (their caches and surfaces made).
                DDImage screen(app->GetDDInterface());
                screen.SetSize(1024, 768);
                Graphics g(&screen);
                for (const BackgroundObject& object : board->backgroundObjects)
                    for (Image* image : { object.image, object.blurredImage })
                        if (image)
                            g.DrawImage(image, 0, 0);
                peak = std::max(peak, StatusMiB("VmHWM"));
            }
            peak = std::max(peak, StatusMiB("VmHWM"));
            copies = 0;
            for (const BackgroundObject& object : board->backgroundObjects)
                copies += object.blurredImage != nullptr;
            held = app->pictureBudget.Held();
            board.reset();
            platform::ClearTerminationRequest();
            state.ResumeTiming();
        }
        state.counters["copies made"] = copies;
        state.counters["budget MiB"] = static_cast<double>(held >> 20);
        state.counters["resident before MiB"] = before;
        state.counters["peak MiB"] = peak;
        if (stopAfterMs > 0)
            state.counters["answer ms"] = answer;
    }
    run.End();
    fs::remove_all(home);
}
// Level, copies cached, termination request after (ms; 0: none), shown.
BENCHMARK(CraftedBlurLevel)
    ->Args({ 0, 0, 0, 1 })
    ->Args({ 0, 1, 0, 1 })
    ->Args({ 1, 0, 0, 1 })
    ->Args({ 1, 1, 0, 1 })
    ->Args({ 0, 0, 50, 0 })
    ->Args({ 0, 0, 150, 0 })
    ->Args({ 0, 0, 250, 0 })
    ->Args({ 0, 1, 50, 0 })
    ->Args({ 0, 1, 150, 0 })
    ->Args({ 1, 0, 50, 0 })
    ->Args({ 1, 0, 150, 0 })
    ->Args({ 1, 0, 250, 0 })
    ->Args({ 1, 1, 50, 0 })
    ->Args({ 1, 1, 150, 0 })
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
