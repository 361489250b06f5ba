// Blurred copies of the level backdrops.
#include "tools/datagen/BlurredBackdrops.h"

#include "framework/graphics/ImageLib.h"
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>

namespace datagen {

std::vector<uint32_t> BoxBlurArgb(const std::vector<uint32_t>& pixels, int width, int height, int radius)
{
    std::vector<uint32_t> blurred = pixels;
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return blurred;
    radius = std::max(radius, 0);
    // Sums of each channel and of the pixels counted, over the rectangle from
    // (0, 0) to (x, y) excluded; one row and column more than the picture.
    const size_t stride = static_cast<size_t>(width) + 1;
    std::vector<std::array<uint64_t, 5>> sums(stride * (static_cast<size_t>(height) + 1));
    for (int y = 0; y < height; ++y) {
        std::array<uint64_t, 5> row {};
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if ((pixel >> 24) != 0) {
                row[0] += pixel >> 24;
                row[1] += pixel >> 16 & 0xFF;
                row[2] += pixel >> 8 & 0xFF;
                row[3] += pixel & 0xFF;
                row[4] += 1;
            }
            const auto& above = sums[static_cast<size_t>(y) * stride + static_cast<size_t>(x) + 1];
            auto& here = sums[(static_cast<size_t>(y) + 1) * stride + static_cast<size_t>(x) + 1];
            for (size_t c = 0; c < 5; ++c)
                here[c] = above[c] + row[c];
        }
    }
    for (int y = 0; y < height - 1; ++y) {
        const size_t top = static_cast<size_t>(std::max(y - radius, 0));
        const size_t bottom = static_cast<size_t>(std::min(y + radius, height - 1)) + 1;
        for (int x = 0; x < width - 1; ++x) {
            const size_t left = static_cast<size_t>(std::max(x - radius, 0));
            const size_t right = static_cast<size_t>(std::min(x + radius, width - 1)) + 1;
            std::array<uint64_t, 5> total {};
            for (size_t c = 0; c < 5; ++c)
                total[c] = sums[bottom * stride + right][c] - sums[top * stride + right][c]
                    - sums[bottom * stride + left][c] + sums[top * stride + left][c];
            if (total[4] == 0)
                continue;
            const uint64_t n = total[4];
            blurred[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]
                = static_cast<uint32_t>(
                    (total[0] / n) << 24 | (total[1] / n) << 16 | (total[2] / n) << 8 | total[3] / n);
        }
    }
    return blurred;
}

std::string BlurredBackdropPath(const std::string& stem, int radius)
{
    return stem + "_blur" + std::to_string(radius) + ".jpg";
}

bool WriteBlurredBackdrops(const std::string& output)
{
    const std::filesystem::path folder = std::filesystem::path(output) / "images" / "levels";
    std::vector<std::filesystem::path> backdrops;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".jpg" && entry.path().stem().string().find("_blur") == std::string::npos)
            backdrops.push_back(entry.path());
    if (error)
        return false;
    // The backdrops are blurred side by side.
    std::atomic<bool> ok { true };
    RunSideBySide(backdrops.size(), [&](size_t i) {
        const std::filesystem::path& path = backdrops[i];
        std::unique_ptr<ImageLib::Image> picture(ImageLib::ReadJPEGImage(path.string()));
        if (!picture || !picture->GetBits()) {
            ok = false;
            return;
        }
        const int width = picture->GetWidth(), height = picture->GetHeight();
        const uint32_t* bits = picture->GetBits();
        std::vector<uint32_t> blurred
            = BoxBlurArgb(std::vector<uint32_t>(bits, bits + static_cast<size_t>(width) * static_cast<size_t>(height)),
                width, height, kBackdropBlurRadius);
        ImageLib::Image copy;
        copy.width = width;
        copy.height = height;
        copy.bits = blurred.data(); // lent: cleared again before the picture goes
        const std::string stem = (path.parent_path() / path.stem()).string();
        if (!ImageLib::WriteJPEGImage(BlurredBackdropPath(stem, kBackdropBlurRadius), copy))
            ok = false;
        copy.bits = nullptr;
    });
    if (!ok)
        return false;
    return !backdrops.empty();
}

} // namespace datagen
