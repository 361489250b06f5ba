// The instance guard on POSIX: flock on a lock file, and a datagram socket
// beside it for the second instance's signal.
#include "framework/platform/InstanceGuard.h"

#include "framework/platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

InstanceGuard::~InstanceGuard()
{
    Release();
}

std::string InstanceGuard::LockPath(const std::string& name)
{
    return UserConfigFolder() + "/" + name + ".lock";
}

std::string InstanceGuard::SignalPath(const std::string& name)
{
    return UserConfigFolder() + "/" + name + ".signal";
}

namespace {

// The socket address of a path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

} // namespace

bool InstanceGuard::Acquire(const std::string& name)
{
    Release();
    std::string path = LockPath(name);
    CreateFolderPath(UserConfigFolder());
    // Written to open: the lock file is held for its lock, never read.
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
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
        } else {
            signalPath = SignalPath(name);
        }
        return false;
    }
    // The lock is ours, so a socket left at the path by an ended holder is stale.
    sockaddr_un address;
    if (SocketAddress(SignalPath(name), address)) {
        listener = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::unlink(address.sun_path);
        if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(listener);
            listener = -1;
        }
        if (listener >= 0)
            signalPath = SignalPath(name);
    }
    return true;
}

bool InstanceGuard::SignalHolder()
{
    sockaddr_un address;
    if (!alreadyExisted || !SocketAddress(signalPath, address))
        return false;
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0)
        return false;
    char byte = 1;
    bool sent = ::sendto(sender, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof address) == 1;
    ::close(sender);
    return sent;
}

bool InstanceGuard::TakeSignal()
{
    if (listener < 0)
        return false;
    bool signalled = false;
    char bytes[16];
    while (::recv(listener, bytes, sizeof bytes, MSG_DONTWAIT) > 0)
        signalled = true;
    return signalled;
}

void InstanceGuard::Release()
{
    if (listener >= 0) {
        ::close(listener);
        ::unlink(signalPath.c_str());
    }
    listener = -1;
    if (descriptor >= 0)
        ::close(descriptor); // closing the last descriptor drops the lock
    descriptor = -1;
    alreadyExisted = false;
    signalPath.clear();
}

} // namespace platform
