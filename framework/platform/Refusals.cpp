// The refused files' lines and the set of files already named.
#include "framework/platform/Refusals.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace platform {

namespace {

// The files remembered: a data set that refuses more distinct files than this
// has its later ones named again, rather than the memory of them growing on.
constexpr size_t kMostRemembered = 4096;

struct RefusalLog {
    std::mutex lock;
    std::set<std::string, std::less<>> said; // the files named; guarded by lock
    // Each file with each reason it was named for; guarded by lock.
    std::set<std::pair<std::string, std::string>> saidFor;
    std::function<void(std::string_view)> sink; // guarded by lock
};

RefusalLog& Log()
{
    static RefusalLog log;
    return log;
}

} // namespace

namespace {

// Says the line and remembers the file and the reason. The log's lock is held.
bool Say(RefusalLog& log, std::string_view file, std::string_view reason)
{
    if (log.said.size() < kMostRemembered)
        log.said.emplace(file);
    if (log.saidFor.size() < kMostRemembered)
        log.saidFor.emplace(file, reason);
    std::string line = "reefcast: ";
    line.append(file).append(": ").append(reason).append("\n");
    if (log.sink) {
        log.sink(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    return true;
}

} // namespace

bool TellRefused(std::string_view file, std::string_view reason)
{
    RefusalLog& log = Log();
    std::lock_guard guard(log.lock);
    if (log.said.find(file) != log.said.end())
        return false;
    return Say(log, file, reason);
}

bool TellRefusedForReason(std::string_view file, std::string_view reason)
{
    RefusalLog& log = Log();
    std::lock_guard guard(log.lock);
    if (log.saidFor.count({ std::string(file), std::string(reason) }))
        return false;
    return Say(log, file, reason);
}

std::string OnOneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            blank = !line.empty();
            continue;
        }
        if (blank)
            line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

std::string DescribeBytes(uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    if (bytes < (uint64_t(1) << 20))
        return std::to_string((bytes + 1023) >> 10) + " KB";
    return std::to_string((bytes + (uint64_t(1) << 20) - 1) >> 20) + " MB";
}

RefusalCapture::RefusalCapture(std::function<void(std::string_view)> sink)
{
    RefusalLog& log = Log();
    std::lock_guard guard(log.lock);
    previous = std::move(log.sink);
    log.sink = std::move(sink);
    log.said.clear();
    log.saidFor.clear();
}

RefusalCapture::~RefusalCapture()
{
    RefusalLog& log = Log();
    std::lock_guard guard(log.lock);
    log.sink = std::move(previous);
    log.said.clear();
    log.saidFor.clear();
}

} // namespace platform
