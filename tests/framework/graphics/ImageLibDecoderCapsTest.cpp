// What the third-party decoders may hold and walk: libpng's and libjpeg's memory
// counted where they allocate and capped, PNG text and other ancillary chunks
// skipped without being kept or inflated, the stop asked while a decoder walks
// what lies before the picture, and a
// picture file longer than its format can need refused by its length, from the
// folder as from the pak archive.
#include "ImageLibFixtures.h"

#include "framework/core/PakFormat.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/Files.h"
#include "support/PeakHeap.h"
#include "support/TempFolder.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using ImageLib::DecodeFault;

// What a decode holds beside its decoder and its pixels: the picture object, the
// failure's words, libjpeg's manager and pool slack.
constexpr size_t kSlack = 256 * 1024;

Bytes Big32(uint64_t value)
{
    return { uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value) };
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

void PutBig(Bytes& file, size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        file.at(at + size_t(i)) = uint8_t(value >> (8 * (count - 1 - i)));
}

Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes typeAndData = Text(std::string(type, 4)) + data;
    return Big32(data.size()) + typeAndData + Big32(crc32(0, typeAndData.data(), uInt(typeAndData.size())));
}

// The PNG with chunks after its header chunk (the signature and IHDR take 33 bytes).
Bytes AfterPngHeader(const Bytes& png, const Bytes& chunks)
{
    Bytes out(png.begin(), png.begin() + 33);
    return out + chunks + Bytes(png.begin() + 33, png.end());
}

Bytes SmallPng()
{
    PngSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.colorType = PNG_COLOR_TYPE_RGB;
    spec.rows = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    return MakePNG(spec);
}

Bytes SmallJpeg()
{
    return MakeJPEG(8, 8, 3, Bytes(8 * 8 * 3, 100));
}

// `count` zero bytes, deflated (zlib format).
Bytes Deflated(size_t count)
{
    const Bytes zeros(count, 0);
    uLongf size = compressBound(uLong(count));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, zeros.data(), uLong(count), 9), Z_OK);
    out.resize(size);
    return out;
}

// The JPEG with its frame declaring another size (the first SOF0 or SOF2).
Bytes WithJpegSize(Bytes jpeg, uint16_t width, uint16_t height)
{
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
            PutBig(jpeg, at + 5, height, 2);
            PutBig(jpeg, at + 7, width, 2);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

struct Decoded {
    std::unique_ptr<ImageLib::Image> image;
    size_t peakHeap = 0;
    ImageLib::DecoderMemoryUse memory;
    ImageLib::DecodeFailure failure;
};

Decoded DecodeMeasured(Decoder decode, const Bytes& file)
{
    Decoded result;
    result.peakHeap = testsupport::PeakHeapBytesOf([&] { result.image = DecodeBytes(decode, file); });
    result.memory = ImageLib::LastDecoderMemory();
    result.failure = ImageLib::LastDecodeFailure();
    return result;
}

} // namespace

TEST(ImageLibDecoderCaps, PngTextAndProfileChunksAreNeverInflated)
{
    // Each chunk's 4 KB of data inflates to just under the bound of a chunk
    // libpng keeps: kept, as libpng keeps text by default, the 81 would hold
    // 316 MB (the report's 300 chunks of 7.9 MB held 2.3 GB).
    const size_t inflated = ImageLib::kMaxPngChunkBytes - 64 * 1024;
    const Bytes bomb = Deflated(inflated);
    Bytes chunks;
    for (int i = 0; i < 40; ++i)
        Append(chunks, PngChunk("zTXt", Text("Comment") + Bytes { 0, 0 } + bomb));
    for (int i = 0; i < 40; ++i)
        Append(chunks, PngChunk("iTXt", Text("XML:com.adobe.xmp") + Bytes { 0, 1, 0, 0, 0 } + bomb));
    Append(chunks, PngChunk("iCCP", Text("profile") + Bytes { 0, 0 } + bomb));
    const Bytes file = AfterPngHeader(SmallPng(), chunks);
    ASSERT_LT(file.size(), size_t { 1 } << 20);

    const Decoded decoded = DecodeMeasured(ImageLib::DecodePNGImage, file);
    ASSERT_NE(decoded.image, nullptr) << decoded.failure.Describe();
    EXPECT_EQ(PixelsOf(*decoded.image), (std::vector<uint32_t> { 0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C }));
    // Nothing was asked past the cap: no text was inflated.
    EXPECT_EQ(decoded.memory.refused, 0u);
    EXPECT_LE(decoded.memory.peak, ImageLib::kPngDecoderBytes);
    if (testsupport::PeakHeapMeasured()) {
        EXPECT_LE(decoded.peakHeap, ImageLib::kPngDecoderBytes + kSlack);
    }
}

