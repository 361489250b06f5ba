// The crash catcher: an unhandled fault on any thread ends here. It asks the
// application to prepare (music off, window hidden, cursor back to the arrow),
// builds the report (what happened and where, the call stack with symbols, the
// registers, the system and the application's own summary), puts it on the
// clipboard, writes "crash.txt", finishes the demo being recorded, shows the
// fatal-error window and hands the fault on to the handler that was installed
// before it, which ends the process.
#pragma once

#include "framework/platform/FaultHandler.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the crash catcher, the report upload and its HTTP transfer ask of the
// application object, which implements it. The crash hooks run on the thread that
// faulted; the demo hooks of the transfer on the thread that polls it.
class CrashApplication {
public:
    virtual ~CrashApplication() = default;
    // Music off, window hidden, cursor back to the arrow.
    virtual void PrepareForCrash() = 0;
    // The lines of the report that describe the running program.
    virtual std::string GetCrashSummary() = 0;
    virtual void CopyTextToClipboard(const std::string&) { }
    // Ends the demo being recorded with a long idle command, writes its file and
    // stops recording and playback. Gives the demo file to attach (the recorded one,
    // or the one the application names for crashes) and whether to attach it.
    virtual bool FinishDemoForCrash(std::string& demoFile)
    {
        (void)demoFile;
        return false;
    }
    // What the report form names the program by.
    virtual std::string GetCrashProductName() { return std::string(); }
    virtual std::string GetCrashProductVersion() { return std::string(); }
    // Extra form fields (name, value) sent before the report's own.
    virtual std::vector<std::pair<std::string, std::string>> GetCrashFormFields() { return {}; }
    // The bytes of the demo file to attach; empty when it cannot be read.
    virtual std::string LoadCrashDemoAttachment() { return std::string(); }
    // HTTP results pass through the demo stream: written while recording, read back
    // (and no connection made) while playing.
    virtual bool IsPlayingDemo() { return false; }
    virtual void RecordTransferResult(uint32_t transferId, int result, const std::string& content)
    {
        (void)transferId, (void)result, (void)content;
    }
    // The recorded result of this transfer when it is due now; false leaves it in the stream.
    virtual bool TakeTransferResult(uint32_t transferId, int& result, std::string& content)
    {
        (void)transferId, (void)result, (void)content;
        return false;
    }
};

// The crash catcher's own application pointer: set by the application's
// constructor and never cleared.
extern CrashApplication* gCrashApplication;
// The demo file to attach to a crash report.
extern std::string crashDemoFileName;

// The exception codes a report names, and the fault each signal stands for.
namespace CrashCodes {
constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kStackOverflow = 0xC00000FD;
// What an abort is reported as: a code outside the table, so "Unknown exception".
constexpr uint32_t kAbort = 0x40000015;
} // namespace CrashCodes

// The name of an exception code; nullptr when the table has none.
const char* ExceptionName(uint32_t code);
// The exception code for a fault signal and its kind.
uint32_t ExceptionCodeForFault(const platform::FaultInfo& info);

// The report's text before the map file's symbols, and its title
// ("Exception at SSSS:OOOOOOOO").
struct CrashReportText {
    std::string text;
    std::string title;
};
CrashReportText ComposeCrashReport(const platform::FaultInfo& info, CrashApplication* application);

// Writes the report to "crash.txt" in the current folder, replacing an earlier
// one; when that folder cannot be written, to "crash.txt" in the application-data
// folder. Returns the path written, or an empty text when neither could be.
std::string WriteCrashReportFile(const std::string& text);

// Builds, stores, writes and shows the report for a fault; the whole path of a crash.
// The report is written on the faulting thread; the application is readied for
// the crash and the window shown on the main thread (platform::FinishFaultOnMainThread).
void BuildCrashReport(const platform::FaultInfo& info);

class CrashReporter {
public:
    static void Install();
    static void Uninstall();
    static bool IsInstalled();
    // The fault callback: builds the report and shows it.
    static void HandleException(const platform::FaultInfo& info);
};
