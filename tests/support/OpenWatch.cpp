// The record of the opens that went around the opener.
#include "tests/support/OpenWatch.h"

#include "framework/platform/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace testsupport {

void InterposeOpens(); // OpenWatchEntryPoints.cpp

namespace {

struct WatchState {
    std::mutex lock;
    std::vector<std::string> folders; // absolute, each ending in '/'; guarded by lock
    std::vector<std::string> opens; // guarded by lock
    std::vector<std::string> earlyOpens; // before the tests began; guarded by lock
};

std::atomic<bool> watching { false };
// From the first constructor of the program to the start of its tests: every
// read of a file outside the system's folders is noted, wherever it is.
std::atomic<bool> beforeMain { false };
std::atomic<int> pauses { 0 };
// The watch's own work (its allocations may open nothing, but a sanitizer's
// report could): an open made while noting one is not noted.
thread_local bool noting = false;

WatchState& State()
{
    static WatchState* state = new WatchState; // lives to the end: opens come until then
    return *state;
}

std::string Absolute(int folder, const char* path)
{
    if (path[0] == '/')
        return platform::LexicalPath(path);
    char buffer[PATH_MAX];
    std::string base;
    if (folder == -100) { // AT_FDCWD
        if (getcwd(buffer, sizeof buffer))
            base = buffer;
    } else {
        const std::string link = "/proc/self/fd/" + std::to_string(folder);
        const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer - 1);
        if (length > 0)
            base.assign(buffer, static_cast<size_t>(length));
    }
    return platform::LexicalPath(base + "/" + path);
}

std::string FolderForm(const std::string& folder)
{
    std::string form = platform::LexicalPath(folder);
    return form == "/" ? form : form + "/";
}

// The system's own files, which the C and C++ libraries read as they start
// (locales, time zones, the sanitizers' look at the process).
bool IsSystemFile(const std::string& absolute)
{
    for (const char* folder : { "/proc/", "/sys/", "/dev/", "/etc/", "/usr/", "/lib/", "/lib64/" })
        if (absolute.rfind(folder, 0) == 0)
            return true;
    return false;
}

void NoteEarlyOpen(const char* entry, int folder, const char* path)
{
    noting = true;
    const std::string absolute = Absolute(folder, path);
    if (!IsSystemFile(absolute)) {
        WatchState& state = State();
        std::lock_guard guard(state.lock);
        if (state.earlyOpens.size() < 256)
            state.earlyOpens.push_back(std::string(entry) + " " + absolute);
    }
    noting = false;
}

// The first of the program's own constructors (priority 101 comes before every
// static object of the program and of its static libraries; the shared
// libraries' come before it, and those are the system's).
__attribute__((constructor(101))) void StartWatchingBeforeMain()
{
    beforeMain.store(true, std::memory_order_release);
}

// At the start of the tests: what was read before them, in a static object's
// constructor, fails the program by name.
class NoReadsBeforeMain : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::vector<std::string> early = OpenWatch::OpensBeforeMain();
        std::string said;
        for (const std::string& open : early)
            said += open + "\n";
        EXPECT_TRUE(early.empty()) << "files read before main, around the opener and its rows:\n" << said;
    }
};

[[maybe_unused]] ::testing::Environment* const noReadsBeforeMain
    = ::testing::AddGlobalTestEnvironment(new NoReadsBeforeMain);

} // namespace

void NoteOpen(const char* entry, int folder, const char* path, bool reads)
{
    if (!reads || !path || !*path || noting)
        return;
    if (beforeMain.load(std::memory_order_acquire)) {
        NoteEarlyOpen(entry, folder, path);
        return;
    }
    if (!watching.load(std::memory_order_acquire) || pauses.load(std::memory_order_acquire) > 0)
        return;
    noting = true;
    const std::string absolute = Absolute(folder, path);
    struct stat info;
    // A folder opened to be searched or synced is no file read.
    const bool isFolder = stat(absolute.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!isFolder) {
        WatchState& state = State();
        std::lock_guard guard(state.lock);
        for (const std::string& watched : state.folders) {
            if (absolute.compare(0, watched.size(), watched) == 0) {
                state.opens.push_back(std::string(entry) + " " + absolute);
                break;
            }
        }
    }
    noting = false;
}

std::vector<std::string> OpenWatch::OpensBeforeMain()
{
    beforeMain.store(false, std::memory_order_release);
    WatchState& state = State();
    std::lock_guard guard(state.lock);
    return state.earlyOpens;
}

void NoteChild(const char* entry, const char* command)
{
    if (noting || !watching.load(std::memory_order_acquire) || pauses.load(std::memory_order_acquire) > 0)
        return;
    WatchState& state = State();
    std::lock_guard guard(state.lock);
    state.opens.push_back(
        std::string(entry) + " " + (command ? command : "") + " (a child process: what it reads is not seen)");
}

OpenWatch::OpenWatch(std::vector<std::string> folders)
{
    InterposeOpens();
    beforeMain.store(false, std::memory_order_release);
    WatchState& state = State();
    std::lock_guard guard(state.lock);
    state.folders.clear();
    state.opens.clear();
    for (const std::string& folder : folders) {
        const std::string absolute = Absolute(-100, folder.c_str());
        state.folders.push_back(FolderForm(absolute));
        if (char* real = realpath(absolute.c_str(), nullptr)) {
            state.folders.push_back(FolderForm(real));
            std::free(real);
        }
    }
    watching.store(true, std::memory_order_release);
}

OpenWatch::~OpenWatch()
{
    watching.store(false, std::memory_order_release);
    WatchState& state = State();
    std::lock_guard guard(state.lock);
    state.folders.clear();
    state.opens.clear();
}

std::vector<std::string> OpenWatch::Opens() const
{
    WatchState& state = State();
    std::lock_guard guard(state.lock);
    return state.opens;
}

std::string OpenWatch::Describe() const
{
    std::string text;
    for (const std::string& open : Opens())
        text += open + "\n";
    return text;
}

void OpenWatch::Clear()
{
    WatchState& state = State();
    std::lock_guard guard(state.lock);
    state.opens.clear();
}

OpenWatch::Pause::Pause()
{
    pauses.fetch_add(1, std::memory_order_acq_rel);
}

OpenWatch::Pause::~Pause()
{
    pauses.fetch_sub(1, std::memory_order_acq_rel);
}

} // namespace testsupport
