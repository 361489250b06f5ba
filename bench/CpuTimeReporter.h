// A console reporter that also keeps each benchmark's CPU time per iteration,
// for the ratio tables the comparison programs print after their runs. With
// --benchmark_repetitions the median of the repetitions is kept (also when only
// the aggregates are reported). CPU time, not wall time: the machines these run
// on are often shared, and a preempted run's wall time says nothing of the code.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class CpuTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                samples[name].push_back(run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The CPU time per iteration of the named benchmark (in its time unit), or 0
    // when it did not run.
    double Time(const std::string& name) const
    {
        if (auto found = medians.find(name); found != medians.end())
            return found->second;
        auto found = samples.find(name);
        if (found == samples.end() || found->second.empty())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

private:
    std::map<std::string, double> medians;
    std::map<std::string, std::vector<double>> samples;
};
