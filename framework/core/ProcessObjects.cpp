// The process-wide objects, made before the entry.
#include "framework/core/ProcessObjects.h"

#include "framework/core/RandomGenerator.h"
#include "framework/diagnostics/CrashReporter.h"

CrashFilterInstallation::CrashFilterInstallation()
{
    CrashReporter::Install();
}

CrashFilterInstallation::~CrashFilterInstallation()
{
    CrashReporter::Uninstall();
}

ProcessObjects::ProcessObjects()
    : stopwatch(GetProcessStopwatch())
    , httpTransfer(GetHTTPTransfer())
    , randomGenerator(GetRandomGenerator())
{
    stopwatch.Reset();
}

ProcessObjects& GetProcessObjects()
{
    static ProcessObjects objects;
    return objects;
}

namespace {

// Makes the objects during static initialisation, before the entry runs; any
// earlier use (another module's initialiser) makes them then instead.
[[maybe_unused]] const bool madeBeforeEntry = (GetProcessObjects(), true);

} // namespace
