// Preloaded (LD_PRELOAD) into the game program by the termination test: a disk
// that never answers the main thread. The first fsync the main thread makes
// tells the test so (one byte on the descriptor REEFCAST_HELD_SYNC_FD names)
// and never returns: the main thread is held in work that never asks whether a
// stop was requested. Other threads' syncs are the system's own.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int HeldSyncDescriptor()
{
    const char* text = std::getenv("REEFCAST_HELD_SYNC_FD");
    return text && *text ? std::atoi(text) : -1;
}

// The descriptor stays with this process alone: a program it starts (the 3-D
// device's server) does not keep the test's pipe open after this one ends.
__attribute__((constructor)) void KeepTheDescriptorToThisProcess()
{
    const int fd = HeldSyncDescriptor();
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

extern "C" int fsync(int fd)
{
    if (::syscall(SYS_gettid) == ::getpid()) {
        const int told = HeldSyncDescriptor();
        if (told >= 0) {
            const char held = 'h';
            [[maybe_unused]] const ssize_t written = ::write(told, &held, 1);
        }
        for (;;)
            ::pause();
    }
    using Sync = int (*)(int);
    static const Sync system = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    return system ? system(fd) : 0;
}
