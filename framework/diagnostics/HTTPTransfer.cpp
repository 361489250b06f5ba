// The HTTP transfer and its worker thread.
#include "framework/diagnostics/HTTPTransfer.h"

#include "framework/diagnostics/CrashReporter.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Threads.h"

#include <system_error>

namespace {

// Sends one request from a worker thread and gathers the reply while the caller polls. A send
// resets the object, takes a new id, splits the URL, stores the request and starts the worker,
// which resolves, connects, sends and receives. `done` stops the worker's loops; `workerRunning`
// and `busy` tell the caller that it has finished. Polling also hands a changed result to the
// application or, while a demo plays, takes the result from there with no worker started.
std::atomic<uint32_t> nextTransferId { 0 };

std::mutex serverLock;
std::string reportServer; // guarded by serverLock

} // namespace

void SetCrashReportServer(const std::string& server)
{
    std::lock_guard<std::mutex> guard(serverLock);
    reportServer = server;
}

std::string GetCrashReportServer()
{
    // The copy is made under the lock, so the caller holds a text that a later change of the
    // setting cannot touch.
    std::lock_guard<std::mutex> guard(serverLock);
    return reportServer;
}

bool SplitHttpUrl(const std::string& url, std::string& scheme, std::string& host, uint16_t& port, std::string& path)
{
    scheme.clear();
    size_t hostStart = 0;
    const size_t slashes = url.find("//");
    if (slashes != std::string::npos) {
        // The character before "//" (the scheme's colon) is dropped.
        scheme = url.substr(0, slashes == 0 ? 0 : slashes - 1);
        hostStart = slashes + 2;
    }
    const size_t pathStart = url.find('/', hostStart);
    std::string hostPart;
    if (pathStart == std::string::npos) {
        hostPart = url.substr(hostStart);
        path = "/";
    } else {
        hostPart = url.substr(hostStart, pathStart - hostStart);
        path = url.substr(pathStart);
    }
    port = 80;
    const size_t colon = hostPart.find(':');
    if (colon == std::string::npos) {
        host = hostPart;
        return true;
    }
    host = hostPart.substr(0, colon);
    const std::string number = hostPart.substr(colon + 1);
    // At most five digits keeps the sum at 99999 or less, so it cannot overflow before the range
    // check.
    if (number.empty() || number.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : number) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

HTTPTransfer::HTTPTransfer()
    : transferId(nextTransferId++)
{
}

HTTPTransfer::~HTTPTransfer()
{
    // The worker uses this object's members, and destroying a std::thread that is still joinable
    // ends the program, so it is stopped and joined first.
    Abort();
    JoinWorker();
}

void HTTPTransfer::JoinWorker()
{
    if (worker.joinable())
        worker.join();
}

void HTTPTransfer::SendRequest(const std::string& text)
{
    SendRequestTo(GetCrashReportServer(), text);
}

void HTTPTransfer::SendRequestTo(const std::string& target, const std::string& text)
{
    PrepareRequest(target);
    {
        // Stored after the preparation, which clears the request, and before the start: the worker
        // takes an empty request as fully sent and goes on to receive.
        std::lock_guard<std::mutex> guard(lock);
        request = text;
    }
    StartTransfer();
}

void HTTPTransfer::PrepareRequest(const std::string& target)
{
    Reset();
    // Reset has already taken an id, so each request uses up two. The first transfer made has id 0
    // and sends its first request as 2. Recorded results are looked up by id, so playback must
    // take ids in the same order as the recording did.
    transferId = nextTransferId++;
    url = target;
    result = HTTP_RESULT_IN_PROGRESS;
    done = false;
    abortAsked = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        content.clear();
    }
    SplitUrl();
}

void HTTPTransfer::SplitUrl()
{
    if (!SplitHttpUrl(url, scheme, host, port, path)) {
        // A port that is no port names no server.
        host.clear();
    }
}

void HTTPTransfer::StartTransfer()
{
    busy = true;
    CrashApplication* application = this->application ? this->application : gCrashApplication;
    if (application && application->IsPlayingDemo())
        return;
    // Set before the thread exists: set afterwards, it could overwrite the false of a worker that
    // had already finished, and a wait would never end.
    workerRunning = true;
    try {
        worker = platform::StartThread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread, no transfer: nothing is left waiting for one.
        workerRunning = false;
        busy = false;
        result = HTTP_RESULT_SOCKET_ERROR;
    }
}

void HTTPTransfer::Abort()
{
    // `abortAsked` goes first. The worker leaves its loops on `done` and then reads `abortAsked`;
    // the other way round it could miss the abort and report success. This call does not wait for
    // the worker.
    abortAsked = true;
    done = true;
}

void HTTPTransfer::Reset()
{
    if (workerRunning) {
        Abort();
        // Besides waiting, this records the aborted result under the old id, before a new one is
        // taken below.
        WaitForResult();
    }
    // A worker that has run to its end is still joinable, and assigning a new thread over it would
    // end the program.
    JoinWorker();
    transferId = nextTransferId++;
    result = HTTP_RESULT_IDLE;
    lastRecordedResult = HTTP_RESULT_IDLE;
    busy = false;
    done = false;
    abortAsked = false;
    std::lock_guard<std::mutex> guard(lock);
    content.clear();
    request.clear();
    url.clear();
    path.clear();
}

