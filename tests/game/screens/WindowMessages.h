// The window system's messages handed to a headless or windowed game between
// its updates.
#pragma once

#include "framework/platform/Platform.h"
#include "framework/platform/Window.h"
#include "game/app/GameApp.h"

namespace gametest {

// Hands the window system's messages to the application and lets it dispatch
// every one it queued.
inline void PumpWindowMessages(GameApp& app)
{
    platform::WindowSystem& windows = platform::GetWindowSystem();
    platform::MessageRecord record;
    while (!app.shutDown && windows.PeekMessage(record))
        windows.DispatchMessage(record);
    while (!app.shutDown && app.ProcessDeferredMessages()) { }
}

} // namespace gametest
