// Writing and reading demo files; finding numbered recordings.
#include "framework/core/DemoFile.h"

#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <set>

namespace {

void PutUInt32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads little-endian fields from the file's bytes; past the end it yields zeros.
class FieldReader {
public:
    FieldReader(const uint8_t* bytes, size_t size)
        : bytes(bytes)
        , size(size)
    {
    }

    size_t Remaining() const { return position < size ? size - position : 0; }
    size_t Position() const { return position; }

    uint32_t UInt(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }

    uint8_t Byte() { return position < size ? bytes[position++] : 0; }
    void Skip(size_t length) { position += std::min(length, Remaining()); }

    std::string Text(size_t length)
    {
        length = std::min(length, Remaining());
        std::string text(reinterpret_cast<const char*>(bytes + position), length);
        position += length;
        return text;
    }

    // A text of a signed 16-bit length (none when negative), zeros past the end.
    std::string SizedText()
    {
        const auto length = static_cast<int16_t>(UInt(2));
        std::string text;
        for (int i = 0; i < length; ++i)
            text += static_cast<char>(Byte());
        return text;
    }

private:
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
};

// A scanf format that matches `prefix` literally, then a number, then ".dmo".
std::string NumberedDemoFormat(const std::string& prefix)
{
    std::string format;
    for (char c : prefix) {
        format += c;
        if (c == '%')
            format += '%';
    }
    return format + "%d.dmo";
}

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

} // namespace

bool WriteDemoFile(const std::string& path, uint32_t randomSeed, const std::string& productVersion,
    const std::vector<DemoMarker>& markers, int32_t updateCount, const Buffer& commands)
{
    std::vector<uint8_t> out;
    PutUInt32(out, kDemoFileMagic);
    PutUInt32(out, kDemoFileVersion);
    PutUInt32(out, randomSeed);
    size_t versionLength = std::min<size_t>(productVersion.size(), 0xFFFF);
    out.push_back(static_cast<uint8_t>(versionLength));
    out.push_back(static_cast<uint8_t>(versionLength >> 8));
    out.insert(out.end(), productVersion.begin(), productVersion.begin() + static_cast<std::ptrdiff_t>(versionLength));

    Buffer markerBlock;
    markerBlock.PutInt32(static_cast<uint32_t>(markers.size()));
    for (const DemoMarker& marker : markers) {
        markerBlock.PutString(marker.name);
        markerBlock.PutInt32(static_cast<uint32_t>(marker.updateCount));
    }
    PutUInt32(out, static_cast<uint32_t>(markerBlock.ByteLength()));
    out.insert(out.end(), markerBlock.DataPointer(), markerBlock.DataPointer() + markerBlock.ByteLength());

    PutUInt32(out, static_cast<uint32_t>(updateCount));
    if (const uint8_t* bytes = commands.DataPointer())
        out.insert(out.end(), bytes, bytes + commands.ByteLength());
    return platform::WriteFileAtomically(path, out.data(), out.size());
}

bool ReadDemoFile(
    const std::string& path, const std::string& productVersion, DemoFileContents& contents, std::string& error)
{
    contents = DemoFileContents {};
    // Through the opener, which names a file too large or no plain file on
    // standard error; the bit buffer's bound is the demo row's.
    static_assert(platform::files::kDemo.bound == static_cast<uint64_t>(Buffer::kMaxBytes));
    platform::OpenedFile opened = platform::OpenToRead(platform::files::kDemo, path);
    if (opened.Fault() == platform::OpenFault::kTooLarge) {
        error = "Invalid demo file.";
        return false;
    }
    std::FILE* file = opened.ReleaseToStream();
    if (!file) {
        error = "Demo file not found: " + path;
        return false;
    }
    // The command stream is played from a bit buffer, whose bit count is 32-bit:
    // a file larger than the buffer can hold is refused before it is read.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || size > Buffer::kMaxBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        error = "Invalid demo file.";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    FieldReader in(bytes.data(), bytes.size());
    if (in.UInt(4) != kDemoFileMagic) {
        error = "Invalid demo file.";
        return false;
    }
    contents.version = in.UInt(4);
    contents.randomSeed = in.UInt(4);

    // A version text longer than 255 bytes is cut, so it never matches.
    size_t versionLength = std::min<uint32_t>(in.UInt(2), 255);
    contents.productVersion = in.Text(versionLength);
    if (contents.productVersion != productVersion) {
        error = "This demo file appears to be for '" + contents.productVersion + "'";
        return false;
    }

    int64_t remaining = static_cast<int64_t>(in.Remaining());
    if (contents.version >= 2) {
        uint32_t blockLength = in.UInt(4);
        remaining -= 4;
        if (static_cast<int64_t>(blockLength) >= remaining) {
            error = "Invalid demo file.";
            return false;
        }
        // Read in place from the file's bytes: the block is not copied.
        FieldReader block(bytes.data() + in.Position(), blockLength);
        in.Skip(blockLength);
        int32_t count = static_cast<int32_t>(block.UInt(4));
        if (count > kMaxDemoMarkers) {
            error = "Invalid demo file: it names more than " + std::to_string(kMaxDemoMarkers) + " markers.";
            return false;
        }
        int32_t read = 0;
        for (; read < count && block.Remaining() > 0; ++read) {
            DemoMarker marker;
            marker.name = block.SizedText();
            marker.updateCount = static_cast<int32_t>(block.UInt(4));
            contents.markers.push_back(std::move(marker));
        }
        if (read < count) {
            error = "Invalid demo file.";
            return false;
        }
        remaining -= blockLength;
    }

    contents.demoLength = static_cast<int32_t>(in.UInt(4));
    remaining -= 4;
    if (remaining <= 0) {
        error = "Invalid demo file.";
        return false;
    }
    // The command stream is the rest of the file's own bytes, moved to their
    // start and kept: the file is held once, never copied.
    const size_t streamStart = in.Position();
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(streamStart));
    contents.commands.AssignBytes(std::move(bytes));
    contents.commands.Rewind();
    return true;
}

int32_t ListNumberedDemos(const std::string& folder, const std::string& prefix, int32_t keepCount, bool deleteOldest)
{
    platform::DirectorySearch search;
    platform::FindData found;
    std::set<int32_t> numbers;
    const std::string format = NumberedDemoFormat(prefix);
    for (bool more = search.First(JoinFolder(folder, prefix + "*.dmo"), found); more; more = search.Next(found)) {
        int number = 0;
        if (std::sscanf(found.fileName.c_str(), format.c_str(), &number) == 1)
            numbers.insert(number);
    }
    if (numbers.empty())
        return 0;
    if (deleteOldest && static_cast<int64_t>(numbers.size()) >= keepCount)
        platform::DeleteFile(JoinFolder(folder, prefix + std::to_string(*numbers.begin()) + ".dmo"));
    return *numbers.rbegin();
}
