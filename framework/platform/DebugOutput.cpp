// The debug-output sink and its capture.
#include "framework/platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Held both while the sink runs and while it is swapped, so output from different threads stays
// whole. The mutex is not recursive: a sink must not call DebugOutput or create or destroy a
// capture.
std::mutex sinkMutex;

std::function<void(std::string_view)>& Sink()
{
    static std::function<void(std::string_view)> sink;
    return sink;
}

bool StandardErrorWanted()
{
    // Read once, at the first uncaptured output; later changes to the environment have no effect.
    // Unset, empty and "0" mean silent.
    static const bool wanted = [] {
        const char* value = std::getenv("REEFCAST_DEBUG_OUTPUT");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return wanted;
}

} // namespace

void DebugOutput(std::string_view text)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (Sink()) {
        Sink()(text);
    } else if (StandardErrorWanted()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

DebugOutputCapture::DebugOutputCapture(std::function<void(std::string_view)> sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    previous = std::move(Sink());
    Sink() = std::move(sink);
}

// Captures must end in reverse order of creation, or an outdated sink is put back.
DebugOutputCapture::~DebugOutputCapture()
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    Sink() = std::move(previous);
}

} // namespace platform
