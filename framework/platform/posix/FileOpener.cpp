// The opener on POSIX: the open is the openat system call itself, without
// blocking and closed on exec; fstat then judges what was opened.
#include "framework/platform/FileOpener.h"

#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {

namespace files {

// The span points at a static array and stays valid for the whole run. A new row has to be added
// here by hand to be part of the list.
std::span<const FileRow* const> AllRows()
{
    static constexpr const FileRow* kRows[] = { &kPakArchive, &kPicture, &kSound, &kMusic, &kSoundCache,
        &kFontDescriptor, &kFontWidths, &kParticles, &kXml, &kGameTexts, &kCredits, &kSettings, &kProfiles, &kCardList,
        &kDemo, &kMapFile, &kLinkFile, &kModValSource };
    return kRows;
}

} // namespace files

namespace {

// Running totals for the two counter functions below. They order no other memory, so relaxed
// access is enough.
std::atomic<uint64_t> openerOpens { 0 };
std::atomic<uint64_t> openerBytesRead { 0 };

// The tests' hook between reads; set and cleared while nothing is read.
std::function<void(int)>& ReadHook()
{
    static std::function<void(int)> hook;
    return hook;
}
// Checked before ReadHook is touched, so that ordinary reads pay for one atomic load and never
// look at the function object.
std::atomic<bool> readHookSet { false };

// The system call, not the C library's open: the check on what runs watches the
// library's entry points, and this is the one open it must not see.
int OpenWithoutBlocking(const std::string& path)
{
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging before fstat can refuse
    // it, and O_NOCTTY keeps a terminal from becoming the controlling one. An open interrupted by
    // a signal is tried again.
    long fd;
    do
        fd = syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

// Decides whether a refusal is told at all. It stays silent for quiet callers, for rows without a
// consequence text and for a stopped run; a missing file is told only when its row asks for that.
void Name(const FileRow& row, std::string_view path, OpenFault fault, int error, bool quiet)
{
    if (quiet || row.without.empty() || fault == OpenFault::kStopped || fault == OpenFault::kNone)
        return;
    if (fault == OpenFault::kMissing && !row.missingNamed)
        return;
    TellRefused(path, DescribeRefusal(row, fault, error));
}

} // namespace

namespace {

// Per thread, so that words set for a load on one thread do not show up in refusals on another.
thread_local const char* refusalWords = nullptr;

} // namespace

// Only the pointer is kept, so the words must outlive the scope. The earlier pointer is put back
// at the end, which lets scopes nest as long as they end in reverse order on the same thread.
ScopedRefusalWords::ScopedRefusalWords(const char* words)
    : previous(refusalWords)
{
    refusalWords = words;
}

ScopedRefusalWords::~ScopedRefusalWords()
{
    refusalWords = previous;
}

std::string DescribeRefusal(const FileRow& row, OpenFault fault, int error)
{
    std::string what(row.kind);
    switch (fault) {
    case OpenFault::kMissing:
        what += " is missing";
        break;
    case OpenFault::kNotAFile:
        what += " is not a plain file (a pipe, a device or a folder has its name) and is not read";
        break;
    case OpenFault::kTooLarge:
        what += " is larger than " + DescribeBytes(row.bound) + " and is not read";
        break;
    case OpenFault::kUnreadable:
        what += " cannot be read (" + DescribeFileError(error) + ")";
        break;
    case OpenFault::kStopped:
        what += " was not read: the run is ending";
        break;
    case OpenFault::kNone:
        break;
    }
    // With kind K and consequence W, a missing file reads "K is missing; W". Scoped words take the
    // place of W, but are not added to a row that has none.
    if (!row.without.empty())
        what += "; " + std::string(refusalWords ? std::string_view(refusalWords) : row.without);
    return what;
}

OpenedFile::~OpenedFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

// The source is left with descriptor -1, so exactly one of the two objects closes the file.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , length(other.length)
    , position(other.position)
    , fault(other.fault)
    , error(other.error)
    , row(other.row)
    , path(std::move(other.path))
    , quiet(other.quiet)
{
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept
{
    // Without this check, assigning an object to itself would close its own descriptor.
    if (this != &other) {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
        length = other.length;
        position = other.position;
        fault = other.fault;
        error = other.error;
        row = other.row;
        path = std::move(other.path);
        quiet = other.quiet;
    }
    return *this;
}

// The caller now owns the descriptor and must close it; the destructor finds -1 and does nothing.
int OpenedFile::Release()
{
    return std::exchange(descriptor, -1);
}

// Returns the number of bytes read, 0 at the end of the file, or -1 with errno set. It never hands
// out a byte at or beyond the row's bound.
long OpenedFile::Read(void* buffer, size_t count)
{
    if (descriptor < 0) {
        errno = EBADF;
        return -1;
    }
    // The refusal lasts: Seek does not clear it, so going back to the start does not make the file
    // readable again.
    if (fault == OpenFault::kTooLarge) {
        errno = EFBIG;
        return -1;
    }
    if (readHookSet.load(std::memory_order_acquire) && ReadHook())
        ReadHook()(descriptor);
    // With a bound of 100 and position 100, a file of 100 bytes gives 0 here and a longer one is
    // refused. Testing for greater or equal also covers a seek past the bound, which would make
    // the subtraction further down wrap.
    if (position >= row.bound) {
        // At the bound the file must end: one byte more, not given, tells.
        uint8_t probe;
        ssize_t got;
        // pread leaves the descriptor's own offset alone, so it still agrees with position after
        // the probe.
        do
            got = pread(descriptor, &probe, 1, static_cast<off_t>(position));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return -1;
        openerBytesRead.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
        if (got == 0)
            return 0;
        fault = OpenFault::kTooLarge;
        Name(row, path, fault, 0, quiet);
        errno = EFBIG;
        return -1;
    }
    // With a bound of 100 and position 90, a request for 64 bytes is cut to 10; the next call then
    // probes at the bound.
    count = static_cast<size_t>(std::min<uint64_t>(count, row.bound - position));
    ssize_t got;
    do
        got = read(descriptor, buffer, count);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    position += static_cast<uint64_t>(got);
    openerBytesRead.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
    return static_cast<long>(got);
}

// The position is taken from what lseek returns, so the bound holds for places in the file and not
// for the amount read since the open.
int64_t OpenedFile::Seek(int64_t offset, int origin)
{
    if (descriptor < 0) {
        errno = EBADF;
        return -1;
    }
    const off_t moved = lseek(descriptor, static_cast<off_t>(offset), origin);
    if (moved < 0)
        return -1;
    position = static_cast<uint64_t>(moved);
    return moved;
}

namespace {

// A stream's own state: the opened file it reads through, and what stopped it.
struct StreamCookie {
    OpenedFile file;
    std::FILE* stream = nullptr;
    // Kept here because a FILE reports only that an error occurred; StreamFault reads this to tell
    // the cause.
    OpenFault fault = OpenFault::kNone;
};

// The opener's streams, for StreamFault; guarded by its lock.
struct StreamTable {
    std::mutex lock;
    std::unordered_map<std::FILE*, StreamCookie*> streams;
};

StreamTable& Streams()
{
    static StreamTable* table = new StreamTable; // streams are closed until the end
    return *table;
}

ssize_t StreamRead(void* cookie, char* buffer, size_t count)
{
    auto* state = static_cast<StreamCookie*>(cookie);
    const long got = state->file.Read(buffer, count);
    if (got < 0) {
        // Saved so that nothing done while recording the fault can change the errno that the
        // stream's user sees.
        const int error = errno;
        state->fault = state->file.Fault() == OpenFault::kTooLarge ? OpenFault::kTooLarge : OpenFault::kUnreadable;
        errno = error;
    }
    return got;
}

// fopencookie expects the resulting absolute position to be written back through offset, with 0
// for success.
int StreamSeek(void* cookie, off64_t* offset, int origin)
{
    auto* state = static_cast<StreamCookie*>(cookie);
    const int64_t moved = state->file.Seek(*offset, origin);
    if (moved < 0)
        return -1;
    *offset = moved;
    return 0;
}

int StreamClose(void* cookie)
{
    auto* state = static_cast<StreamCookie*>(cookie);
    {
        // The entry goes before the state is deleted, so a lookup under the lock cannot reach
        // freed memory. Deleting the state then closes the descriptor through OpenedFile's
        // destructor.
        StreamTable& table = Streams();
        std::lock_guard<std::mutex> hold(table.lock);
        table.streams.erase(state->stream);
    }
    delete state;
    return 0;
}

} // namespace

// On success the stream owns the file, this object is empty and fclose cleans up. On null the
// object keeps what it had, and its destructor still closes the descriptor.
std::FILE* OpenedFile::ReleaseToStream()
{
    if (descriptor < 0)
        return nullptr;
    auto* state = new StreamCookie { std::move(*this) };
    StreamTable& table = Streams();
    // Held across the stream's making, so that no lookup meets it half made.
    std::lock_guard<std::mutex> hold(table.lock);
    std::FILE* stream = fopencookie(state, "rb", { StreamRead, nullptr, StreamSeek, StreamClose });
    if (!stream) {
        *this = std::move(state->file);
        // The file has just been moved back, so this deletes a state holding descriptor -1 and
        // closes nothing.
        delete state;
        return nullptr;
    }
    state->stream = stream;
    table.streams[stream] = state;
    return stream;
}

// Returns kNone both for a stream that has not failed and for one the opener did not make. Ask
// before fclose, which removes the entry.
OpenFault StreamFault(std::FILE* stream)
{
    StreamTable& table = Streams();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.streams.find(stream);
    return found == table.streams.end() ? OpenFault::kNone : found->second->fault;
}

bool IdentifyStream(std::FILE* stream, FileIdentity& identity)
{
    if (!stream)
        return false;
    {
        StreamTable& table = Streams();
        std::lock_guard<std::mutex> hold(table.lock);
        // A stream made by fopencookie has no descriptor that fileno could return, so the opener's
        // own are looked up here. The lock is held through the fstat, so that StreamClose cannot
        // delete the state meanwhile.
        const auto found = table.streams.find(stream);
        if (found != table.streams.end())
            return IdentifyOpenFile(found->second->file.Descriptor(), identity);
    }
    return IdentifyOpenFile(fileno(stream), identity);
}

// Does not throw a refusal at the caller but returns an object without a descriptor, carrying the
// fault and error. The type and length are judged on the open descriptor, so they belong to the
// very file that will be read, even if the path is replaced meanwhile.
OpenedFile OpenToRead(const FileRow& row, std::string_view path, bool quiet)
{
    OpenedFile opened;
    // The error arrives by value, so the close cannot overwrite it when errno was passed.
    const auto refuse = [&](OpenFault fault, int error) {
        if (opened.descriptor >= 0)
            close(opened.descriptor);
        opened.descriptor = -1;
        opened.fault = fault;
        opened.error = error;
        Name(row, path, fault, error, quiet);
        return std::move(opened);
    };
    // Comes before any check, so the observer also hears of attempts that are then refused.
    NoteOpenToRead(row, path);
    if (path.empty())
        return refuse(OpenFault::kMissing, ENOENT);
    openerOpens.fetch_add(1, std::memory_order_relaxed);
    opened.descriptor = OpenWithoutBlocking(TranslatePath(path));
    if (opened.descriptor < 0) {
        const int error = errno;
        // ENOTDIR means that a part of the path before the last is not a folder, so nothing can
        // exist under that name.
        if (error == ENOENT || error == ENOTDIR)
            return refuse(OpenFault::kMissing, error);
        if (error == EISDIR || error == ENXIO || error == ELOOP)
            return refuse(OpenFault::kNotAFile, error);
        return refuse(OpenFault::kUnreadable, error);
    }
    struct stat info;
    if (fstat(opened.descriptor, &info) != 0)
        return refuse(OpenFault::kUnreadable, errno);
    // A folder can be opened read-only without an error, so it is usually caught here and not by
    // EISDIR above.
    if (!S_ISREG(info.st_mode))
        return refuse(OpenFault::kNotAFile, 0);
    // By its length, before a byte is read: a sparse file holds no disk and all
    // its length in memory once read.
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > row.bound)
        return refuse(OpenFault::kTooLarge, 0);
    // A regular file's reads do not wait anyway; the stream functions expect a
    // blocking descriptor.
    const int status = fcntl(opened.descriptor, F_GETFL);
    if (status == -1 || fcntl(opened.descriptor, F_SETFL, status & ~O_NONBLOCK) == -1)
        return refuse(OpenFault::kUnreadable, errno);
    opened.length = static_cast<uint64_t>(info.st_size);
    opened.fault = OpenFault::kNone;
    opened.row = row;
    opened.path = std::string(path);
    // Kept with the row and path because Read may still refuse the file later, if it grows past
    // the bound after the open.
    opened.quiet = quiet;
    return opened;
}

std::FILE* OpenStreamToRead(const FileRow& row, std::string_view path, OpenFault* fault, bool quiet)
{
    OpenedFile opened = OpenToRead(row, path, quiet);
    if (fault)
        *fault = opened.Fault();
    if (!opened)
        return nullptr;
    std::FILE* stream = opened.ReleaseToStream();
    // The open itself succeeded, so the fault stored above was kNone and has to be replaced. The
    // file is closed when opened goes out of scope.
    if (!stream && fault)
        *fault = OpenFault::kUnreadable;
    return stream;
}

// Returns true with the whole content, or false with bytes emptied; part of a file is never handed
// out. An empty file is a success with no bytes. The outcome may be null.
bool ReadFileWithin(const FileRow& row, std::string_view path, std::vector<uint8_t>& bytes, ReadOutcome* outcome,
    const std::function<bool()>& stop, bool quiet)
{
    ReadOutcome result;
    const auto finish = [&](OpenFault fault, int error) {
        result.fault = fault;
        result.error = error;
        if (outcome)
            *outcome = result;
        if (fault != OpenFault::kNone) {
            bytes.clear();
            return false;
        }
        return true;
    };
    bytes.clear();
    OpenedFile opened = OpenToRead(row, path, quiet);
    if (!opened)
        return finish(opened.Fault(), opened.Error());
    constexpr size_t kPiece = 64 * 1024;
    // The length at the open is a guess the file may change; the bound is not,
    // and the reads stop at it.
    bytes.reserve(static_cast<size_t>(std::min(opened.Length(), row.bound)) + 1);
    for (;;) {
        // Asked before each piece, so a stop takes effect after at most one more read of 64 KiB.
        if (TerminationRequested() || (stop && stop()))
            return finish(OpenFault::kStopped, 0);
        const size_t at = bytes.size();
        // At the bound one byte is asked for: the read tells whether the file
        // ends there.
        const size_t piece = static_cast<size_t>(std::clamp<uint64_t>(row.bound - at, 1, kPiece));
        // Grown ahead of the read and cut back afterwards to what arrived. For a file of exactly
        // 100000 bytes with that bound, full reads ask for 65536, then 34464, then 1 byte, which
        // finds the end.
        bytes.resize(at + piece);
        const long got = opened.Read(bytes.data() + at, piece);
        if (got < 0) {
            const int error = errno;
            bytes.resize(at);
            // A refusal past the bound is named by the read itself.
            if (opened.Fault() == OpenFault::kTooLarge)
                return finish(OpenFault::kTooLarge, 0);
            Name(row, path, OpenFault::kUnreadable, error, quiet);
            return finish(OpenFault::kUnreadable, error);
        }
        bytes.resize(at + static_cast<size_t>(got));
        // Only a read of 0 ends the loop; a short read just leads to another one.
        if (got == 0)
            break;
    }
    return finish(OpenFault::kNone, 0);
}

uint64_t OpenerOpenCount()
{
    return openerOpens.load(std::memory_order_relaxed);
}

namespace {

std::atomic<OpenObserver> openObserver { nullptr };

} // namespace

void SetOpenObserver(OpenObserver observer)
{
    openObserver.store(observer, std::memory_order_release);
}

void NoteOpenToRead(const FileRow& row, std::string_view path)
{
    // Loaded once into a local, so an observer removed between the test and the call cannot lead
    // to a call through null. It runs on the thread that opens the file.
    if (OpenObserver observer = openObserver.load(std::memory_order_acquire))
        observer(row, path, std::this_thread::get_id());
}

// Includes the single bytes read to probe beyond a bound, so the total can exceed what callers
// received.
uint64_t OpenerBytesRead()
{
    return openerBytesRead.load(std::memory_order_relaxed);
}

// The flag goes down before the function is replaced and up after it, so a reader that sees it set
// also sees the complete new hook. An empty function leaves the flag down.
void SetReadHookForTests(std::function<void(int descriptor)> hook)
{
    readHookSet.store(false, std::memory_order_release);
    ReadHook() = std::move(hook);
    readHookSet.store(static_cast<bool>(ReadHook()), std::memory_order_release);
}

} // namespace platform
