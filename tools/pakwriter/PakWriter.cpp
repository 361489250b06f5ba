// Building pak archives from entries and from a folder on disk.
#include "tools/pakwriter/PakWriter.h"

#include "framework/core/Common.h"
#include "framework/core/PakFormat.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"

#include <algorithm>
#include <climits>
#include <map>

namespace {

// Turns a folder tree, or a ready list of entries, into one scrambled pak image in memory.
// PackFolder runs the whole path: CollectPakFolder walks the disk and sorts what it finds,
// BuildPakArchive checks the names and sizes and lays out the bytes, and the result is then
// written in one call. The image is the magic and version, one directory record per entry, an end
// flag, then the data of the entries in the same order. Each step returns false with a message in
// `error`, and the next one does not run.
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Appends to the caller's vector by reference, so that vector must outlive the builder. Both
// multi-byte writers go through Byte, which is the one place where scrambling happens.
class ArchiveBuilder {
public:
    explicit ArchiveBuilder(std::vector<uint8_t>& bytes)
        : bytes(bytes)
    {
    }

    void Byte(uint8_t value) { bytes.push_back(ScramblePakByte(value)); }

    void UInt32(uint32_t value)
    {
        // Least significant byte first, whatever the host's order: 0x01020304 goes out as 04, 03,
        // 02, 01 before scrambling.
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<uint8_t>(value >> (8 * i)));
    }

    void Bytes(const void* data, size_t size)
    {
        const uint8_t* source = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            Byte(source[i]);
    }

private:
    std::vector<uint8_t>& bytes;
};

bool CollectFolder(
    const std::string& root, const std::string& relative, std::vector<PakWriterEntry>& entries, std::string& error)
{
    std::string folder = relative.empty() ? root : root + "/" + relative;
    platform::DirectorySearch search;
    platform::FindData found;
    std::vector<platform::FindData> children;
    for (bool more = search.First(folder + "/*", found); more; more = search.Next(found))
        children.push_back(found);
    for (const platform::FindData& child : children) {
        // Following these two would send the recursion back into the same folder or up out of the
        // root.
        if (child.fileName == "." || child.fileName == "..")
            continue;
        // Tested before the directory bit, so a linked folder is not descended into and cannot
        // lead the recursion in a circle.
        if (child.attributes & platform::kFileAttributeReparsePoint)
            continue;
        std::string name = relative.empty() ? child.fileName : relative + "/" + child.fileName;
        if (child.attributes & platform::kFileAttributeDirectory) {
            if (!CollectFolder(root, name, entries, error))
                return false;
            continue;
        }
        PakWriterEntry entry;
        entry.name = name;
        entry.fileTime = child.lastWriteTime;
        if (!platform::ReadFileWithin(platform::files::kPakArchive, root + "/" + name, entry.data)) {
            error = "Cannot read " + root + "/" + name;
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

} // namespace

bool MakePakEntryName(const std::string& path, std::string& stored)
{
    stored.clear();
    // Refuses a leading separator and a drive prefix such as "C:".
    if (path.empty() || IsSeparator(path[0]) || (path.size() > 1 && path[1] == ':'))
        return false;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::string component = path.substr(i, end - i);
        if (component == "." || component == "..")
            return false;
        stored += component;
        while (end < path.size() && IsSeparator(path[end]))
            ++end;
        // Added only when another component follows, so "images//fish.png" becomes
        // "images\fish.png" and "images/" becomes "images".
        if (end < path.size())
            stored += '\\';
        i = end;
    }
    // Measured on the stored form, because BuildPakArchive writes this length into a single byte.
    return !stored.empty() && stored.size() <= static_cast<size_t>(kPakMaxNameLength);
}

// Every check is made in a first pass over the entries, so `archive` is left untouched on failure.
bool BuildPakArchive(const std::vector<PakWriterEntry>& entries, std::vector<uint8_t>& archive, std::string& error)
{
    if (entries.size() > kPakMaxEntries) {
        error = "The archive would list more than " + std::to_string(kPakMaxEntries) + " files";
        return false;
    }
    std::vector<std::string> names;
    std::map<std::string, std::string> byKey; // the reader's key: upper-cased
    uint64_t total = 8 + 1;
    for (const PakWriterEntry& entry : entries) {
        std::string stored;
        if (!MakePakEntryName(entry.name, stored)) {
            error = "Name cannot be stored in an archive: " + entry.name;
            return false;
        }
        auto [at, added] = byKey.emplace(ToUpperCase(stored), stored);
        if (!added) {
            error = "Names differ only in case: " + at->second + " and " + stored;
            return false;
        }
        // Flag and length bytes, the name, then 12 bytes for the size and both halves of the time.
        // A 15-character name with 100 bytes of data adds 2 + 15 + 12 + 100 = 129.
        total += 2 + stored.size() + 12 + entry.data.size();
        names.push_back(std::move(stored));
    }
    if (total > static_cast<uint64_t>(INT32_MAX)) {
        error = "The archive would be larger than 2 GiB";
        return false;
    }

    archive.clear();
    archive.reserve(static_cast<size_t>(total));
    ArchiveBuilder out(archive);
    out.UInt32(kPakMagic);
    out.UInt32(kPakVersion);
    for (size_t i = 0; i < entries.size(); ++i) {
        out.Byte(0);
        out.Byte(static_cast<uint8_t>(names[i].size()));
        out.Bytes(names[i].data(), names[i].size());
        out.UInt32(static_cast<uint32_t>(entries[i].data.size()));
        out.UInt32(static_cast<uint32_t>(entries[i].fileTime));
        out.UInt32(static_cast<uint32_t>(entries[i].fileTime >> 32));
    }
    out.Byte(kPakEndOfDirectoryFlag);
    // The directory stores sizes but no offsets, so the data must follow in exactly the
    // directory's order.
    for (const PakWriterEntry& entry : entries)
        out.Bytes(entry.data.data(), entry.data.size());
    return true;
}

bool CollectPakFolder(const std::string& folder, std::vector<PakWriterEntry>& entries, std::string& error)
{
    entries.clear();
    if (!platform::IsDirectory(folder)) {
        error = "Not a folder: " + folder;
        return false;
    }
    if (!CollectFolder(folder, "", entries, error))
        return false;
    // The order of a directory search is up to the file system; sorting makes the archive
    // independent of it.
    std::sort(entries.begin(), entries.end(),
        [](const PakWriterEntry& a, const PakWriterEntry& b) { return a.name < b.name; });
    return true;
}

bool PackFolder(const std::string& folder, const std::string& archivePath, std::string& error)
{
    std::vector<PakWriterEntry> entries;
    std::vector<uint8_t> archive;
    if (!CollectPakFolder(folder, entries, error) || !BuildPakArchive(entries, archive, error))
        return false;
    if (!platform::WriteFileAtomically(archivePath, archive.data(), archive.size())) {
        error = "Cannot write " + archivePath;
        return false;
    }
    return true;
}
