// The pak archive file system: directory reading, entry reads from the mapped
// view, the directory search over entries and the disk, and the publication of
// the process's one interface.
#include "framework/core/PakInterface.h"

#include "framework/core/Common.h"
#include "framework/core/PakFormat.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Written by the interface's constructor and destructor (on the main thread,
// before and after the other threads run) and read by every file reader.
std::atomic<PakInterface*> gPublishedPakInterface { nullptr };

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `name` begins with `folder` followed by a separator, without regard to
// case and taking either separator for the other.
size_t FolderPrefixLength(const std::string& name, const std::string& folder)
{
    if (folder.empty() || name.size() <= folder.size())
        return 0;
    for (size_t i = 0; i < folder.size(); ++i) {
        char a = name[i], b = folder[i];
        if (IsSeparator(a) && IsSeparator(b))
            continue;
        if (UpperAscii(a) != UpperAscii(b))
            return 0;
    }
    if (IsSeparator(folder.back()))
        return folder.size();
    return IsSeparator(name[folder.size()]) ? folder.size() + 1 : 0;
}

bool IsReadMode(const std::string& mode)
{
    std::string upper = ToUpperCase(mode);
    return upper == "R" || upper == "RB" || upper == "RT";
}

// The writes the files facility takes: a mode that both reads and writes would
// read around the opener.
bool IsWriteMode(const std::string& mode)
{
    std::string upper = ToUpperCase(mode);
    return upper == "W" || upper == "WB" || upper == "WT" || upper == "A" || upper == "AB" || upper == "AT";
}

// Reads plain values out of a scrambled view, never past its end.
class ViewReader {
public:
    ViewReader(const uint8_t* data, size_t size)
        : data(data)
        , size(size)
    {
    }

    size_t Position() const { return position; }

    bool Byte(uint8_t& value)
    {
        if (position >= size)
            return false;
        value = ScramblePakByte(data[position++]);
        return true;
    }

    bool Text(std::string& text, size_t length)
    {
        if (size - position < length)
            return false;
        text.resize(length);
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(ScramblePakByte(data[position++]));
        return true;
    }

