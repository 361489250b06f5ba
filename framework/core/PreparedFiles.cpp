// The prepared data files: read within the bounds, found by their key.
#include "framework/core/PreparedFiles.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"

#include <cstdio>

namespace {

// Reads files into a store under normalised keys, then answers lookups from the store installed in
// the calling thread's own slot. Read notes failures as well as bytes, so a name asked twice costs
// one attempt. FindPreparedFile passes such a failure on as an answer; null means the store has
// nothing to say about the name.
thread_local std::shared_ptr<const PreparedFiles> installedFiles;
thread_local bool installedOnly = false;

} // namespace

std::string PreparedFiles::Key(const std::string& path)
{
    // For example ".\data\\a.xml" becomes "data/a.xml". A ".." component is kept as written.
    std::string key;
    key.reserve(path.size());
    size_t i = 0;
    while (i < path.size()) {
        const char c = path[i] == '\\' ? '/' : path[i];
        // The dot in "a./b" belongs to a name and must stay, so a dot is dropped only at the start
        // of a component.
        const bool componentStart = key.empty() || key.back() == '/';
        if (c == '/') {
            if (!key.empty() && key.back() == '/') {
                ++i;
                continue;
            }
            key += '/';
            ++i;
            continue;
        }
        if (componentStart && c == '.' && i + 1 < path.size() && (path[i + 1] == '/' || path[i + 1] == '\\')) {
            i += 2;
            continue;
        }
        key += c;
        ++i;
    }
    return key;
}

const PreparedFiles::Entry& PreparedFiles::Read(const std::string& path)
{
    const std::string key = Key(path);
    if (auto found = entries.find(key); found != entries.end())
        return found->second;
    Entry entry;
    if (filesRead >= kMostFiles || full) {
        entry.state = State::OverBound;
        if (firstRefused.empty())
            firstRefused = path;
        return entries.emplace(key, std::move(entry)).first->second;
    }
    // Counted before the open, so missing files use up the kMostFiles allowance too.
    ++filesRead;
    PakFileHandle* file = PakFileOpen(path, "rb", platform::files::kXml);
    if (!file) {
        entry.state = PakFileLastFault() == platform::OpenFault::kTooLarge ? State::TooLarge : State::Missing;
        return entries.emplace(key, std::move(entry)).first->second;
    }
    // Read in pieces up to one byte past the bound: a file that grows while it
    // is read is refused at the bound, not read to its end.
    auto bytes = std::make_shared<std::string>();
    char piece[16 * 1024];
    bool tooLarge = false;
    for (;;) {
        const size_t got = PakFileRead(piece, 1, sizeof piece, file);
        if (got == 0)
            break;
        // Checked before appending, so the buffer never passes the bound; exactly 1048576 bytes
        // are still accepted.
        if (bytes->size() + got > static_cast<size_t>(kMostFileBytes)) {
            tooLarge = true;
            break;
        }
        bytes->append(piece, got);
    }
    // Reads that stop at the row's bound look like an ordinary end of file, so the fault is asked
    // for while the handle is still open.
    if (PakFileFault(file) == platform::OpenFault::kTooLarge)
        tooLarge = true;
    PakFileClose(file);
    // A file too large by itself adds nothing to the total and leaves the store open to later
    // names.
    if (tooLarge || bytesHeld + bytes->size() > kMostTotalBytes) {
        entry.state = tooLarge ? State::TooLarge : State::OverBound;
        if (!tooLarge && firstRefused.empty())
            firstRefused = path;
        // The total is reached: later names are refused without a read.
        if (!tooLarge)
            full = true;
        return entries.emplace(key, std::move(entry)).first->second;
    }
    bytesHeld += bytes->size();
    entry.state = State::Bytes;
    entry.bytes = std::move(bytes);
    // The reference stays valid while further names are added, as the map's elements do not move;
    // Clear ends it.
    return entries.emplace(key, std::move(entry)).first->second;
}

const PreparedFiles::Entry* PreparedFiles::Find(const std::string& path) const
{
    auto found = entries.find(Key(path));
    return found == entries.end() ? nullptr : &found->second;
}

void PreparedFiles::Clear()
{
    entries.clear();
    filesRead = 0;
    bytesHeld = 0;
    full = false;
    firstRefused.clear();
}

std::shared_ptr<const PreparedFiles> InstallPreparedFiles(std::shared_ptr<const PreparedFiles> files, bool only)
{
    std::swap(installedFiles, files);
    // Without a store the restriction is dropped. The earlier setting is not returned with the
    // earlier store, so whoever reinstalls that store must pass it again.
    installedOnly = only && installedFiles;
    return files;
}

const PreparedFiles* InstalledPreparedFiles()
{
    return installedFiles.get();
}

const PreparedFiles::Entry* FindPreparedFile(const std::string& path)
{
    if (!installedFiles)
        return nullptr;
    const PreparedFiles::Entry* held = installedFiles->Find(path);
    if (held || !installedOnly)
        return held;
    // One entry per process serves all refused names, so the returned pointer outlives any store.
    static const PreparedFiles::Entry notReadAhead { PreparedFiles::State::NotReadAhead, nullptr };
    platform::TellRefused(path, "it was not read ahead with the level's load; it is taken as missing");
    return &notReadAhead;
}
