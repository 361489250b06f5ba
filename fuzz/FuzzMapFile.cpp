// Fuzz target for the linker map-file reader and the report symbolisation: the
// bytes are the map file, and a report with section:offset groups is symbolised.
#include "framework/diagnostics/MapFileSymbols.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MapFileSymbols symbols;
    symbols.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    volatile size_t length = symbols.Symbolise("0001:00000234 0002:FFFFFFFF 0000:00000000 abcd:1234").size();
    (void)length;
    return 0;
}
