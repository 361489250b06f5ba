// A primary in X shared memory, shown in an SDL window under an X server: the
// window shows exactly the frame's pixels, a part put changes that part only,
// frames the window cannot take as they are are left to the copies, and the
// puts are not waited for while a write into the memory waits for the server's
// word that it is done with it. Runs
// where DISPLAY names a server (build.sh runs it under Xvfb at 24 bits); says so
// and passes elsewhere.
#include "framework/platform/sdl/SdlSharedImage.h"

#include "SdlWindowFixture.h"
#include "tests/support/HangDeadline.h"

#include <csignal>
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
        SharedImages::GuardWrites(false);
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
    // The window's pixels as the server holds them, once it has done the puts.
    std::vector<uint32_t> Shown()
    {
        images->Finish();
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
        testsupport::CannotRunHere(
            "Shared primary", "shown only on 24-bit servers here (this one: " + std::to_string(depth) + ")");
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
    memory->BeforeWrite();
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

// The puts go out without a round trip to the server each; a write into the
// memory waits only when the server has not yet said it is done with it, and
// never writes before: with the pages read-only until then, a write that did
// not wait would end the program. The window shows the last frame whole.
TEST_F(SharedPrimaryTest, PutsAreNotWaitedForAndWritesWaitForTheirCompletion)
{
    if (!Open())
        return;
    SharedImages::GuardWrites(true);
    std::unique_ptr<SurfaceMemory> memory = images->Make(window, static_cast<size_t>(kPitch) * kMemoryHeight);
    ASSERT_TRUE(memory) << "the server refused the shared memory";
    if (DefaultDepth(display, DefaultScreen(display)) != 24) {
        testsupport::CannotRunHere("Shared primary", "shown only on 24-bit servers here");
        return;
    }
    auto paint = [&](uint32_t seed) {
        memory->BeforeWrite();
        for (int y = 0; y < kMemoryHeight; ++y)
            for (int x = 0; x < kMemoryWidth; ++x)
                At(*memory, x, y)
                    = (seed * 2654435761u + static_cast<uint32_t>(y * kMemoryWidth + x) * 40503u) & 0xFFFFFF;
    };
    paint(1);
    ASSERT_TRUE(images->Put(window, FrameOf(*memory, {})));
    const SharedImages::Counts first = images->CountsSoFar();

    // Parts put one after another, with nothing written in between: no round trip.
    const PixelRect parts[] = { { 0, 0, 10, 10 }, { 30, 20, 40, 30 }, { 5, 25, 35, 28 } };
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(images->Put(window, FrameOf(*memory, { parts[i % 3] })));
    SharedImages::Counts counts = images->CountsSoFar();
    EXPECT_EQ(counts.puts, first.puts + 30);
    EXPECT_EQ(counts.roundTrips, first.roundTrips) << "a put waited for the server";
    EXPECT_EQ(counts.waits, first.waits);

    // Once the completions have come in, a write goes on without waiting.
    for (const testsupport::HangDeadline hang; !images->PutsDone() && !hang.Passed();)
        SDL_Delay(1);
    ASSERT_TRUE(images->PutsDone()) << "the server never said it was done";
    counts = images->CountsSoFar();
    EXPECT_EQ(counts.completions, counts.puts) << "each put asks for a completion";
    paint(2);
    EXPECT_EQ(images->CountsSoFar().waits, counts.waits) << "a write waited for a put seen done";
    EXPECT_EQ(images->CountsSoFar().roundTrips, counts.roundTrips);

    // A frame painted right after each put: each write goes on only once the
    // server is done with that put (its completion seen, waited for when it
    // had not come in yet), with one round trip at most.
    const std::vector<PixelRect> whole { PixelRect { 0, 0, kWidth, kHeight } };
    for (uint32_t seed = 3; seed < 40; ++seed) {
        ASSERT_TRUE(images->Put(window, FrameOf(*memory, whole)));
        const SharedImages::Counts put = images->CountsSoFar();
        paint(seed);
        const SharedImages::Counts written = images->CountsSoFar();
        ASSERT_EQ(written.completions, written.puts) << "a write went on before the server was done with the put";
        EXPECT_LE(written.waits, put.waits + 1);
        EXPECT_LE(written.roundTrips, put.roundTrips + 1);
    }
    ASSERT_TRUE(images->Put(window, FrameOf(*memory, whole)));
    EXPECT_EQ(Shown(), Frame(*memory));
}

// The check itself: a write into the memory after a put, without waiting for
// its completion, ends the program at once.
TEST_F(SharedPrimaryTest, AWriteThatDoesNotWaitForThePutIsCaught)
{
    if (!Open())
        return;
    std::unique_ptr<SurfaceMemory> memory = images->Make(window, static_cast<size_t>(kPitch) * kMemoryHeight);
    ASSERT_TRUE(memory);
    if (DefaultDepth(display, DefaultScreen(display)) != 24) {
        testsupport::CannotRunHere("Shared primary", "shown only on 24-bit servers here");
        return;
    }
    SharedImages::GuardWrites(true);
    ASSERT_TRUE(images->Put(window, FrameOf(*memory, {})));
    images->Finish(); // done, but the write does not ask
    GTEST_FLAG_SET(death_test_style, "fast");
    // The fault ends the child as it is, with no crash report left behind.
    EXPECT_DEATH(
        {
            std::signal(SIGSEGV, SIG_DFL);
            At(*memory, 1, 1) = 7;
        },
        "");
    memory->BeforeWrite();
    At(*memory, 1, 1) = 7;
    EXPECT_EQ(At(*memory, 1, 1), 7u);
}

} // namespace