TEST(ImageLibDecoderCaps, DecodersHoldWhatTheyCountAndNoMoreThanTheirCaps)
{
    // The largest pictures within the bounds at the most each decoder keeps: the
    // widest 16-bit RGBA rows for libpng, four components of coefficients kept
    // for a progressive file's scans for libjpeg (the files are small: their
    // scans hold a few blocks, the rest of the picture is left empty).
    PngSpec wide;
    wide.width = uint32_t(ImageLib::kMaxImageSide);
    wide.height = 8;
    wide.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    wide.bitDepth = 16;
    wide.rows.assign(size_t { wide.width } * 8 * wide.height, 0x40);
    PngSpec wideInterlaced = wide;
    wideInterlaced.interlaced = true;
    const Bytes cmyk = MakeJPEG(8, 8, 4, Bytes(8 * 8 * 4, 90), 100, true);
    struct Case {
        const char* name;
        Decoder decode;
        Bytes file;
        uint64_t cap;
    };
    const Case cases[] = {
        { "PNG", ImageLib::DecodePNGImage, MakePNG(wide), ImageLib::kPngDecoderBytes },
        { "interlaced PNG", ImageLib::DecodePNGImage, MakePNG(wideInterlaced), ImageLib::kPngDecoderBytes },
        { "progressive JPEG 4096 x 4096", ImageLib::DecodeJPEGImage, WithJpegSize(cmyk, 4096, 4096),
            ImageLib::kJpegDecoderBytes },
        { "progressive JPEG 32767 x 512", ImageLib::DecodeJPEGImage, WithJpegSize(cmyk, 32767, 512),
            ImageLib::kJpegDecoderBytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = DecodeMeasured(c.decode, c.file);
        ASSERT_NE(decoded.image, nullptr) << decoded.failure.Describe();
        const size_t pixels = size_t(decoded.image->width) * size_t(decoded.image->height) * 4;
        EXPECT_EQ(decoded.memory.cap, c.cap);
        EXPECT_EQ(decoded.memory.refused, 0u);
        EXPECT_LE(decoded.memory.peak, c.cap);
        std::printf("%s: the decoder counted %zu KB at most; the heap held %zu KB beside the pixels\n", c.name,
            size_t(decoded.memory.peak >> 10), (decoded.peakHeap - std::min(decoded.peakHeap, pixels)) >> 10);
        if (!testsupport::PeakHeapMeasured())
            continue;
        // The count is what the heap held: all the decoder held beside the
        // pixels was counted, and nothing passed the cap.
        EXPECT_LE(decoded.peakHeap, pixels + decoded.memory.peak + kSlack);
        EXPECT_LE(decoded.peakHeap, pixels + c.cap + kSlack);
    }
}

TEST(ImageLibDecoderCaps, JpegPastItsCapIsRefusedBeforeItsArraysAreMade)
{
    // Ten components of 4096 x 4096, progressive: libjpeg would keep 320 MB of
    // coefficients for the scans, from a file of a few hundred bytes.
    const Bytes file = WithJpegSize(MakeJPEG(8, 8, 10, Bytes(8 * 8 * 10, 90), 100, true), 4096, 4096);
    ASSERT_LT(file.size(), 4096u);
    const Decoded decoded = DecodeMeasured(ImageLib::DecodeJPEGImage, file);
    EXPECT_EQ(decoded.image, nullptr);
    EXPECT_EQ(decoded.failure.fault, DecodeFault::TooCostly) << decoded.failure.Describe();
    EXPECT_NE(decoded.failure.Describe().find("libjpeg would need more than 160 MB"), std::string::npos)
        << decoded.failure.Describe();
    EXPECT_GT(decoded.memory.refused, 0u);
    EXPECT_LE(decoded.memory.peak, ImageLib::kJpegDecoderBytes);
    if (testsupport::PeakHeapMeasured()) {
        EXPECT_LE(decoded.peakHeap, ImageLib::kJpegDecoderBytes + kSlack);
    }
}

TEST(ImageLibDecoderCaps, WhatLiesBeforeThePictureIsWalkedNoFurtherThanAStop)
{
    constexpr size_t kJunk = size_t { 4 } << 20;
    Bytes pngChunks;
    for (size_t i = 0; i < kJunk / 65536; ++i)
        Append(pngChunks, PngChunk("jnKk", Bytes(65536, 0x55)));
    const Bytes jpeg = SmallJpeg();
    const Bytes jpegRest(jpeg.begin() + 2, jpeg.end()); // after the start-of-image marker
    Bytes segments;
    for (size_t i = 0; i < kJunk / 65535; ++i)
        Append(segments, Bytes { 0xFF, 0xE1, 0xFF, 0xFF } + Bytes(65533, 0x55));
    struct Case {
        const char* name;
        Decoder decode;
        Bytes file;
    };
    const Case cases[] = {
        { "PNG of ancillary chunks", ImageLib::DecodePNGImage, AfterPngHeader(SmallPng(), pngChunks) },
        { "JPEG of junk after its start", ImageLib::DecodeJPEGImage,
            Bytes { 0xFF, 0xD8 } + Bytes(kJunk, 0) + jpegRest },
        { "JPEG of application segments", ImageLib::DecodeJPEGImage, Bytes { 0xFF, 0xD8 } + segments + jpegRest },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The stop is asked all along the walk, at least once every 64 KB.
            size_t asked = 0;
            ImageLib::ScopedDecodeLimits limits(nullptr, [&] {
                ++asked;
                return false;
            });
            EXPECT_NE(DecodeBytes(c.decode, c.file), nullptr) << ImageLib::LastDecodeFailure().Describe();
            EXPECT_GE(asked, kJunk / 65536);
        }
        // Said at the third question, the stop ends the read within a read.
        size_t asked = 0;
        ImageLib::ScopedDecodeLimits limits(nullptr, [&] { return ++asked >= 3; });
        CountingSource source(c.file);
        EXPECT_EQ(c.decode(source), nullptr);
        EXPECT_EQ(ImageLib::LastDecodeFailure().fault, DecodeFault::Stopped);
        EXPECT_LE(source.bytesRead, 65536u) << "of " << c.file.size();
    }
}

