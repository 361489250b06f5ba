// The one way the program opens a file to read it. Every kind of file the
// program reads has a row here: what a refusal calls it, the most bytes its
// reader takes, and what the game does without it. A reader names its row when it
// opens, so no file is read without a bound. The opener:
//  - opens without blocking, so that a named pipe or a device cannot hold the
//    open, and takes only a regular file (fstat after the open);
//  - refuses a file longer than its row's bound before reading a byte (a sparse
//    file counts by its length);
//  - reads in pieces, asking between pieces whether the run is ending;
//  - never gives a reader a byte past the row's bound, whatever the file does
//    after the open: its reads (OpenedFile::Read, the streams it makes, the
//    whole-file read) count the bytes they take, and a file that turns out to
//    go on past the bound is refused there, as at the open;
//  - names each refusal once on standard error (platform::TellRefused), with the
//    row's words, unless the row is a quiet one (a cache rebuilt from its source).
// Its own opens are made with the system call itself, not the C library's entry
// points, so a check that watches the C library's opens sees every open that
// did not come through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// One kind of file the program reads. `file` is how the docs' table of every
// file read names it (the table's row begins with it); `kind` and `without` make
// the refusal's words: "<kind> is larger than 1 MB and is not read; <without>".
// An empty `without` is a quiet row: its refusals are not named (the reader
// makes the file again from its source).
struct FileRow {
    std::string_view file;
    std::string_view kind;
    uint64_t bound;
    std::string_view without;
    bool missingNamed = false; // a missing file is a refusal too (the game needs it)
};

namespace files {

constexpr uint64_t kKB = 1024;
constexpr uint64_t kMB = 1024 * 1024;

// The rows, one per row of the docs' table. Every reader opens through one.
inline constexpr FileRow kPakArchive { "`main.pak`", "the data archive", 2048 * kMB - 1, "" };
// Pictures: the longest any format can need for a picture within the pixel bounds
// (the picture readers hold each format to its own, shorter where it can be).
inline constexpr FileRow kPicture { "pictures:", "the picture file", 320 * kMB, "the object shows without it" };
inline constexpr FileRow kSound { "sounds:", "the sound file", 128 * kMB, "the game plays on without it" };
inline constexpr FileRow kMusic { "music:", "the music file", 64 * kMB, "the game plays on without it" };
inline constexpr FileRow kSoundCache { "the decoded-sound cache", "the cached sound", 128 * kMB, "" };
inline constexpr FileRow kFontDescriptor { "font descriptors", "the font descriptor", 1 * kMB,
    "the font cannot be made" };
inline constexpr FileRow kFontWidths { "image fonts' widths files", "the font's widths file", 1 * kMB,
    "the font cannot be made" };
inline constexpr FileRow kParticles { "particle files", "the particle file", 1 * kMB, "its effect shows nothing" };
// Quiet: the XML readers' callers name their own refusals (the level map, the
// menu layout), or show them in the error box (a level, a manifest).
inline constexpr FileRow kXml { "XML data files", "the XML file", 1 * kMB, "" };
inline constexpr FileRow kGameTexts { "game texts", "the game texts file", 16 * kMB,
    "the game's words come from main.pak, or the menus show none", true };
inline constexpr FileRow kCredits { "credits", "the credits file", 1 * kMB, "the credits show no names" };
inline constexpr FileRow kSettings { "settings", "the settings file", 1 * kMB, "the default settings are used" };
inline constexpr FileRow kProfiles { "profiles", "the profile file", 4 * kMB, "the game starts without its players" };
inline constexpr FileRow kCardList { "the video card lists", "the card list", 1 * kMB,
    "the hardware test goes on without it" };
inline constexpr FileRow kDemo { "demo files", "the demo file", 256 * kMB - 1, "the demo is not played" };
inline constexpr FileRow kMapFile { "the crash reporter's map file", "the map file", 16 * kMB,
    "the crash report goes unsymbolised" };
inline constexpr FileRow kLinkFile { "the play link", "the play link file", 64 * kKB, "" };
inline constexpr FileRow kModValSource { "ModVal source files", "the source file", 16 * kMB,
    "its values are not read again" };

// Every row, for the check that holds the docs' table and the code together.
std::span<const FileRow* const> AllRows();

} // namespace files

// Why an open or a read gave nothing.
enum class OpenFault {
    kNone,
    kMissing, // nothing at the path
    kNotAFile, // a pipe, a device, a folder
    kTooLarge, // longer than the row's bound
    kUnreadable, // there, but the system refuses it (permission, I/O error)
    kStopped, // the run is ending
};

// The words of a refusal, as TellRefused is given them.
// While one lives on a thread, what the opener says follows a refusal made on
// that thread is `words` in place of its row's (a quiet row stays quiet): a
// resource group's picture, without which the group does not load, is not one
// that "the object shows without".
class ScopedRefusalWords {
public:
    explicit ScopedRefusalWords(const char* words);
    ~ScopedRefusalWords();
    ScopedRefusalWords(const ScopedRefusalWords&) = delete;
    ScopedRefusalWords& operator=(const ScopedRefusalWords&) = delete;

private:
    const char* previous;
};

