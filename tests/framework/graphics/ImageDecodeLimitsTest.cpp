// The limits a load puts on every decoder: the size a header declares is put to
// the load before the picture's pixels are made, and a refusal costs no
// decoding (no row is decoded); a stop request is answered within a row or a
// read of the request, whatever the format.
#include "ImageLibFixtures.h"

#include "framework/graphics/ImageLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;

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
        std::vector<std::pair<uint64_t, uint64_t>> asked;
        int stopsAsked = 0, stopsBeforeAdmission = -1;
        ImageLib::MemoryByteSource source(file.data(), file.size());
        {
            ImageLib::ScopedDecodeLimits limits(
                [&](uint64_t width, uint64_t height) {
                    asked.emplace_back(width, height);
                    stopsBeforeAdmission = stopsAsked;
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
        // No row was decoded after the refusal: the decoders ask for a stop
        // before every row (and before reads, while they read headers).
        EXPECT_EQ(stopsAsked, stopsBeforeAdmission);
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
