// The crash catcher and the report's text.
#include "framework/diagnostics/CrashReporter.h"

#include "framework/core/Common.h"
#include "framework/diagnostics/CrashReportWindows.h"
#include "framework/diagnostics/MapFileSymbols.h"
#include "framework/platform/CodeAddresses.h"
#include "framework/platform/Files.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>

CrashApplication* gCrashApplication = nullptr;
std::string crashDemoFileName;

namespace {

struct ExceptionRow {
    uint32_t code;
    const char* name;
};

constexpr ExceptionRow kExceptionNames[] = {
    { 0x40000005, "Segment Notification" },
    { 0x80000003, "Breakpoint" },
    { 0x80000004, "Single step" },
    { 0x00000000, "Wait 0" },
    { 0x00000080, "Abandoned Wait 0" },
    { 0x000000C0, "User APC" },
    { 0x00000102, "Timeout" },
    { 0x00000103, "Pending" },
    { 0x80000001, "Guard Page Violation" },
    { 0x80000002, "Data Type Misalignment" },
    { 0xC0000005, "Access Violation" },
    { 0xC0000006, "In Page Error" },
    { 0xC0000017, "No Memory" },
    { 0xC000001D, "Illegal Instruction" },
    { 0xC0000025, "Noncontinuable Exception" },
    { 0xC0000026, "Invalid Disposition" },
    { 0xC000008C, "Array Bounds Exceeded" },
    { 0xC000008D, "Float Denormal Operand" },
    { 0xC000008E, "Divide by Zero" },
    { 0xC000008F, "Float Inexact Result" },
    { 0xC0000090, "Float Invalid Operation" },
    { 0xC0000091, "Float Overflow" },
    { 0xC0000092, "Float Stack Check" },
    { 0xC0000093, "Float Underflow" },
    { 0xC0000094, "Integer Divide by Zero" },
    { 0xC0000095, "Integer Overflow" },
    { 0xC0000096, "Privileged Instruction" },
    { 0xC00000FD, "Stack Overflow" },
    { 0xC000013A, "Ctrl+C Exit" },
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0)
        return std::string();
    return std::string(text, std::min<size_t>(size_t(length), sizeof text - 1));
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AppendCallStack(const platform::FaultInfo& info, std::string& text)
{
    for (int i = 0; i < info.frameCount; ++i) {
        const uint64_t address = info.frames[i];
        // Past the first frame the addresses are return addresses: the call lies
        // just before them.
        const uint64_t lookup = i == 0 ? address : address - 1;
        platform::CodeLocation location;
        const bool inModule = platform::DescribeCodeAddress(lookup, location);
        if (!location.function.empty()) {
            text += Format("%016llX ", static_cast<unsigned long long>(address)) + location.function
                + Format("+%llX\r\n", static_cast<unsigned long long>(location.functionOffset + (lookup != address)));
            if (!location.sourceFile.empty())
                text += "    " + location.sourceFile + Format(" line %d\r\n", location.line);
        } else {
            text += Format("%016llX %04X:%08X ", static_cast<unsigned long long>(address),
                        inModule ? unsigned(location.segment) : 0u, inModule ? unsigned(location.segmentOffset) : 0u)
                + FileNamePart(location.modulePath) + "\r\n";
        }
    }
    if (info.frameCount == 0)
        text += Format("%016llX %04X:%08X\r\n", static_cast<unsigned long long>(info.instructionAddress), 0u, 0u);
}

void AppendRegisters(const platform::FaultInfo& info, std::string& text)
{
    for (int i = 0; i < info.registerCount; ++i) {
        const platform::FaultRegister& reg = info.registers[i];
        text += Format("%s:%016llX", reg.name, static_cast<unsigned long long>(reg.value));
        text += (i % 4 == 3 || i + 1 == info.registerCount) ? "\r\n" : " ";
    }
}

} // namespace

const char* ExceptionName(uint32_t code)
{
    for (const ExceptionRow& row : kExceptionNames)
        if (row.code == code)
            return row.name;
    return nullptr;
}

