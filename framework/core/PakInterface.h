// The pak archive file system: every data file is opened through it, inside the
// mapped "main.pak" archive first and on disk otherwise. One PakInterface exists
// per process and is published through FindPakInterface(); readers reach it only
// through the PakFile* free functions, which fall back to the C library's files
// when nothing is published. A file read from disk is opened by the opener within
// the bound of the reader's row, and read no further than that bound, however the
// file grows while it is read.
#pragma once

#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"

namespace platform {
struct FileRow; // FileOpener.h
enum class OpenFault;
} // namespace platform
#include "framework/platform/MappedFile.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>

// One mapped archive. Collections are never removed; their views stay mapped
// until the interface is destroyed.
struct PakCollection {
    platform::MappedFile view;
    uint64_t serial = 0; // one per archive loaded in the process, never used again
};

// One file inside an archive. Records are validated when the directory is read:
// offset + size never reaches past the end of the collection's view.
struct PakRecord {
    PakCollection* collection = nullptr;
    std::string name; // as stored in the directory, case kept
    uint64_t fileTime = 0;
    int32_t offset = 0; // from the start of the archive file
    int32_t size = 0;
};

// What opening returns; owned by the caller until it is closed.
struct PakFileHandle {
    const PakRecord* record = nullptr; // null for a disk file
    int32_t position = 0; // within the record, 0 to its size
    std::FILE* file = nullptr; // null for an archive entry
};

// The state of one directory search: the archive's matches first, then the disk's.
struct PakFindData {
    platform::DirectorySearch diskSearch;
    bool searchingDisk = false;
    std::string lastKey; // the key of the last archive entry found
    bool foundEntry = false; // whether lastKey holds one: an entry's key may be empty
    std::string pattern; // normalised, for the archive's keys
    std::string diskPattern; // as the caller wrote it, for the disk
};

// The file interface, shaped like the C library's files and the platform's
// directory search.
class PakInterfaceBase {
public:
    virtual ~PakInterfaceBase() = default;

    virtual void* ReservedNull(intptr_t, intptr_t) = 0;
    // A read ("r", "rb", "rt") opens an archive entry, or else the file on disk
    // through the opener within the row's bound (refusals named as the row says;
    // its reads stop at the bound); the row is the reader's own. The writing
    // modes "w" and "a" (with "b" or "t") write on disk. Any other mode, one
    // with '+' among them, is refused: null.
    virtual PakFileHandle* Open(const std::string& name, const std::string& mode, const platform::FileRow& row) = 0;
    virtual int Close(PakFileHandle* handle) = 0;
    virtual int Seek(PakFileHandle* handle, long offset, int origin) = 0;
    virtual long Tell(PakFileHandle* handle) = 0;
    virtual size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) = 0;
    virtual int GetChar(PakFileHandle* handle) = 0;
    virtual int UngetChar(int character, PakFileHandle* handle) = 0;
    virtual char16_t* ReadWideLine(char16_t* buffer, int count, PakFileHandle* handle) = 0;
    virtual char* ReadLine(char* buffer, int count, PakFileHandle* handle) = 0;
    virtual int AtEnd(PakFileHandle* handle) = 0;
    // FindFirst returns null where the platform's search returns its invalid handle.
    virtual PakFindData* FindFirst(const std::string& pattern, platform::FindData& found) = 0;
    virtual bool FindNext(PakFindData* search, platform::FindData& found) = 0;
    virtual int FindClose(PakFindData* search) = 0;
};

class PakInterface : public PakInterfaceBase {
public:
    // Publishes itself when no interface is published yet.
    PakInterface();
    // Withdraws the publication when it still names this instance.
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Maps an archive and adds its entries; a later archive's entry replaces an
    // earlier one of the same name. False when the file cannot be mapped or is not
    // an archive.
    bool LoadPakFile(const std::string& name);
    // What was wrong with the archives loaded so far, one line each, naming the
    // archive ("main.pak is missing."); empty when every one was taken whole.
    // A file that then fails to load is explained by it: the game's data lives in
    // the archive, so a missing picture is the archive's fault.
    const std::string& GetLoadProblems() const { return loadProblems; }

    void* ReservedNull(intptr_t, intptr_t) override { return nullptr; }
    PakFileHandle* Open(const std::string& name, const std::string& mode, const platform::FileRow& row) override;
    // An archive entry alone, never the disk: null when no archive holds the name.
    // The row is the reader's (what the tests' open observer is told).
    PakFileHandle* OpenEntry(const std::string& name, const platform::FileRow& row = platform::files::kPakArchive);
    int Close(PakFileHandle* handle) override;
    int Seek(PakFileHandle* handle, long offset, int origin) override;
    long Tell(PakFileHandle* handle) override;
    size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) override;
    int GetChar(PakFileHandle* handle) override;
    int UngetChar(int character, PakFileHandle* handle) override;
    char16_t* ReadWideLine(char16_t* buffer, int count, PakFileHandle* handle) override;
    char* ReadLine(char* buffer, int count, PakFileHandle* handle) override;
    int AtEnd(PakFileHandle* handle) override;
    PakFindData* FindFirst(const std::string& pattern, platform::FindData& found) override;
    bool FindNext(PakFindData* search, platform::FindData& found) override;
    int FindClose(PakFindData* search) override;

private:
    bool FindNextEntry(PakFindData* search, platform::FindData& found);

    std::list<std::unique_ptr<PakCollection>> collections;
    std::map<std::string, PakRecord> records; // key: the stored name upper-cased
    std::string loadProblems;
};

// The archive's form of a path: a drive or absolute prefix naming the working
// folder is dropped, separator runs become one '\', "\.." steps back one
// component, letters are upper-cased. "data/images//Fish.png" gives
// "DATA\IMAGES\FISH.PNG"; "data\sub\..\a.xml" gives "DATA\A.XML".
std::string NormalizePakPath(const std::string& name);

// The published interface, or null when none is published.
PakInterface* FindPakInterface();

// The pak-aware file functions: through the published interface when there is
// one, else through the C library's files (paths translated by the platform).
PakFileHandle* PakFileOpen(const std::string& name, const std::string& mode, const platform::FileRow& row);
// Why the calling thread's last PakFileOpen gave nothing: the opener's fault of
// a file on disk (kMissing when no file was there; kNone after an open).
platform::OpenFault PakFileLastFault();
// Why reading a handle stopped short: kTooLarge once a file on disk was found
// going on past its row's bound (the reads then end there), kUnreadable after a
// read error; kNone for an entry of the archive, which ends at its size.
platform::OpenFault PakFileFault(PakFileHandle* handle);
int PakFileClose(PakFileHandle* handle);
int PakFileSeek(PakFileHandle* handle, long offset, int origin);
long PakFileTell(PakFileHandle* handle);
size_t PakFileRead(void* buffer, size_t size, size_t count, PakFileHandle* handle);
int PakFileGetChar(PakFileHandle* handle);
int PakFileUngetChar(int character, PakFileHandle* handle);
int PakFileAtEnd(PakFileHandle* handle);
// What the handle reads, the same for every name it was opened by: an archive
// entry by its archive and place in it, a file on disk by its device and inode
// (with its length and last change: platform::IdentifyOpenFile). Empty when it
// cannot be told.
std::string PakFileIdentity(PakFileHandle* handle);
