// The platform selection: which back-end stands behind the window, dialogs and
// shell facilities. REEFCAST_PLATFORM picks it at start-up: "sdl" (the default,
// a real window) or "headless" (tests and CI: no window, scripted answers, a
// clock that only moves when told to). Every facility is reached through here.
#pragma once

#include "framework/platform/Dialogs.h"
#include "framework/platform/Display.h"
#include "framework/platform/Shell.h"
#include "framework/platform/Window.h"

#include <memory>
#include <string>

namespace platform {

enum class PlatformKind { Sdl, Headless };

// One back-end: the facilities it provides.
class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;
    virtual PlatformKind Kind() const = 0;
    virtual WindowSystem& Windows() = 0;
    virtual Dialogs& MessageBoxes() = 0;
    virtual Shell& Launcher() = 0;
    virtual DisplaySystem& Display() = 0;
};

// Reads REEFCAST_PLATFORM and starts that back-end. False with a message naming
// the variable when the value is unknown or the back-end cannot start (no display).
bool StartPlatform(std::string& error);
bool StartPlatform(PlatformKind kind, std::string& error);
// Installs a back-end made elsewhere (tests). Replaces any running one.
void InstallPlatform(std::unique_ptr<PlatformBackend> backend);
void StopPlatform();
bool IsPlatformStarted();
PlatformKind GetPlatformKind();
// The running back-end's facilities; the platform must be started.
PlatformBackend& GetPlatform();
WindowSystem& GetWindowSystem();
Dialogs& GetDialogs();
Shell& GetShell();
DisplaySystem& GetDisplaySystem();

} // namespace platform
