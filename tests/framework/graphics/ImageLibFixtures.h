// Picture files made in memory for the reader tests: PNG and JPEG through their
// libraries' encoders, J2K and JP2 through OpenJPEG's, GIF and TGA by hand (with a
// small LZW encoder that follows the reader's code-size rule).
#pragma once

#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A file in memory that counts the bytes read from it (a header check may seek
// past data to the next header without reading it).
class CountingSource : public ImageLib::ByteSource {
public:
    explicit CountingSource(const Bytes& bytes)
        : inner(bytes.data(), bytes.size())
    {
    }
    size_t Read(void* buffer, size_t count) override
    {
        const size_t read = inner.Read(buffer, count);
        bytesRead += read;
        return read;
    }
    bool Seek(uint64_t offset) override { return inner.Seek(offset); }
    uint64_t Tell() override { return inner.Tell(); }
    uint64_t Size() override { return inner.Size(); }

    uint64_t bytesRead = 0;

private:
    ImageLib::MemoryByteSource inner;
};

// A PNG as libpng writes it from raw rows in the file's own layout (each row
// `rowBytes` long, samples big-endian for 16-bit files).
struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows; // height × rowBytes
    std::vector<uint8_t> palette; // red, green, blue per entry
    std::vector<uint8_t> transparency; // tRNS: alpha per palette entry
    bool greyTransparency = false; // tRNS for grey or RGB pictures
    uint16_t transparentGrey = 0;
    uint16_t transparentRgb[3] = {};
};
Bytes MakePNG(const PngSpec& spec);

// A JPEG of 1 (grey), 3 (RGB) or 4 (CMYK) components from interleaved samples (any
// other count up to 10: components of no colour space);
// progressive ones in libjpeg's simple progression (10 scans in colour, 6 in grey).
Bytes MakeJPEG(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples, int quality = 100,
    bool progressive = false);
// The JPEG with its first scan repeated `copies` more times right after it (a
// decoder warns of the repeated progression and goes on).
Bytes RepeatFirstJpegScan(const Bytes& jpeg, size_t copies);

// A lossless J2K codestream or JP2 file of 1, 3 or 4 8-bit components from
// interleaved samples, in code blocks of the given size and with the given number
// of resolutions (0: up to 3, as the picture allows); in tiles of tileSide ×
// tileSide (0: one tile), with the picture's top left at (origin, origin) of the
// reference grid and the tile grid at (0, 0).
Bytes MakeJPEG2000(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples, bool jp2,
    int codeBlockSize = 64, int resolutions = 0, uint32_t tileSide = 0, uint32_t origin = 0);
// A J2K codestream of a side × side picture, one tile, whose packets are all empty:
// a file of some 150 bytes that decodes to a flat grey picture of any size.
Bytes MakeEmptyJPEG2000(uint32_t side, int components, int codeBlockSize, int resolutions);
// A COC segment of a codestream made by the two functions above: the component's
// coding style as the file's COD gives it, but with `levels` decomposition levels
// and code blocks of 2^blockExponent a side.
Bytes JPEG2000ComponentStyle(const Bytes& codestream, uint8_t component, uint8_t levels, uint8_t blockExponent);
// The codestream with `segments` added at the end of its main header, or of its first
// tile-part's header (its length fixed).
Bytes WithJPEG2000Segments(const Bytes& codestream, const Bytes& segments, bool inTilePart);
// The codestream's picture cut into tiles of `side` × `side` (only the first tile
// has data).
void SetJPEG2000TileSide(Bytes& codestream, uint32_t side);

// A 32-bit TGA: the 18-byte header and the pixels as blue, green, red, alpha bytes.
Bytes MakeTGA(uint16_t width, uint16_t height, const std::vector<uint32_t>& pixels, uint8_t depth = 32,
    uint8_t descriptor = 0x28);

// GIF pieces. Colour tables are red, green, blue per entry, a power of two long.
struct GifTable {
    std::vector<uint8_t> rgb;
    uint8_t SizeBits() const; // the packed-byte bits: entries = 2^(bits + 1)
};
Bytes GifHeader(const char* version, uint16_t width, uint16_t height, const GifTable* globalTable);
Bytes GifGraphicControl(bool transparent, uint8_t transparentIndex);
Bytes GifDescriptor(int16_t width, int16_t height, const GifTable* localTable, bool interlaced);
// LZW data of the indices, in sub-blocks of up to 255 bytes ended by an empty one,
// led by the minimum code size byte. A clear code starts the data and is sent again
// before the code table fills up.
Bytes GifImageData(const std::vector<uint8_t>& indices, int minimumCodeSize);
// Raw codes of the given sizes packed least significant bit first into sub-blocks,
// led by the minimum code size byte: for data the encoder would never make.
Bytes GifRawCodes(int minimumCodeSize, const std::vector<std::pair<int, int>>& codesAndSizes, bool terminate = true);

Bytes operator+(Bytes a, const Bytes& b);

// Decodes bytes with one of the decoders.
using Decoder = std::unique_ptr<ImageLib::Image> (*)(ImageLib::ByteSource&);
std::unique_ptr<ImageLib::Image> DecodeBytes(Decoder decoder, const Bytes& bytes);

std::vector<uint32_t> PixelsOf(const ImageLib::Image& image);
