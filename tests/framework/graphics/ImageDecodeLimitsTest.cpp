// The limits a load puts on every decoder: the size a header declares is put to
// the load before the picture's pixels are made, and a refusal costs no
// decoding (no row or scan is decoded: nothing of the picture's data is read);
// a stop request is answered within a row or a read of the request, whatever
// the format; and a picture not given says why.
#include "ImageLibFixtures.h"

#include "framework/graphics/ImageLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Large enough that each file's data is many times the largest read a decoder
// makes (OpenJPEG's 64 KB), so that reading it is told apart from reading the
// headers.
constexpr uint32_t kWidth = 640, kHeight = 480;

// The headers and the first read of the reader that reads most at once
// (OpenJPEG's 64 KB; libjpeg's source reads 4 KB, the others the headers alone).
constexpr uint64_t kHeaderReach = (64 + 1) * 1024;

// Noise, so that the picture's data is far larger than its headers.
std::vector<uint8_t> Samples(int components)
{
    std::vector<uint8_t> samples(size_t(kWidth) * kHeight * size_t(components));
    uint32_t seed = 7;
    for (uint8_t& sample : samples) {
        seed = seed * 1664525 + 1013904223;
        sample = uint8_t(seed >> 24);
    }
    return samples;
}

Bytes Png(bool interlaced)
{
    PngSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.colorType = 2; // RGB
    spec.interlaced = interlaced;
    spec.rows = Samples(3);
    return MakePNG(spec);
}

Bytes Gif()
{
    GifTable table;
    for (int i = 0; i < 256; ++i)
        table.rgb.insert(table.rgb.end(), { uint8_t(i), uint8_t(255 - i), uint8_t(i / 2) });
    return GifHeader("GIF89a", kWidth, kHeight, &table) + GifDescriptor(kWidth, kHeight, nullptr, false)
        + GifImageData(Samples(1), 8) + Bytes { 0x3B };
}

struct Format {
    const char* name;
    Decoder decode;
    std::function<Bytes()> make;
};

std::vector<Format> Formats()
{
    ImageLib::LoadJPEG2000Codec();
    return {
        { "PNG", ImageLib::DecodePNGImage, [] { return Png(false); } },
        { "interlaced PNG", ImageLib::DecodePNGImage, [] { return Png(true); } },
        { "JPEG", ImageLib::DecodeJPEGImage, [] { return MakeJPEG(kWidth, kHeight, 3, Samples(3)); } },
        { "progressive JPEG", ImageLib::DecodeJPEGImage,
            [] { return MakeJPEG(kWidth, kHeight, 3, Samples(3), 100, true); } },
        { "J2K", ImageLib::DecodeJPEG2000Image,
            [] { return MakeJPEG2000(kWidth, kHeight, 3, Samples(3), false, 16); } },
        { "JP2", ImageLib::DecodeJPEG2000Image, [] { return MakeJPEG2000(kWidth, kHeight, 3, Samples(3), true, 16); } },
        { "GIF", ImageLib::DecodeGIFImage, [] { return Gif(); } },
        { "TGA", ImageLib::DecodeTGAImage,
            [] { return MakeTGA(kWidth, kHeight, std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF102030)); } },
    };
}

} // namespace

