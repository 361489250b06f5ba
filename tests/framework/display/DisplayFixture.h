// A headless display for tests: the headless platform (its display facility can be
// given a desktop format and told to fail), an application of a chosen size and
// colour depth that owns a display object, a window to build the display on, and
// helpers to read and write surfaces and the shown frame.
#pragma once

#include "framework/core/AppFixture.h"
#include "framework/core/VelaAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

class DisplayTest : public HeadlessAppTest {
protected:
    void SetUp() override
    {
        HeadlessAppTest::SetUp();
        platform::GetWindowSystem().RegisterWindowClass("TestWindow", &TestWindowProc, 0);
    }

    void TearDown() override
    {
        // The application (and its display) goes while the platform still runs.
        app.reset();
        HeadlessAppTest::TearDown();
    }

    static intptr_t TestWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        return platform::GetWindowSystem().DefWindowProc(window, message, wParam, lParam);
    }

    platform::HeadlessDisplaySystem& Facility() { return headless->HeadlessDisplay(); }

    // An application of the size and depth with a display object and a window;
    // the display is not built yet.
    void MakeDisplayApp(int width, int height, int depth = 32)
    {
        app = std::make_unique<VelaAppBase>();
        app->exitHandler = [](int code) { throw ExitCalled(code); };
        app->width = width;
        app->height = height;
        app->colorDepth = depth;
        app->ddInterface = std::make_unique<DDInterface>(app.get());
        dd = app->ddInterface.get();
    }

    platform::WindowHandle MakeWindow(bool windowed)
    {
        platform::WindowSystem& windows = platform::GetWindowSystem();
        if (windowed)
            return windows.CreateWindow(0, "TestWindow", u"test", platform::WS_POPUP, 100, 50, app->width, app->height);
        return windows.CreateWindow(
            platform::WS_EX_TOPMOST, "TestWindow", u"test", platform::WS_POPUP, 0, 0, app->width, app->height);
    }

    // Builds the display: windowed on the desktop's format, or full screen in the
    // application's depth.
    DisplayResult Open(int width, int height, bool windowed, int depth = 32)
    {
        MakeDisplayApp(width, height, depth);
        window = MakeWindow(windowed);
        return dd->InitDisplay(window, windowed);
    }

    DDImage* Screen() { return dd->GetScreenImage(); }

    // The display in one of the checked formats.
    DisplayResult OpenLayout(int layout, int width, int height)
    {
        switch (layout) {
        case 1:
            Facility().SetDesktopFormat(platform::DisplayPixelFormat::Rgb565());
            return Open(width, height, true);
        case 2:
            Facility().SetSixteenBitFormat(platform::DisplayPixelFormat::Rgb555());
            return Open(width, height, false, 16);
        default:
            Facility().SetDesktopFormat(platform::DisplayPixelFormat::Rgb888());
            return Open(width, height, true);
        }
    }

    // Raw pixels of an image's surface.
    uint32_t RawPixel(DDImage* image, int x, int y)
    {
        EXPECT_TRUE(image->LockSurface());
        const auto& d = image->lockDescription;
        const auto* row = static_cast<const uint8_t*>(d.pixels) + static_cast<ptrdiff_t>(y) * d.pitch;
        uint32_t value = 0;
        if (d.format.bitCount == 16) {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            value = v;
        } else {
            std::memcpy(&value, row + 4 * x, 4);
        }
        image->UnlockSurface();
        return value;
    }

    void SetRawPixel(DDImage* image, int x, int y, uint32_t value)
    {
        ASSERT_TRUE(image->LockSurface());
        const auto& d = image->lockDescription;
        auto* row = static_cast<uint8_t*>(d.pixels) + static_cast<ptrdiff_t>(y) * d.pitch;
        if (d.format.bitCount == 16) {
            uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(row + 2 * x, &v, 2);
        } else {
            std::memcpy(row + 4 * x, &value, 4);
        }
        image->UnlockSurface();
    }

    std::vector<uint32_t> RawSurface(DDImage* image)
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                out.push_back(RawPixel(image, x, y));
        return out;
    }

    // Fills the surface with random pixels of its depth (the top byte of 32-bit
    // pixels too).
    void Scramble(DDImage* image, std::mt19937& random)
    {
        bool sixteen = dd->pixelDepth == 16;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                SetRawPixel(image, x, y, sixteen ? random() & 0xFFFF : random());
    }

    std::unique_ptr<VelaAppBase> app;
    DDInterface* dd = nullptr;
    platform::WindowHandle window = platform::kNoWindow;
};

// The display formats the software drawing is checked in (OpenLayout): 0 windowed
// on a 32-bit desktop, 1 windowed on a 5-6-5 desktop, 2 full screen in 16 bits
// laid out 5-5-5.
inline const char* LayoutName(int layout)
{
    return layout == 0 ? "888" : layout == 1 ? "565" : "555";
}
