// The debug-output sink: where the framework's diagnostics go (run statistics,
// display trace lines). Silent by default; REEFCAST_DEBUG_OUTPUT=1 in the
// environment sends them to standard error, and tests can capture them.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

void DebugOutput(std::string_view text);

// Replaces the sink for as long as the capture lives (tests); captures nest.
class DebugOutputCapture {
public:
    explicit DebugOutputCapture(std::function<void(std::string_view)> sink);
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

private:
    std::function<void(std::string_view)> previous;
};

} // namespace platform
