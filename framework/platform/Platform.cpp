// The platform selection and the running back-end.
#include "framework/platform/Platform.h"

#include "framework/platform/headless/HeadlessPlatform.h"
#include "framework/platform/sdl/SdlPlatform.h"

#include <cstdlib>
#include <stdexcept>

namespace platform {

namespace {

std::unique_ptr<PlatformBackend>& Running()
{
    // Built on first use and shared by every function here; the reference lets callers replace or
    // clear the owner.
    static std::unique_ptr<PlatformBackend> backend;
    return backend;
}

} // namespace

bool StartPlatform(std::string& error)
{
    const char* value = std::getenv("REEFCAST_PLATFORM");
    std::string name = value ? value : "";
    // Unset and empty both mean sdl. The comparison is exact, so "SDL" is refused.
    if (name.empty() || name == "sdl")
        return StartPlatform(PlatformKind::Sdl, error);
    if (name == "headless")
        return StartPlatform(PlatformKind::Headless, error);
    error = "REEFCAST_PLATFORM is set to \"" + name + "\"; it must be \"sdl\" (a window) or \"headless\".";
    return false;
}

bool StartPlatform(PlatformKind kind, std::string& error)
{
    // The old back-end goes before the new one is made, so a failed start leaves none running.
    StopPlatform();
    std::unique_ptr<PlatformBackend> backend;
    if (kind == PlatformKind::Headless) {
        backend = std::make_unique<HeadlessPlatform>();
    } else {
        std::string reason;
        backend = CreateSdlPlatform(reason);
        if (!backend) {
            error = "The sdl platform cannot open a window: " + reason
                + "\nRun under a display, or set REEFCAST_PLATFORM=headless to run without a window.";
            return false;
        }
    }
    // Stored only once fully built; until then GetPlatform throws.
    Running() = std::move(backend);
    return true;
}

void InstallPlatform(std::unique_ptr<PlatformBackend> backend)
{
    // The new back-end already exists here, so both are alive until the old one is destroyed. A
    // null pointer leaves the platform stopped.
    StopPlatform();
    Running() = std::move(backend);
}

void StopPlatform()
{
    // Harmless when nothing runs. References handed out by the getters dangle afterwards.
    Running().reset();
}

bool IsPlatformStarted()
{
    return Running() != nullptr;
}

PlatformKind GetPlatformKind()
{
    return GetPlatform().Kind();
}

PlatformBackend& GetPlatform()
{
    // The facility getters and GetPlatformKind all come through here, so each throws the same way
    // before a start.
    if (!Running())
        throw std::logic_error("the platform layer has not been started");
    return *Running();
}

WindowSystem& GetWindowSystem()
{
    return GetPlatform().Windows();
}

Dialogs& GetDialogs()
{
    return GetPlatform().MessageBoxes();
}

Shell& GetShell()
{
    return GetPlatform().Launcher();
}

DisplaySystem& GetDisplaySystem()
{
    return GetPlatform().Display();
}

} // namespace platform
