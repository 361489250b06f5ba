// Path joining and splitting, folder creation and deletion, file tests and times,
// the version tests and the process-wide application-data folder.
#include "framework/core/Common.h"

#include "framework/platform/Files.h"

#include <mutex>

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Only the second character is looked at, so "c:name", with no separator after the colon, also
// counts as having a drive.
bool HasDrive(const std::string& path)
{
    return path.size() > 1 && path[1] == ':';
}

// The string is made on the first call, so it exists even when another static initialiser asks for
// it. The getter and the setter both reach the one copy through this reference.
std::string& AppDataFolderText()
{
    static std::string folder;
    return folder;
}

} // namespace

// Works on text alone and never asks the disk. A path with a drive comes back unchanged; otherwise
// leading components of the path are taken off one at a time and applied to the base. Base
// "C:\games\demo" with "..\save\x.dmo": the drive is set aside, ".." cuts "\games\demo\" to
// "\games\", "save" is appended and ends the loop, and the result is "C:\games\save\x.dmo".
std::string MakeAbsolutePath(const std::string& pathIn, const std::string& baseFolder)
{
    if (HasDrive(pathIn))
        return pathIn;
    std::string path = pathIn;
    // One backslash in either input makes every separator of the result a backslash, through the
    // loop at the end.
    const char separator
        = (path.find('\\') != std::string::npos || baseFolder.find('\\') != std::string::npos) ? '\\' : '/';

    std::string base = baseFolder;
    std::string drive;
    // The drive is set aside so that ".." can't eat into it and a path with a leading separator
    // still lands on the base's drive.
    if (HasDrive(base)) {
        drive = base.substr(0, 2);
        base.erase(0, 2);
    }
    if (!base.empty() && !IsSeparator(base.back()))
        base += separator;

    // Resolve "." and ".." at the front of the path, up to its first ordinary component.
    while (!base.empty()) {
        size_t cut = path.find_first_of("\\/");
        // What is left holds no separator, so it is the final name and is appended as it stands,
        // even if it is "..".
        if (cut == std::string::npos)
            break;
        std::string component = path.substr(0, cut);
        path.erase(0, cut + 1);
        if (component == "..") {
            // The base's last component: after the last separator before its final character.
            size_t previous = base.size() >= 2 ? base.find_last_of("\\/", base.size() - 2) : std::string::npos;
            std::string last = previous == std::string::npos ? base.substr(0, base.size() - 1)
                                                             : base.substr(previous + 1, base.size() - previous - 2);
            // A base that already ends in ".." has no named folder to take away, so the climb is
            // added to it: base "../" with "../a" gives "../../a".
            if (last == "..")
                base += std::string("..") + separator;
            else if (previous == std::string::npos)
                base.clear();
            else
                base.erase(previous + 1);
        } else if (component == ".") {
            continue;
        } else if (component.empty()) {
            // A leading separator means the path starts at the root: the base's folders are
            // dropped and only its drive stays, so "C:\a" with "\x" gives "C:\x".
            base = std::string(1, separator);
            break;
        } else {
            // The first ordinary component ends the resolving, so a ".." further on in the path
            // stays in the result.
            base += component + separator;
            break;
        }
    }

    std::string result = drive + base + path;
    for (char& c : result)
        if (IsSeparator(c))
            c = separator;
    return result;
}

