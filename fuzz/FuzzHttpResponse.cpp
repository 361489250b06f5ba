// Fuzz target for the HTTP response reader: arbitrary bytes fed in pieces of
// varying size, then the connection closed.
#include "framework/diagnostics/HTTPResponseParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HTTPResponseParser parser;
    size_t at = 0;
    size_t piece = 1;
    while (at < size) {
        const size_t take = piece < size - at ? piece : size - at;
        parser.Feed(reinterpret_cast<const char*>(data) + at, take);
        at += take;
        piece = piece % 7 + 1;
    }
    parser.Close();
    volatile size_t length = parser.Content().size();
    (void)length;
    return 0;
}
