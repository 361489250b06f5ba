// libFuzzer target: the XML reader over an arbitrary file, item by item to the
// end or the first error.
#include "FuzzFile.h"

#include "framework/core/XMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    XMLParser parser;
    if (!parser.OpenDocument(input.Path()))
        return 0;
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        XMLNode copy(node); // the copy rebuilds the attribute order into its own map
        for (const auto& attribute : copy.attributeOrder)
            (void)attribute->second.size();
    }
    return 0;
}