    bool UInt32(uint32_t& value)
    {
        if (size - position < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(ScramblePakByte(data[position++])) << (8 * i);
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

struct DirectoryEntry {
    std::string name;
    uint64_t fileTime;
    uint64_t offset; // from the end of the directory
    uint32_t size;
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A pattern matches an entry's key when the key begins with the text before the
// pattern's first '*' and ends with the text after it; ".*" after it matches any
// ending. A pattern without '*' matches no entry.
bool KeyMatchesPattern(const std::string& key, const std::string& pattern)
{
    size_t star = pattern.find('*');
    if (star == std::string::npos)
        return false;
    std::string prefix = pattern.substr(0, star);
    std::string rest = pattern.substr(star + 1);
    if (!StartsWith(key, prefix))
        return false;
    return rest.empty() || rest == ".*" || EndsWith(key, rest);
}

} // namespace

std::string NormalizePakPath(const std::string& name)
{
    size_t i = 0;
    bool absolute = (name.size() > 1 && name[1] == ':') || (!name.empty() && name[0] == '/');
    if (absolute)
        i = FolderPrefixLength(name, platform::CurrentFolder());

    // The result grows as needed: a name of any length is normalised whole.
    std::string out;
    out.reserve(name.size() - i);
    bool afterSeparator = false;
    while (i < name.size()) {
        char c = name[i];
        if (IsSeparator(c)) {
            while (i < name.size() && IsSeparator(name[i]))
                ++i;
            out += '\\';
            afterSeparator = true;
            continue;
        }
        if (afterSeparator && c == '.' && i + 1 < name.size() && name[i + 1] == '.') {
            // Step back over the previous component and its separator.
            size_t previous = out.size() >= 2 ? out.rfind('\\', out.size() - 2) : std::string::npos;
            if (previous == std::string::npos)
                out.clear();
            else
                out.resize(previous + 1);
            i += 2;
            afterSeparator = false;
            while (i < name.size() && IsSeparator(name[i])) {
                ++i;
                afterSeparator = true;
            }
            continue;
        }
        out += UpperAscii(c);
        afterSeparator = false;
        ++i;
    }
    return out;
}

PakInterface* FindPakInterface()
{
    return gPublishedPakInterface.load(std::memory_order_acquire);
}

PakInterface::PakInterface()
{
    PakInterface* expected = nullptr;
    gPublishedPakInterface.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
}

PakInterface::~PakInterface()
{
    PakInterface* expected = this;
    gPublishedPakInterface.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

bool PakInterface::LoadPakFile(const std::string& name)
{
    const auto refuse = [&](const std::string& problem) {
        loadProblems += (loadProblems.empty() ? "" : "\n") + name + " " + problem;
        return false;
    };
    static std::atomic<uint64_t> collectionSerials { 0 };
    auto collection = std::make_unique<PakCollection>();
    collection->serial = ++collectionSerials;
    if (!collection->view.Open(platform::files::kPakArchive, name)) {
        // Why not, in the player's words.
        platform::FindData found;
        if (!platform::FindFile(name, found))
            return refuse("is missing.");
        if (found.attributes & platform::kFileAttributeDirectory)
            return refuse("is a folder, not the game's data archive.");
        const platform::OpenedFile file = platform::OpenToRead(platform::files::kPakArchive, name);
        switch (file.Fault()) {
        case platform::OpenFault::kMissing:
        case platform::OpenFault::kNotAFile: // there, but a device or a pipe
            return refuse("is not a plain file, not the game's data archive.");
        case platform::OpenFault::kTooLarge:
            return refuse("is larger than 2 GB: it is not the game's data archive.");
        case platform::OpenFault::kUnreadable:
            return refuse("cannot be read: " + platform::DescribeFileError(file.Error()) + ".");
        default:
            return refuse(found.fileSize == 0 ? "is empty." : "cannot be read.");
        }
    }
    // Offsets and sizes are 32-bit signed, so larger files are not archives.
    if (collection->view.Size() > static_cast<size_t>(INT32_MAX))
        return refuse("is larger than 2 GB: it is not the game's data archive.");
    PakCollection* archive = collection.get();
    collections.push_back(std::move(collection));
    const int32_t fileSize = static_cast<int32_t>(archive->view.Size());

    // The archive's own record covers the whole file; opening the archive's name
    // through the interface yields its plain bytes.
    PakRecord& own = records[ToUpperCase(name)];
    own = PakRecord { archive, name, 0, 0, fileSize };

    // The directory is read from the view itself, so how the name is spelt does
    // not matter.
    ViewReader reader(archive->view.Data(), archive->view.Size());
    uint32_t magic = 0, version = 0;
    if (!reader.UInt32(magic) || magic != kPakMagic || !reader.UInt32(version) || version != kPakVersion)
        return refuse("is not the game's data archive: it is damaged, or another file has taken its name.");

    // A directory that the end of the file cuts short before its end marker
    // refuses the archive whole: the data offsets of the entries read so far would
    // point into the directory itself.
    std::vector<DirectoryEntry> entries;
    uint64_t runningOffset = 0;
    uint8_t flags = 0;
    for (;;) {
        if (!reader.Byte(flags))
            return refuse("is cut short: its list of files ends early.");
        if (flags & kPakEndOfDirectoryFlag)
            break;
        if (entries.size() == kPakMaxEntries) {
            platform::DebugOutput(
                name + " lists more than " + std::to_string(kPakMaxEntries) + " files and is not used\r\n");
            return refuse("lists more than " + std::to_string(kPakMaxEntries) + " files and is not used.");
        }
        uint8_t length = 0;
        DirectoryEntry entry;
        uint32_t timeLow = 0, timeHigh = 0;
        if (!reader.Byte(length) || !reader.Text(entry.name, length) || !reader.UInt32(entry.size)
            || !reader.UInt32(timeLow) || !reader.UInt32(timeHigh))
            return refuse("is cut short: its list of files ends early.");
        entry.fileTime = (static_cast<uint64_t>(timeHigh) << 32) | timeLow;
        entry.offset = runningOffset;
        runningOffset += entry.size; // at most 2^32 entries of 2^32 bytes: no overflow
        entries.push_back(std::move(entry));
    }

    // An entry whose data would reach past the end of the file is refused, so no
    // read can leave the view; the same name may then come from an earlier
    // archive or the disk.
    const uint64_t directoryEnd = reader.Position();
    size_t beyondEnd = 0;
    for (const DirectoryEntry& entry : entries) {
        uint64_t start = directoryEnd + entry.offset;
        if (start + entry.size > static_cast<uint64_t>(fileSize)) {
            ++beyondEnd;
            continue;
        }
        records[ToUpperCase(entry.name)] = PakRecord { archive, entry.name, entry.fileTime, static_cast<int32_t>(start),
            static_cast<int32_t>(entry.size) };
    }
    if (beyondEnd > 0)
        refuse("is cut short: " + std::to_string(beyondEnd) + " of its " + std::to_string(entries.size())
            + " files lie beyond its end.");
    return true;
}

namespace {

thread_local platform::OpenFault lastOpenFault = platform::OpenFault::kNone;

// A file on disk: a read through the opener, within the row; a write through the
// files facility.
PakFileHandle* OpenOnDisk(const std::string& name, const std::string& mode, const platform::FileRow& row)
{
    lastOpenFault = platform::OpenFault::kNone;
    std::FILE* file = nullptr;
    if (IsReadMode(mode)) {
        file = platform::OpenStreamToRead(row, name, &lastOpenFault);
    } else if (IsWriteMode(mode)) {
        std::string lower = mode;
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        file = platform::OpenFile(name, lower.c_str());
        if (!file)
            lastOpenFault = platform::OpenFault::kMissing;
    } else {
        // Neither a read nor a write the layer knows: refused, not guessed at.
        lastOpenFault = platform::OpenFault::kUnreadable;
        errno = EINVAL;
    }
    if (!file)
        return nullptr;
    return new PakFileHandle { nullptr, 0, file };
}

} // namespace

PakFileHandle* PakInterface::OpenEntry(const std::string& name, const platform::FileRow& row)
{
    auto found = records.find(NormalizePakPath(name));
    if (found == records.end())
        return nullptr;
    // Read from the mapped archive, without the opener; the tests' watch on
    // which thread reads what is told all the same.
    platform::NoteOpenToRead(row, name);
    lastOpenFault = platform::OpenFault::kNone;
    return new PakFileHandle { &found->second, 0, nullptr };
}

platform::OpenFault PakFileLastFault()
{
    return lastOpenFault;
}

PakFileHandle* PakInterface::Open(const std::string& name, const std::string& mode, const platform::FileRow& row)
{
    if (IsReadMode(mode)) {
        if (PakFileHandle* entry = OpenEntry(name, row))
            return entry;
    }
    return OpenOnDisk(name, mode, row);
}

int PakInterface::Close(PakFileHandle* handle)
{
    if (!handle)
        return 0;
    if (handle->file)
        std::fclose(handle->file);
    delete handle;
    return 0;
}

int PakInterface::Seek(PakFileHandle* handle, long offset, int origin)
{
    if (!handle->record)
        return handle->file ? std::fseek(handle->file, offset, origin) : -1;
    // Seeking an entry never fails: the position is clamped to the entry.
    int64_t size = handle->record->size;
    int64_t position = handle->position;
    switch (origin) {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position += offset;
        break;
    case SEEK_END:
        position = size + offset;
        break;
    default:
        break;
    }
    handle->position = static_cast<int32_t>(std::clamp<int64_t>(position, 0, size));
    return 0;
}

long PakInterface::Tell(PakFileHandle* handle)
{
    if (!handle->record)
        return handle->file ? std::ftell(handle->file) : -1;
    return handle->position;
}

size_t PakInterface::Read(void* buffer, size_t size, size_t count, PakFileHandle* handle)
{
    if (!handle->record)
        return handle->file ? std::fread(buffer, size, count, handle->file) : 0;
    if (size == 0)
        return 0;
    const PakRecord& record = *handle->record;
    size_t remaining = static_cast<size_t>(std::max(0, record.size - handle->position));
    // size × count, cut to what remains, without overflowing.
    size_t bytes = count > remaining / size ? remaining : std::min(remaining, size * count);
    const uint8_t* source = record.collection->view.Data() + record.offset + handle->position;
    uint8_t* target = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < bytes; ++i)
        target[i] = ScramblePakByte(source[i]);
    handle->position += static_cast<int32_t>(bytes);
    // A partial element at the end is copied but not counted.
    return bytes / size;
}

int PakInterface::GetChar(PakFileHandle* handle)
{
    if (!handle->record)
        return handle->file ? std::fgetc(handle->file) : EOF;
    const PakRecord& record = *handle->record;
    if (handle->position >= record.size)
        return EOF;
    // Every byte is delivered, carriage returns included: readers of UTF-16 text
    // need them, and the XML reader takes a carriage return as white space.
    uint8_t byte = record.collection->view.Data()[record.offset + handle->position];
    ++handle->position;
    return ScramblePakByte(byte);
}

int PakInterface::UngetChar(int character, PakFileHandle* handle)
{
    if (!handle->record)
        return handle->file ? std::ungetc(character, handle->file) : EOF;
    // The character is not stored: the byte at the new position is read again.
    if (handle->position > 0)
        --handle->position;
    return character;
}

char16_t* PakInterface::ReadWideLine(char16_t* buffer, int, PakFileHandle*)
{
    return buffer;
}

char* PakInterface::ReadLine(char* buffer, int count, PakFileHandle* handle)
{
    if (!handle->record)
        return handle->file ? std::fgets(buffer, count, handle->file) : nullptr;
    if (count <= 0)
        return nullptr;
    const PakRecord& record = *handle->record;
    const uint8_t* data = record.collection->view.Data() + record.offset;
    int stored = 0;
    bool atEnd = false;
    while (stored < count - 1) {
        if (handle->position >= record.size) {
            atEnd = true;
            break;
        }
        char c = static_cast<char>(ScramblePakByte(data[handle->position++]));
        if (c == '\r') // a line drops its carriage returns
            continue;
        buffer[stored++] = c;
        if (c == '\n')
            break;
    }
    if (stored == 0 && atEnd)
        return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

int PakInterface::AtEnd(PakFileHandle* handle)
{
    if (!handle->record)
        return handle->file ? std::feof(handle->file) : 1;
    return handle->position >= handle->record->size ? 1 : 0;
}

bool PakInterface::FindNextEntry(PakFindData* search, platform::FindData& found)
{
    auto it = search->foundEntry ? records.upper_bound(search->lastKey) : records.begin();
    for (; it != records.end(); ++it) {
        if (!KeyMatchesPattern(it->first, search->pattern))
            continue;
        const PakRecord& record = it->second;
        size_t slash = record.name.find_last_of('\\');
        found = platform::FindData {};
        // Every entry is reported as a plain file; the archive holds no folders.
        found.attributes = 0;
        found.fileName = slash == std::string::npos ? record.name : record.name.substr(slash + 1);
        found.fileSize = static_cast<uint32_t>(record.size);
        found.creationTime = found.lastAccessTime = found.lastWriteTime = record.fileTime;
        search->lastKey = it->first;
        search->foundEntry = true;
        return true;
    }
    return false;
}

PakFindData* PakInterface::FindFirst(const std::string& pattern, platform::FindData& found)
{
    auto search = std::make_unique<PakFindData>();
    search->pattern = NormalizePakPath(pattern);
    // The disk is searched with the caller's own spelling: upper-cased folder
    // names would only be found again through the platform's case folding.
    search->diskPattern = pattern;
    if (FindNextEntry(search.get(), found))
        return search.release();
    if (!search->diskSearch.First(search->diskPattern, found))
        return nullptr;
    search->searchingDisk = true;
    return search.release();
}

bool PakInterface::FindNext(PakFindData* search, platform::FindData& found)
{
    if (!search)
        return false;
    if (search->searchingDisk)
        return search->diskSearch.Next(found);
    if (FindNextEntry(search, found))
        return true;
    search->searchingDisk = true;
    return search->diskSearch.First(search->diskPattern, found);
}

int PakInterface::FindClose(PakFindData* search)
{
    delete search; // ends the disk search too
    return 1;
}

PakFileHandle* PakFileOpen(const std::string& name, const std::string& mode, const platform::FileRow& row)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->Open(name, mode, row);
    return OpenOnDisk(name, mode, row);
}

platform::OpenFault PakFileFault(PakFileHandle* handle)
{
    if (!handle || !handle->file)
        return platform::OpenFault::kNone;
    return platform::StreamFault(handle->file);
}

int PakFileClose(PakFileHandle* handle)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->Close(handle);
    if (!handle)
        return 0;
    int result = handle->file ? std::fclose(handle->file) : 0;
    delete handle;
    return result;
}

// Without an interface only disk handles can be served; an entry handle whose
// interface has gone reads as an empty file.
int PakFileSeek(PakFileHandle* handle, long offset, int origin)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->Seek(handle, offset, origin);
    return handle->file ? std::fseek(handle->file, offset, origin) : -1;
}

long PakFileTell(PakFileHandle* handle)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->Tell(handle);
    return handle->file ? std::ftell(handle->file) : -1;
}

