// The headless display: a desktop of the window system's size in a chosen pixel
// format (a full-screen window covers it, the mode's frames placed on it as a
// screen of the desktop's size would show them), a monitor frequency and video
// memory that tests set, operations that tests make fail, and the last shown
// frame kept in memory (and written as PNG on request) instead of a window on a
// screen.
#pragma once

#include "framework/platform/Display.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class HeadlessWindowSystem;

// A shown frame: its pixels as the display holds them (16- or 32-bit words).
struct HeadlessFrame {
    int32_t width = 0;
    int32_t height = 0;
    DisplayPixelFormat format;
    WindowHandle window = kNoWindow;
    bool fullScreen = false;
    std::vector<uint32_t> pixels;
    // The parts the display said changed since the frame before.
    std::vector<PixelRect> changed;
    // The window's output (a full-screen window's is the desktop) and where the
    // frame lands in it.
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    PixelRect target;

    uint32_t Raw(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
    // The pixel as 0xFFRRGGBB, each channel's bits moved to the top of its byte.
    uint32_t Argb(int x, int y) const;
};

class HeadlessDisplaySystem : public DisplaySystem {
public:
    // REEFCAST_HEADLESS_3D=0 withholds the 3-D device (the game's headless runs
    // then draw in software, many times faster than the software 3-D device).
    // REEFCAST_HEADLESS_DEPTH=16 makes the desktop 16 bits deep (5-6-5), so that
    // a window's frames are. REEFCAST_CHECK_FRAMES=<n> sets the checking mode's
    // interval (0: off; the game's test fixtures switch it on themselves).
    explicit HeadlessDisplaySystem(HeadlessWindowSystem& windows);

    DisplayPixelFormat DesktopFormat() override { return desktopFormat; }
    int32_t DesktopWidth() override;
    int32_t DesktopHeight() override;
    uint32_t MonitorFrequency() override { return monitorFrequency; }
    uint64_t VideoMemoryBytes() override { return videoMemory; }
    DisplayPixelFormat SixteenBitFormat() override { return sixteenBitFormat; }
    bool SetClipboardText(const std::string& text) override;
    std::string GetClipboardText() override;
    void SetSystemCursor(int cursorId) override { systemCursor = cursorId; }
    bool Offers3DDevice() const override { return offers3D; }
    void Prepare3DDevice() override { ++prepared3DDevices; }
    int FrameCheckInterval() const override { return frameCheckInterval; }
    bool LastShownPixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) const override;

    // Test controls.
    void SetDesktopFormat(const DisplayPixelFormat& format) { desktopFormat = format; }
    void SetSixteenBitFormat(const DisplayPixelFormat& format) { sixteenBitFormat = format; }
    void SetMonitorFrequency(uint32_t hertz) { monitorFrequency = hertz; }
    void SetVideoMemory(uint64_t bytes) { videoMemory = bytes; }
    void SetOffers3DDevice(bool offers) { offers3D = offers; }
    // The checking mode: the programs that play the game draw a frame every
    // `updates` updates (0: off), and every shown frame that was not painted
    // whole is checked against a whole repaint of the same moment.
    void SetFrameCheckInterval(int updates) { frameCheckInterval = updates; }
    // The interval REEFCAST_CHECK_FRAMES asks for, else `fallback`.
    static int FrameCheckIntervalOr(int fallback);
    // How often a 3-D device was prepared for.
    int Prepared3DDevices() const { return prepared3DDevices; }
    // After `skip` more successes the operation fails with the code `times` times
    // (-1: until cleared).
    void FailOperation(DisplayOperation operation, DisplayCode code, int times = -1, int skip = 0);
    void ClearFailures();

    // The frames shown so far and the last one.
    int FrameCount() const { return frameCount; }
    const HeadlessFrame& LastFrame() const { return lastFrame; }
    // With hashing on, a 64-bit hash of every shown frame's size and pixels, in
    // showing order: two runs that showed the same frames have equal lists.
    void SetFrameHashing(bool on) { hashFrames = on; }
    const std::vector<uint64_t>& FrameHashes() const { return frameHashes; }
    // The last frame as an 8-bit RGB PNG file; false when it cannot be written.
    bool WriteLastFramePng(const std::string& path) const;
    int SystemCursor() const { return systemCursor; }

protected:
    DisplayCode Inject(DisplayOperation operation) override;
    void ShowFrame(const DisplayFrame& frame) override;
    bool OutputSize(WindowHandle window, bool fullScreen, int32_t& width, int32_t& height) override;

private:
    struct Failure {
        DisplayCode code = DD_OK;
        int times = 0;
        int skip = 0;
    };

    HeadlessWindowSystem& windows;
    DisplayPixelFormat desktopFormat = DisplayPixelFormat::Rgb888();
    DisplayPixelFormat sixteenBitFormat = DisplayPixelFormat::Rgb565();
    uint32_t monitorFrequency = 60;
    uint64_t videoMemory = 256ull << 20;
    std::mutex failureMutex;
    std::array<Failure, static_cast<size_t>(DisplayOperation::Count)> failures {};
    std::string clipboard;
    int systemCursor = 0;
    bool offers3D = true;
    int frameCheckInterval = 0;
    int prepared3DDevices = 0;
    int frameCount = 0;
    HeadlessFrame lastFrame;
    bool hashFrames = false;
    std::vector<uint64_t> frameHashes;
};

} // namespace platform
