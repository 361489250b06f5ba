// The allocation table and its report.
#include "framework/diagnostics/LeakTracker.h"

#include "framework/core/Common.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

struct TrackerState {
    std::mutex lock;
    std::map<uint64_t, LeakRecord> table; // guarded by lock
    bool enabled = false;
    bool reportSwitch = false; // the product never sets it
};

TrackerState& Tracker()
{
    static TrackerState state;
    return state;
}

// The line for one record; the file name goes in whole, of any length.
std::string RecordLine(const LeakRecord& record)
{
    char numbers[96];
    std::snprintf(
        numbers, sizeof numbers, "(%d) : Leak %d byte%s\n", record.line, record.size, record.size > 1 ? "s" : "");
    return record.file + numbers;
}

const char* const kRule = "-----------------------------------------------------------\n";

} // namespace

void LeakTracker::Init()
{
    TrackerState& state = Tracker();
    std::lock_guard<std::mutex> guard(state.lock);
    state.table.clear();
    state.enabled = true;
}

void LeakTracker::Shutdown()
{
    TrackerState& state = Tracker();
    if (state.reportSwitch)
        LeakReport();
    std::lock_guard<std::mutex> guard(state.lock);
    state.enabled = false;
    state.table.clear();
}

bool LeakTracker::IsEnabled()
{
    return Tracker().enabled;
}

void LeakTracker::SetReportSwitch(bool on)
{
    Tracker().reportSwitch = on;
}

void LeakTracker::RecordAllocation(uint64_t address, int size, const std::string& file, int line)
{
    TrackerState& state = Tracker();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.enabled)
        state.table[address] = LeakRecord { size, file, line };
}

void LeakTracker::RecordFree(uint64_t address)
{
    TrackerState& state = Tracker();
    std::lock_guard<std::mutex> guard(state.lock);
    state.table.erase(address);
}

void PrintDebugText(const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::u16string text = FormatWideTextArgs(format, arguments);
    va_end(arguments);
    platform::DebugOutput(WideToNarrow(text));
}

std::string FormatLeakReport(const std::map<uint64_t, LeakRecord>& records, const std::string& timeText)
{
    std::string report = "Memory Leak Report for " + timeText + "\n";
    int64_t total = 0;
    for (const auto& [address, record] : records) {
        report += RecordLine(record);
        total += record.size;
    }
    report += kRule;
    char line[96];
    std::snprintf(line, sizeof line, "Total Unfreed: %lld bytes (%lldKB)\n\n", static_cast<long long>(total),
        static_cast<long long>(total / 1024));
    report += line;
    return report;
}

void LeakReport()
{
    TrackerState& state = Tracker();
    if (!state.enabled)
        return;
    std::lock_guard<std::mutex> guard(state.lock);
    const std::time_t now = std::time(nullptr);
    char timeText[64] = "\n";
    // At exit, with the program's threads ended: the C library's shared time buffer is safe.
    if (const std::tm* local = std::localtime(&now))
        std::strftime(timeText, sizeof timeText, "%a %b %e %H:%M:%S %Y\n", local);
    const std::string report = FormatLeakReport(state.table, timeText);
    // Written whole or not at all, as the program's other files: the report is
    // written at the exit, which a termination signal's watchdog may end at any
    // instant. The current folder is the game's, which others may write in: a
    // link there is not followed.
    platform::WriteFileAtomically("mem_leaks.txt", report.data(), report.size(), platform::FileLinks::kReplace);
    platform::DebugOutput("\n");
    platform::DebugOutput(report);
}
