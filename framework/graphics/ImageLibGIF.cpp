// The GIF reader with its own LZW decompressor. Only the first image of a file is
// decoded and nothing after it is read. A file whose data stops early, or whose code
// table fills up without a clear code, still gives a picture: the pixels the data
// did not reach stay 0 (transparent black). Malformed structure (no colour table, a
// minimum code size of 12 or more, a short graphic control block, an undefined
// first code, a non-positive size, the end of the file before the pixel data) gives
// no picture; a pixel index beyond the colour table gives a transparent pixel.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <array>
#include <cstring>
#include <vector>

namespace ImageLib {

namespace {

constexpr int kGIFMaxCodes = 4096;
constexpr int kGIFMaxMinimumCodeSize = 11; // 2^12 would leave no room for a single code

int16_t Signed16(const uint8_t* bytes)
{
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

// A colour table of 2^n entries; indices beyond it stay 0, a transparent pixel.
using GIFColorTable = std::array<uint32_t, 256>;

bool ReadGIFColorTable(ByteSource& source, uint8_t packed, GIFColorTable& table)
{
    size_t entries = size_t { 2 } << (packed & 7);
    uint8_t rgb[256 * 3];
    if (source.Read(rgb, entries * 3) != entries * 3)
        return false;
    table.fill(0);
    for (size_t i = 0; i < entries; ++i)
        table[i] = 0xFF000000u | uint32_t { rgb[i * 3] } << 16 | uint32_t { rgb[i * 3 + 1] } << 8 | rgb[i * 3 + 2];
    return true;
}

// The stop check, asked after every 64 KB the reader goes through outside the
// rows (extension blocks, stray bytes, runs of clear codes), whose count only the
// file's size bounds.
class GIFStopCheck {
public:
    // True when the run asks the decode to stop.
    bool Passed(size_t bytes)
    {
        since += bytes;
        if (since < kEveryBytes)
            return false;
        since = 0;
        stopped = stopped || DecodeShouldStop();
        return stopped;
    }
    bool Stopped() const { return stopped; }

private:
    static constexpr size_t kEveryBytes = 65536;
    size_t since = 0;
    bool stopped = false;
};

// One data sub-block: a length byte n and n bytes. Returns n (0 ends a list of
// sub-blocks), or -1 when the file ends inside it or the run asks to stop.
int ReadGIFDataBlock(ByteSource& source, uint8_t* buffer, GIFStopCheck& stop)
{
    uint8_t length = 0;
    if (source.Read(&length, 1) != 1)
        return -1;
    if (length > 0 && source.Read(buffer, length) != length)
        return -1;
    if (stop.Passed(size_t { length } + 1))
        return -1;
    return length;
}

// The LZW decompressor: hands out one colour index at a time.
class GIFDecoder {
public:
    static constexpr int kEnded = -1; // the data ended; the picture keeps what it has
    static constexpr int kMalformed = -2; // the data can not be decoded; no picture

    GIFDecoder(ByteSource& source, int minimumCodeSize, GIFStopCheck& stop)
        : source(source)
        , stop(stop)
        , minimumCodeSize(minimumCodeSize)
        , clear(1 << minimumCodeSize)
        , end(clear + 1)
    {
        for (int i = 0; i < clear; ++i) {
            prefix[i] = 0;
            suffix[i] = static_cast<uint8_t>(i);
        }
        ResetTable();
    }

    int NextIndex()
    {
        if (stackTop > 0)
            return stack[--stackTop];
        if (ended)
            return kEnded;
        int result = Decode();
        if (result == kEnded)
            ended = true;
        return result;
    }

private:
    void ResetTable()
    {
        codeSize = minimumCodeSize + 1;
        mask = (1 << codeSize) - 1;
        next = clear + 2;
        previous = -1;
    }

    // The next code of codeSize bits, least significant bit first; kEnded at an empty
    // sub-block or the end of the file.
    int TakeCode()
    {
        while (bitCount < codeSize) {
            if (blockPosition == blockLength) {
                int length = ReadGIFDataBlock(source, block, stop);
                if (length < 0 && stop.Stopped())
                    return kMalformed;
                if (length <= 0)
                    return kEnded;
                blockLength = length;
                blockPosition = 0;
            }
            bits |= uint32_t { block[blockPosition++] } << bitCount;
            bitCount += 8;
        }
        int code = static_cast<int>(bits & static_cast<uint32_t>(mask));
        bits >>= codeSize;
        bitCount -= codeSize;
        return code;
    }

    void Push(int index) { stack[stackTop++] = static_cast<uint8_t>(index); }

    // Takes codes until the stack holds indices; returns the first of them.
    int Decode()
    {
        for (;;) {
            int code = TakeCode();
            if (code == kMalformed)
                return kMalformed; // the run asked to stop
            if (code == kEnded || code > next || code == end)
                return kEnded;
            if (code == clear) {
                ResetTable();
                continue;
            }
            if (previous < 0) {
                // After a clear only the single-index codes are defined yet.
                if (code > clear)
                    return kMalformed;
                Push(suffix[code]);
                previous = code;
                first = code;
                return stack[--stackTop];
            }
            int incoming = code;
            if (code == next) {
                Push(first);
                code = previous;
            }
            // Every entry's prefix is an earlier entry, so the walk ends, and a string
            // is never longer than the table: the stack cannot overflow.
            while (code >= clear) {
                Push(suffix[code]);
                code = prefix[code];
            }
            first = suffix[code];
            if (next >= kGIFMaxCodes) {
                stackTop = 0;
                return kEnded;
            }
            Push(first);
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = static_cast<uint8_t>(first);
            ++next;
            if ((next & mask) == 0 && next < kGIFMaxCodes) {
                ++codeSize;
                mask = 2 * mask + 1;
            }
            previous = incoming;
            return stack[--stackTop];
        }
    }

private:
    ByteSource& source;
    GIFStopCheck& stop;
    const int minimumCodeSize;
    const int clear;
    const int end;
    int codeSize = 0;
    int mask = 0;
    int next = 0;
    int previous = -1;
    int first = 0;
    bool ended = false;

    uint32_t bits = 0;
    int bitCount = 0;
    uint8_t block[255] = {};
    int blockLength = 0;
    int blockPosition = 0;

    uint16_t prefix[kGIFMaxCodes] = {};
    uint8_t suffix[kGIFMaxCodes] = {};
    uint8_t stack[kGIFMaxCodes + 1] = {};
    int stackTop = 0;
};

// Skips the rest of a list of sub-blocks.
void SkipGIFDataBlocks(ByteSource& source, uint8_t* buffer, GIFStopCheck& stop)
{
    while (ReadGIFDataBlock(source, buffer, stop) > 0) { }
}

// The rows in the order the data fills them: top to bottom, or the four passes of an
// interlaced picture (every 8th row from 0, every 8th from 4, every 4th from 2, every
// 2nd from 1).
std::vector<int> GIFRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    static constexpr int kPassStart[] = { 0, 4, 2, 1 };
    static constexpr int kPassStep[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kPassStart[pass]; y < height; y += kPassStep[pass])
            rows.push_back(y);
    return rows;
}

// Reads the extensions and skips stray bytes up to the first image descriptor. False
// at the end of the file, a trailer, or a graphic control block too short to hold a
// transparent index.
bool FindGIFImageDescriptor(ByteSource& source, int& transparentIndex, GIFStopCheck& stop)
{
    uint8_t block[255];
    for (;;) {
        uint8_t byte = 0;
        if (source.Read(&byte, 1) != 1 || byte == ';' || stop.Passed(1))
            return false;
        if (byte == ',')
            return true;
        if (byte != '!')
            continue;
        uint8_t label = 0;
        if (source.Read(&label, 1) != 1)
            return false;
        if (label == 0xF9) {
            // Graphic control: packed flags, delay (2 bytes), transparent index.
            int length = ReadGIFDataBlock(source, block, stop);
            if (length < 4)
                return false;
            if (block[0] & 1)
                transparentIndex = block[3];
        }
        // Comments, application blocks (such as the looping block) and unknown labels
        // are skipped, and so is the rest of a graphic control extension.
        SkipGIFDataBlocks(source, block, stop);
        if (stop.Stopped())
            return false;
    }
}

std::unique_ptr<Image> DecodeGIF(ByteSource& source)
{
    uint8_t header[6 + 7];
    if (source.Read(header, sizeof header) != sizeof header)
        return nullptr;
    if (std::memcmp(header, "GIF87", 5) != 0 && std::memcmp(header, "GIF89", 5) != 0)
        return nullptr;

    // Of the logical screen only the packed byte counts: the global colour table.
    GIFColorTable globalTable {};
    bool hasGlobalTable = (header[10] & 0x80) != 0;
    if (hasGlobalTable && !ReadGIFColorTable(source, header[10], globalTable))
        return nullptr;

    int transparentIndex = -1;
    GIFStopCheck stop;
    if (!FindGIFImageDescriptor(source, transparentIndex, stop))
        return nullptr;

    // Image descriptor: left, top (unused), width, height, packed.
    uint8_t descriptor[9];
    if (source.Read(descriptor, sizeof descriptor) != sizeof descriptor)
        return nullptr;
    int width = Signed16(descriptor + 4);
    int height = Signed16(descriptor + 6);
    uint8_t packed = descriptor[8];
    if (width <= 0 || height <= 0 || !CheckImageBounds(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return nullptr;

    GIFColorTable localTable {};
    const GIFColorTable* table = nullptr;
    if (packed & 0x80) {
        if (!ReadGIFColorTable(source, packed, localTable))
            return nullptr;
        table = &localTable;
    } else if (hasGlobalTable) {
        table = &globalTable;
    } else {
        return nullptr;
    }
    bool interlaced = (packed & 0x40) != 0;

    uint8_t minimumCodeSize = 0;
    if (source.Read(&minimumCodeSize, 1) != 1 || minimumCodeSize > kGIFMaxMinimumCodeSize)
        return nullptr;

    auto image = std::make_unique<Image>();
    if (!image->Allocate(static_cast<size_t>(width), static_cast<size_t>(height)))
        return nullptr;
    auto decoder = std::make_unique<GIFDecoder>(source, minimumCodeSize, stop);
    uint64_t rowsRead = 0;
    for (int y : GIFRowOrder(height, interlaced)) {
        if (DecodeShouldStop())
            return nullptr;
        DecodeProgress(rowsRead++, uint64_t(height));
        CountDecodeWork(uint64_t(width));
        uint32_t* row = image->bits + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            int index = decoder->NextIndex();
            if (index == GIFDecoder::kEnded)
                return image;
            if (index == GIFDecoder::kMalformed)
                return nullptr;
            row[x] = index == transparentIndex ? 0 : (*table)[static_cast<size_t>(index)];
        }
    }
    return image;
}

} // namespace

std::unique_ptr<Image> DecodeGIFImage(ByteSource& source)
{
    ClearDecodeFailure();
    return FinishDecode(DecodeGIF(source));
}

} // namespace ImageLib
