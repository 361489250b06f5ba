// The files facility on POSIX: path translation with case-insensitive lookup,
// wildcard directory search, FILETIME values and atomic rewrites.
#include "framework/platform/Files.h"

#include "framework/platform/FileOpener.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Finds the entry of `folder` whose name equals `name` without regard to case.
bool FindEntryNoCase(const std::string& folder, std::string_view name, std::string& match)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (EqualNoCase(entry->d_name, name)) {
            match = entry->d_name;
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

FindData FindDataFromStat(const struct stat& info, std::string name)
{
    FindData data;
    if (S_ISLNK(info.st_mode))
        data.attributes = kFileAttributeReparsePoint;
    else if (S_ISDIR(info.st_mode))
        data.attributes = kFileAttributeDirectory;
    else
        data.attributes = kFileAttributeNormal;
    if (!S_ISLNK(info.st_mode) && (info.st_mode & 0222) == 0)
        data.attributes |= kFileAttributeReadOnly;
    data.lastWriteTime = FileTimeFromUnix(info.st_mtim.tv_sec, static_cast<uint32_t>(info.st_mtim.tv_nsec));
    data.lastAccessTime = FileTimeFromUnix(info.st_atim.tv_sec, static_cast<uint32_t>(info.st_atim.tv_nsec));
    // POSIX keeps no creation time; the status-change time is the nearest.
    data.creationTime = FileTimeFromUnix(info.st_ctim.tv_sec, static_cast<uint32_t>(info.st_ctim.tv_nsec));
    data.fileSize = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    data.fileName = std::move(name);
    return data;
}

// Splits "a/b/c" at the last separator (either kind) into folder and name.
void SplitLast(std::string_view path, std::string& folder, std::string& name)
{
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos) {
        folder.clear();
        name = std::string(path);
    } else {
        folder = std::string(path.substr(0, cut + 1));
        name = std::string(path.substr(cut + 1));
    }
}

} // namespace

uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds)
{
    return static_cast<uint64_t>(seconds * 10000000 + nanoseconds / 100) + kFileTimeUnixEpoch;
}

std::string LexicalPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string_view part : parts) {
        result += '/';
        result += part;
    }
    return result.empty() ? "/" : result;
}

std::string TranslatePath(std::string_view path)
{
    std::string plain(path);
    for (char& c : plain)
        if (c == '\\')
            c = '/';
    if (plain.empty() || PathExists(plain))
        return plain;

    // Rebuild the path component by component, fixing the case of each one that
    // does not exist as written.
    std::string result;
    size_t start = 0;
    if (plain[0] == '/') {
        result = "/";
        start = 1;
    }
    bool resolving = true;
    while (start <= plain.size()) {
        size_t end = plain.find('/', start);
        if (end == std::string::npos)
            end = plain.size();
        std::string component = plain.substr(start, end - start);
        std::string candidate = result + component;
        if (resolving && !component.empty() && component != "." && component != ".." && !PathExists(candidate)) {
            std::string match;
            if (FindEntryNoCase(result, component, match))
                component = match;
            else
                resolving = false; // nothing below a missing folder can exist
        }
        result += component;
        if (end < plain.size())
            result += '/';
        start = end + 1;
    }
    return result;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern)
{
    // Iterative '*' matching with one backtrack point.
    size_t n = 0, p = 0, starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            break;
        }
    }
    if (n == name.size()) {
        while (p < pattern.size() && pattern[p] == '*')
            ++p;
        if (p == pattern.size())
            return true;
    }
    // "name.*" also matches a name that has no extension at all.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return MatchesWildcard(name, pattern.substr(0, pattern.size() - 2));
    return false;
}

struct DirectorySearch::State {
    DIR* dir = nullptr;
    std::string folder; // translated, ends in '/' unless empty
    std::string pattern; // the last component
};

DirectorySearch::DirectorySearch() = default;

DirectorySearch::~DirectorySearch()
{
    Close();
}

bool DirectorySearch::First(std::string_view pattern, FindData& found)
{
    Close();
    std::string folder, name;
    SplitLast(pattern, folder, name);
    auto next = std::make_unique<State>();
    next->folder = TranslatePath(folder);
    if (!next->folder.empty() && next->folder.back() != '/')
        next->folder += '/';
    next->pattern = name;
    next->dir = opendir(next->folder.empty() ? "." : next->folder.c_str());
    if (!next->dir)
        return false;
    state = std::move(next);
    if (Next(found))
        return true;
    Close();
    return false;
}

