// The headless display.
#include "framework/platform/headless/HeadlessDisplay.h"

#include "framework/platform/headless/HeadlessPlatform.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace platform {

// Holds a display's settings and its last shown frame in memory. ShowFrame copies each frame it
// accepts into lastFrame, from which LastShownPixels hands out the raw words and WriteLastFramePng
// writes colours converted by HeadlessFrame::Argb. Tests arm failures per operation with
// FailOperation, and Inject uses them up; both take failureMutex. The desktop's size is not stored
// here but asked of the window system, which is held by reference and so must outlive this object.
HeadlessDisplaySystem::HeadlessDisplaySystem(HeadlessWindowSystem& windows)
    : windows(windows)
{
    const char* wanted = std::getenv("REEFCAST_HEADLESS_3D");
    // Only the exact text "0" withholds the device; an unset or empty variable, or a word such as
    // "no", leaves it offered.
    offers3D = !(wanted && std::string(wanted) == "0");
    if (const char* depth = std::getenv("REEFCAST_HEADLESS_DEPTH"); depth && std::string(depth) == "16")
        desktopFormat = DisplayPixelFormat::Rgb565();
    frameCheckInterval = FrameCheckIntervalOr(0);
}

int HeadlessDisplaySystem::FrameCheckIntervalOr(int fallback)
{
    const char* check = std::getenv("REEFCAST_CHECK_FRAMES");
    // A variable that is set wins over the fallback even when it yields 0: "5x" gives 5, while
    // "abc" and "-3" both give 0. Only an unset or empty one gives the fallback.
    return check && *check ? std::max(0, std::atoi(check)) : fallback;
}

bool HeadlessDisplaySystem::LastShownPixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) const
{
    // A frame shown for a window stops being readable once that window is gone; one shown with
    // kNoWindow stays readable. On false the output arguments keep their old values.
    if (frameCount == 0 || (lastFrame.window != kNoWindow && !windows.IsWindow(lastFrame.window)))
        return false;
    // Copied by memcpy: a vector's copy is a memmove, which the sanitized test
    // builds make byte by byte, and the frame checks copy every frame twice.
    pixels.resize(lastFrame.pixels.size());
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (!pixels.empty())
        std::memcpy(pixels.data(), lastFrame.pixels.data(), pixels.size() * sizeof(uint32_t));
    width = lastFrame.width;
    height = lastFrame.height;
    return true;
}

namespace {

// The channel's bits of the pixel moved to the top of an 8-bit value.
uint32_t Channel(uint32_t pixel, uint32_t mask)
{
    // Without a set bit the loop below would not stop before shifting by 32 or more, which is
    // undefined.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    int bits = 0;
    // The bound stops the count at bit 31 for a mask that reaches the top of the word.
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1))
        ++bits;
    uint32_t value = (pixel & mask) >> shift;
    // With mask 0xF800 the shift is 11 and bits is 5, so a full channel of 31 becomes 31 << 3 =
    // 248, not 255: the low bits stay zero. A channel wider than 8 bits loses its lowest bits
    // instead.
    return bits >= 8 ? value >> (bits - 8) : (value << (8 - bits)) & 0xFF;
}

} // namespace

uint32_t HeadlessFrame::Argb(int x, int y) const
{
    uint32_t p = Raw(x, y);
    return 0xFF000000u | Channel(p, format.redMask) << 16 | Channel(p, format.greenMask) << 8
        | Channel(p, format.blueMask);
}

int32_t HeadlessDisplaySystem::DesktopWidth()
{
    // Asked anew on each call, so a SetDesktopSize takes effect at once.
    return windows.GetSystemMetric(SM_CXSCREEN);
}

int32_t HeadlessDisplaySystem::DesktopHeight()
{
    return windows.GetSystemMetric(SM_CYSCREEN);
}

bool HeadlessDisplaySystem::SetClipboardText(const std::string& text)
{
    clipboard = text;
    return true;
}

std::string HeadlessDisplaySystem::GetClipboardText()
{
    return clipboard;
}

void HeadlessDisplaySystem::FailOperation(DisplayOperation operation, DisplayCode code, int times, int skip)
{
    std::lock_guard<std::mutex> lock(failureMutex);
    // Replaces whatever was armed for this operation before; entries do not add up.
    failures[static_cast<size_t>(operation)] = Failure { code, times, skip };
}

void HeadlessDisplaySystem::ClearFailures()
{
    std::lock_guard<std::mutex> lock(failureMutex);
    // A default entry has times 0, which Inject reads as nothing armed.
    failures.fill(Failure {});
}

