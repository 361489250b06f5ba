// The sockets facility: one TCP connection made without blocking, so that a worker
// thread can give up within a short wait when it is asked to stop. Every wait takes
// at most the time it is given; the caller loops and checks its own stop flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class SocketStatus {
    Ready, // done, or the socket is ready for what was asked
    NotYet, // the wait ended without the socket being ready
    Failed, // the socket reported an error
    Closed, // the peer closed the connection (receiving only)
};

// One TCP client connection. Not shared: the thread that connects uses it alone.
class TcpConnection {
public:
    TcpConnection() = default;
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Resolves the host (a numeric address or a name) for the port; false when
    // it gives no address.
    bool Resolve(const std::string& host, uint16_t port);
    // Makes the socket and starts connecting to the resolved address; Failed when
    // the socket cannot be made, NotYet while the connection is on its way.
    SocketStatus StartConnect();
    // Waits up to the given time for the connection; Ready once it stands,
    // Failed when it was refused or broke (the socket's own error is read).
    SocketStatus WaitConnected(int milliseconds);
    // Waits up to the given time until data can be sent / received.
    SocketStatus WaitWritable(int milliseconds);
    SocketStatus WaitReadable(int milliseconds);
    // Sends what the socket takes now; the count sent, 0 when it takes nothing now,
    // or -1 on an error. A closed peer is an error, never a signal to the process.
    long Send(const char* data, size_t length);
    // Receives what has arrived; the count, 0 when the peer closed, -1 on an error.
    long Receive(char* buffer, size_t capacity);
    void Close();

private:
    SocketStatus Wait(short events, int milliseconds);

    int socketHandle = -1;
    // The resolved address, in the system's own form.
    unsigned char address[128] {};
    unsigned addressLength = 0;
    int family = 0;
};

} // namespace platform