namespace {

// A file of the given length whose first bytes are the picture, the rest a hole
// (a sparse file: nothing more is written).
std::string WriteSparse(const std::string& path, const Bytes& picture, uint64_t length)
{
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
    EXPECT_EQ(truncate(path.c_str(), off_t(length)), 0);
    return path;
}

struct DecoderFormat {
    const char* extension;
    uint64_t longest;
    Bytes picture;
};

std::vector<DecoderFormat> DecoderFormats()
{
    static const GifTable gifColours { { 1, 2, 3, 0, 0, 0 } };
    return {
        { ".png", ImageLib::kMaxPngFileBytes, SmallPng() },
        { ".jpg", ImageLib::kMaxJpegFileBytes, SmallJpeg() },
        { ".j2k", ImageLib::kMaxJpeg2000FileBytes, MakeJPEG2000(8, 8, 3, Bytes(8 * 8 * 3, 100), false) },
        { ".gif", ImageLib::kMaxGifFileBytes,
            GifHeader("GIF89a", 2, 1, &gifColours) + GifDescriptor(2, 1, nullptr, false) + GifImageData({ 0, 0 }, 2)
                + Bytes { ';' } },
        { ".tga", ImageLib::kMaxTgaFileBytes, MakeTGA(2, 1, { 0xFF010203, 0xFF040506 }) },
    };
}

void ExpectRefusedByLength(const std::string& name, uint64_t length)
{
    SCOPED_TRACE(name);
    std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage(name, false));
    EXPECT_EQ(image, nullptr);
    const ImageLib::DecodeFailure& failure = ImageLib::LastDecodeFailure();
    EXPECT_EQ(failure.fault, DecodeFault::TooCostly) << failure.Describe();
    const std::string said = failure.Describe();
    EXPECT_NE(said.find("the file is " + std::to_string((length + (1 << 20) - 1) >> 20) + " MB, longer than"),
        std::string::npos)
        << said;
}

} // namespace

