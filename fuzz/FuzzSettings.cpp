// libFuzzer target: the settings store's file text. Whatever is read must be
// written out again in a form that reads back whole and unchanged, or a rewrite
// would lose settings.
#include "framework/platform/SettingsStore.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::SettingsTree tree;
    tree.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = tree.Serialize();

    platform::SettingsTree again;
    if (again.Parse(written) != 0)
        std::abort(); // the written form has a line its own reader refuses
    if (again.Serialize() != written)
        std::abort(); // a setting changed on the way through the file
    return 0;
}
