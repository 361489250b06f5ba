// One HTTP request sent on a worker thread, its response collected without
// blocking the caller, who polls for the result. The results pass through the
// application's demo stream: written while a demo is recorded, read back (with no
// connection made) while one is played. The program's one transfer carries the
// crash report upload; it connects to the report server setting and nowhere else.
//
// Threads: the caller's thread prepares, starts, polls, aborts and resets; the
// worker connects, sends and receives. The flags and the result are atomic; the
// content and the request text are guarded by `lock`. A reset waits for the worker.
#pragma once

#include "framework/diagnostics/HTTPResponseParser.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CrashApplication;

// Where an upload goes: host, optionally ":" and a port. Empty by default: no
// report server is built in, and with none nothing is ever sent.
void SetCrashReportServer(const std::string& server);
std::string GetCrashReportServer();

class HTTPTransfer {
public:
    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // Prepares a transfer to the report server, stores the request and starts it.
    void SendRequest(const std::string& request);
    // The same to a given URL: [scheme "//"] host [":" port] [path].
    void SendRequestTo(const std::string& url, const std::string& request);
    void Abort();
    void Reset();
    void WaitForResult();
    int GetResult();
    std::string GetContent();

    // The demo stream and the playback state come from here; null: none.
    void SetApplication(CrashApplication* app) { application = app; }

    // The URL's parts after preparation.
    const std::string& Scheme() const { return scheme; }
    const std::string& Host() const { return host; }
    const std::string& Path() const { return path; }
    uint16_t Port() const { return port; }
    uint32_t TransferId() const { return transferId; }

    // How long one socket wait lasts before the stop flags are checked again.
    static constexpr int kWaitMilliseconds = 100;

private:
    void PrepareRequest(const std::string& url);
    void StartTransfer();
    void UpdateStatus();
    void SplitUrl();
    void Work();
    void SetResult(int code);
    void JoinWorker();

    CrashApplication* application = nullptr;
    uint32_t transferId = 0;
    std::mutex lock;
    std::string request; // guarded by lock
    std::string content; // guarded by lock
    std::string url, scheme, host, path;
    uint16_t port = 80;
    std::atomic<bool> busy { false };
    std::atomic<bool> workerRunning { false };
    std::atomic<bool> done { false };
    std::atomic<bool> abortAsked { false };
    std::atomic<int> result { HTTP_RESULT_IDLE };
    int lastRecordedResult = HTTP_RESULT_IDLE;
    std::thread worker;
};

// The program's one transfer, made on first use and destroyed at exit.
HTTPTransfer& GetHTTPTransfer();

// Splits "[scheme //] host [: port] [path]". False when the port is not a number
// from 1 to 65535.
bool SplitHttpUrl(const std::string& url, std::string& scheme, std::string& host, uint16_t& port, std::string& path);
