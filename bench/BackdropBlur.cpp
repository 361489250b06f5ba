// What a level's blurred backdrop costs when it opens: the game's box blur of a
// whole 1024 x 768 backdrop (what a level does when no copy came with the data
// set, once per backdrop and radius; later runs read the copy it cached) beside
// reading the copy the data set brings (a JPEG decode), and the summed-table blur
// the data generator makes the copies with. The copy kept in memory is
// width x height x 4 bytes, 3 MiB for a whole screen.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/ImagePixels.h"
#include "tools/datagen/BlurredBackdrops.h"

#include <benchmark/benchmark.h>

#include <memory>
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
BENCHMARK(GameBoxBlur)->Arg(6)->Unit(benchmark::kMillisecond);

void SummedTableBlur(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(datagen::BoxBlurArgb(Backdrop(), kWidth, kHeight, radius));
}
BENCHMARK(SummedTableBlur)->Arg(6)->Unit(benchmark::kMillisecond);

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

} // namespace
