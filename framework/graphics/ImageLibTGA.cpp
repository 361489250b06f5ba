// The TGA reader. It takes exactly one kind of file: uncompressed 32-bit pixels with
// eight attribute bits and the origin at the top left, the pixels straight after the
// 18-byte header. The image ID, image type and colour map fields are not examined.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

namespace ImageLib {

namespace {

constexpr size_t kTGAHeaderSize = 18;
constexpr uint8_t kTGAPixelDepth = 32;
constexpr uint8_t kTGADescriptorTopLeft8Alpha = 0x28;

uint16_t Little16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

std::unique_ptr<Image> DecodeTGA(ByteSource& source)
{
    uint8_t header[kTGAHeaderSize];
    if (source.Read(header, sizeof header) != sizeof header)
        return nullptr;
    size_t width = Little16(header + 12);
    size_t height = Little16(header + 14);
    if (header[16] != kTGAPixelDepth || header[17] != kTGADescriptorTopLeft8Alpha)
        return nullptr;

    // A truncated file is refused before its declared size is allocated.
    size_t pixelBytes = width * height * 4;
    uint64_t position = source.Tell();
    uint64_t size = source.Size();
    if (size < position || size - position < pixelBytes)
        return nullptr;

    auto image = std::make_unique<Image>();
    if (!image->Allocate(width, height))
        return nullptr;
    // The file's blue, green, red, alpha bytes are the 32-bit pixels in memory
    // order, read a row at a time so that a stop is answered between rows.
    const size_t rowBytes = width * 4;
    for (size_t y = 0; y < height && rowBytes > 0; ++y) {
        if (DecodeShouldStop() || source.Read(image->bits + y * width, rowBytes) != rowBytes)
            return nullptr;
        DecodeProgress(y + 1, height);
        CountDecodeWork(width);
    }
    return image;
}

} // namespace

std::unique_ptr<Image> DecodeTGAImage(ByteSource& source)
{
    ClearDecodeFailure();
    return FinishDecode(DecodeTGA(source));
}

} // namespace ImageLib