TEST(ImageDecodeLimits, APictureRefusedOnItsHeaderIsNeverDecoded)
{
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        const Bytes file = format.make();
        {
            // Without limits the file decodes: the refusal below is the limits'.
            std::unique_ptr<ImageLib::Image> plain = DecodeBytes(format.decode, file);
            ASSERT_NE(plain, nullptr);
            ASSERT_EQ(plain->width, int(kWidth));
        }
        ASSERT_GT(file.size(), 4 * kHeaderReach) << "the fixture's data is too small to tell from its headers";
        std::vector<std::pair<uint64_t, uint64_t>> asked;
        int stopsAsked = 0, stopsBeforeAdmission = -1;
        uint64_t readBeforeAdmission = 0;
        CountingSource source(file);
        {
            ImageLib::ScopedDecodeLimits limits(
                [&](uint64_t width, uint64_t height) {
                    asked.emplace_back(width, height);
                    stopsBeforeAdmission = stopsAsked;
                    readBeforeAdmission = source.bytesRead;
                    return false;
                },
                [&] {
                    ++stopsAsked;
                    return false;
                });
            EXPECT_EQ(format.decode(source), nullptr);
        }
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), std::make_pair(uint64_t { kWidth }, uint64_t { kHeight }));
        // Nothing was decoded before the question: of the file only its headers
        // were read (a decoder that decodes scans or rows first reads their
        // data, such as a progressive JPEG's whole file of scans).
        EXPECT_LE(readBeforeAdmission, kHeaderReach) << "of " << file.size() << " bytes";
        // Nor after the refusal: nothing more read, and no row decoded (the
        // decoders ask for a stop before every row, and before reads while they
        // read headers).
        EXPECT_EQ(source.bytesRead, readBeforeAdmission);
        EXPECT_EQ(stopsAsked, stopsBeforeAdmission);
        const ImageLib::DecodeFailure& failure = ImageLib::LastDecodeFailure();
        EXPECT_EQ(failure.fault, ImageLib::DecodeFault::Refused) << failure.Describe();
        EXPECT_EQ(std::make_pair(failure.width, failure.height), asked.front());
    }
}

TEST(ImageDecodeLimits, AStopIsAnsweredWithinARowOrARead)
{
    // The stop comes at the decoder's n-th question; it asks at most once more
    // and gives no picture. Asked earlier or later, the same.
    for (const Format& format : Formats()) {
        const Bytes file = format.make();
        for (int stopAt : { 1, 2, 5 }) {
            SCOPED_TRACE(std::string(format.name) + " stopped at question " + std::to_string(stopAt));
            int asked = 0;
            ImageLib::ScopedDecodeLimits limits(
                [](uint64_t, uint64_t) { return true; }, [&] { return ++asked >= stopAt; });
            EXPECT_EQ(DecodeBytes(format.decode, file), nullptr);
            EXPECT_GE(asked, stopAt);
            EXPECT_LE(asked, stopAt + 1);
        }
    }
}

TEST(ImageDecodeLimits, LimitsNestAndEndWithTheirScope)
{
    const Bytes file = Png(false);
    {
        ImageLib::ScopedDecodeLimits outer([](uint64_t, uint64_t) { return true; }, [] { return false; });
        {
            ImageLib::ScopedDecodeLimits inner([](uint64_t, uint64_t) { return false; }, nullptr);
            EXPECT_EQ(DecodeBytes(ImageLib::DecodePNGImage, file), nullptr) << "the inner limits hold";
        }
        EXPECT_NE(DecodeBytes(ImageLib::DecodePNGImage, file), nullptr) << "the inner limits ended";
        ImageLib::ScopedDecodeLimits stopping(nullptr, [] { return true; });
        EXPECT_EQ(DecodeBytes(ImageLib::DecodePNGImage, file), nullptr) << "a stop holds beside limits that admit";
    }
    EXPECT_NE(DecodeBytes(ImageLib::DecodePNGImage, file), nullptr);
}

