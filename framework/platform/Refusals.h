// Data files the program refuses (past a bound, damaged, not decodable) are named on
// standard error with the reason, whatever the debug switch: a player or a data
// author sees which file the game went on without. Each file and reason is said
// once a run, however often a load asks for it. Any thread.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Writes "reefcast: FILE: REASON" and a line end to standard error, the first time
// this file is refused for this reason. True when it was said now.
bool TellRefused(std::string_view file, std::string_view reason);

// Sends the lines to a sink instead of standard error for as long as the capture
// lives (tests); the lines said before it are forgotten, so each test sees its own.
class RefusalCapture {
public:
    explicit RefusalCapture(std::function<void(std::string_view line)> sink);
    ~RefusalCapture();
    RefusalCapture(const RefusalCapture&) = delete;
    RefusalCapture& operator=(const RefusalCapture&) = delete;

private:
    std::function<void(std::string_view)> previous;
};

} // namespace platform