DisplayCode HeadlessDisplaySystem::Inject(DisplayOperation operation)
{
    std::lock_guard<std::mutex> lock(failureMutex);
    Failure& failure = failures[static_cast<size_t>(operation)];
    if (failure.times == 0)
        return DD_OK;
    // Skips are used up before failures. With times 2 and skip 1, successive calls give DD_OK, the
    // code, the code, then DD_OK from there on.
    if (failure.skip > 0) {
        --failure.skip;
        return DD_OK;
    }
    // A negative count is left alone, so -1 fails until it is cleared or replaced.
    if (failure.times > 0)
        --failure.times;
    return failure.code;
}

bool HeadlessDisplaySystem::OutputSize(WindowHandle, bool fullScreen, int32_t& width, int32_t& height)
{
    // A full-screen window covers the desktop, whatever display mode it shows.
    if (!fullScreen)
        return false;
    width = DesktopWidth();
    height = DesktopHeight();
    return true;
}

void HeadlessDisplaySystem::ShowFrame(const DisplayFrame& frame)
{
    const uint32_t bytes = frame.format.bitCount / 8;
    // A frame of another depth is dropped whole: the last frame, the hashes and the count stay as
    // they were.
    if (bytes != 2 && bytes != 4)
        return;
    lastFrame.width = frame.width;
    lastFrame.height = frame.height;
    lastFrame.format = frame.format;
    lastFrame.window = frame.window;
    lastFrame.fullScreen = frame.fullScreen;
    lastFrame.changed = frame.changed;
    lastFrame.outputWidth = frame.outputWidth;
    lastFrame.outputHeight = frame.outputHeight;
    lastFrame.target = frame.target;
    // Every pixel is written below: a frame of the last one's size reuses its
    // storage as it is (a whole session shows thousands of frames).
    lastFrame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    for (int32_t y = 0; y < frame.height; ++y) {
        // The pitch is in bytes and may exceed the row's pixels; the kept copy is packed, with
        // exactly width words a row.
        const uint8_t* row = frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.pitch);
        uint32_t* out = lastFrame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
        if (bytes == 4) {
            std::memcpy(out, row, static_cast<size_t>(frame.width) * 4);
            continue;
        }
        for (int32_t x = 0; x < frame.width; ++x) {
            uint16_t v;
            // Copying two bytes asks no alignment of the row; the value is then widened with its
            // upper 16 bits zero.
            std::memcpy(&v, row + 2 * x, 2);
            out[x] = v;
        }
    }
    if (hashFrames) {
        // The pixels' bytes through the standard library's hash of a byte string,
        // mixed with the frame's size.
        const std::string_view bytesShown(
            reinterpret_cast<const char*>(lastFrame.pixels.data()), lastFrame.pixels.size() * sizeof(uint32_t));
        const uint64_t size
            = (static_cast<uint64_t>(static_cast<uint32_t>(frame.width)) << 32) | static_cast<uint32_t>(frame.height);
        // The size tells apart frames with equal bytes but another shape, such as 2 x 3 and 3 x 2.
        // The multiplier is odd, so different sizes give different products modulo 2^64.
        const uint64_t hash = std::hash<std::string_view> {}(bytesShown) ^ (size * 0x9E3779B97F4A7C15ull);
        frameHashes.push_back(hash);
    }
    ++frameCount;
}

bool HeadlessDisplaySystem::WriteLastFramePng(const std::string& path) const
{
    // Before the first frame both sizes are 0, so no file is created.
    if (lastFrame.width <= 0 || lastFrame.height <= 0)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(static_cast<size_t>(lastFrame.width) * 3);
    bool ok = png && info;
    // libpng reports an error by jumping back here with a non-zero value. The file, the structs
    // and the row buffer are set up before this point and not reassigned after it, so they are
    // still valid for the cleanup below.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(lastFrame.width), static_cast<png_uint_32>(lastFrame.height),
            8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < lastFrame.height; ++y) {
            for (int32_t x = 0; x < lastFrame.width; ++x) {
                uint32_t argb = lastFrame.Argb(x, y);
                // The casts keep the low byte of each shift: 0xFFF80010 is written as F8, 00, 10,
                // and the alpha is dropped.
                row[3 * x] = static_cast<uint8_t>(argb >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(argb >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(argb);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose comes first in the expression so that the file is closed even when ok is false. Its
    // result counts too, as buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

} // namespace platform
