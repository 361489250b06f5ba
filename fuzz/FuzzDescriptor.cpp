// libFuzzer target: the font descriptor reader and its command handlers over an
// arbitrary descriptor file, defines and their expansion included (the handlers
// expand them as a loaded font does). Images it names are looked for beside it, in
// /proc/self/fd, where no regular file but the input itself is found.
#include "FuzzFile.h"

#include "framework/graphics/FontData.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    auto* font = new FontData();
    font->AddReference();
    font->Load(input.Path(), nullptr);
    // Whatever the file, the load ends within its bounds: what it counted stops at
    // the first charge past them (a copy of a layer at most as large as all made
    // before), and no more layers than it admits are made.
    if (font->MadeValues() > DescParserW::kMaxMadeValues + 5 || font->MadeBytes() > 2 * DescParserW::kMaxMadeBytes
        || font->layers.size() > FontData::kMaxLayers)
        std::abort();
    font->ReleaseReference(); // deletes the font
    return 0;
}
