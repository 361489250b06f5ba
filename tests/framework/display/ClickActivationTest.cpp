// A press on a window that is not active activates it before the press arrives,
// under the SDL back-end on an X server without a window manager, where nothing
// else gives the window the keyboard (the game's buttons act only while it is
// active). Runs where DISPLAY names a server (build.sh runs it under Xvfb);
// says so and passes elsewhere.
#include "framework/platform/Messages.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Window.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

intptr_t WindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return platform::GetWindowSystem().DefWindowProc(window, message, wParam, lParam);
}

// The messages posted until `done` says so (or a bound of tries runs out): the
// back-end reads SDL's queue at its own pace, not at every look.
template <typename Done> std::vector<platform::MessageRecord> Pump(platform::WindowSystem& windows, Done done)
{
    std::vector<platform::MessageRecord> records;
    for (int attempt = 0; attempt < 1000 && !done(records); ++attempt) {
        platform::MessageRecord record;
        while (windows.PeekMessage(record))
            records.push_back(record);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return records;
}

class ClickActivationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (started)
            platform::StopPlatform();
    }

    bool started = false;
};

TEST_F(ClickActivationTest, APressOnAnInactiveWindowActivatesItFirst)
{
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        std::printf("Click activation not tested: no display\n");
        return;
    }
    std::string error;
    ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Sdl, error)) << error;
    started = true;
    platform::WindowSystem& windows = platform::GetWindowSystem();
    windows.RegisterWindowClass("ClickWindow", &WindowProc, 0);
    const platform::WindowHandle window
        = windows.CreateWindow(0, "ClickWindow", u"test", platform::WS_POPUP, 0, 0, 64, 48);
    ASSERT_NE(window, platform::kNoWindow);
    windows.ShowWindow(window, platform::SW_SHOW);
    Pump(windows, [](const auto& records) { return records.size() > 0; });

    SDL_Window* sdlWindow = nullptr;
    for (uint32_t id = 1; id < 64 && !sdlWindow; ++id)
        sdlWindow = SDL_GetWindowFromID(id);
    ASSERT_NE(sdlWindow, nullptr);
    const uint32_t windowId = SDL_GetWindowID(sdlWindow);

    // Whatever the server did at the map, the window is inactive now.
    SDL_Event lost {};
    lost.type = SDL_WINDOWEVENT;
    lost.window.windowID = windowId;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&lost), 1);
    Pump(windows, [&](const auto&) { return windows.GetActiveWindow() == platform::kNoWindow; });
    ASSERT_EQ(windows.GetActiveWindow(), platform::kNoWindow);

    SDL_Event press {};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = windowId;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.clicks = 1;
    press.button.x = 10;
    press.button.y = 12;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    const std::vector<platform::MessageRecord> records = Pump(windows, [](const auto& records) {
        for (const platform::MessageRecord& record : records)
            if (record.message == platform::WM_LBUTTONDOWN)
                return true;
        return false;
    });

    int activation = -1, down = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].message == platform::WM_ACTIVATEAPP && records[i].wParam == 1 && activation < 0)
            activation = static_cast<int>(i);
        if (records[i].message == platform::WM_LBUTTONDOWN && down < 0)
            down = static_cast<int>(i);
    }
    ASSERT_GE(down, 0) << "the press did not arrive";
    ASSERT_GE(activation, 0) << "the press did not activate the window";
    EXPECT_LT(activation, down) << "the window was activated only after the press";
    EXPECT_EQ(windows.GetActiveWindow(), window);
}

} // namespace
