// The frame profiler and the tick rate.
#include "framework/diagnostics/FrameProfiler.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// Times named stretches of code in two stages. While the profiler runs, a begin or end only
// appends a stamped record to a vector, which keeps the work inside the measured code small. Stop
// then folds the records, in the order they were queued, into one section per name and converts
// ticks to milliseconds, and BuildReport prints what Stop left behind. All steps share one state
// object, so the order is Start, samples, Stop, report.
struct ProfileSample {
    const char* name;
    uint64_t ticks;
    bool begin;
};

// Stop fills `totalMs` and turns `longest` from ticks into milliseconds in place. `depth` counts
// the begins still open.
struct ProfileSection {
    int calls = 0;
    uint64_t startTicks = 0;
    uint64_t totalTicks = 0;
    double totalMs = 0;
    double longest = 0;
    int depth = 0;
};

struct CaseInsensitiveLess {
    // As the C library's case-insensitive comparison orders narrow texts: by lower case.
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i) {
            // The cast matters: std::tolower is undefined for the negative values a plain char can
            // hold.
            const int ca = std::tolower(static_cast<unsigned char>(a[i]));
            const int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca < cb;
        }
        // With the common part equal the shorter name sorts first; without this "Draw" and
        // "DrawText" would share one section.
        return a.size() < b.size();
    }
};

struct ProfilerState {
    bool running = false;
    uint64_t startTicks = 0;
    uint64_t overheadTicks = 0;
    double totalTime = 0;
    std::vector<ProfileSample> samples;
    std::map<std::string, ProfileSection, CaseInsensitiveLess> sections;
    uint64_t (*tickSource)() = nullptr;
    int64_t tickRate = 0;
};

ProfilerState& State()
{
    static ProfilerState state;
    return state;
}

int64_t cachedTicksPerSecond = 0;

uint64_t Ticks()
{
    ProfilerState& state = State();
    return state.tickSource ? state.tickSource() : ReadCpuTicks();
}

// Only the outermost pair of a nested name is timed, so recursion is not counted twice. Begins at
// 100 and 150 with ends at 200 and 300 give 2 calls, but one duration of 300 - 100 = 200 ticks.
void AccumulateSample(const ProfileSample& sample)
{
    auto& sections = State().sections;
    if (sample.begin) {
        ProfileSection& section = sections[sample.name];
        ++section.calls;
        if (section.depth++ == 0)
            section.startTicks = sample.ticks;
        return;
    }
    // Looked up with find, not [], so that an end whose name never began adds no empty section to
    // the report.
    auto found = sections.find(sample.name);
    if (found == sections.end())
        return;
    ProfileSection& section = found->second;
    if (section.depth-- == 1) {
        const uint64_t duration = sample.ticks - section.startTicks;
        section.totalTicks += duration;
        if (double(duration) > section.longest)
            section.longest = double(duration);
    }
}

void FlushSamples()
{
    ProfilerState& state = State();
    const uint64_t t0 = Ticks();
    for (const ProfileSample& sample : state.samples)
        AccumulateSample(sample);
    state.samples.clear();
    state.overheadTicks += Ticks() - t0;
}

std::string FormatNumbers(const char* format, double a, double b, double c, double d, int calls)
{
    char text[160];
    // `calls` is the last parameter but is passed first, because the format starts with its %d.
    std::snprintf(text, sizeof text, format, calls, a, b, c, d);
    return text;
}

} // namespace

uint64_t ReadCpuTicks()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
#endif
}

int64_t MeasureCpuTicksPerSecond()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point target = Clock::now() + std::chrono::milliseconds(10);
    const uint64_t t0 = ReadCpuTicks();
    // Spins instead of sleeping: a sleep may overrun the target by far, and the factor below
    // relies on a window of 10 ms.
    while (Clock::now() < target) { }
    const uint64_t t1 = ReadCpuTicks();
    // 100 windows of 10 ms make a second: 30,000,000 ticks counted here give 3,000,000,000.
    return int64_t(t1 - t0) * 100;
}

int64_t GetCpuTicksPerSecond()
{
    // A rate set along with a tick source wins over the measured one; a rate of 0 falls through to
    // the measurement.
    if (State().tickRate > 0)
        return State().tickRate;
    if (cachedTicksPerSecond <= 0) {
        cachedTicksPerSecond = MeasureCpuTicksPerSecond();
        // Callers divide by the rate, so it must not be 0.
        if (cachedTicksPerSecond <= 0)
            cachedTicksPerSecond = 1;
    }
    return cachedTicksPerSecond;
}

bool FrameProfiler::IsRunning()
{
    return State().running;
}

void FrameProfiler::Start()
{
    ProfilerState& state = State();
    state.sections.clear();
    state.samples.clear();
    state.overheadTicks = 0;
    state.running = true;
    // Stamped last, so that clearing the old run is not part of the new one.
    state.startTicks = Ticks();
}

void FrameProfiler::Stop()
{
    ProfilerState& state = State();
    const uint64_t now = Ticks();
    FlushSamples();
    state.running = false;
    const double rate = double(GetCpuTicksPerSecond());
    state.totalTime = double(now - state.overheadTicks - state.startTicks) * 1000 / rate;
    for (auto& [name, section] : state.sections) {
        section.totalMs = double(section.totalTicks) * 1000 / rate;
        section.longest = section.longest * 1000 / rate;
    }
}

std::string FrameProfiler::BuildReport()
{
    const ProfilerState& state = State();
    char line[64];
    std::snprintf(line, sizeof line, "Total Time: %.2f\n", state.totalTime);
    std::string report = line;
    for (const auto& [name, section] : state.sections) {
        // The name goes in as it is, of any length; only the numbers are formatted.
        const double share = state.totalTime != 0 ? section.totalMs / state.totalTime * 100 : 0;
        // Nested calls count here too: 200 ms over 2 calls, one inside the other, averages 100 ms.
        const double average = section.calls != 0 ? section.totalMs / section.calls : 0;
        report += name;
        report += FormatNumbers(" (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", share, section.totalMs,
            average, section.longest, section.calls);
    }
    return report;
}

void FrameProfiler::AddSample(const char* name, bool begin)
{
    AddSampleAt(name, begin, Ticks());
}

void FrameProfiler::AddSampleAt(const char* name, bool begin, uint64_t ticks)
{
    ProfilerState& state = State();
    if (state.running)
        state.samples.push_back(ProfileSample { name, ticks, begin });
}

void FrameProfiler::SetTickSource(uint64_t (*ticks)(), int64_t ticksPerSecond)
{
    State().tickSource = ticks;
    // Without a source the rate is dropped as well, so processor ticks are not divided by a test's
    // rate.
    State().tickRate = ticks ? ticksPerSecond : 0;
}