void HTTPTransfer::WaitForResult()
{
    // During playback no worker runs, so this falls straight through to a single status update.
    while (busy && workerRunning) {
        UpdateStatus();
        platform::SleepRealMilliseconds(20);
    }
    UpdateStatus();
}

int HTTPTransfer::GetResult()
{
    UpdateStatus();
    return result;
}

std::string HTTPTransfer::GetContent()
{
    std::lock_guard<std::mutex> guard(lock);
    return content;
}

void HTTPTransfer::UpdateStatus()
{
    CrashApplication* application = this->application ? this->application : gCrashApplication;
    if (!application)
        return;
    if (application->IsPlayingDemo()) {
        int recorded = 0;
        std::string recordedContent;
        if (application->TakeTransferResult(transferId, recorded, recordedContent)) {
            result = recorded;
            // Remembered as recorded, so the same result is not written out again once playback
            // ends.
            lastRecordedResult = recorded;
            std::lock_guard<std::mutex> guard(lock);
            content = recordedContent;
        }
        return;
    }
    // Read once, because the worker may change it meanwhile: the value compared, recorded and
    // remembered must be the same. The lock is not held here, since GetContent takes it.
    const int now = result;
    if (now != lastRecordedResult) {
        application->RecordTransferResult(
            transferId, now, now == HTTP_RESULT_IN_PROGRESS ? std::string() : GetContent());
        lastRecordedResult = now;
    }
}

void HTTPTransfer::SetResult(int code)
{
    result = code;
    done = true;
}

void HTTPTransfer::Work()
{
    platform::TcpConnection connection;
    HTTPResponseParser parser;
    auto waitFor = [&](platform::SocketStatus (platform::TcpConnection::*wait)(int)) {
        // Until ready, an error, or a stop; a stop answers "ready" and the next
        // socket call is skipped by the caller's own check.
        while (!done) {
            const platform::SocketStatus status = (connection.*wait)(kWaitMilliseconds);
            if (status == platform::SocketStatus::Ready)
                return true;
            if (status == platform::SocketStatus::Failed) {
                SetResult(HTTP_RESULT_SOCKET_ERROR);
                return false;
            }
        }
        // A stop comes back as false, like a failure, so the send and receive loops end without
        // another socket call.
        return false;
    };

    if (!done && !connection.Resolve(host, port))
        SetResult(HTTP_RESULT_HOST_UNKNOWN);
    if (!done) {
        const platform::SocketStatus status = connection.StartConnect();
        if (status == platform::SocketStatus::Failed) {
            SetResult(HTTP_RESULT_CONNECT_FAILED);
        } else if (status == platform::SocketStatus::NotYet) {
            bool connected = false;
            while (!done) {
                const platform::SocketStatus wait = connection.WaitConnected(kWaitMilliseconds);
                if (wait == platform::SocketStatus::Ready) {
                    connected = true;
                    break;
                }
                if (wait == platform::SocketStatus::Failed) {
                    SetResult(HTTP_RESULT_CONNECT_FAILED);
                    break;
                }
            }
            (void)connected;
        }
    }
    // Send.
    while (!done) {
        std::string pending;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (request.empty())
                break;
            // Copied so that the lock is not held during the wait and the send.
            pending = request;
        }
        if (!waitFor(&platform::TcpConnection::WaitWritable))
            break;
        const long sent = connection.Send(pending.data(), pending.size());
        // A socket that was ready and takes nothing has failed.
        if (sent < 1) {
            SetResult(HTTP_RESULT_SEND_FAILED);
            break;
        }
        std::lock_guard<std::mutex> guard(lock);
        // A send may take only part: of 1000 bytes with 400 sent, the next round offers the
        // remaining 600.
        request.erase(0, size_t(sent));
    }
    // Receive.
    char piece[256];
    size_t delivered = 0; // bytes of the body already in `content`
    while (!done) {
        if (!waitFor(&platform::TcpConnection::WaitReadable))
            break;
        const long received = connection.Receive(piece, sizeof piece);
        // A closed connection and a failed read are treated alike; the parser decides whether what
        // arrived counts as a response.
        if (received <= 0) {
            parser.Close();
        } else {
            parser.Feed(piece, size_t(received));
        }
        if (parser.Content().size() > delivered) {
            std::lock_guard<std::mutex> guard(lock);
            // Appends only the new part: when the parsed body grows from 200 to 450 bytes, the
            // last 250 are added.
            content.append(parser.Content(), delivered);
            delivered = parser.Content().size();
        }
        if (parser.Finished()) {
            // Success is not set here but below, after the body is in `content`, so a caller that
            // sees it can read the whole body.
            if (parser.Result() != HTTP_RESULT_DONE)
                SetResult(parser.Result());
            break;
        }
    }
    connection.Close();
    // An abort overrides whatever result the loops left. The result must be final before
    // `workerRunning` is cleared, because waiting callers read it as soon as that flag drops.
    if (abortAsked)
        result = HTTP_RESULT_ABORTED;
    else if (result == HTTP_RESULT_IN_PROGRESS)
        result = HTTP_RESULT_DONE;
    workerRunning = false;
    busy = false;
}

HTTPTransfer& GetHTTPTransfer()
{
    static HTTPTransfer transfer;
    return transfer;
}
