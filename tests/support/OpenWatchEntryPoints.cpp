// The C library's open entry points as the test programs define them, in front
// of the library's own (see OpenWatch.h). Each notes the open and passes it on
// to the next definition, found once by dlsym(RTLD_NEXT). This file includes no
// header that declares them, so that no header's renaming or inline form (the
// large-file and fortified variants) stands in the way; the flags' values are
// Linux's.
#include <dlfcn.h>

#include <cstdarg>

struct _IO_FILE;

namespace testsupport {

// OpenWatch.cpp: records the open when a watch is on and the path is watched.
void NoteOpen(const char* entry, int folder, const char* path, bool reads);
// OpenWatch.cpp: records a child process started by a command while a watch is on.
void NoteChild(const char* entry, const char* command);
// Referenced by the watch, so that a program using it links this file.
void InterposeOpens()
{
}

} // namespace testsupport

namespace {

constexpr int kAtCurrentFolder = -100; // AT_FDCWD
constexpr int kAccessModes = 03; // O_ACCMODE
constexpr int kWriteOnly = 01; // O_WRONLY
constexpr int kCreate = 0100; // O_CREAT
constexpr int kDirectory = 0200000; // O_DIRECTORY, also part of O_TMPFILE
constexpr int kTemporary = 020000000; // __O_TMPFILE

bool FlagsRead(int flags)
{
    return (flags & kDirectory) == 0 && (flags & kAccessModes) != kWriteOnly;
}

bool ModeReads(const char* mode)
{
    if (!mode)
        return false;
    if (mode[0] == 'r')
        return true;
    for (const char* c = mode; *c; ++c)
        if (*c == '+')
            return true;
    return false;
}

bool TakesMode(int flags)
{
    return (flags & kCreate) != 0 || (flags & kTemporary) != 0;
}

template <typename Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using FortifiedOpenFunction = int (*)(const char*, int);
using FortifiedOpenAtFunction = int (*)(int, const char*, int);
using CreateFunction = int (*)(const char*, unsigned);
using StreamOpenFunction = _IO_FILE* (*)(const char*, const char*);
using StreamReopenFunction = _IO_FILE* (*)(const char*, const char*, _IO_FILE*);
using CommandStreamFunction = _IO_FILE* (*)(const char*, const char*);
using CommandFunction = int (*)(const char*);

} // namespace

#define REEFCAST_OPEN_WITH_MODE(name)                                                                                  \
    extern "C" int name(const char* path, int flags, ...)                                                              \
    {                                                                                                                  \
        static const OpenFunction next = Next<OpenFunction>(#name);                                                    \
        unsigned mode = 0;                                                                                             \
        if (TakesMode(flags)) {                                                                                        \
            va_list arguments;                                                                                         \
            va_start(arguments, flags);                                                                                \
            mode = va_arg(arguments, unsigned);                                                                        \
            va_end(arguments);                                                                                         \
        }                                                                                                              \
        testsupport::NoteOpen(#name, kAtCurrentFolder, path, FlagsRead(flags));                                        \
        return next(path, flags, mode);                                                                                \
    }

#define REEFCAST_OPENAT_WITH_MODE(name)                                                                                \
    extern "C" int name(int folder, const char* path, int flags, ...)                                                  \
    {                                                                                                                  \
        static const OpenAtFunction next = Next<OpenAtFunction>(#name);                                                \
        unsigned mode = 0;                                                                                             \
        if (TakesMode(flags)) {                                                                                        \
            va_list arguments;                                                                                         \
            va_start(arguments, flags);                                                                                \
            mode = va_arg(arguments, unsigned);                                                                        \
            va_end(arguments);                                                                                         \
        }                                                                                                              \
        testsupport::NoteOpen(#name, folder, path, FlagsRead(flags));                                                  \
        return next(folder, path, flags, mode);                                                                        \
    }

REEFCAST_OPEN_WITH_MODE(open)
REEFCAST_OPEN_WITH_MODE(open64)
REEFCAST_OPENAT_WITH_MODE(openat)
REEFCAST_OPENAT_WITH_MODE(openat64)

extern "C" int __open_2(const char* path, int flags)
{
    static const FortifiedOpenFunction next = Next<FortifiedOpenFunction>("__open_2");
    testsupport::NoteOpen("__open_2", kAtCurrentFolder, path, FlagsRead(flags));
    return next(path, flags);
}

extern "C" int __open64_2(const char* path, int flags)
{
    static const FortifiedOpenFunction next = Next<FortifiedOpenFunction>("__open64_2");
    testsupport::NoteOpen("__open64_2", kAtCurrentFolder, path, FlagsRead(flags));
    return next(path, flags);
}

extern "C" int __openat_2(int folder, const char* path, int flags)
{
    static const FortifiedOpenAtFunction next = Next<FortifiedOpenAtFunction>("__openat_2");
    testsupport::NoteOpen("__openat_2", folder, path, FlagsRead(flags));
    return next(folder, path, flags);
}

extern "C" int creat(const char* path, unsigned mode)
{
    static const CreateFunction next = Next<CreateFunction>("creat");
    testsupport::NoteOpen("creat", kAtCurrentFolder, path, false);
    return next(path, mode);
}

extern "C" int creat64(const char* path, unsigned mode)
{
    static const CreateFunction next = Next<CreateFunction>("creat64");
    testsupport::NoteOpen("creat64", kAtCurrentFolder, path, false);
    return next(path, mode);
}

extern "C" _IO_FILE* fopen(const char* path, const char* mode)
{
    static const StreamOpenFunction next = Next<StreamOpenFunction>("fopen");
    testsupport::NoteOpen("fopen", kAtCurrentFolder, path, ModeReads(mode));
    return next(path, mode);
}

extern "C" _IO_FILE* fopen64(const char* path, const char* mode)
{
    static const StreamOpenFunction next = Next<StreamOpenFunction>("fopen64");
    testsupport::NoteOpen("fopen64", kAtCurrentFolder, path, ModeReads(mode));
    return next(path, mode);
}

extern "C" _IO_FILE* freopen(const char* path, const char* mode, _IO_FILE* stream)
{
    static const StreamReopenFunction next = Next<StreamReopenFunction>("freopen");
    testsupport::NoteOpen("freopen", kAtCurrentFolder, path, ModeReads(mode));
    return next(path, mode, stream);
}

extern "C" _IO_FILE* freopen64(const char* path, const char* mode, _IO_FILE* stream)
{
    static const StreamReopenFunction next = Next<StreamReopenFunction>("freopen64");
    testsupport::NoteOpen("freopen64", kAtCurrentFolder, path, ModeReads(mode));
    return next(path, mode, stream);
}

// A command's child reads what it likes, unseen: that a command was run while a
// watch is on is recorded instead. (The program's own children, started by
// posix_spawn, are the 3-D device's server and the shell's opener of links; they
// are not watched.)
extern "C" _IO_FILE* popen(const char* command, const char* mode)
{
    static const CommandStreamFunction next = Next<CommandStreamFunction>("popen");
    testsupport::NoteChild("popen", command);
    return next(command, mode);
}

extern "C" int system(const char* command)
{
    static const CommandFunction next = Next<CommandFunction>("system");
    testsupport::NoteChild("system", command);
    return next(command);
}
