// The total of the pictures a load reads before its group.
#include "game/app/StartPictures.h"

#include "framework/platform/Refusals.h"

#include <algorithm>

namespace {

// In millions of 2^20, as a level's load gives its total; rounded down.
std::string MillionPixels(uint64_t pixels)
{
    // Charges each picture against a byte and a pixel allowance. BeginPicture checks the file
    // bytes, AdmitPixels the decoded size, and EndPicture adds what was noted to the running
    // totals. EndPicture has to come before the next BeginPicture, which clears the noted figures.
    return pixels < (uint64_t { 1 } << 20) ? std::string("less than a million pixels")
                                           : std::to_string(pixels >> 20) + " million pixels";
}

} // namespace

StartPictureTotals::StartPictureTotals(uint64_t mostBytes, uint64_t mostPixels)
    : mostBytes(mostBytes)
    , mostPixels(mostPixels)
{
}

bool StartPictureTotals::BeginPicture(const std::string& picture, uint64_t fileBytes, const std::string& otherwise)
{
    name = picture;
    without = otherwise;
    pictureBytes = 0;
    picturePixels = 0;
    // A picture refused here leaves pictureBytes at 0, so its files cost the later pictures
    // nothing.
    if (fileBytes <= BytesLeft()) {
        pictureBytes = fileBytes;
        return true;
    }
    platform::TellRefused(name,
        "its files are " + platform::DescribeBytes(fileBytes) + ", more than the "
            + platform::DescribeBytes(BytesLeft()) + " left of the " + platform::DescribeBytes(mostBytes)
            + " the pictures before a load's own may read; " + without);
    return false;
}

bool StartPictureTotals::AdmitPixels(uint64_t width, uint64_t height)
{
    // Both at most 2^32 (the decoders' sizes): the product cannot wrap.
    const uint64_t asked = std::min<uint64_t>(width, UINT32_MAX) * std::min<uint64_t>(height, UINT32_MAX);
    if (asked <= PixelsLeft()) {
        // The largest size counts, not the sum: a 1024 x 768 picture and its equal alpha companion
        // are charged 786432 pixels once.
        picturePixels = std::max(picturePixels, asked);
        return true;
    }
    platform::TellRefused(name,
        std::to_string(width) + " x " + std::to_string(height) + " is more than the " + MillionPixels(PixelsLeft())
            + " left of the " + MillionPixels(mostPixels) + " the pictures before a load's own may decode; " + without);
    return false;
}

void StartPictureTotals::EndPicture()
{
    // Capping at what is left keeps the total within its limit, so the unsigned subtraction in
    // BytesLeft cannot wrap.
    bytes += std::min(pictureBytes, BytesLeft());
    pixels += std::min(picturePixels, PixelsLeft());
    name.clear();
    pictureBytes = picturePixels = 0;
}
