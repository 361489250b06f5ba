// A small HTTP server on 127.0.0.1 for the transfer tests: it answers a fixed list
// of connections, one reply each, after reading the request (headers and the body
// its Content-Length announces), and stops by itself after the list or a few
// seconds. A reply of kHold sends nothing and waits for the client to close.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs a one-thread TCP server whose port is ready as soon as the constructor returns, because
// binding and listening happen on the caller's thread before the worker starts. The worker takes
// connections one after another, in the order of the replies, and stores what each client sent.
// Only that store is shared while it runs, and the mutex guards it. Destruction waits for the
// worker, so a test that connects fewer times than there are replies waits for the accept timeout.
class LoopbackServer {
public:
    static constexpr const char* kHold = "<hold>";

    explicit LoopbackServer(std::vector<std::string> replies)
        : replies(std::move(replies))
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
        address.sin_port = 0;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started in the body, not the initialiser list: the mutex and the request list are
        // declared after the thread and must exist before Serve uses them.
        thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // Joined before the close, since Serve still polls and accepts on the listener.
        thread.join();
        ::close(listener);
    }
    uint16_t Port() const { return port; }
    std::string Url() const { return "127.0.0.1:" + std::to_string(port); }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(lock);
        return requests;
    }

private:
    void Serve()
    {
        // One deadline covers the reading and holding of all connections together; each wait for a
        // new client has its own five seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (const std::string& reply : replies) {
            pollfd entry { listener, POLLIN, 0 };
            if (::poll(&entry, 1, 5000) <= 0)
                return;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char piece[512];
            while (!Complete(request) && std::chrono::steady_clock::now() < deadline) {
                pollfd readable { client, POLLIN, 0 };
                // Short waits let the loop look at the deadline again while the client is silent.
                if (::poll(&readable, 1, 100) <= 0)
                    continue;
                const ssize_t got = ::recv(client, piece, sizeof piece, 0);
                if (got <= 0)
                    break;
                request.append(piece, size_t(got));
            }
            {
                // Stored before the reply goes out, so a client that has its answer finds its
                // request in Requests().
                std::lock_guard<std::mutex> guard(lock);
                requests.push_back(request);
            }
            if (reply == kHold) {
                while (std::chrono::steady_clock::now() < deadline) {
                    pollfd readable { client, POLLIN, 0 };
                    if (::poll(&readable, 1, 100) > 0 && ::recv(client, piece, sizeof piece, 0) <= 0)
                        break;
                }
            } else {
                ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    static bool Complete(const std::string& request)
    {
        const size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        const size_t length = request.find("Content-Length: ");
        // A match beyond the blank line belongs to the body and announces nothing.
        if (length == std::string::npos || length > end)
            return true;
        // 4 skips the blank line's bytes, 16 the header name with its colon and space: headers
        // ending at 60 with length 5 need 69 bytes.
        return request.size() >= end + 4 + std::strtoul(request.c_str() + length + 16, nullptr, 10);
    }

    std::vector<std::string> replies;
    int listener = -1;
    uint16_t port = 0;
    std::thread thread;
    std::mutex lock;
    std::vector<std::string> requests;
};
