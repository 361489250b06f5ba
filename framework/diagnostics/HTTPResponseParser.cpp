// The HTTP response reader.
#include "framework/diagnostics/HTTPResponseParser.h"

#include <algorithm>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A decimal number of at most 0x7FFFFFFF, nothing else but surrounding blanks.
bool ParseLength(const std::string& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    size_t end = text.size();
    while (end > i && IsSpace(text[end - 1]))
        --end;
    if (i == end)
        return false;
    int64_t result = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
        if (result > 0x7FFFFFFF)
            return false;
    }
    value = int(result);
    return true;
}

} // namespace

bool ParseChunkSize(const std::string& line, int64_t& size)
{
    std::string digits = line.substr(0, line.find(';'));
    size_t start = 0, end = digits.size();
    while (start < end && IsSpace(digits[start]))
        ++start;
    while (end > start && IsSpace(digits[end - 1]))
        --end;
    if (start == end)
        return false;
    int64_t value = 0;
    for (size_t i = start; i < end; ++i) {
        const char c = digits[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + digit;
        if (value > 0x7FFFFFFF)
            return false;
    }
    size = value;
    return true;
}

HTTPResponseParser::Line HTTPResponseParser::TakeLine(std::string& line)
{
    const size_t end = buffer.find("\r\n", position);
    if (end == std::string::npos)
        return buffer.size() - position > kMaxLineLength ? Line::TooLong : Line::Incomplete;
    if (end - position > kMaxLineLength)
        return Line::TooLong;
    line.assign(buffer, position, end - position);
    position = end + 2;
    return Line::Taken;
}

void HTTPResponseParser::Finish(int code)
{
    finished = true;
    result = code;
    buffer.clear();
    position = 0;
}

void HTTPResponseParser::HeaderLine(const std::string& line)
{
    if (StartsWith(line, "HTTP/1.")) {
        // "HTTP/1.x NNN": a line too short to hold a code has none.
        const std::string code = line.size() >= 12 && line[8] == ' ' ? line.substr(9, 3) : std::string();
        if (code == "404")
            Finish(HTTP_RESULT_NOT_FOUND);
        else if (code != "200")
            Finish(HTTP_RESULT_OTHER_STATUS);
        return;
    }
    if (line == "Transfer-Encoding: chunked"
        || (StartsWith(line, "Transfer-Encoding: ") && line.substr(19) != "identity")) {
        chunked = true;
        return;
    }
    if (StartsWith(line, "Content-Length: ")) {
        // A length that does not read (or a negative one) announces none: the
        // body then runs until the connection closes.
        int length = 0;
        contentLength = ParseLength(line.substr(16), length) ? length : 0;
        return;
    }
    // The headers end here, with or without a status line before them.
    if (line.empty())
        phase = chunked ? Phase::ChunkSize : Phase::Body;
}

void HTTPResponseParser::Step()
{
    std::string line;
    while (!finished) {
        switch (phase) {
        case Phase::Headers:
            switch (TakeLine(line)) {
            case Line::Incomplete:
                return;
            case Line::TooLong:
                // No header is this long: what comes is no HTTP, and it would
                // only fill memory.
                Finish(HTTP_RESULT_OTHER_STATUS);
                return;
            case Line::Taken:
                HeaderLine(line);
                break;
            }
            break;
        case Phase::ChunkSize: {
            const Line taken = TakeLine(line);
            if (taken == Line::Incomplete)
                return;
            // A size line that does not read ends the body where it stands, as
            // the last chunk does.
            int64_t size = 0;
            if (taken == Line::TooLong || !ParseChunkSize(line, size) || size == 0) {
                Finish(HTTP_RESULT_DONE);
                return;
            }
            chunkRemaining = size;
            phase = Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            const size_t available = buffer.size() - position;
            if (available == 0)
                return;
            const size_t take = size_t(std::min<int64_t>(chunkRemaining, int64_t(available)));
            content.append(buffer, position, take);
            position += take;
            chunkRemaining -= int64_t(take);
            if (chunkRemaining == 0)
                phase = Phase::ChunkEnd;
            break;
        }
        case Phase::ChunkEnd:
            // The two bytes of the chunk's own line end, whatever they are.
            if (buffer.size() - position < 2)
                return;
            position += 2;
            phase = Phase::ChunkSize;
            break;
        case Phase::Body: {
            const size_t available = buffer.size() - position;
            if (contentLength > 0) {
                const size_t missing = size_t(contentLength) - content.size();
                const size_t take = std::min(missing, available);
                content.append(buffer, position, take);
                position += take;
                if (content.size() == size_t(contentLength))
                    Finish(HTTP_RESULT_DONE);
            } else {
                content.append(buffer, position, available);
                position += available;
            }
            return;
        }
        }
    }
}

void HTTPResponseParser::Feed(const char* data, size_t length)
{
    if (finished)
        return;
    receivedAny = receivedAny || length > 0;
    // What was read is dropped before more is added, so the buffer holds at most
    // one unfinished line or piece.
    buffer.erase(0, position);
    position = 0;
    buffer.append(data, length);
    Step();
}

void HTTPResponseParser::Close()
{
    if (finished)
        return;
    // The end of the connection ends the response with what arrived, status line
    // or not; but a connection that ends before a single byte carried no answer,
    // and nothing says the request was taken.
    Finish(receivedAny ? HTTP_RESULT_DONE : HTTP_RESULT_OTHER_STATUS);
}
