// libFuzzer target: the settings store's file text. Whatever is read must be
// written out again in a form that reads back whole and unchanged, or a rewrite
// would lose settings. And the file store, opened on the bytes and changed once,
// never writes a file that it would refuse to read at the next start, and never
// writes over a file that it did not read whole without keeping a copy.
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/SettingsStore.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

namespace {

const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        std::random_device random;
        auto path = std::filesystem::temp_directory_path() / ("reefcast-fuzz-settings-" + std::to_string(random()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::SettingsTree tree;
    const size_t skipped = tree.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = tree.Serialize();

    platform::SettingsTree again;
    if (again.Parse(written) != 0)
        std::abort(); // the written form has a line its own reader refuses
    if (again.Serialize() != written)
        std::abort(); // a setting changed on the way through the file

    const std::string path = FuzzFolder() + "/registry.ini";
    std::filesystem::remove_all(FuzzFolder());
    if (!platform::WriteFileAtomically(path, data, size))
        return 0;
    {
        platform::FileSettingsStore store(path);
        store.CreateKey("SOFTWARE\\Maker\\Game");
        store.SetValue("SOFTWARE\\Maker\\Game", "InProgress", platform::MakeDwordSetting(1));
    }
    std::vector<uint8_t> now;
    if (platform::ReadFileWithin(platform::files::kSettings, path, now, nullptr, {}, true)
        && now.size() > platform::FileSettingsStore::kMaxSettingsFileBytes && now.size() != size)
        std::abort(); // a file the next start would move aside
    std::vector<uint8_t> kept;
    const bool readWhole = skipped == 0 && size <= platform::FileSettingsStore::kMaxSettingsFileBytes;
    if (!readWhole
        && !(platform::ReadFileWithin(platform::files::kSettings, path + ".bad", kept, nullptr, {}, true)
            && kept.size() == size))
        std::abort(); // the original was lost
    return 0;
}
