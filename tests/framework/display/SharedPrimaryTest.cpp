// A primary in X shared memory, shown in an SDL window under an X server: the
// window shows exactly the frame's pixels, a part put changes that part only,
// and frames the window cannot take as they are are left to the copies. Runs
// where DISPLAY names a server (build.sh runs it under Xvfb at 24 bits); says so
// and passes elsewhere.
#include "framework/platform/sdl/SdlSharedImage.h"

#include "SdlWindowFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace platform;

namespace {

constexpr int kMemoryWidth = 64, kMemoryHeight = 48;
constexpr int kPitch = kMemoryWidth * 4;
constexpr int kWidth = 40, kHeight = 30, kLeft = 8, kTop = 5;

class SharedPrimaryTest : public SdlWindowTest {
protected:
    bool Open() { return SdlWindowTest::Open("Shared primary", kWidth, kHeight); }
    void TearDown() override
    {
        images.reset();
        SdlWindowTest::TearDown();
    }

    uint32_t& At(SurfaceMemory& memory, int x, int y)
    {
        return reinterpret_cast<uint32_t*>(memory.Data() + static_cast<size_t>(y) * kPitch)[x];
    }
    DisplayFrame FrameOf(const SurfaceMemory& memory, std::vector<PixelRect> changed)
    {
        DisplayFrame frame;
        frame.memory = &memory;
        frame.memoryWidth = kMemoryWidth;
        frame.memoryHeight = kMemoryHeight;
        frame.memoryLeft = kLeft;
        frame.memoryTop = kTop;
        frame.pixels = memory.Data() + static_cast<size_t>(kTop) * kPitch + kLeft * 4;
        frame.pitch = kPitch;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.format = DisplayPixelFormat::Rgb888();
        frame.changed = std::move(changed);
        frame.outputWidth = kWidth;
        frame.outputHeight = kHeight;
        frame.target = PixelRect { 0, 0, kWidth, kHeight };
        return frame;
    }
    // The window's pixels as the server holds them.
    std::vector<uint32_t> Shown()
    {
        std::vector<uint32_t> pixels;
        XImage* image = XGetImage(display, xWindow, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    // The pixels of the frame in the memory.
    std::vector<uint32_t> Frame(SurfaceMemory& memory)
    {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(At(memory, kLeft + x, kTop + y) & 0xFFFFFF);
        return pixels;
    }

    std::unique_ptr<SharedImages> images = std::make_unique<SharedImages>();
};

TEST_F(SharedPrimaryTest, TheWindowShowsTheFramePutFromSharedMemory)
{
    if (!Open())
        return;
    std::unique_ptr<SurfaceMemory> memory = images->Make(window, static_cast<size_t>(kPitch) * kMemoryHeight);
    ASSERT_TRUE(memory) << "the server refused the shared memory";
    int depth = DefaultDepth(display, DefaultScreen(display));
    if (depth != 24) {
        std::printf("Shared primary shown only on 24-bit servers here (this one: %d)\n", depth);
        return;
    }
    // Each pixel its own colour, and a top byte the window ignores.
    for (int y = 0; y < kMemoryHeight; ++y)
        for (int x = 0; x < kMemoryWidth; ++x)
            At(*memory, x, y) = 0xA5000000u | static_cast<uint32_t>(y * 5) << 16 | static_cast<uint32_t>(x * 3) << 8
                | static_cast<uint32_t>((x * y) & 0xFF);
    ASSERT_TRUE(images->Put(window, FrameOf(*memory, {})));
    EXPECT_EQ(Shown(), Frame(*memory)) << "a first put is whole, whatever it says changed";

    // A part: that part changes on the window, and nothing else does.
    std::vector<uint32_t> before = Frame(*memory);
    const PixelRect part { 5, 3, 15, 9 };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            At(*memory, kLeft + x, kTop + y) ^= 0x00FFFFFF;
    ASSERT_TRUE(images->Put(window, FrameOf(*memory, { part })));
    std::vector<uint32_t> shown = Shown();
    std::vector<uint32_t> now = Frame(*memory);
    ASSERT_EQ(shown.size(), now.size());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
            ASSERT_EQ(shown[i], inside ? now[i] : before[i]) << x << "," << y;
        }

    // Shown some other way in between, the window takes the next frame whole.
    images->Unsettle(window);
    ASSERT_TRUE(images->Put(window, FrameOf(*memory, {})));
    EXPECT_EQ(Shown(), Frame(*memory));
}

TEST_F(SharedPrimaryTest, FramesTheWindowCannotTakeAsTheyAreAreLeftToTheCopies)
{
    if (!Open())
        return;
    std::unique_ptr<SurfaceMemory> memory = images->Make(window, static_cast<size_t>(kPitch) * kMemoryHeight);
    ASSERT_TRUE(memory);
    std::unique_ptr<SurfaceMemory> plain = SurfaceMemory::Plain(static_cast<size_t>(kPitch) * kMemoryHeight);
    EXPECT_FALSE(images->Put(window, FrameOf(*plain, {}))) << "plain memory";
    DisplayFrame scaled = FrameOf(*memory, {});
    scaled.outputWidth = 2 * kWidth;
    scaled.outputHeight = 2 * kHeight;
    scaled.target = PixelRect { 0, 0, 2 * kWidth, 2 * kHeight };
    EXPECT_FALSE(images->Put(window, scaled)) << "a frame shown larger";
    DisplayFrame moved = FrameOf(*memory, {});
    moved.target = PixelRect { 10, 0, 10 + kWidth, kHeight };
    EXPECT_FALSE(images->Put(window, moved)) << "a frame beside the window's corner";
    if (DefaultDepth(display, DefaultScreen(display)) == 24) {
        DisplayFrame sixteen = FrameOf(*memory, {});
        sixteen.format = DisplayPixelFormat::Rgb565();
        sixteen.pitch = kPitch;
        EXPECT_FALSE(images->Put(window, sixteen)) << "a 16-bit frame on a 24-bit window";
    }
    DisplayFrame outside = FrameOf(*memory, {});
    outside.memoryLeft = kMemoryWidth - kWidth + 1;
    EXPECT_FALSE(images->Put(window, outside)) << "a frame reaching past the memory";
}

} // namespace
