// Reads an HTTP response as it arrives: the status line, "Content-Length" and
// chunked transfer encoding, collecting the body. It never reads past what it was
// given, and a response it cannot make sense of ends as an error, never as success.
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
    HTTP_RESULT_OTHER_STATUS = 4, // any status but 200 and 404, or no readable response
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
    // The connection closed: a response without a status line is an error; a body
    // cut short ends with what arrived.
    void Close();
    bool Finished() const { return finished; }
    // HTTP_RESULT_IN_PROGRESS until finished, then the response's result.
    int Result() const { return result; }
    const std::string& Content() const { return content; }
    int ContentLength() const { return contentLength; }
    bool Chunked() const { return chunked; }

    // A header line longer than this, or a chunk size line, is no HTTP.
    static constexpr size_t kMaxLineLength = 16 * 1024;

private:
    enum class Phase { Headers, ChunkSize, ChunkData, ChunkEnd, Body };
    // Takes the next "\r\n"-ended line off the buffer; false when none is complete.
    bool TakeLine(std::string& line);
    void HeaderLine(const std::string& line);
    void Finish(int code);
    void Step();

    std::string buffer;
    size_t position = 0;
    Phase phase = Phase::Headers;
    bool sawStatus = false;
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
