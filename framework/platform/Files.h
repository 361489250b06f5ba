// The files facility: what the framework needs of the file system beyond the C
// library's streams. Data files name paths the Windows way ("data\configs\a.xml");
// every function here maps backslashes to slashes and, when the exact name does not
// exist, looks each component up without regard to case. Paths are narrow strings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileRow; // FileOpener.h

// File attribute bits of a search result, with the values of the platform they replace.
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kFileAttributeReparsePoint = 0x400; // a symbolic link; never followed

// FILETIME: 100-nanosecond intervals since 1601-01-01 UTC.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds = 0);

// Turns a Windows-style path into one that names an existing file when one exists:
// separators become '/', and a component that does not exist exactly is replaced by
// the first entry of its folder that matches it without regard to case. Components
// that exist in no case are kept as written.
std::string TranslatePath(std::string_view path);

// The path as the system would follow it, without resolving links: empty and
// "." components dropped and each ".." taking the one before it away (none past
// the root). Always rooted: "a//b/./c/../d" gives "/a/b/d", "" gives "/".
std::string LexicalPath(std::string_view path);

// Case-insensitive wildcard match as the platform's directory search does it:
// '*' any run of characters, '?' any one character, and a pattern ending in ".*"
// also matches a name without any dot ("*.*" matches everything).
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// One entry found by a directory search.
struct FindData {
    uint32_t attributes = 0;
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t fileSize = 0;
    std::string fileName; // the name alone, without its folder
};

// A directory search over "folder\pattern": the entries of the folder (including
// "." and "..") whose names match the last component's wildcards, in the folder's
// order. Symbolic links are reported as links, never as the folder they point to.
class DirectorySearch {
public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Starts a search; false (and nothing found) when no entry matches.
    bool First(std::string_view pattern, FindData& found);
    // The next match; false when there are no more.
    bool Next(FindData& found);
    void Close();

private:
    struct State;
    std::unique_ptr<State> state;
};

// Looks up one path (no wildcards needed) the way a directory search would.
bool FindFile(std::string_view path, FindData& found);

bool FileExists(std::string_view path); // a file or folder exists at the path
bool IsDirectory(std::string_view path); // a folder (not a link to one)
bool CreateFolder(std::string_view path); // one level; false when it fails or exists
bool RemoveFolder(std::string_view path); // an empty folder
bool DeleteFile(std::string_view path); // a file or a symbolic link
bool RenameFile(std::string_view from, std::string_view to);

// What a write does with a symbolic link at the path it writes.
enum class FileLinks {
    kFollow, // the link stays and the file it names is written: for the player's
             // own folders, where a link is one the player made
    kReplace, // the link itself gives way to a regular file, and nothing outside
              // the folder is touched: for folders that others may write in too
};

// Opens a file with the C library after translating the path, for the program's
// own writes only: the modes "w" and "a", each with "b" or "t" if wished. A mode
// that reads ("r", "r+", "w+", "a+") is refused (null, errno EINVAL): a file the
// program reads opens through the opener (framework/platform/FileOpener.h),
// within the bound of its row. The file is created under the translated folder.
// Only regular files are opened: a FIFO, a device or a folder of the name counts
// as missing (null). With FileLinks::kReplace a symbolic link at the path is not
// followed: the link is removed and a file made in its place.
std::FILE* OpenFile(std::string_view path, const char* mode, FileLinks links = FileLinks::kFollow);

// The same for a plain descriptor: open(2) flags, which must open for writing
// only (O_WRONLY; anything else is refused, -1 with errno EINVAL), and the mode
// for a created file; -1 on failure. The descriptor is closed on exec.
int OpenRegularFile(std::string_view path, int flags, unsigned createMode);

// The system's words for an error number ("Permission denied").
std::string DescribeFileError(int error);

// Where a file that is not read whole is kept before it is written over: path +
// ".bad", or when that name holds another file already, the first of path +
// ".bad2" to ".bad9" that is free or (with `bytes`) holds those very bytes (a
// kept file is read, quietly, within the bound of the row of the file it keeps).
// Empty when all nine hold other files.
std::string KeepAsideName(std::string_view path, const std::vector<uint8_t>* bytes, const FileRow& row);

// Writes a file by writing a temporary file in the same folder and renaming it over
// the old one, so a failed write keeps the old file; the data and then the folder
// are synced, so that after a power loss the folder holds the new file, not the
// old. Creates missing folders. A symbolic link is kept or replaced as `links`
// says. The new file keeps the old one's permissions (0644 for a new file). Each
// write first removes the temporaries of the same file that writers killed
// part-way left behind.
bool WriteFileAtomically(std::string_view path, const void* bytes, size_t size, FileLinks links = FileLinks::kFollow);

// Removes the temporary files that WriteFileAtomically leaves beside the file when
// the process is killed while writing; a temporary that a writer still has open
// (in this process or another) is kept. Returns how many were removed.
int RemoveStaleTemporaries(std::string_view path);

// How many folder syncs after a rename have succeeded in this process.
uint64_t FolderSyncCount();

// Creates the folder and every missing folder above it.
bool CreateFolderPath(std::string_view path);

// The user's data and configuration roots ($XDG_DATA_HOME and $XDG_CONFIG_HOME,
// defaulting to ~/.local/share and ~/.config), without a trailing separator.
std::string UserDataFolder();
std::string UserConfigFolder();

std::string CurrentFolder();
bool SetCurrentFolder(std::string_view path);
// The folder the running program was started from, without a trailing separator.
std::string ProgramFolder();

} // namespace platform
