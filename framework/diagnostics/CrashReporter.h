// The crash catcher: an unhandled fault on any thread ends here. It asks the
// application to prepare (music off, window hidden, cursor back to the arrow),
// writes the application's crash summary to standard error, and hands the fault
// on to the handler that was installed before it. The report windows, the report
// file and its upload arrive with the crash subsystem.
#pragma once

#include <string>

// What the crash catcher asks of the application object, which implements it. Both
// run on the thread that faulted.
class CrashApplication {
public:
    virtual ~CrashApplication() = default;
    // Music off, window hidden, cursor back to the arrow.
    virtual void PrepareForCrash() = 0;
    // The lines of the report that describe the running program.
    virtual std::string GetCrashSummary() = 0;
};

// The crash catcher's own application pointer: set by the application's
// constructor and never cleared.
extern CrashApplication* gCrashApplication;
// The demo file to attach to a crash report.
extern std::string crashDemoFileName;

class CrashReporter {
public:
    static void Install();
    static void Uninstall();
    static bool IsInstalled();
    // The text written for a fault: a title line and the application's summary.
    static std::string BuildReportText(int signalNumber);
};
