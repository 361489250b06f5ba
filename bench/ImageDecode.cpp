// How much the picture readers' wrapping costs: PNG and JPEG decoding through
// ImageLib beside libpng's simplified read API and libjpeg's plain scanline loop on
// the same files. The "ratio" counters divide ImageLib's time by the library's own;
// near 1 means the wrapping costs nothing.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

constexpr int kSide = 512;

// A photograph-like picture: smooth gradients with some noise and a soft alpha ramp.
const ImageLib::Image& TestPicture()
{
    static ImageLib::Image picture;
    if (!picture.bits) {
        ImageLib::Image& image = picture;
        image.Allocate(kSide, kSide);
        uint32_t seed = 1;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1664525 + 1013904223;
                uint32_t noise = seed >> 28;
                uint32_t red = (x / 2 + noise) & 0xFF, green = (y / 2 + noise) & 0xFF, blue = ((x + y) / 4) & 0xFF;
                uint32_t alpha = 128 + (x + y) / 8;
                image.bits[y * kSide + x] = alpha << 24 | red << 16 | green << 8 | blue;
            }
    }
    return picture;
}

const std::vector<uint8_t>& PngFile()
{
    static std::vector<uint8_t> file = [] {
        std::vector<uint8_t> bytes;
        ImageLib::EncodePNGImage(TestPicture(), bytes);
        return bytes;
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile()
{
    static std::vector<uint8_t> file = [] {
        std::vector<uint8_t> bytes;
        ImageLib::EncodeJPEGImage(TestPicture(), bytes);
        return bytes;
    }();
    return file;
}

void DecodePngWithImageLib(const std::vector<uint8_t>& file)
{
    ImageLib::MemoryByteSource source(file.data(), file.size());
    auto image = ImageLib::DecodePNGImage(source);
    benchmark::DoNotOptimize(image->bits[0]);
}

// libpng's simplified API straight into blue, green, red, alpha bytes. Like a loader,
// it makes new pixel storage for every picture.
void DecodePngWithLibpng(const std::vector<uint8_t>& file)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    image.format = PNG_FORMAT_BGRA;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[PNG_IMAGE_SIZE(image)]);
    png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
    benchmark::DoNotOptimize(pixels[0]);
}

void DecodeJpegWithImageLib(const std::vector<uint8_t>& file)
{
    ImageLib::MemoryByteSource source(file.data(), file.size());
    auto image = ImageLib::DecodeJPEGImage(source);
    benchmark::DoNotOptimize(image->bits[0]);
}

// libjpeg's own memory source and its default RGB output, a scanline at a time, into
// new pixel storage.
void DecodeJpegWithLibjpeg(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t stride = size_t { info.output_width } * info.output_components;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * info.output_height]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.get() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels[0]);
}

void PngImageLib(benchmark::State& state)
{
    for (auto _ : state)
        DecodePngWithImageLib(PngFile());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(PngImageLib)->Unit(benchmark::kMillisecond);

void PngLibpng(benchmark::State& state)
{
    for (auto _ : state)
        DecodePngWithLibpng(PngFile());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(PngLibpng)->Unit(benchmark::kMillisecond);

void JpegImageLib(benchmark::State& state)
{
    for (auto _ : state)
        DecodeJpegWithImageLib(JpegFile());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(JpegImageLib)->Unit(benchmark::kMillisecond);

void JpegLibjpeg(benchmark::State& state)
{
    for (auto _ : state)
        DecodeJpegWithLibjpeg(JpegFile());
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(JpegLibjpeg)->Unit(benchmark::kMillisecond);

// Both paths alternately in one run, so that both see the same machine state; the
// counter is ImageLib's time over the library's.
template <typename Ours, typename Theirs> void Ratio(benchmark::State& state, Ours ours, Theirs theirs)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTotal {}, theirsTotal {};
    for (auto _ : state) {
        auto start = Clock::now();
        ours();
        auto middle = Clock::now();
        theirs();
        theirsTotal += Clock::now() - middle;
        oursTotal += middle - start;
    }
    state.counters["ratio"]
        = std::chrono::duration<double>(oursTotal).count() / std::chrono::duration<double>(theirsTotal).count();
}

void PngRatio(benchmark::State& state)
{
    Ratio(
        state, [] { DecodePngWithImageLib(PngFile()); }, [] { DecodePngWithLibpng(PngFile()); });
}
BENCHMARK(PngRatio)->Unit(benchmark::kMillisecond);

void JpegRatio(benchmark::State& state)
{
    Ratio(
        state, [] { DecodeJpegWithImageLib(JpegFile()); }, [] { DecodeJpegWithLibjpeg(JpegFile()); });
}
BENCHMARK(JpegRatio)->Unit(benchmark::kMillisecond);

} // namespace
