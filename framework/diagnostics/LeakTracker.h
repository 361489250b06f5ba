// The leak report and the debug text: a process-wide table of live allocations (address, size, source
// file and line) and, at exit when the report switch is on, the list of those still
// unfreed in "mem_leaks.txt" and the debug output. The product leaves the switch
// off and records no allocation. The table is guarded by the tracker's own lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct LeakRecord {
    int size = 0;
    std::string file;
    int line = 0;
};

class LeakTracker {
public:
    static void Init();
    // Writes the report when the switch is on, then stops tracking.
    static void Shutdown();
    static bool IsEnabled();
    static void SetReportSwitch(bool on);
    static void RecordAllocation(uint64_t address, int size, const std::string& file, int line);
    static void RecordFree(uint64_t address);
};

// Init at its making and Shutdown at its end: the process-wide objects hold one,
// so that the report comes after everything made later has gone.
class LeakTrackerLifetime {
public:
    LeakTrackerLifetime() { LeakTracker::Init(); }
    ~LeakTrackerLifetime() { LeakTracker::Shutdown(); }
    LeakTrackerLifetime(const LeakTrackerLifetime&) = delete;
    LeakTrackerLifetime& operator=(const LeakTrackerLifetime&) = delete;
};

// printf-style text with a wide format (conversions as FormatWideTextArgs takes
// them) sent to the debug output, narrowed; a text with a character that does not
// narrow goes as an empty one. No line end is added: the format carries its own.
void PrintDebugText(const char16_t* format, ...);

// The report's text for these records, with the time line as the C library's
// asctime gives it (ending in its own line feed).
std::string FormatLeakReport(const std::map<uint64_t, LeakRecord>& records, const std::string& timeText);
// Writes "mem_leaks.txt" in the current folder and the debug output; nothing when
// the tracker is not enabled or the file cannot be made.
void LeakReport();