TEST(ImageLibDecoderCaps, FilesLongerThanTheirFormatCanNeedAreRefusedByTheirLength)
{
    ImageLib::LoadJPEG2000Codec();
    TempFolder temp;
    for (const DecoderFormat& format : DecoderFormats()) {
        SCOPED_TRACE(format.extension);
        // At the bound the picture is read; a byte more and the file is refused
        // before a byte of it is decoded.
        const std::string fits
            = WriteSparse(temp / (std::string("fits") + format.extension), format.picture, format.longest);
        std::unique_ptr<ImageLib::Image> image(ImageLib::GetImage(fits, false));
        EXPECT_NE(image, nullptr) << ImageLib::LastDecodeFailure().Describe();
        const std::string past
            = WriteSparse(temp / (std::string("past") + format.extension), format.picture, format.longest + 1);
        ExpectRefusedByLength(past, format.longest + 1);
    }
    // The crafted files of the report: a PNG backdrop whose header is followed by
    // 8 GB (of chunks, here a hole), and a JPEG of 8 GB between its start and its
    // first marker.
    const uint64_t eightGB = uint64_t { 8 } << 30;
    const Bytes png = SmallPng();
    ExpectRefusedByLength(WriteSparse(temp / "backdrop.png", Bytes(png.begin(), png.begin() + 33), eightGB), eightGB);
    const std::string jpeg = WriteSparse(temp / "backdrop.jpg", { 0xFF, 0xD8 }, eightGB);
    ExpectRefusedByLength(jpeg, eightGB);
    ImageLib::UnloadJPEG2000Codec();
}

TEST(ImageLibDecoderCaps, PakEntriesLongerThanTheirFormatCanNeedAreRefusedByTheirLength)
{
    // An archive whose entries are a picture and then a hole, written by hand in
    // the archive's layout: the directory, then each entry's data, the holes
    // left unwritten so that the file is sparse (they read as scrambled zeros).
    TempFolder temp;
    struct Entry {
        std::string name;
        Bytes picture;
        uint64_t length;
    };
    const Bytes tga = MakeTGA(2, 1, { 0xFF010203, 0xFF040506 });
    const std::vector<Entry> entries = {
        { "images\\fits.tga", tga, ImageLib::kMaxTgaFileBytes },
        { "images\\past.tga", tga, ImageLib::kMaxTgaFileBytes + 1 },
        { "images\\past.png", SmallPng(), ImageLib::kMaxPngFileBytes + 1 },
    };
    Bytes directory;
    const auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            directory.push_back(ScramblePakByte(uint8_t(value >> (8 * i))));
    };
    put(kPakMagic, 4);
    put(kPakVersion, 4);
    for (const Entry& entry : entries) {
        put(0, 1);
        put(entry.name.size(), 1);
        for (char c : entry.name)
            put(uint8_t(c), 1);
        put(entry.length, 4);
        put(0, 8);
    }
    put(kPakEndOfDirectoryFlag, 1);
    const std::string path = temp / "main.pak";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(directory.data()), std::streamsize(directory.size()));
        uint64_t at = directory.size();
        for (const Entry& entry : entries) {
            Bytes scrambled;
            for (uint8_t byte : entry.picture)
                scrambled.push_back(ScramblePakByte(byte));
            out.seekp(std::streamoff(at));
            out.write(reinterpret_cast<const char*>(scrambled.data()), std::streamsize(scrambled.size()));
            at += entry.length;
        }
        out.close();
        ASSERT_EQ(truncate(path.c_str(), off_t(at)), 0);
    }
    const std::string saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(temp.Path()));
    {
        PakInterface pak;
        ASSERT_EQ(FindPakInterface(), &pak);
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));
        std::unique_ptr<ImageLib::Image> fits(ImageLib::GetImage("images/fits.tga", false));
        ASSERT_NE(fits, nullptr) << ImageLib::LastDecodeFailure().Describe();
        EXPECT_EQ(PixelsOf(*fits), (std::vector<uint32_t> { 0xFF010203, 0xFF040506 }));
        ExpectRefusedByLength("images/past.tga", ImageLib::kMaxTgaFileBytes + 1);
        ExpectRefusedByLength("images/past.png", ImageLib::kMaxPngFileBytes + 1);
    }
    platform::SetCurrentFolder(saved);
}
