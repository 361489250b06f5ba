// The HTTP response reader on hostile and ordinary responses, and whole transfers
// against a small server on the loopback address that answers a fixed number of
// connections and stops by itself.
#include "framework/diagnostics/HTTPTransfer.h"

#include "LoopbackServer.h"
#include "framework/diagnostics/CrashReporter.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

HTTPResponseParser ParseWhole(const std::string& response, bool thenClose)
{
    HTTPResponseParser parser;
    // One byte at a time: every boundary between two reads is tried.
    for (char c : response)
        parser.Feed(&c, 1);
    if (thenClose)
        parser.Close();
    return parser;
}

struct ResponseCase {
    const char* name;
    std::string response;
    bool close;
    int result;
    std::string content;
};

TEST(HTTPResponseParser, ReadsStatusLengthAndChunkedBodies)
{
    const ResponseCase cases[] = {
        { "length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, HTTP_RESULT_DONE, "hello" },
        { "chunked 5, 3, 0", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n",
            false, HTTP_RESULT_DONE, "helloabc" },
        { "chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\n0\r\n\r\n",
            false, HTTP_RESULT_DONE, "hello" },
        { "until closed", "HTTP/1.0 200 OK\r\n\r\nall of it", true, HTTP_RESULT_DONE, "all of it" },
        { "cut after the headers", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nabc", true, HTTP_RESULT_DONE, "abc" },
        { "404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", false, HTTP_RESULT_NOT_FOUND, "" },
        { "500", "HTTP/1.1 500 Oops\r\n\r\n", false, HTTP_RESULT_OTHER_STATUS, "" },
        // Nothing at all came back: nothing says the request was taken.
        { "closed at once", "", true, HTTP_RESULT_OTHER_STATUS, "" },
        // Without a status line the response counts as a "200" one.
        { "no status line", "Content-Length: 2\r\n\r\nab", true, HTTP_RESULT_DONE, "ab" },
        { "no status line, chunked", "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", false, HTTP_RESULT_DONE,
            "ab" },
        { "no line at all", "garbage", true, HTTP_RESULT_DONE, "" },
        { "short status line", "HTTP/1.1 20\r\n\r\n", true, HTTP_RESULT_OTHER_STATUS, "" },
        { "status line of 11", "HTTP/1.1 20\r\n", true, HTTP_RESULT_OTHER_STATUS, "" },
        // A chunk size line that does not read ends the body with what came before.
        { "chunk size 80000000", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nab", false,
            HTTP_RESULT_DONE, "" },
        { "chunk size 1FFFFFFFF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1FFFFFFFF\r\nab", false,
            HTTP_RESULT_DONE, "" },
        { "chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab", false,
            HTTP_RESULT_DONE, "" },
        { "bad size after a chunk",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n-3\r\nabc\r\n0\r\n\r\n", false,
            HTTP_RESULT_DONE, "hello" },
        { "chunk size line past the limit",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"
                + std::string(HTTPResponseParser::kMaxLineLength + 1, '1'),
            false, HTTP_RESULT_DONE, "ab" },
        // The two bytes after a chunk's data are its line end, whatever they hold.
        { "chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY0\r\n\r\n",
            false, HTTP_RESULT_DONE, "ab" },
        // A length that does not read announces none: the body runs to the close.
        { "negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", true, HTTP_RESULT_DONE, "abc" },
        { "length past 2^31", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", true, HTTP_RESULT_DONE,
            "abc" },
        { "header line past the limit", "HTTP/1.1 200 OK\r\nX: " + std::string(HTTPResponseParser::kMaxLineLength, 'x'),
            false, HTTP_RESULT_OTHER_STATUS, "" },
    };
    for (const ResponseCase& test : cases) {
        SCOPED_TRACE(test.name);
        HTTPResponseParser parser = ParseWhole(test.response, test.close);
        EXPECT_TRUE(parser.Finished());
        EXPECT_EQ(parser.Result(), test.result);
        EXPECT_EQ(parser.Content(), test.content);
    }
}

TEST(HTTPResponseParser, ChunkLineEndArrivingLaterIsWaitedFor)
{
    HTTPResponseParser parser;
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc";
    parser.Feed(head.data(), head.size());
    parser.Feed("\r", 1);
    EXPECT_FALSE(parser.Finished());
    const std::string rest = "\n0\r\n\r\n";
    parser.Feed(rest.data(), rest.size());
    EXPECT_EQ(parser.Result(), HTTP_RESULT_DONE);
    EXPECT_EQ(parser.Content(), "abc");
}

TEST(HTTPTransfer, SplitsUrls)
{
    std::string scheme, host, path;
    uint16_t port = 0;
    ASSERT_TRUE(SplitHttpUrl("reports.example:8080", scheme, host, port, path));
    EXPECT_EQ(host, "reports.example");
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(path, "/");
    ASSERT_TRUE(SplitHttpUrl("http://reports.example/x/y", scheme, host, port, path));
    EXPECT_EQ(scheme, "http");
    EXPECT_EQ(host, "reports.example");
    EXPECT_EQ(path, "/x/y");
    EXPECT_EQ(port, 80);
    EXPECT_FALSE(SplitHttpUrl("host:99999", scheme, host, port, path));
    EXPECT_FALSE(SplitHttpUrl("host:8x", scheme, host, port, path));
}

int RunTransfer(HTTPTransfer& transfer, const std::string& url, const std::string& request)
{
    transfer.SendRequestTo(url, request);
    // Bounded: the worker gives up on its own long before this.
    for (int i = 0; i < 500; ++i) {
        const int result = transfer.GetResult();
        if (result != HTTP_RESULT_IN_PROGRESS)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    transfer.Abort();
    transfer.WaitForResult();
    return transfer.GetResult();
}

TEST(HTTPTransfer, TalksToALoopbackServer)
{
    LoopbackServer server({ "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nabc\r\n0\r\n\r\n",
        "HTTP/1.1 404 Not Found\r\n\r\n", "",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n80000000\r\n",
        "Content-Length: 4\r\n\r\nbody" });
    const std::string url = server.Url();
    HTTPTransfer transfer;
    EXPECT_EQ(RunTransfer(transfer, url, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), HTTP_RESULT_DONE);
    EXPECT_EQ(transfer.GetContent(), "hello");
    EXPECT_EQ(server.Requests().front(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(RunTransfer(transfer, url, "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_DONE);
    EXPECT_EQ(transfer.GetContent(), "helloabc");
    EXPECT_EQ(RunTransfer(transfer, url, "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_NOT_FOUND);
    // The server closes without a word: no response is no success.
    EXPECT_EQ(RunTransfer(transfer, url, "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_OTHER_STATUS);
    // A size line that does not read ends the body; so does the end of a response
    // without a status line.
    EXPECT_EQ(RunTransfer(transfer, url, "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_DONE);
    EXPECT_EQ(transfer.GetContent(), "abc");
    EXPECT_EQ(RunTransfer(transfer, url, "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_DONE);
    EXPECT_EQ(transfer.GetContent(), "body");
}

TEST(HTTPTransfer, ReportsRefusedAndUnresolvableServers)
{
    // A port that was just free: nothing listens there.
    uint16_t freePort = 0;
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        freePort = ntohs(address.sin_port);
        ::close(probe);
    }
    HTTPTransfer transfer;
    EXPECT_EQ(RunTransfer(transfer, "127.0.0.1:" + std::to_string(freePort), "GET / HTTP/1.1\r\n\r\n"),
        HTTP_RESULT_CONNECT_FAILED);
    // A name with an empty label is refused before any lookup leaves the machine.
    EXPECT_EQ(RunTransfer(transfer, "reports..invalid:80", "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_HOST_UNKNOWN);
    EXPECT_EQ(RunTransfer(transfer, "", "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_HOST_UNKNOWN);
}

TEST(HTTPTransfer, AbortEndsAWaitingTransfer)
{
    LoopbackServer server({ LoopbackServer::kHold });
    HTTPTransfer transfer;
    transfer.SendRequestTo(server.Url(), "GET / HTTP/1.1\r\n\r\n");
    // Until the server has the request, the transfer waits for its answer.
    for (int i = 0; i < 250 && server.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(transfer.GetResult(), HTTP_RESULT_IN_PROGRESS);
    transfer.Abort();
    transfer.WaitForResult();
    EXPECT_EQ(transfer.GetResult(), HTTP_RESULT_ABORTED);
}

// The demo stream of a fake application: results written while recording, given
// back while playing.
class DemoApp : public CrashApplication {
public:
    void PrepareForCrash() override { }
    std::string GetCrashSummary() override { return std::string(); }
    bool IsPlayingDemo() override { return playing; }
    void RecordTransferResult(uint32_t id, int result, const std::string& content) override
    {
        recorded.push_back({ id, result, content });
    }
    bool TakeTransferResult(uint32_t id, int& result, std::string& content) override
    {
        if (recorded.empty() || recorded.front().id != id)
            return false;
        result = recorded.front().result;
        content = recorded.front().content;
        recorded.erase(recorded.begin());
        return true;
    }
    struct Entry {
        uint32_t id;
        int result;
        std::string content;
    };
    bool playing = false;
    std::vector<Entry> recorded;
};

TEST(HTTPTransfer, ResultsPassThroughTheDemoStream)
{
    DemoApp app;
    LoopbackServer server({ "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok" });
    HTTPTransfer transfer;
    transfer.SetApplication(&app);
    EXPECT_EQ(RunTransfer(transfer, server.Url(), "GET / HTTP/1.1\r\n\r\n"), HTTP_RESULT_DONE);
    const uint32_t id = transfer.TransferId();
    ASSERT_EQ(app.recorded.size(), 2u);
    EXPECT_EQ(app.recorded[0].id, id);
    EXPECT_EQ(app.recorded[0].result, HTTP_RESULT_IN_PROGRESS);
    EXPECT_EQ(app.recorded[0].content, "");
    EXPECT_EQ(app.recorded[1].result, HTTP_RESULT_DONE);
    EXPECT_EQ(app.recorded[1].content, "ok");

    // Played back: no connection; the results of the transfer with the next id.
    HTTPTransfer replay;
    replay.SetApplication(&app);
    app.playing = true;
    app.recorded = { { 9999, HTTP_RESULT_NOT_FOUND, "other transfer" } };
    replay.SendRequestTo("127.0.0.1:1", "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(replay.GetResult(), HTTP_RESULT_IN_PROGRESS);
    app.recorded = { { replay.TransferId(), HTTP_RESULT_DONE, "recorded body" } };
    EXPECT_EQ(replay.GetResult(), HTTP_RESULT_DONE);
    EXPECT_EQ(replay.GetContent(), "recorded body");
}

TEST(HTTPTransfer, NoServerIsConfiguredByDefault)
{
    EXPECT_EQ(GetCrashReportServer(), "");
}

} // namespace