size_t PakFileRead(void* buffer, size_t size, size_t count, PakFileHandle* handle)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->Read(buffer, size, count, handle);
    return handle->file ? std::fread(buffer, size, count, handle->file) : 0;
}

int PakFileGetChar(PakFileHandle* handle)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->GetChar(handle);
    return handle->file ? std::fgetc(handle->file) : EOF;
}

int PakFileUngetChar(int character, PakFileHandle* handle)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->UngetChar(character, handle);
    return handle->file ? std::ungetc(character, handle->file) : EOF;
}

int PakFileAtEnd(PakFileHandle* handle)
{
    if (PakInterface* pak = FindPakInterface())
        return pak->AtEnd(handle);
    return handle->file ? std::feof(handle->file) : 1;
}

std::string PakFileIdentity(PakFileHandle* handle)
{
    if (!handle)
        return {};
    if (const PakRecord* record = handle->record)
        return "entry " + std::to_string(record->collection ? record->collection->serial : 0) + " "
            + std::to_string(record->offset) + " " + std::to_string(record->size);
    platform::FileIdentity identity;
    if (!platform::IdentifyStream(handle->file, identity))
        return {};
    return "file " + std::to_string(identity.device) + " " + std::to_string(identity.inode) + " "
        + std::to_string(identity.length) + " " + std::to_string(identity.changedNanoseconds);
}
