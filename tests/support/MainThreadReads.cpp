// The watch on the main thread's reads: the opener's observer and the picture
// readers' watcher feed one record, kept here (not in the watch) so that a call
// still under way on another thread as the watch goes finds it.
#include "tests/support/MainThreadReads.h"

#include "framework/graphics/ImageLib.h"
#include "framework/platform/FileOpener.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

struct Noted {
    testsupport::MainThreadRead read;
    bool allowed = false;
};

struct WatchState {
    std::mutex lock;
    std::thread::id mainThread; // set before the observer, cleared after it
    std::function<bool()> windowExists; // asked on the main thread only
    std::function<bool()> starting; // the same
    std::string step = "the start";
    bool playerFiles = false;
    std::vector<Noted> noted;
    uint64_t seen = 0;
};

WatchState& State()
{
    static WatchState state;
    return state;
}

std::atomic<int> gPauses { 0 };
std::atomic<bool> gWatching { false };

bool IsPlayerFile(const platform::FileRow* row)
{
    return row == &platform::files::kSettings || row == &platform::files::kProfiles;
}

// On the main thread, after the window: one more open (or the decode of the
// last one) of the path in the current step.
void Note(const platform::FileRow* row, const std::string& path, uint64_t pixels, bool decoded)
{
    WatchState& state = State();
    if (!gWatching.load(std::memory_order_acquire) || gPauses.load() > 0)
        return;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (std::this_thread::get_id() != state.mainThread)
            return;
    }
    // Asked outside the lock: the window and the start are the main thread's own.
    if (state.windowExists && !state.windowExists())
        return;
    const bool starting = state.starting && state.starting();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.seen;
    const std::string rowName = row ? std::string(row->file) : std::string(platform::files::kPicture.file);
    // A player's file is allowed at every start (a test may start the game
    // again), not only at the first read of its path.
    const bool playerFileAllowed = row && IsPlayerFile(row) && (state.playerFiles || starting);
    for (Noted& noted : state.noted)
        if (noted.read.step == state.step && noted.read.path == path && (decoded || noted.read.row == rowName)) {
            if (decoded)
                noted.read.pixels += pixels;
            else
                ++noted.read.opens;
            noted.allowed = noted.allowed && playerFileAllowed;
            return;
        }
    Noted noted;
    noted.read.step = state.step;
    noted.read.row = rowName;
    noted.read.path = path;
    noted.read.opens = decoded ? 0 : 1;
    noted.read.pixels = decoded ? pixels : 0;
    noted.allowed = playerFileAllowed;
    state.noted.push_back(noted);
}

void ObserveOpen(const platform::FileRow& row, std::string_view path, std::thread::id thread)
{
    if (!gWatching.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        if (thread != State().mainThread)
            return;
    }
    Note(&row, std::string(path), 0, false);
}

void WatchPictureRead(const std::string& fileName, uint64_t, uint64_t pixels)
{
    Note(nullptr, fileName, pixels, true);
}

} // namespace

namespace testsupport {

MainThreadReadWatch::MainThreadReadWatch(std::function<bool()> windowExists, std::function<bool()> starting)
{
    WatchState& state = State();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.mainThread = std::this_thread::get_id();
        state.windowExists = std::move(windowExists);
        state.starting = std::move(starting);
        state.step = "the start";
        state.playerFiles = false;
        state.noted.clear();
        state.seen = 0;
    }
    gWatching.store(true, std::memory_order_release);
    platform::SetOpenObserver(ObserveOpen);
    ImageLib::SetReadWatcher(WatchPictureRead);
}

MainThreadReadWatch::~MainThreadReadWatch()
{
    ImageLib::SetReadWatcher(nullptr);
    platform::SetOpenObserver(nullptr);
    gWatching.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> guard(State().lock);
    State().mainThread = std::thread::id();
    State().windowExists = nullptr;
    State().starting = nullptr;
}

void MainThreadReadWatch::SetStep(const std::string& step)
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().step = step;
}

void MainThreadReadWatch::AllowPlayerFiles(bool allowed)
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().playerFiles = allowed;
}

std::vector<MainThreadRead> MainThreadReadWatch::Reads() const
{
    std::lock_guard<std::mutex> guard(State().lock);
    std::vector<MainThreadRead> reads;
    for (const Noted& noted : State().noted)
        if (!noted.allowed)
            reads.push_back(noted.read);
    return reads;
}

std::string MainThreadReadWatch::Describe() const
{
    // A picture is looked for under each reader's extension in turn, and its
    // alpha picture ("_name", "name_") beside it: all the names one picture read
    // tried make one line, the files found and decoded named in it.
    const auto pictureName = [](const MainThreadRead& read) {
        if (read.row != platform::files::kPicture.file)
            return std::string();
        const size_t dot = read.path.rfind('.');
        const size_t filePart = read.path.find_last_of("/\\") + 1; // 0 without a folder
        if (dot == std::string::npos || dot < filePart)
            return std::string();
        std::string name = read.path.substr(filePart, dot - filePart);
        if (!name.empty() && name.front() == '_')
            name.erase(0, 1);
        else if (!name.empty() && name.back() == '_')
            name.pop_back();
        return read.path.substr(0, filePart) + name;
    };
    const std::vector<MainThreadRead> reads = Reads();
    std::vector<bool> told(reads.size(), false);
    std::string text;
    for (size_t i = 0; i < reads.size(); ++i) {
        if (told[i])
            continue;
        const MainThreadRead& read = reads[i];
        text += "  [" + read.step + "] " + read.row + " ";
        const std::string picture = pictureName(read);
        if (picture.empty()) {
            text += read.path;
            if (read.opens > 1)
                text += " (opened " + std::to_string(read.opens) + " times)";
            text += "\n";
            continue;
        }
        std::string found;
        size_t names = 0;
        for (size_t k = i; k < reads.size(); ++k)
            if (!told[k] && reads[k].step == read.step && pictureName(reads[k]) == picture) {
                told[k] = true;
                ++names;
                if (reads[k].pixels > 0)
                    found += (found.empty() ? "" : ", ") + reads[k].path.substr(picture.rfind('/') + 1) + " "
                        + std::to_string(reads[k].pixels) + " pixels";
            }
        text += picture + ": " + (found.empty() ? std::string("none found") : "decoded " + found) + " ("
            + std::to_string(names) + " names looked for)\n";
    }
    return text;
}

uint64_t MainThreadReadWatch::Seen() const
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().seen;
}

void MainThreadReadWatch::Clear()
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().noted.clear();
    State().seen = 0;
}

MainThreadReadWatch::Pause::Pause()
{
    ++gPauses;
}

MainThreadReadWatch::Pause::~Pause()
{
    --gPauses;
}

} // namespace testsupport
