// The instance guard on POSIX: flock on a lock file.
#include "framework/platform/InstanceGuard.h"

#include "framework/platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InstanceGuard::~InstanceGuard()
{
    Release();
}

std::string InstanceGuard::LockPath(const std::string& name)
{
    return UserConfigFolder() + "/" + name + ".lock";
}

bool InstanceGuard::Acquire(const std::string& name)
{
    Release();
    std::string path = LockPath(name);
    CreateFolderPath(UserConfigFolder());
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        alreadyExisted = (errno == EWOULDBLOCK);
        if (!alreadyExisted) {
            ::close(descriptor);
            descriptor = -1;
        }
        return false;
    }
    return true;
}

void InstanceGuard::Release()
{
    if (descriptor >= 0)
        ::close(descriptor);  // closing the last descriptor drops the lock
    descriptor = -1;
    alreadyExisted = false;
}

}  // namespace platform
