// The program's entry: starts the platform back-end that REEFCAST_PLATFORM names,
// then runs the application object through its life (construct, start up, run,
// delete). Until the game's own application class exists, the framework's own
// application runs: it opens its window and runs the main loop until closed.
#include "framework/core/PakInterface.h"
#include "framework/core/VelaAppBase.h"
#include "framework/platform/Clock.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Termination.h"
#include "framework/rasterizer/TriangleFillerTable.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // The pak file system is published before anything opens a file; it lives
    // for the whole process.
    new PakInterface();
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

    auto* app = new VelaAppBase();
    InitTriangleFillerTable(); // the software fillers, before anything is drawn
    app->companyName = "Cobaltwhisk";
    app->productName = "Lagoon_pet_store";
    app->registryKey = "Cobaltwhisk\\Reefcast";
    app->productVersion = "1.0";
    app->title = u"Reefcast";
    app->StartUp();
    app->RunApplication();
    delete app;

    platform::StopPlatform();
    return 0;
}