uint32_t ExceptionCodeForFault(const platform::FaultInfo& info)
{
    switch (info.signalNumber) {
    case SIGSEGV:
        return info.stackOverflow ? CrashCodes::kStackOverflow : CrashCodes::kAccessViolation;
    case SIGBUS:
        return info.signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
        switch (info.signalCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    case SIGILL:
        return (info.signalCode == ILL_PRVOPC || info.signalCode == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
    case SIGABRT:
        return CrashCodes::kAbort;
    default:
        return 0xE0000000u | uint32_t(info.signalNumber);
    }
}

CrashReportText ComposeCrashReport(const platform::FaultInfo& info, CrashApplication* application)
{
    CrashReportText report;
    std::string& text = report.text;
    const uint32_t code = ExceptionCodeForFault(info);
    const unsigned long long address = info.instructionAddress;
    if (const char* name = ExceptionName(code))
        text = Format(
            "Exception: %s (code 0x%x) at address %016llX in thread %X\r\n", name, code, address, info.threadId);
    else
        text = Format(
            "Unknown exception: (code 0x%x) at address %016llX in thread %X\r\n", code, address, info.threadId);

    platform::CodeLocation location;
    unsigned segment = 0, offset = 0;
    std::string moduleName;
    if (platform::DescribeCodeAddress(info.instructionAddress, location)) {
        moduleName = FileNamePart(location.modulePath);
        segment = unsigned(location.segment);
        offset = unsigned(location.segmentOffset);
    }
    text += "Module: " + moduleName + "\r\n";
    text += Format("Logical Address: %04X:%08X\r\n", segment, offset);
    text += "\r\n";
    report.title = Format("Exception at %04X:%08X", segment, offset);

    AppendCallStack(info, text);
    text += "\r\n";
    AppendRegisters(info, text);
    text += "\r\n";

    const std::string system = platform::DescribeSystem();
    if (!system.empty())
        text += "System: " + system + "\r\n";
    if (application) {
        const std::string summary = application->GetCrashSummary();
        if (!summary.empty())
            text += "\r\n" + summary;
    }
    return report;
}

std::string WriteCrashReportFile(const std::string& text)
{
    const std::string contents = text + "\r\n";
    // The game's folder may be shared with others who can write in it: a
    // "crash.txt" link planted there must not lead the report to another file.
    // The report replaces the link itself, here and in the fallback.
    if (platform::WriteFileAtomically("crash.txt", contents.data(), contents.size(), platform::FileLinks::kReplace))
        return "crash.txt";
    // The program's folder may be read-only (an installed game): the report goes
    // where the program keeps its other files rather than nowhere.
    const std::string folder = GetAppDataFolder();
    if (folder.empty())
        return std::string();
    const std::string path = folder + "crash.txt";
    if (platform::WriteFileAtomically(path, contents.data(), contents.size(), platform::FileLinks::kReplace))
        return path;
    return std::string();
}

namespace {

// The report as first composed, for the clipboard; kept for the part of the crash
// the main thread finishes.
std::string crashClipboardText;

// What a crash shows: the application is readied for it (music off, window
// hidden), the report copied and the crash window shown. It calls on the display
// and the window system, so it runs on the main thread.
void FinishCrashOnMainThread()
{
    CrashApplication* application = gCrashApplication;
    CrashReportState& state = GetCrashReportState();
    if (application) {
        application->PrepareForCrash();
        application->CopyTextToClipboard(crashClipboardText);
        std::string demoFile;
        state.demoAttached = application->FinishDemoForCrash(demoFile);
        crashDemoFileName = demoFile;
    }
    ShowFatalErrorWindow(state, application);
}

} // namespace

void BuildCrashReport(const platform::FaultInfo& info)
{
    CrashApplication* application = gCrashApplication;
    CrashReportText report = ComposeCrashReport(info, application);
    crashClipboardText = report.text;

    // Written on the faulting thread, so that the report is kept even when the
    // main thread is stuck and never shows the window; and written first, before
    // any other file is read, so that a map file that cannot be read (too large,
    // a pipe, damaged) costs the report its symbols, never the report itself.
    WriteCrashReportFile(report.text);

    // The map file after, within its row's bound; the report is written again
    // with the symbols it gave.
    MapFileSymbols mapFile;
    if (mapFile.LoadFromFolder(".")) {
        const std::string symbolised = mapFile.Symbolise(report.text);
        if (symbolised != report.text) {
            report.text = symbolised;
            WriteCrashReportFile(report.text);
        }
    }

    CrashReportState& state = GetCrashReportState();
    state.title = report.title;
    state.text = report.text;
    state.demoAttached = false;
    platform::FinishFaultOnMainThread(FinishCrashOnMainThread);
}

void CrashReporter::Install()
{
    platform::InstallFaultHandler(HandleException);
}

void CrashReporter::Uninstall()
{
    platform::RemoveFaultHandler();
}

bool CrashReporter::IsInstalled()
{
    return platform::IsFaultHandlerInstalled();
}

void CrashReporter::HandleException(const platform::FaultInfo& info)
{
    BuildCrashReport(info);
}
