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

#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {

namespace files {

std::span<const FileRow* const> AllRows()
{
    static constexpr const FileRow* kRows[] = { &kPakArchive, &kPicture, &kSound, &kMusic, &kSoundCache,
        &kFontDescriptor, &kFontWidths, &kParticles, &kXml, &kGameTexts, &kCredits, &kSettings, &kProfiles, &kCardList,
        &kDemo, &kMapFile, &kLinkFile, &kModValSource };
    return kRows;
}

} // namespace files

namespace {

std::atomic<uint64_t> openerOpens { 0 };

// The system call, not the C library's open: the check on what runs watches the
// library's entry points, and this is the one open it must not see.
int OpenWithoutBlocking(const std::string& path)
{
    long fd;
    do
        fd = syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

void Name(const FileRow& row, std::string_view path, OpenFault fault, int error, bool quiet)
{
    if (quiet || row.without.empty() || fault == OpenFault::kStopped || fault == OpenFault::kNone)
        return;
    if (fault == OpenFault::kMissing && !row.missingNamed)
        return;
    TellRefused(path, DescribeRefusal(row, fault, error));
}

} // namespace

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
    if (!row.without.empty())
        what += "; " + std::string(row.without);
    return what;
}

OpenedFile::~OpenedFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1))
    , length(other.length)
    , fault(other.fault)
    , error(other.error)
{
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
        length = other.length;
        fault = other.fault;
        error = other.error;
    }
    return *this;
}

int OpenedFile::Release()
{
    return std::exchange(descriptor, -1);
}

std::FILE* OpenedFile::ReleaseToStream()
{
    if (descriptor < 0)
        return nullptr;
    std::FILE* stream = fdopen(descriptor, "rb");
    if (stream)
        descriptor = -1;
    return stream;
}

OpenedFile OpenToRead(const FileRow& row, std::string_view path, bool quiet)
{
    OpenedFile opened;
    const auto refuse = [&](OpenFault fault, int error) {
        if (opened.descriptor >= 0)
            close(opened.descriptor);
        opened.descriptor = -1;
        opened.fault = fault;
        opened.error = error;
        Name(row, path, fault, error, quiet);
        return std::move(opened);
    };
    NoteOpenToRead(row, path);
    if (path.empty())
        return refuse(OpenFault::kMissing, ENOENT);
    openerOpens.fetch_add(1, std::memory_order_relaxed);
    opened.descriptor = OpenWithoutBlocking(TranslatePath(path));
    if (opened.descriptor < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refuse(OpenFault::kMissing, error);
        if (error == EISDIR || error == ENXIO || error == ELOOP)
            return refuse(OpenFault::kNotAFile, error);
        return refuse(OpenFault::kUnreadable, error);
    }
    struct stat info;
    if (fstat(opened.descriptor, &info) != 0)
        return refuse(OpenFault::kUnreadable, errno);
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
    if (!stream && fault)
        *fault = OpenFault::kUnreadable;
    return stream;
}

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
    // The length at the open is a guess the file may change; the bound is not.
    bytes.reserve(static_cast<size_t>(opened.Length()) + kPiece);
    for (;;) {
        if (TerminationRequested() || (stop && stop()))
            return finish(OpenFault::kStopped, 0);
        const size_t at = bytes.size();
        bytes.resize(at + kPiece);
        const ssize_t got = read(opened.Descriptor(), bytes.data() + at, kPiece);
        if (got < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (got < 0) {
            const int error = errno;
            Name(row, path, OpenFault::kUnreadable, error, quiet);
            return finish(OpenFault::kUnreadable, error);
        }
        bytes.resize(at + static_cast<size_t>(got));
        if (bytes.size() > row.bound) {
            Name(row, path, OpenFault::kTooLarge, 0, quiet);
            return finish(OpenFault::kTooLarge, 0);
        }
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
    if (OpenObserver observer = openObserver.load(std::memory_order_acquire))
        observer(row, path, std::this_thread::get_id());
}

} // namespace platform
