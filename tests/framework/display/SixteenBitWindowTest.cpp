// A window on a desktop that reports 16 bits (REEFCAST_DESKTOP_DEPTH=16) under
// the SDL back-end on a 24-bit X server: the display draws its frames in 5-6-5,
// and the window shows exactly those pixels, each channel its 5 or 6 bits on
// top. Runs where DISPLAY names a server (build.sh runs it under Xvfb at 24
// bits); says so and passes elsewhere.
#include "ScreenPixels.h"

#include "framework/core/AppFixture.h"
#include "framework/core/VelaAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Window.h"
#include "tests/support/CannotRunHere.h"
#include "tests/support/HangDeadline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace {

constexpr int kWidth = 64, kHeight = 48;

intptr_t WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return platform::GetWindowSystem().DefWindowProc(window, message, wParam, lParam);
}

class SixteenBitWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        app.reset();
        if (started)
            platform::StopPlatform();
        unsetenv("REEFCAST_DESKTOP_DEPTH");
    }

    TempFolder folder;
    std::unique_ptr<VelaAppBase> app;
    bool started = false;
};

TEST_F(SixteenBitWindowTest, AWindowShowsTheFiveSixFivePixelsItDrew)
{
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        testsupport::CannotRunHere("Sixteen-bit window", "no display");
        return;
    }
    if (ScreenDepth() != 24) {
        testsupport::CannotRunHere("Sixteen-bit window", "the server is not 24 bits deep");
        return;
    }
    setenv("REEFCAST_DESKTOP_DEPTH", "16", 1);
    std::string error;
    ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Sdl, error)) << error;
    started = true;
    platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
    platform::WindowSystem& windows = platform::GetWindowSystem();
    windows.RegisterWindowClass("TestWindow", &WindowProc, 0);

    app = std::make_unique<VelaAppBase>();
    app->exitHandler = [](int code) { throw ExitCalled(code); };
    app->programFolder = folder.Path();
    app->width = kWidth;
    app->height = kHeight;
    app->colorDepth = 32; // a full-screen mode's depth; a window takes the desktop's
    app->ddInterface = std::make_unique<DDInterface>(app.get());
    DDInterface& dd = *app->ddInterface;
    const platform::WindowHandle window
        = windows.CreateWindow(0, "TestWindow", u"test", platform::WS_POPUP, 0, 0, kWidth, kHeight);
    ASSERT_NE(window, platform::kNoWindow);
    windows.ShowWindow(window, platform::SW_SHOW);
    ASSERT_EQ(dd.InitDisplay(window, true), RESULT_OK);
    ASSERT_EQ(dd.pixelDepth, 16);

    // Each pixel its own 5-6-5 value.
    DDImage* screen = dd.GetScreenImage();
    ASSERT_TRUE(screen->LockSurface());
    const auto& locked = screen->lockDescription;
    ASSERT_EQ(locked.format.bitCount, 16u);
    std::vector<uint16_t> drawn;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto pixel = static_cast<uint16_t>((x % 32) << 11 | ((x + y) % 64) << 5 | ((x * y) % 32));
            std::memcpy(
                static_cast<uint8_t*>(locked.pixels) + static_cast<ptrdiff_t>(y) * locked.pitch + 2 * x, &pixel, 2);
            drawn.push_back(pixel);
        }
    screen->UnlockSurface();

    // Until the server has mapped the window, what is put there is lost: the
    // frame is shown again until the screen holds it.
    std::vector<uint32_t> shown;
    for (const testsupport::HangDeadline hang; !hang.Passed();) {
        platform::MessageRecord record;
        while (windows.PeekMessage(record)) { }
        ASSERT_TRUE(dd.PresentFrame(nullptr));
        shown = ScreenPixels(kWidth, kHeight); // the window lies at the top left
        bool same = shown.size() == drawn.size();
        for (size_t i = 0; same && i < drawn.size(); ++i)
            same = ((shown[i] >> 19) << 11 | ((shown[i] >> 10) & 63) << 5 | ((shown[i] >> 3) & 31)) == drawn[i];
        if (same)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(shown.size(), drawn.size());
    std::set<uint32_t> reds, greens, blues;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const uint32_t topBits = (shown[i] >> 19) << 11 | ((shown[i] >> 10) & 63) << 5 | ((shown[i] >> 3) & 31);
        ASSERT_EQ(topBits, drawn[i]) << "pixel " << i % kWidth << "," << i / kWidth;
        reds.insert(shown[i] >> 16);
        greens.insert((shown[i] >> 8) & 0xFF);
        blues.insert(shown[i] & 0xFF);
    }
    EXPECT_EQ(reds.size(), 32u);
    EXPECT_EQ(greens.size(), 64u);
    EXPECT_EQ(blues.size(), 32u);
}

} // namespace