bool DirectorySearch::Next(FindData& found)
{
    if (!state)
        return false;
    while (dirent* entry = readdir(state->dir)) {
        if (!MatchesWildcard(entry->d_name, state->pattern))
            continue;
        struct stat info;
        std::string full = state->folder + entry->d_name;
        if (lstat(full.c_str(), &info) != 0)
            continue; // vanished between listing and looking
        found = FindDataFromStat(info, entry->d_name);
        return true;
    }
    return false;
}

void DirectorySearch::Close()
{
    if (state && state->dir)
        closedir(state->dir);
    state.reset();
}

bool FindFile(std::string_view path, FindData& found)
{
    std::string translated = TranslatePath(path);
    struct stat info;
    if (translated.empty() || lstat(translated.c_str(), &info) != 0)
        return false;
    std::string folder, name;
    SplitLast(translated, folder, name);
    found = FindDataFromStat(info, name);
    return true;
}

bool FileExists(std::string_view path)
{
    return PathExists(TranslatePath(path));
}

bool IsDirectory(std::string_view path)
{
    struct stat info;
    return lstat(TranslatePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolder(std::string_view path)
{
    return mkdir(TranslatePath(path).c_str(), 0755) == 0;
}

bool RemoveFolder(std::string_view path)
{
    return rmdir(TranslatePath(path).c_str()) == 0;
}

bool DeleteFile(std::string_view path)
{
    std::string translated = TranslatePath(path);
    struct stat info;
    if (lstat(translated.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return unlink(translated.c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to)
{
    return rename(TranslatePath(from).c_str(), TranslatePath(to).c_str()) == 0;
}

int OpenRegularFile(std::string_view path, int flags, unsigned createMode)
{
    // A read goes through the opener, within its row's bound.
    if ((flags & O_ACCMODE) != O_WRONLY) {
        errno = EINVAL;
        return -1;
    }
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Opened without blocking, so that a FIFO or a device cannot hold the open
    // (a FIFO's open waits for a writer), then anything but a regular file is
    // refused as if it were missing.
    int fd = open(TranslatePath(path).c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(createMode));
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = ENOENT;
        return -1;
    }
    int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

std::FILE* OpenFile(std::string_view path, const char* mode, FileLinks links)
{
    // The C library's writing modes, w or a, then any of b and t. A mode that
    // reads ("r", or any with '+') is refused: a read goes through the opener,
    // within its row's bound.
    int flags;
    switch (mode[0]) {
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    for (const char* c = mode + 1; *c; ++c) {
        if (*c != 'b' && *c != 't') {
            errno = EINVAL;
            return nullptr;
        }
    }
    if (links == FileLinks::kReplace)
        flags |= O_NOFOLLOW;
    int fd = OpenRegularFile(path, flags, 0666);
    if (fd < 0 && errno == ELOOP && (flags & O_CREAT)) {
        // A link in the file's place: it goes, and a file of the program's own
        // takes its place; O_EXCL so that nothing planted meanwhile is opened.
        struct stat info;
        const std::string translated = TranslatePath(path);
        if (lstat(translated.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && unlink(translated.c_str()) == 0)
            fd = OpenRegularFile(path, flags | O_EXCL, 0666);
    }
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return file;
}

std::string DescribeFileError(int error)
{
    char buffer[256];
    // The GNU form: the text may or may not be placed in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

std::string KeepAsideName(std::string_view path, const std::vector<uint8_t>* bytes, const FileRow& row)
{
    for (int n = 1; n <= 9; ++n) {
        const std::string aside = std::string(path) + ".bad" + (n == 1 ? std::string() : std::to_string(n));
        if (!FileExists(aside))
            return aside;
        std::vector<uint8_t> kept;
        if (bytes && ReadFileWithin(row, aside, kept, nullptr, {}, true) && kept == *bytes)
            return aside;
    }
    return std::string();
}

bool CreateFolderPath(std::string_view path)
{
    std::string translated = TranslatePath(path);
    while (translated.size() > 1 && translated.back() == '/')
        translated.pop_back();
    if (translated.empty())
        return false;
    for (size_t i = 1; i <= translated.size(); ++i) {
        if (i == translated.size() || translated[i] == '/') {
            std::string prefix = translated.substr(0, i);
            if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return IsDirectory(translated);
}

namespace {

// The file a path finally names: symbolic links are followed (relative ones from
// the link's own folder) to the first path that is not a link, which need not
// exist yet. A loop of links gives the path as it was.
std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        char buffer[PATH_MAX];
        ssize_t length = readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (length <= 0)
            return current;
        std::string link(buffer, static_cast<size_t>(length));
        if (link[0] != '/') {
            size_t cut = current.find_last_of('/');
            link = (cut == std::string::npos ? std::string() : current.substr(0, cut + 1)) + link;
        }
        current = link;
    }
    return path;
}

bool IsTemporaryOf(std::string_view entry, std::string_view name)
{
    // "." + name + "." + the six characters mkstemp picks.
    if (entry.size() != name.size() + 8 || entry[0] != '.' || entry.substr(1, name.size()) != name
        || entry[name.size() + 1] != '.')
        return false;
    for (char c : entry.substr(name.size() + 2))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

} // namespace

namespace {

int RemoveStaleTemporariesOf(const std::string& target)
{
    std::string folder, name;
    SplitLast(target, folder, name);
    if (name.empty())
        return 0;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, name))
            continue;
        // A writer holds a lock on its temporary until it has renamed it: one
        // that can be locked has no writer left, and is removed while locked, so
        // a writer that opened it meanwhile finds it gone and starts another.
        std::string stale = folder + entry->d_name;
        // Opened for its lock alone, nothing read: by the system call, as the
        // opener's own opens are, so that the watch on reads does not count it.
        int fd = static_cast<int>(
            syscall(SYS_openat, AT_FDCWD, stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
        if (fd < 0)
            continue;
        struct stat opened, named;
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0
            && lstat(stale.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && unlink(stale.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

} // namespace

int RemoveStaleTemporaries(std::string_view path)
{
    return RemoveStaleTemporariesOf(FollowLinks(TranslatePath(path)));
}

namespace {

std::atomic<uint64_t> folderSyncs { 0 };

// Makes a rename in the folder last through a power loss. A file system that
// cannot sync a folder (EINVAL) keeps its renames by other means.
bool SyncFolder(const std::string& folder)
{
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    if (synced)
        folderSyncs.fetch_add(1, std::memory_order_relaxed);
    return synced;
}

// A new temporary beside the target, locked for as long as it is open.
int CreateLockedTemporary(const std::string& folder, const std::string& name, std::string& temporary)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        temporary = folder + "." + name + ".XXXXXX";
        int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat info;
        // Another process's cleaning may have taken it between its making and its lock.
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        close(fd);
    }
    return -1;
}

} // namespace

uint64_t FolderSyncCount()
{
    return folderSyncs.load(std::memory_order_relaxed);
}

bool WriteFileAtomically(std::string_view path, const void* bytes, size_t size, FileLinks links)
{
    // A followed link is kept: the file it names is replaced, beside itself. A
    // replaced link is renamed over like any file, so the write stays in the
    // folder that the path names.
    std::string target = TranslatePath(path);
    if (links == FileLinks::kFollow)
        target = FollowLinks(target);
    std::string folder, name;
    SplitLast(target, folder, name);
    if (name.empty())
        return false;
    if (!folder.empty() && !IsDirectory(folder) && !CreateFolderPath(folder))
        return false;
    // Earlier writes of this file killed part-way left their temporaries.
    RemoveStaleTemporariesOf(target);

    std::string temporary;
    int fd = CreateLockedTemporary(folder, name, temporary);
    if (fd < 0)
        return false;
    const char* data = static_cast<const char*>(bytes);
    size_t written = 0;
    bool ok = true;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // The new file keeps the permissions of the one it replaces.
    mode_t mode = 0644;
    struct stat existing;
    const int found = links == FileLinks::kFollow ? stat(target.c_str(), &existing) : lstat(target.c_str(), &existing);
    if (found == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // Renamed while still locked, so that no cleaning takes it first.
    if (ok)
        ok = rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    close(fd); // after fsync the data is on the disk; a late error changes nothing
    return ok && SyncFolder(folder);
}

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

std::string FolderFromEnvironment(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    // Relative values are not valid for these variables and are ignored.
    std::string folder = (value && value[0] == '/') ? value : HomeFolder() + fallbackBelowHome;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string UserDataFolder()
{
    return FolderFromEnvironment("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigFolder()
{
    return FolderFromEnvironment("XDG_CONFIG_HOME", "/.config");
}

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

bool SetCurrentFolder(std::string_view path)
{
    return chdir(TranslatePath(path).c_str()) == 0;
}

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return CurrentFolder();
    std::string path(buffer, static_cast<size_t>(n));
    size_t cut = path.find_last_of('/');
    return cut == 0 ? "/" : path.substr(0, cut);
}

} // namespace platform