std::string DescribeRefusal(const FileRow& row, OpenFault fault, int error);

// A file opened to read: a descriptor and its length at the open. Closed when it
// goes.
class OpenedFile {
public:
    OpenedFile() = default;
    ~OpenedFile();
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool IsOpen() const { return descriptor >= 0; }
    explicit operator bool() const { return IsOpen(); }
    // For a mapping of the first Length() bytes; a reader reads through Read.
    int Descriptor() const { return descriptor; }
    uint64_t Length() const { return length; }
    OpenFault Fault() const { return fault; }
    int Error() const { return error; } // the system's error number of kUnreadable
    // The descriptor, no longer closed by this object.
    int Release();

    // Reads up to `count` bytes at the position and moves past them: the number
    // read, 0 at the end of the file, -1 on a refusal (errno set). No byte at or
    // past the row's bound is given: at the bound the file must end there, and
    // one that goes on is refused (Fault() kTooLarge, named as the open names,
    // errno EFBIG), and every later read with it. The length at the open plays
    // no part: a file that grows while it is read is held to the bound as it is
    // read.
    long Read(void* buffer, size_t count);
    // Moves the position as lseek does; the new position, or -1.
    int64_t Seek(int64_t offset, int origin);
    uint64_t Position() const { return position; }

    // A C library stream ("rb") that reads through Read, so it stops at the bound
    // as Read does (a read past it fails: ferror, and StreamFault tells why); null
    // when none can be made. The stream owns the file from then on.
    std::FILE* ReleaseToStream();

private:
    friend OpenedFile OpenToRead(const FileRow&, std::string_view, bool);
    int descriptor = -1;
    uint64_t length = 0;
    uint64_t position = 0;
    OpenFault fault = OpenFault::kMissing;
    int error = 0;
    FileRow row {};
    std::string path;
    bool quiet = false;
};

// Why a stream the opener made stopped: kTooLarge once a read found the file
// going on past its row's bound, kUnreadable after another read error, kNone
// otherwise (and for a stream the opener did not make).
OpenFault StreamFault(std::FILE* stream);

// Opens a file to read within its row (paths translated as by OpenFile). A
// refusal other than a missing file is named unless `quiet`; a missing file is
// named when the row says so.
OpenedFile OpenToRead(const FileRow& row, std::string_view path, bool quiet = false);

// The same as a C library stream, for the readers that stream a file; null on a
// refusal, with its fault when `fault` is given.
std::FILE* OpenStreamToRead(const FileRow& row, std::string_view path, OpenFault* fault = nullptr, bool quiet = false);

// Reads a whole file within its row: in pieces of 64 KB, asking between pieces
// whether the run is ending (a termination request, or `stop` when given), and
// never a byte past the bound, whatever the file does while it is read. False on a refusal (named as OpenToRead names
// it) or a stop.
struct ReadOutcome {
    OpenFault fault = OpenFault::kNone;
    int error = 0;
};
bool ReadFileWithin(const FileRow& row, std::string_view path, std::vector<uint8_t>& bytes,
    ReadOutcome* outcome = nullptr, const std::function<bool()>& stop = {}, bool quiet = false);

// How many opens the opener has made in this process (tests: that a reader came
// through here).
uint64_t OpenerOpenCount();
// How many bytes the opener's reads have taken from files in this process
// (tests: that a reader stopped at its bound).
uint64_t OpenerBytesRead();
// Tests: called before every read the opener makes of an opened file, with the
// file's descriptor, so that a test can change the file between reads (grow it)
// without a clock. Empty: none. Set while no file is being read.
void SetReadHookForTests(std::function<void(int descriptor)> hook);

// The tests' watch on which thread opens what: an observer told of every open to
// read - each OpenToRead (and so every reader above) and each entry of the data
// archive opened to read (NoteOpenToRead) - with the row, the path as the reader
// named it and the opening thread, on that thread, before the open is made. Unset
// (the program's state), an open pays one atomic load. The observer must be safe
// on any thread and must not open files itself.
using OpenObserver = void (*)(const FileRow& row, std::string_view path, std::thread::id thread);
void SetOpenObserver(OpenObserver observer);
// Tells the observer of an open to read made without the opener: an entry of the
// data archive, read from its mapped bytes.
void NoteOpenToRead(const FileRow& row, std::string_view path);

// Which file an open descriptor reads: its device and inode, the same for every
// name of one file (a hard link, another spelling of its path), with its length
// and last change, so that a file written again since counts as another. False,
// with `identity` untouched, when the system cannot say.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t length = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool IdentifyOpenFile(int descriptor, FileIdentity& identity);
// The same for a stream: one the opener made (ReleaseToStream) is known by the
// file it reads through, any other by its descriptor.
bool IdentifyStream(std::FILE* stream, FileIdentity& identity);

} // namespace platform
