// libFuzzer target: the font descriptor reader and its command handlers over an
// arbitrary descriptor file. Images it names are looked for beside it, in
// /proc/self/fd, where no regular file but the input itself is found.
#include "FuzzFile.h"

#include "framework/graphics/FontData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    auto* font = new FontData();
    font->AddReference();
    font->Load(input.Path(), nullptr);
    font->ReleaseReference(); // deletes the font
    return 0;
}
