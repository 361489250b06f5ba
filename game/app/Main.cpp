// The program's entry: starts the platform back-end that REEFCAST_PLATFORM names,
// then runs the game's application through its life (construct, start up, run,
// delete).
#include "framework/core/PakInterface.h"
#include "framework/platform/Clock.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Platform.h"
#include "framework/platform/ProcessDevice3D.h"
#include "framework/platform/Termination.h"
#include "game/app/GameApp.h"
#include "game/levels/GameScreenSet.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    // Started again by itself to hold the hardware test's OpenGL: only that.
    if (platform::Serve3DDeviceWhenAsked())
        return 0;
    // The pak file system is published before anything opens a file; it lives
    // for the whole process.
    auto* pak = new PakInterface();
    platform::SetCommandLineArguments(argc, argv);
    // SIGINT and SIGTERM end the program in order through its main loop.
    platform::WatchTerminationSignals();
    std::string error;
    if (!platform::StartPlatform(error)) {
        std::fprintf(stderr, "reefcast: %s\n", error.c_str());
        return 1;
    }
    // The program keeps real time without a window too: the headless back-end's
    // own clock moves only when a test moves it.
    platform::SetClock(nullptr);

    auto* app = new GameApp(std::make_unique<GameScreenSet>());
    app->StartUp();
    app->RunApplication();
    // A fatal error shown in a box ends the run in order, with a failure status.
    const int status = app->exitStatus;
    delete app;
    delete pak;

    platform::StopPlatform();
    return status;
}