TEST(ImageDecodeLimits, APictureNotGivenSaysWhyAndTheLibrariesPrintNothing)
{
    // Each reader's refusals, as the loader reads them to name the file once:
    // the cause, and the size where the header gave one. libpng and libjpeg
    // would print their own message on standard error (libpng's "Picture too
    // large" for a picture the budget refused); the loader's line is the only one.
    ImageLib::LoadJPEG2000Codec();
    const Bytes png = Png(false);
    Bytes cutPng(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    PngSpec wide; // past the side bound, which libpng checks itself
    wide.width = 40000;
    wide.rows.assign(wide.width, 0);
    const Bytes widePng = MakePNG(wide);
    const Bytes progressive = MakeJPEG(32, 32, 3, Samples(3), 100, true);
    const Bytes jpeg = MakeJPEG(32, 32, 3, Samples(3));
    const Bytes brokenJpeg(jpeg.begin(), jpeg.begin() + 100); // cut before its first scan
    struct Case {
        const char* name;
        Decoder decode;
        Bytes file;
        std::function<bool(uint64_t, uint64_t)> admit;
        std::function<bool()> stop;
        ImageLib::DecodeFault fault;
        uint64_t width, height;
    };
    const auto admitAll = [](uint64_t, uint64_t) { return true; };
    const auto never = [] { return false; };
    const Case cases[] = {
        { "PNG refused by the budget", ImageLib::DecodePNGImage, png, [](uint64_t, uint64_t) { return false; }, never,
            ImageLib::DecodeFault::Refused, kWidth, kHeight },
        { "PNG cut in its data", ImageLib::DecodePNGImage, cutPng, admitAll, never, ImageLib::DecodeFault::Damaged, 0,
            0 },
        { "PNG past the side bound", ImageLib::DecodePNGImage, widePng, admitAll, never,
            ImageLib::DecodeFault::OutsideBounds, 0, 0 },
        { "PNG stopped", ImageLib::DecodePNGImage, png, admitAll, [] { return true; }, ImageLib::DecodeFault::Stopped,
            0, 0 },
        { "JPEG damaged", ImageLib::DecodeJPEGImage, brokenJpeg, admitAll, never, ImageLib::DecodeFault::Damaged, 0,
            0 },
        { "JPEG refused by the budget", ImageLib::DecodeJPEGImage, progressive,
            [](uint64_t, uint64_t) { return false; }, never, ImageLib::DecodeFault::Refused, 32, 32 },
        { "JPEG of too many scans", ImageLib::DecodeJPEGImage,
            RepeatFirstJpegScan(progressive, ImageLib::kMaxJpegScans), admitAll, never,
            ImageLib::DecodeFault::TooCostly, 0, 0 },
        { "JPEG 2000 whose decoder would need too much", ImageLib::DecodeJPEG2000Image,
            MakeEmptyJPEG2000(4096, 1, 4, 6), admitAll, never, ImageLib::DecodeFault::TooCostly, 4096, 4096 },
        { "GIF that is no GIF", ImageLib::DecodeGIFImage, Bytes(64, 'G'), admitAll, never,
            ImageLib::DecodeFault::Damaged, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        {
            ImageLib::ScopedDecodeLimits limits(c.admit, c.stop);
            EXPECT_EQ(DecodeBytes(c.decode, c.file), nullptr);
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        const ImageLib::DecodeFailure failure = ImageLib::LastDecodeFailure();
        EXPECT_EQ(failure.fault, c.fault) << failure.Describe();
        if (c.width > 0) {
            EXPECT_EQ(failure.width, c.width);
            EXPECT_EQ(failure.height, c.height);
        }
        EXPECT_FALSE(failure.Describe().empty());
        EXPECT_EQ(printed, "");
        // A picture given clears the reason.
        EXPECT_NE(DecodeBytes(ImageLib::DecodeTGAImage, MakeTGA(2, 2, std::vector<uint32_t>(4, 0xFF000000))), nullptr);
        EXPECT_EQ(ImageLib::LastDecodeFailure().fault, ImageLib::DecodeFault::None);
    }
    ImageLib::UnloadJPEG2000Codec();
    EXPECT_EQ(DecodeBytes(ImageLib::DecodeJPEG2000Image, MakeJPEG2000(8, 8, 1, Bytes(64, 7), false)), nullptr);
    EXPECT_EQ(ImageLib::LastDecodeFailure().fault, ImageLib::DecodeFault::CodecOff);
}
