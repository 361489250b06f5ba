// Blurred copies of the level backdrops.
#include "tools/datagen/BlurredBackdrops.h"

#include "framework/graphics/BoxBlur.h"
#include "framework/graphics/ImageLib.h"
#include "tools/datagen/PictureKit.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

namespace datagen {

std::vector<uint32_t> BoxBlurArgb(const std::vector<uint32_t>& pixels, int width, int height, int radius)
{
    // Starting from a copy means that pixels the blur does not write keep their original value.
    std::vector<uint32_t> blurred = pixels;
    // The sizes are tested for being positive before the casts, as a negative one would turn into
    // a huge size_t. A buffer too short for the picture comes back unblurred.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return blurred;
    BoxBlurPixels(pixels.data(), width, height, blurred.data(), width, height, std::max(radius, 0));
    return blurred;
}

// For example, "reef" with radius 6 gives "reef_blur6.jpg".
std::string BlurredBackdropPath(const std::string& stem, int radius)
{
    return stem + "_blur" + std::to_string(radius) + ".jpg";
}

bool WriteBlurredBackdrops(const std::string& output)
{
    const std::filesystem::path folder = std::filesystem::path(output) / "images" / "levels";
    std::vector<std::filesystem::path> backdrops;
    std::error_code error;
    // Names that contain "_blur" are passed over, so a second run does not blur the copies made by
    // the first. A folder that cannot be opened sets error and leaves the loop with nothing to do.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".jpg" && entry.path().stem().string().find("_blur") == std::string::npos)
            backdrops.push_back(entry.path());
    if (error)
        return false;
    // The backdrops are blurred side by side.
    std::atomic<bool> ok { true };
    // Each call handles one index and its own buffers; the flag is the one thing they all write,
    // hence atomic. A picture that fails does not stop the others.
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
    // A folder without any backdrop counts as a failure too.
    return !backdrops.empty();
}

} // namespace datagen
