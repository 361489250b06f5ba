// Reads an HTTP response as it arrives: the status line, "Content-Length" and
// chunked transfer encoding, collecting the body. It never reads past what it was
// given. A response without a status line is read as one with "200"; a chunk size
// line that does not read ends the body with what came before it; a connection
// that ends before any byte arrived is an error, never a success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The result codes of a transfer.
enum HTTPTransferResult {
    HTTP_RESULT_DONE = 0,
    HTTP_RESULT_IDLE = 1,
    HTTP_RESULT_IN_PROGRESS = 2,
    HTTP_RESULT_NOT_FOUND = 3,
    HTTP_RESULT_OTHER_STATUS = 4, // any status but 200 and 404, no answer at all, or a header line past the limit
    HTTP_RESULT_ABORTED = 5,
    HTTP_RESULT_SOCKET_ERROR = 6,
    HTTP_RESULT_HOST_UNKNOWN = 7,
    HTTP_RESULT_CONNECT_FAILED = 8,
    HTTP_RESULT_SEND_FAILED = 9,
};

class HTTPResponseParser {
public:
    // Takes the next bytes of the response. Once Finished, further bytes are ignored.
    void Feed(const char* data, size_t length);
    // The connection closed (or failed): the response ends with what arrived; with
    // nothing at all, as an error.
    void Close();
    bool Finished() const { return finished; }
    // HTTP_RESULT_IN_PROGRESS until finished, then the response's result.
    int Result() const { return result; }
    const std::string& Content() const { return content; }
    int ContentLength() const { return contentLength; }
    bool Chunked() const { return chunked; }

    // A header line longer than this is no HTTP; a chunk size line longer than
    // this does not read.
    static constexpr size_t kMaxLineLength = 16 * 1024;

private:
    enum class Phase { Headers, ChunkSize, ChunkData, ChunkEnd, Body };
    enum class Line { Taken, Incomplete, TooLong };
    // Takes the next "\r\n"-ended line off the buffer.
    Line TakeLine(std::string& line);
    void HeaderLine(const std::string& line);
    void Finish(int code);
    void Step();

    std::string buffer;
    size_t position = 0;
    Phase phase = Phase::Headers;
    bool receivedAny = false;
    bool chunked = false;
    int contentLength = 0;
    int64_t chunkRemaining = 0;
    std::string content;
    bool finished = false;
    int result = HTTP_RESULT_IN_PROGRESS;
};

// Reads a chunk-size line: hexadecimal digits up to an optional ";" extension,
// white space around them allowed. False when empty, not hexadecimal, or above
// 0x7FFFFFFF.
bool ParseChunkSize(const std::string& line, int64_t& size);
