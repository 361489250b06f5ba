// The desktop shell on POSIX: "xdg-open" with an argument vector, detached.
#include "framework/platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

int DesktopShell::Open(const std::string& address)
{
    if (address.empty())
        return kShellFileNotFound;
    // An intermediate child starts the opener and ends at once, so the opener is
    // never our child and leaves no zombie; the intermediate's exit status tells
    // whether the opener could be started.
    pid_t middle = ::fork();
    if (middle < 0)
        return kShellFileNotFound;
    if (middle == 0) {
        char program[] = "xdg-open";
        char* arguments[] = { program, const_cast<char*>(address.c_str()), nullptr };
        pid_t opener;
        int result = ::posix_spawnp(&opener, program, nullptr, nullptr, arguments, environ);
        ::_exit(result == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
    bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return started ? kShellAccepted : kShellFileNotFound;
}

} // namespace platform
