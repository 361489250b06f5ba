// Data files read ahead by a loading thread and kept as their bytes, so that
// the thread that later walks them (the main thread, as a level's board is
// made) opens nothing. A store is filled by one thread, then handed to the
// thread that uses it and installed there: the XML reader, the tree reader and
// the file check of that thread ask the installed store first. A name the store
// does not hold is read from its file, unless the store was installed as the
// only files the thread may read: then the name is refused (NotReadAhead),
// named once on standard error, and taken as missing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

class PreparedFiles {
public:
    // The most files one store reads (each name once), and the most bytes all
    // its files hold together. A level of the data set names about a dozen
    // data files of a few kilobytes each.
    static constexpr size_t kMostFiles = 64;
    static constexpr size_t kMostTotalBytes = 16u * 1024 * 1024;
    // As the XML reader's bound on one document.
    static constexpr long kMostFileBytes = 1L * 1024 * 1024;

    enum class State {
        Bytes, // the file's bytes are held
        Missing, // nothing opens at the name
        TooLarge, // the file is longer than kMostFileBytes
        OverBound, // not read: the store was full (kMostFiles or kMostTotalBytes)
        NotReadAhead, // not in a store installed as the only files (FindPreparedFile)
    };
    struct Entry {
        State state = State::Missing;
        std::shared_ptr<const std::string> bytes; // set for State::Bytes
    };

    // Reads the file at the path (archive first, then disk, through the XML
    // files' row) unless the store holds the name already; past the bounds the
    // name is noted as refused, and no file is opened. The entry noted.
    const Entry& Read(const std::string& path);
    // The entry for the path in any spelling of its separators; null when the
    // store was not asked for it.
    const Entry* Find(const std::string& path) const;

    size_t FilesRead() const { return filesRead; }
    size_t BytesHeld() const { return bytesHeld; }
    // The first name refused past the bounds; empty when none was.
    const std::string& FirstRefused() const { return firstRefused; }
    bool Empty() const { return entries.empty(); }
    void Clear();

    // The key a path is held under: '\' as '/', separator runs as one, "./"
    // components dropped. Letters keep their case.
    static std::string Key(const std::string& path);

private:
    std::unordered_map<std::string, Entry> entries;
    size_t filesRead = 0;
    size_t bytesHeld = 0;
    bool full = false; // a file did not fit in the total: no more are read
    std::string firstRefused;
};

// Installs the store for the calling thread (null: none). Each thread has its
// own: a store installed on the main thread is never seen by the loading
// thread, which reads the files themselves. With `only`, the thread reads no
// data file but the store's while it is installed (the main thread, once a
// loading thread read a level's files for it).
// The store installed before is given back.
std::shared_ptr<const PreparedFiles> InstallPreparedFiles(
    std::shared_ptr<const PreparedFiles> files, bool only = false);
const PreparedFiles* InstalledPreparedFiles();
// The calling thread's installed store's entry for the path; null when there is
// no store or it does not hold the name and may read it. A name a store
// installed as the only files does not hold gives a NotReadAhead entry, and is
// named on standard error (platform::TellRefused).
const PreparedFiles::Entry* FindPreparedFile(const std::string& path);
