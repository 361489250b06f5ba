// Starts the headless back-end for a benchmark that runs the application: its
// message boxes silent and the command line the game's own. False, with the
// benchmark marked as skipped for the reason, when the back-end cannot start.
#pragma once

#include "framework/platform/CommandLine.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessPlatform.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

inline bool StartHeadlessForBench(benchmark::State& state)
{
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    platform::GetHeadlessPlatform()->HeadlessMessageBoxes().SetEcho(false);
    platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
    return true;
}
