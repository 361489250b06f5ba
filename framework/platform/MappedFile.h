// A read-only view of a whole file, mapped into memory for as long as the object
// lives. The pak archive reads its entries straight from such a view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct FileRow;

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps an existing file, opened by the opener within the row's bound (the
    // path is translated as by OpenFile). False when it is refused, cannot be
    // mapped, or is empty; a refusal is named as the row says.
    bool Open(const FileRow& row, std::string_view path);
    void Close();

    bool IsOpen() const { return data != nullptr; }
    const uint8_t* Data() const { return data; }
    size_t Size() const { return size; }

private:
    const uint8_t* data = nullptr;
    size_t size = 0;
};

} // namespace platform
