// What a level's blurred backdrop costs when it opens: the game's box blur of a
// whole 1024 x 768 backdrop (what a level does when no copy came with the data
// set, once per backdrop and radius; later runs read the copy it cached) beside
// reading the copy the data set brings (a JPEG decode), and the summed-table blur
// the data generator makes the copies with. The copy kept in memory is
// width x height x 4 bytes, 3 MiB for a whole screen.
#include "HeadlessStart.h"
#include "framework/core/PakInterface.h"
#include "framework/graphics/BoxBlur.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "game/app/GameApp.h"
#include "game/app/ImagePixels.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/LevelFile.h"
#include "game/levels/SimpleBoard.h"
#include "tools/datagen/BlurredBackdrops.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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
    const char* given = std::getenv("REEFCAST_GAME_DATA");
    const std::string dataFolder = given ? given : REEFCAST_GAME_FOLDER;
    if (!fs::exists(fs::path(dataFolder) / "main.pak")) {
        state.SkipWithError("no game data built");
        return;
    }
    const fs::path level = CraftedFolder() / "level_0.xml";
    const fs::path home = fs::temp_directory_path() / "reefcast-bench-crafted-home";
    fs::remove_all(home);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const std::string savedFolder = platform::CurrentFolder();
    if (!StartHeadlessForBench(state))
        return;
    platform::SetCurrentFolder(dataFolder);
    {
        auto pak = std::make_unique<PakInterface>();
        pak->LoadPakFile("main.pak");
        auto app = std::make_unique<GameApp>(std::make_unique<GameScreenSet>());
        app->programFolder = dataFolder;
        app->StartUp();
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
        app->RequestShutdown();
        app.reset();
    }
    platform::SetCurrentFolder(savedFolder);
    platform::StopPlatform();
    fs::remove_all(home);
}
BENCHMARK(CraftedLevelLoad)->Unit(benchmark::kMillisecond);

} // namespace