// Only the last extension goes: "a/b.tar.gz" gives "b.tar". The folder is cut first, so a dot in a
// folder's name is not taken for an extension, and ".cfg" gives an empty stem.
std::string GetFileStem(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The separator itself is dropped, so "/x" gives an empty string, the same as a name with no
// folder.
std::string GetDirectoryPart(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Takes off one separator at most; a path of a single separator becomes empty.
std::string RemoveTrailingSlash(const std::string& path)
{
    if (!path.empty() && IsSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

// An empty path stays empty: a separator added to it would turn "here" into the root.
std::string AddTrailingSlash(const std::string& path)
{
    if (path.empty() || IsSeparator(path.back()))
        return path;
    return path + '\\';
}

// For example, "Images/Logo 1.png" becomes "^images_^logo%201.png". Changing the mapping changes
// the names under which existing files are looked up.
std::string FileNameFromData(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string file;
    file.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || c == '-' || (c == '.' && !file.empty()))
            file.push_back(c);
        else if (u >= 'A' && u <= 'Z')
            file += { '^', static_cast<char>(u - 'A' + 'a') };
        else if (IsSeparator(c))
            file.push_back('_');
        else
            file += { '%', kHex[u >> 4], kHex[u & 15] };
    }
    // A name too long for the file system keeps its start and ends in "~" and a
    // hash of the whole name ("~" stands nowhere else), leaving room for a suffix.
    constexpr size_t kLongest = 200, kHashed = 17;
    if (file.size() > kLongest) {
        // The hash runs over the original name, not the escaped and cut one, so long names that
        // share a start still get different endings in practice. The multiplication wraps at 64
        // bits, as unsigned arithmetic does.
        uint64_t hash = 14695981039346656037ULL;
        for (char c : name)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        // The 17 characters held back are the "~" and 16 hex digits, so the result is never longer
        // than 200.
        size_t keep = kLongest - kHashed;
        while (keep > 0 && (file[keep - 1] == '%' || file[keep - 1] == '^' || (keep > 1 && file[keep - 2] == '%')))
            --keep; // never inside an escape
        file.resize(keep);
        file += '~';
        for (int shift = 60; shift >= 0; shift -= 4)
            file += kHex[(hash >> shift) & 15];
    }
    return file;
}

// For "a/b/c" the calls are "a", "a/b" and "a/b/c", parents first, because a folder needs its
// parent. A separator at the start is skipped, as the text before it is empty. No failure is
// reported to the caller.
void CreateDirectories(const std::string& path)
{
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i]) && i > 0)
            platform::CreateFolder(path.substr(0, i));
    if (!path.empty())
        platform::CreateFolder(path);
}

bool DeleteDirectoryTree(const std::string& folder)
{
    // Refuses an empty path and one of a single character, such as "/" or ".", before anything is
    // deleted.
    if (folder.size() < 2)
        return false;
    std::string prefix = AddTrailingSlash(folder);
    platform::DirectorySearch search;
    platform::FindData found;
    if (!search.First(prefix + "*.*", found))
        return false;
    // A failure is remembered but does not stop the walk, so as much as possible is deleted and
    // the result still tells that something stayed.
    bool ok = true;
    do {
        if (found.attributes & platform::kFileAttributeDirectory) {
            // Links are reported as links, not folders, so the walk never leaves the tree.
            if (found.fileName != "." && found.fileName != ".." && !DeleteDirectoryTree(prefix + found.fileName))
                ok = false;
        } else if (!platform::DeleteFile(prefix + found.fileName)) {
            ok = false;
        }
    } while (search.Next(found));
    // The search on this folder is ended before the folder itself is removed, which can only work
    // once its entries are gone.
    search.Close();
    if (!platform::RemoveFolder(folder))
        ok = false;
    return ok;
}

bool IsFileOnDisk(const std::string& path)
{
    platform::DirectorySearch search;
    platform::FindData found;
    return search.First(path, found);
}

// The difference is taken in signed 64-bit numbers, so a time before the Unix epoch comes out
// negative instead of wrapping. Ticks are 100 nanoseconds: 25000000 of them past the epoch give 2
// seconds, the rest being cut off. A path that isn't found gives 0.
int64_t GetFileTimeSeconds(const std::string& path)
{
    platform::DirectorySearch search;
    platform::FindData found;
    if (!search.First(path, found))
        return 0;
    return (static_cast<int64_t>(found.lastWriteTime) - static_cast<int64_t>(platform::kFileTimeUnixEpoch)) / 10000000;
}

// The program runs on a current platform: never the old 9x family, always at least
// the generation the version test asks about.
bool IsWindows9x()
{
    return false;
}

bool IsVistaOrLater()
{
    return true;
}

std::string GetAppDataFolder()
{
    return AppDataFolderText();
}

// The stored folder ends in a separator unless it is empty, so a file name can be appended
// directly: "data" is kept as "data\", and "data/" stays as it is.
void SetAppDataFolder(const std::string& folder)
{
    std::string& stored = AppDataFolderText();
    stored = folder;
    if (!stored.empty() && !IsSeparator(stored.back()))
        stored += '\\';
}
