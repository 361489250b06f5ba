// The JPEG 2000 reader: J2K codestreams and JP2 files made with OpenJPEG's encoder,
// the codec switch, and damaged or oversize files.
#include "ImageLibFixtures.h"

#include <gtest/gtest.h>

using ImageLib::DecodeJPEG2000Image;

namespace {

class ImageLibJPEG2000 : public testing::Test {
protected:
    void SetUp() override { ImageLib::LoadJPEG2000Codec(); }
    void TearDown() override { ImageLib::UnloadJPEG2000Codec(); }
};

std::vector<uint8_t> Samples(uint32_t width, uint32_t height, int components)
{
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < width * height * static_cast<uint32_t>(components); ++i)
        samples.push_back(static_cast<uint8_t>(i * 37 + i / 5));
    return samples;
}

std::vector<uint32_t> Expected(const std::vector<uint8_t>& samples, int components)
{
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(components)) {
        uint32_t red = samples[i];
        uint32_t green = components == 3 ? samples[i + 1] : red;
        uint32_t blue = components == 3 ? samples[i + 2] : red;
        pixels.push_back(0xFF000000u | red << 16 | green << 8 | blue);
    }
    return pixels;
}

} // namespace

TEST_F(ImageLibJPEG2000, CodestreamsAndJp2FilesDecodeAtFullResolution)
{
    for (bool jp2 : { false, true }) {
        for (int components : { 1, 3 }) {
            SCOPED_TRACE(testing::Message() << (jp2 ? "JP2" : "J2K") << ", " << components << " components");
            std::vector<uint8_t> samples = Samples(19, 13, components);
            auto image = DecodeBytes(DecodeJPEG2000Image, MakeJPEG2000(19, 13, components, samples, jp2));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), 19);
            EXPECT_EQ(image->GetHeight(), 13);
            EXPECT_EQ(PixelsOf(*image), Expected(samples, components));
        }
    }
}

TEST_F(ImageLibJPEG2000, SwitchedOffCodecGivesNoPicture)
{
    Bytes file = MakeJPEG2000(4, 4, 3, Samples(4, 4, 3), true);
    ImageLib::UnloadJPEG2000Codec();
    EXPECT_FALSE(ImageLib::IsJPEG2000CodecLoaded());
    EXPECT_EQ(DecodeBytes(DecodeJPEG2000Image, file), nullptr);
    ImageLib::LoadJPEG2000Codec();
    EXPECT_TRUE(ImageLib::IsJPEG2000CodecLoaded());
    EXPECT_NE(DecodeBytes(DecodeJPEG2000Image, file), nullptr);
}

TEST_F(ImageLibJPEG2000, DamagedUnknownAndOversizeFilesGiveNoPicture)
{
    Bytes codestream = MakeJPEG2000(8, 8, 3, Samples(8, 8, 3), false);
    Bytes jp2 = MakeJPEG2000(8, 8, 3, Samples(8, 8, 3), true);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c :
        { Case { "empty", {} }, Case { "codestream magic only", Bytes(codestream.begin(), codestream.begin() + 4) },
            Case { "codestream cut in its header", Bytes(codestream.begin(), codestream.begin() + 30) },
            Case { "JP2 cut in its boxes", Bytes(jp2.begin(), jp2.begin() + 40) },
            Case { "neither magic", Bytes(64, 0x11) },
            Case { "40000 wide", MakeJPEG2000(40000, 1, 1, std::vector<uint8_t>(40000, 7), false) } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBytes(DecodeJPEG2000Image, c.bytes), nullptr);
    }
}
