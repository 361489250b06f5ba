// The pixel-count bound of every picture decoder: a header that declares more
// pixels than the bound, with sides inside the side bound, is refused on the
// header, before the decoder reads a byte of the picture's data, and the
// refusal says so with the size declared.
#include "ImageLibFixtures.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using ImageLib::kMaxImagePixels;

// The bytes of a file followed by zeros up to `size`, as if the file went on that
// far; remembers the furthest byte any read reached.
class PaddedSource : public ImageLib::ByteSource {
public:
    PaddedSource(const Bytes& bytes, uint64_t size)
        : bytes(bytes)
        , size(size)
    {
    }

    size_t Read(void* buffer, size_t count) override
    {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - position));
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < n; ++i, ++position)
            out[i] = position < bytes.size() ? bytes[position] : 0;
        furthest = std::max(furthest, position);
        return n;
    }
    bool Seek(uint64_t offset) override
    {
        position = std::min(offset, size);
        return position == offset;
    }
    uint64_t Tell() override { return position; }
    uint64_t Size() override { return size; }

    uint64_t furthest = 0;

private:
    const Bytes& bytes;
    uint64_t size;
    uint64_t position = 0;
};

void PutBig(Bytes& file, size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        file.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

// The CRC of PNG chunks.
uint32_t Crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

size_t Find(const Bytes& file, const Bytes& what)
{
    auto at = std::search(file.begin(), file.end(), what.begin(), what.end());
    EXPECT_NE(at, file.end());
    return static_cast<size_t>(at - file.begin());
}

// Each maker gives a file of the format declaring width × height and the number of
// bytes its header takes: a decoder that keeps the bound reads no further.
struct Declared {
    Bytes file;
    uint64_t header;
};

Declared Tga(uint16_t width, uint16_t height)
{
    return { MakeTGA(width, height, {}), 18 };
}

Declared Gif(uint16_t width, uint16_t height)
{
    GifTable table { { 0, 0, 0, 255, 255, 255 } };
    Bytes file = GifHeader("GIF89a", width, height, &table)
        + GifDescriptor(static_cast<int16_t>(width), static_cast<int16_t>(height), nullptr, false);
    return { file, file.size() };
}

Declared Png(uint32_t width, uint32_t height)
{
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.rows = { 0 };
    Bytes file = MakePNG(spec);
    PutBig(file, 16, width, 4);
    PutBig(file, 20, height, 4);
    PutBig(file, 29, Crc32(file.data() + 12, 17), 4); // type and data of IHDR
    // libpng reads the chunks up to the first image data chunk's length and type.
    return { file, Find(file, { 'I', 'D', 'A', 'T' }) + 4 };
}

Declared Jpeg(uint16_t width, uint16_t height)
{
    Bytes file = MakeJPEG(8, 8, 1, Bytes(64, 128));
    size_t frame = Find(file, { 0xFF, 0xC0 });
    PutBig(file, frame + 5, height, 2);
    PutBig(file, frame + 7, width, 2);
    // The source hands libjpeg the file in blocks of 4096 bytes: the header comes
    // in the first.
    return { file, 4096 };
}

Declared J2k(uint32_t width, uint32_t height)
{
    Bytes file = MakeJPEG2000(8, 8, 1, Bytes(64, 128), false);
    // SOC, then the SIZ segment: Xsiz, Ysiz at 8 and 12, one tile of the whole picture.
    PutBig(file, 8, width, 4);
    PutBig(file, 12, height, 4);
    PutBig(file, 24, width, 4);
    PutBig(file, 28, height, 4);
    return { file, 42 };
}

} // namespace

TEST(ImagePixelBound, HeadersAboveThePixelBoundAreRefusedBeforeTheData)
{
    ASSERT_EQ(kMaxImagePixels, size_t { 4096 } * 4096);
    ImageLib::LoadJPEG2000Codec();
    struct Case {
        const char* format;
        Declared (*make)(uint16_t, uint16_t);
        Decoder decoder;
    };
    const Case cases[] = {
        { "TGA", Tga, ImageLib::DecodeTGAImage },
        { "GIF", Gif, ImageLib::DecodeGIFImage },
        { "PNG", [](uint16_t w, uint16_t h) { return Png(w, h); }, ImageLib::DecodePNGImage },
        { "JPEG", Jpeg, ImageLib::DecodeJPEGImage },
        { "J2K", [](uint16_t w, uint16_t h) { return J2k(w, h); }, ImageLib::DecodeJPEG2000Image },
    };
    // One pixel row or column over the bound, each side well inside its own.
    const std::pair<uint16_t, uint16_t> sizes[] = { { 4097, 4096 }, { 32767, 513 }, { 513, 32767 } };
    for (const Case& c : cases)
        for (auto [width, height] : sizes) {
            SCOPED_TRACE(std::string(c.format) + " " + std::to_string(width) + " x " + std::to_string(height));
            Declared declared = c.make(width, height);
            // Room for every pixel at 4 bytes, so that nothing is refused for a short file.
            PaddedSource source(declared.file, declared.file.size() + uint64_t { width } * height * 4);
            EXPECT_EQ(c.decoder(source), nullptr);
            EXPECT_LE(source.furthest, declared.header);
            const ImageLib::DecodeFailure& failure = ImageLib::LastDecodeFailure();
            EXPECT_EQ(failure.fault, ImageLib::DecodeFault::OutsideBounds) << failure.Describe();
            EXPECT_EQ(
                std::make_pair(failure.width, failure.height), std::make_pair(uint64_t { width }, uint64_t { height }));
        }
    ImageLib::UnloadJPEG2000Codec();
}

TEST(ImagePixelBound, PicturesAtTheBoundAreRead)
{
    // A GIF whose data ends at once still gives its picture, a TGA of zeros a
    // transparent one: both cheap at the largest size.
    struct Case {
        uint16_t width, height;
    };
    for (Case c : { Case { 4096, 4096 }, Case { 32767, 512 } }) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Declared gif = Gif(c.width, c.height);
        gif.file.push_back(2); // minimum code size, then no data
        gif.file.push_back(0);
        auto image = DecodeBytes(ImageLib::DecodeGIFImage, gif.file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);

        Declared tga = Tga(c.width, c.height);
        PaddedSource source(tga.file, tga.file.size() + uint64_t { c.width } * c.height * 4);
        image = ImageLib::DecodeTGAImage(source);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->bits[size_t { c.width } * c.height - 1], 0u);
    }
}

TEST(ImagePixelBound, AllocationKeepsBothBounds)
{
    struct Case {
        size_t width, height;
        bool fits;
    };
    for (Case c : { Case { 4096, 4096, true }, Case { 4097, 4096, false }, Case { 32767, 512, true },
             Case { 32767, 513, false }, Case { 32768, 1, false }, Case { 0, 0, true } }) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(ImageLib::FitsImageBounds(c.width, c.height), c.fits);
        ImageLib::Image image;
        EXPECT_EQ(image.Allocate(c.width, c.height), c.fits);
    }
}
