// libFuzzer target: the pak archive's directory over an arbitrary file. The
// names the directory holds are read back here independently and every entry the
// archive serves is read whole through each of the file functions, so an entry
// that reaches outside the mapped file shows up at once.
#include "FuzzFile.h"

#include "framework/core/PakFormat.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/FileOpener.h"

#include <cstdlib>
#include <vector>

namespace {

// The names the directory lists, as far as it can be read.
std::vector<std::string> DirectoryNames(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    size_t at = 8;
    while (at < size && !(ScramblePakByte(data[at]) & kPakEndOfDirectoryFlag)) {
        if (at + 2 > size)
            break;
        size_t length = ScramblePakByte(data[at + 1]);
        if (at + 2 + length > size)
            break;
        std::string name;
        for (size_t i = 0; i < length; ++i)
            name += static_cast<char>(ScramblePakByte(data[at + 2 + i]));
        names.push_back(name);
        at += 2 + length + 12;
    }
    return names;
}

void ReadEntry(PakInterface& pak, const std::string& name)
{
    PakFileHandle* handle = pak.Open(name, "rb", platform::files::kPakArchive);
    if (!handle)
        return;
    if (handle->record) {
        std::vector<uint8_t> bytes(static_cast<size_t>(handle->record->size) + 3);
        size_t read = pak.Read(bytes.data(), 1, bytes.size(), handle);
        if (read != static_cast<size_t>(handle->record->size))
            std::abort(); // an entry serves exactly its own size
        pak.Seek(handle, -7, SEEK_END);
        while (pak.GetChar(handle) >= 0) { }
        pak.Seek(handle, 0, SEEK_SET);
        char line[64];
        while (pak.ReadLine(line, sizeof line, handle)) { }
    }
    pak.Close(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    PakInterface pak;
    bool loaded = pak.LoadPakFile(input.Path());
    for (const std::string& name : DirectoryNames(data, size)) {
        PakFileHandle* handle = pak.Open(name, "rb", platform::files::kPakArchive);
        bool served = handle && handle->record;
        pak.Close(handle);
        if (served && !loaded)
            std::abort(); // a refused archive serves nothing but itself
        ReadEntry(pak, name);
    }
    ReadEntry(pak, input.Path());

    platform::FindData found;
    if (PakFindData* search = pak.FindFirst("*", found)) {
        while (pak.FindNext(search, found)) { }
        pak.FindClose(search);
    }
    return 0;
}
