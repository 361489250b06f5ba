// The process-wide objects that exist before the program's entry runs, made in
// one place so that their order is fixed (C++ leaves the order of static
// initialisation across files open): the crash filter, the stopwatch, the HTTP
// transfer, the random generator with its default seed, the default dialog button
// texts and the leak tracker. They are made before the entry and destroyed after it
// ends, in the reverse order.
#pragma once

#include "framework/diagnostics/HTTPTransfer.h"
#include "framework/diagnostics/LeakTracker.h"
#include "framework/diagnostics/Stopwatch.h"

#include <string>

class RandomGenerator;

// Installs the crash catcher's fault filter for its lifetime, keeping the previous one.
class CrashFilterInstallation {
public:
    CrashFilterInstallation();
    ~CrashFilterInstallation();
    CrashFilterInstallation(const CrashFilterInstallation&) = delete;
    CrashFilterInstallation& operator=(const CrashFilterInstallation&) = delete;
};

struct ProcessObjects {
    ProcessObjects();
    ProcessObjects(const ProcessObjects&) = delete;
    ProcessObjects& operator=(const ProcessObjects&) = delete;

    // In this order. The pak file system is made and published by the program's
    // entry, before anything opens a file (a test program runs without one).
    CrashFilterInstallation crashFilter;
    Stopwatch& stopwatch; // GetProcessStopwatch()
    HTTPTransfer& httpTransfer; // GetHTTPTransfer(): the crash report upload's
    RandomGenerator& randomGenerator; // seeded 4357 until the application reseeds it
    const std::u16string dialogYesLabel = u"Yes";
    const std::u16string dialogNoLabel = u"No";
    const std::u16string dialogOkLabel = u"OK";
    const std::u16string dialogCancelLabel = u"CANCEL";
    LeakTrackerLifetime leakTracker; // its report switch stays off
};

ProcessObjects& GetProcessObjects();
