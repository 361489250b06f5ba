// TCP connections over POSIX sockets: getaddrinfo, a non-blocking connect checked
// with SO_ERROR, poll for the waits, and send without SIGPIPE.
#include "framework/platform/Sockets.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

TcpConnection::~TcpConnection()
{
    Close();
}

// Only the first address the resolver lists is kept, IPv4 or IPv6 alike. The lookup blocks, and it
// must succeed before StartConnect, which reads the stored address, length and family.
bool TcpConnection::Resolve(const std::string& host, uint16_t port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return false;
    bool resolved = false;
    // A result too long for the address buffer is refused rather than cut, and the address stored
    // earlier stays.
    if (found->ai_addrlen <= sizeof address) {
        std::memcpy(address, found->ai_addr, found->ai_addrlen);
        addressLength = found->ai_addrlen;
        family = found->ai_family;
        resolved = true;
    }
    ::freeaddrinfo(found);
    return resolved;
}

SocketStatus TcpConnection::StartConnect()
{
    // A socket left from an earlier attempt is dropped first, so a retry can reuse the resolved
    // address.
    Close();
    socketHandle = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socketHandle < 0)
        return SocketStatus::Failed;
    if (::connect(socketHandle, reinterpret_cast<const sockaddr*>(address), addressLength) == 0)
        return SocketStatus::Ready;
    return errno == EINPROGRESS ? SocketStatus::NotYet : SocketStatus::Failed;
}

// After StartConnect gave NotYet, this is called until it gives something else. Only NotYet
// returns early, because a refused connection can show up as writable too.
SocketStatus TcpConnection::WaitConnected(int milliseconds)
{
    SocketStatus status = Wait(POLLOUT, milliseconds);
    if (status == SocketStatus::NotYet)
        return status;
    // Writable or in error: the socket's own error tells whether it connected.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socketHandle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return SocketStatus::Failed;
    return SocketStatus::Ready;
}

SocketStatus TcpConnection::WaitWritable(int milliseconds)
{
    return Wait(POLLOUT, milliseconds);
}

SocketStatus TcpConnection::WaitReadable(int milliseconds)
{
    return Wait(POLLIN, milliseconds);
}

// A signal ends the wait as NotYet, possibly before the time is up, so callers must be ready to
// wait again. Zero milliseconds only looks; a negative value waits without limit.
SocketStatus TcpConnection::Wait(short events, int milliseconds)
{
    if (socketHandle < 0)
        return SocketStatus::Failed;
    pollfd entry {};
    entry.fd = socketHandle;
    entry.events = events;
    const int count = ::poll(&entry, 1, milliseconds);
    if (count < 0)
        return errno == EINTR ? SocketStatus::NotYet : SocketStatus::Failed;
    if (count == 0)
        return SocketStatus::NotYet;
    // The wanted event is tested before the hang-up, so data that arrived ahead of the hang-up can
    // still be read.
    if (entry.revents & events)
        return SocketStatus::Ready;
    // A hang-up with nothing left to read is the end of the stream for a reader.
    if ((entry.revents & POLLHUP) && (events & POLLIN))
        return SocketStatus::Ready;
    return SocketStatus::Failed;
}

// Fewer bytes than asked may go out: if 600 of 1000 are taken, the caller sends the other 400.
// Zero means the send buffer is full and WaitWritable comes next.
long TcpConnection::Send(const char* data, size_t length)
{
    if (socketHandle < 0)
        return -1;
    ssize_t sent = ::send(socketHandle, data, length, MSG_NOSIGNAL);
    // A signal that came in between is no failure of the connection.
    while (sent < 0 && errno == EINTR)
        sent = ::send(socketHandle, data, length, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    return sent;
}

// Zero means the peer ended the stream, unlike the zero of Send.
long TcpConnection::Receive(char* buffer, size_t capacity)
{
    if (socketHandle < 0)
        return -1;
    const ssize_t received = ::recv(socketHandle, buffer, capacity, 0);
    return received;
}

void TcpConnection::Close()
{
    if (socketHandle >= 0)
        ::close(socketHandle);
    // The -1 makes a second Close harmless and lets the other methods refuse a closed connection.
    socketHandle = -1;
}

} // namespace platform
