// The JPEG 2000 reader: J2K codestreams and JP2 files made with OpenJPEG's encoder,
// the codec switch, and damaged or oversize files.
#include "ImageLibFixtures.h"

#include "support/PeakHeap.h"
#include "tests/support/CannotRunHere.h"

#include <gtest/gtest.h>

#include <openjpeg.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using ImageLib::DecodeJPEG2000Image;

namespace {

// The decode calls the reader makes of the codec, each with the pixels of the
// area it asked for, counted while `counting` is set: what a stop may have to
// wait for is one call, however long the call takes.
struct CodecDecodeCalls {
    bool counting = false;
    uint64_t areaPixels = 0; // of the area last set
    std::vector<uint64_t> pixels; // per decode call, in order
} codecCalls;

template <typename Function> Function LinkedCodecFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The codec's own functions, reached through these of the same names: the test
// program's definitions come before those of the linked library, which they call.
extern "C" OPJ_BOOL OPJ_CALLCONV opj_set_decode_area(
    opj_codec_t* codec, opj_image_t* image, OPJ_INT32 left, OPJ_INT32 top, OPJ_INT32 right, OPJ_INT32 bottom)
{
    static const auto linked = LinkedCodecFunction<decltype(&opj_set_decode_area)>("opj_set_decode_area");
    if (codecCalls.counting)
        codecCalls.areaPixels = uint64_t(std::max(right - left, 0)) * uint64_t(std::max(bottom - top, 0));
    return linked(codec, image, left, top, right, bottom);
}

extern "C" OPJ_BOOL OPJ_CALLCONV opj_decode(opj_codec_t* codec, opj_stream_t* stream, opj_image_t* image)
{
    static const auto linked = LinkedCodecFunction<decltype(&opj_decode)>("opj_decode");
    if (codecCalls.counting)
        codecCalls.pixels.push_back(codecCalls.areaPixels);
    return linked(codec, stream, image);
}

namespace {

class ImageLibJPEG2000 : public testing::Test {
protected:
    void SetUp() override { ImageLib::LoadJPEG2000Codec(); }
    void TearDown() override { ImageLib::UnloadJPEG2000Codec(); }
};

std::vector<uint8_t> TileSamples(uint32_t width, uint32_t height, int components)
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
            std::vector<uint8_t> samples = TileSamples(19, 13, components);
            auto image = DecodeBytes(DecodeJPEG2000Image, MakeJPEG2000(19, 13, components, samples, jp2));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), 19);
            EXPECT_EQ(image->GetHeight(), 13);
            EXPECT_EQ(PixelsOf(*image), Expected(samples, components));
        }
    }
}

TEST_F(ImageLibJPEG2000, PicturesOfManyBandsDecodeWholeInEveryTiling)
{
    // Pictures taller than one band of the decoder, so that they are decoded in
    // several calls of the codec: the bands must meet without a lost, repeated or
    // shifted row whatever the tiles, the picture's place on the reference grid
    // and the components.
    struct Case {
        const char* name;
        uint32_t width, height;
        int components;
        bool jp2;
        uint32_t tileSide, origin;
    };
    const uint32_t wide = 700; // 374 rows a band
    static_assert(size_t { wide } * 1000 > 2 * ImageLib::kJpeg2000BandPixels);
    const Case cases[] = {
        { "one tile", wide, 1000, 3, false, 0, 0 },
        { "one tile in a JP2 file", wide, 1000, 3, true, 0, 0 },
        { "one grey tile off the grid's corner", wide, 1000, 1, false, 0, 29 },
        { "tiles smaller than a band", wide, 1000, 3, false, 256, 0 },
        { "tiles taller than a band", wide, 1000, 1, false, 900, 0 },
        { "tiles off the grid's corner", wide, 1000, 3, false, 300, 77 },
        { "a narrow picture in one tile", 70, 8000, 1, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> samples(size_t { c.width } * c.height * static_cast<size_t>(c.components));
        uint32_t seed = 11;
        for (uint8_t& sample : samples) {
            seed = seed * 1664525 + 1013904223;
            sample = static_cast<uint8_t>(seed >> 24);
        }
        const Bytes file = MakeJPEG2000(c.width, c.height, c.components, samples, c.jp2, 64, 0, c.tileSide, c.origin);
        auto image = DecodeBytes(DecodeJPEG2000Image, file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), int(c.width));
        EXPECT_EQ(image->GetHeight(), int(c.height));
        const std::vector<uint32_t> pixels = PixelsOf(*image), expected = Expected(samples, c.components);
        ASSERT_EQ(pixels.size(), expected.size());
        size_t firstWrong = 0;
        while (firstWrong < pixels.size() && pixels[firstWrong] == expected[firstWrong])
            ++firstWrong;
        EXPECT_EQ(firstWrong, pixels.size()) << "first wrong pixel in row " << firstWrong / c.width;
    }
}

TEST_F(ImageLibJPEG2000, AStopWaitsForAtMostAQuarterOfAMegapixelOfDecoding)
{
    // A stop asked while the codec decodes is answered once that call of the
    // codec returns, and no call is made after it: the run's end waits for
    // one call's decoding, at most 2^18 pixels of the picture (some tens of
    // milliseconds; a whole tile of a backdrop took seconds). Asked with no
    // stop (the picture is made whole from calls that each stay within it and
    // together cover it), and with the stop asked during the first and during
    // the second call.
    constexpr uint64_t kMostPixelsACallDecodes = uint64_t { 1 } << 18;
    struct Case {
        const char* name;
        Bytes file;
        uint64_t width, height;
    };
    std::vector<uint8_t> grey(size_t { 512 } * 2048);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i * 7 + i / 512);
    std::vector<uint8_t> tiledGrey(grey.begin(), grey.begin() + 512 * 1024);
    const Case cases[] = {
        { "one tile", MakeEmptyJPEG2000(1024, 1, 64, 6), 1024, 1024 },
        { "one tile in colour", MakeEmptyJPEG2000(1024, 3, 64, 6), 1024, 1024 },
        { "one tile in a JP2 file", MakeJPEG2000(512, 2048, 1, grey, true), 512, 2048 },
        { "tiles of 256", MakeJPEG2000(512, 1024, 1, tiledGrey, false, 64, 0, 256), 512, 1024 },
    };
    for (const Case& c : cases) {
        for (const size_t stopDuring :
            { size_t { 0 }, size_t { 1 }, size_t { 2 } }) { // the call during which the stop is asked; 0: none
            SCOPED_TRACE(testing::Message() << c.name << ", the stop asked during call " << stopDuring);
            codecCalls.pixels.clear();
            codecCalls.counting = true;
            std::unique_ptr<ImageLib::Image> image;
            {
                ImageLib::ScopedDecodeLimits limits([](uint64_t, uint64_t) { return true; },
                    [&] { return stopDuring != 0 && codecCalls.pixels.size() >= stopDuring; });
                image = DecodeBytes(DecodeJPEG2000Image, c.file);
            }
            codecCalls.counting = false;
            for (size_t call = 0; call < codecCalls.pixels.size(); ++call)
                EXPECT_LE(codecCalls.pixels[call], kMostPixelsACallDecodes) << "call " << call + 1;
            if (stopDuring == 0) {
                ASSERT_NE(image, nullptr);
                uint64_t decoded = 0;
                for (uint64_t pixels : codecCalls.pixels)
                    decoded += pixels;
                EXPECT_EQ(decoded, c.width * c.height);
                EXPECT_GT(codecCalls.pixels.size(), 2u);
            } else {
                EXPECT_EQ(image, nullptr);
                EXPECT_EQ(ImageLib::LastDecodeFailure().fault, ImageLib::DecodeFault::Stopped);
                EXPECT_EQ(codecCalls.pixels.size(), stopDuring) << "the codec was called after the stop";
            }
        }
    }
}

TEST_F(ImageLibJPEG2000, SwitchedOffCodecGivesNoPicture)
{
    Bytes file = MakeJPEG2000(4, 4, 3, TileSamples(4, 4, 3), true);
    ImageLib::UnloadJPEG2000Codec();
    EXPECT_FALSE(ImageLib::IsJPEG2000CodecLoaded());
    EXPECT_EQ(DecodeBytes(DecodeJPEG2000Image, file), nullptr);
    ImageLib::LoadJPEG2000Codec();
    EXPECT_TRUE(ImageLib::IsJPEG2000CodecLoaded());
    EXPECT_NE(DecodeBytes(DecodeJPEG2000Image, file), nullptr);
}

TEST_F(ImageLibJPEG2000, DamagedUnknownAndOversizeFilesGiveNoPicture)
{
    Bytes codestream = MakeJPEG2000(8, 8, 3, TileSamples(8, 8, 3), false);
    Bytes jp2 = MakeJPEG2000(8, 8, 3, TileSamples(8, 8, 3), true);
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

namespace {

// Where the codestream's SIZ fields start: at 0 in a codestream, after the
// "jp2c" box header in a JP2 file.
size_t CodestreamStart(const Bytes& file)
{
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, "jp2c", 4) == 0)
            return i + 4;
    return 0;
}

void PutBigEndian(Bytes& file, size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

} // namespace

TEST_F(ImageLibJPEG2000, HeadersDeclaringTooMuchAreRefusedBeforeTheCodecReadsThem)
{
    // Small files whose headers ask the codec for a great deal: 255 x 255 one-pixel
    // tiles (65025 tiles, about half a gigabyte of codec state in the codec's header
    // reader), 33 x 32 tiles, five components, a box longer than the file.
    struct Case {
        const char* name;
        bool jp2;
        std::function<void(Bytes&, size_t)> damage;
    };
    const Case cases[] = {
        { "one-pixel tiles", false,
            [](Bytes& f, size_t siz) {
                PutBigEndian(f, siz + 8, 255, 4); // Xsiz
                PutBigEndian(f, siz + 12, 255, 4); // Ysiz
                PutBigEndian(f, siz + 24, 1, 4); // XTsiz
                PutBigEndian(f, siz + 28, 1, 4); // YTsiz
            } },
        { "one-pixel tiles in a JP2 file", true,
            [](Bytes& f, size_t siz) {
                PutBigEndian(f, siz + 8, 255, 4);
                PutBigEndian(f, siz + 12, 255, 4);
                PutBigEndian(f, siz + 24, 1, 4);
                PutBigEndian(f, siz + 28, 1, 4);
            } },
        { "1056 tiles", false,
            [](Bytes& f, size_t siz) {
                PutBigEndian(f, siz + 8, 264, 4);
                PutBigEndian(f, siz + 12, 256, 4);
                PutBigEndian(f, siz + 24, 8, 4);
                PutBigEndian(f, siz + 28, 8, 4);
            } },
        { "an image above the size limit", false,
            [](Bytes& f, size_t siz) {
                PutBigEndian(f, siz + 8, static_cast<uint32_t>(ImageLib::kMaxImageSide) + 1, 4);
            } },
        { "five components", false,
            [](Bytes& f, size_t siz) {
                PutBigEndian(f, siz + 4, 38 + 3 * 5, 2); // Lsiz
                PutBigEndian(f, siz + 40, 5, 2); // Csiz
            } },
        { "a tile grid starting right of the image", false,
            [](Bytes& f, size_t siz) { PutBigEndian(f, siz + 32, 1, 4); } },
        { "a box longer than the file", true,
            [](Bytes& f, size_t) { PutBigEndian(f, 12, static_cast<uint32_t>(f.size()), 4); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = MakeJPEG2000(8, 8, 3, TileSamples(8, 8, 3), c.jp2);
        c.damage(file, CodestreamStart(file));
        EXPECT_EQ(DecodeBytes(DecodeJPEG2000Image, file), nullptr);
    }
}

TEST_F(ImageLibJPEG2000, AnAlphaComponentIsNotDecoded)
{
    std::vector<uint8_t> samples = TileSamples(9, 7, 4);
    auto image = DecodeBytes(DecodeJPEG2000Image, MakeJPEG2000(9, 7, 4, samples, false));
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> colour;
    for (size_t i = 0; i < samples.size(); i += 4)
        colour.insert(colour.end(), { samples[i], samples[i + 1], samples[i + 2] });
    EXPECT_EQ(PixelsOf(*image), Expected(colour, 3));
}

namespace {

// The file's COD segment, asking for code blocks of 2^exponent.
Bytes CodingStyle(const Bytes& file, uint8_t exponent)
{
    size_t cod = 2;
    while (!(file[cod] == 0xFF && file[cod + 1] == 0x52))
        cod += 2 + (size_t { file[cod + 2] } << 8 | file[cod + 3]);
    const size_t codLength = 2 + (size_t { file[cod + 2] } << 8 | file[cod + 3]);
    Bytes segment(file.begin() + static_cast<long>(cod), file.begin() + static_cast<long>(cod + codLength));
    segment[10] = segment[11] = static_cast<uint8_t>(exponent - 2); // xcb, ycb
    return segment;
}

// The file with a COD segment in its first tile-part's header that asks for code
// blocks of 2^exponent (the main header's style otherwise).
Bytes WithTileCodingStyle(const Bytes& file, uint8_t exponent)
{
    return WithJPEG2000Segments(file, CodingStyle(file, exponent), true);
}

} // namespace

TEST_F(ImageLibJPEG2000, PicturesWhoseDecodingTakesTooMuchMemoryAreRefused)
{
    // Files of some 150 bytes with empty packets: the codec makes its structures
    // for every code block and precinct and its samples for every component all
    // the same. 4096 x 4096 in four components of 4 x 4 code blocks took nearly
    // 2 GB; in colour with the usual 64 x 64 code blocks some 200 MB.
    struct Case {
        const char* name;
        uint32_t side;
        int components, codeBlock, resolutions;
        bool decodes;
    };
    const Case cases[] = {
        { "largest grey picture", 4096, 1, 64, 6, true },
        { "4 x 4 code blocks, 512 x 512, four components", 512, 4, 4, 6, true },
        { "4 x 4 code blocks, 2048 x 2048, grey", 2048, 1, 4, 6, true },
        { "4 x 4 code blocks, 4096 x 4096, four components", 4096, 4, 4, 6, false },
        { "4 x 4 code blocks, 4096 x 4096, grey, one resolution", 4096, 1, 4, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image
            = DecodeBytes(DecodeJPEG2000Image, MakeEmptyJPEG2000(c.side, c.components, c.codeBlock, c.resolutions));
        EXPECT_EQ(image != nullptr, c.decodes);
        if (!image) {
            // Named with the estimate and its largest part.
            EXPECT_NE(ImageLib::LastDecodeFailure().detail.find(", more than 256 MB: "), std::string::npos);
            EXPECT_NE(ImageLib::LastDecodeFailure().detail.find(" MB for the code blocks"), std::string::npos)
                << ImageLib::LastDecodeFailure().detail;
        }
        if (image) {
            EXPECT_EQ(image->GetWidth(), static_cast<int>(c.side));
            EXPECT_EQ(image->bits[size_t { c.side } * c.side - 1], 0xFF808080u);
        }
    }
    // A tile-part header may ask for other code blocks than the main header.
    const Bytes plain = MakeEmptyJPEG2000(2048, 3, 64, 6);
    EXPECT_NE(DecodeBytes(DecodeJPEG2000Image, WithTileCodingStyle(plain, 6)), nullptr);
    EXPECT_EQ(DecodeBytes(DecodeJPEG2000Image, WithTileCodingStyle(plain, 2)), nullptr);
}

namespace {

Bytes Repeated(const Bytes& segment, size_t copies)
{
    Bytes out;
    out.reserve(segment.size() * copies);
    for (size_t i = 0; i < copies; ++i)
        out.insert(out.end(), segment.begin(), segment.end());
    return out;
}

ImageLib::JPEG2000HeaderCheck CheckHeaders(const Bytes& file)
{
    ImageLib::MemoryByteSource source(file.data(), file.size());
    return ImageLib::CheckJPEG2000Headers(source);
}

} // namespace

TEST_F(ImageLibJPEG2000, TheHeaderCheckWeighsAtMostFourStylesPerTileComponentWhateverTheHeadersRepeat)
{
    // A grey 4096 x 4096 picture in 1024 tiles of 128 x 128 with 50 000 COC segments
    // (550 KB) in its main header held the check for 20 s when it weighed every
    // style written for every tile. The decoder keeps the last of repeated
    // segments, so that is the one that counts: hidden at the end or at the start,
    // in the main header or (the picture in one tile) in a tile-part's.
    constexpr size_t kRepeats = 50000;
    const Bytes whole = MakeEmptyJPEG2000(4096, 1, 64, 6);
    Bytes tiled = whole;
    SetJPEG2000TileSide(tiled, 128);
    const Bytes plain = JPEG2000ComponentStyle(tiled, 0, 5, 6); // as the COD: 64 x 64 blocks
    const Bytes tiny = JPEG2000ComponentStyle(tiled, 0, 0, 2); // 4 x 4 blocks, one resolution
    struct Case {
        const char* name;
        const Bytes& base;
        Bytes segments;
        bool inTilePart, withinLimits;
    };
    const Case cases[] = {
        { "1024 tiles, no COC", tiled, {}, false, true },
        { "50 000 COCs as the COD in the main header", tiled, Repeated(plain, kRepeats), false, true },
        { "the last of 50 000 asking for 4 x 4 blocks", tiled, Repeated(plain, kRepeats - 1) + tiny, false, false },
        { "the first of 50 000 asking for 4 x 4 blocks", tiled, tiny + Repeated(plain, kRepeats - 1), false, true },
        { "the last of 50 000 in a tile-part header asking for 4 x 4 blocks", whole,
            Repeated(plain, kRepeats - 1) + tiny, true, false },
        { "25 000 pairs in a tile-part header, the last plain", whole, Repeated(tiny + plain, kRepeats / 2), true,
            true },
        { "25 000 pairs in a tile-part header, the last tiny", whole, Repeated(plain + tiny, kRepeats / 2), true,
            false },
        { "the last of 50 000 CODs asking for 4 x 4 blocks", tiled,
            Repeated(CodingStyle(tiled, 6), kRepeats - 1) + CodingStyle(tiled, 2), false, false },
        { "the first of 50 000 CODs asking for 4 x 4 blocks", tiled,
            CodingStyle(tiled, 2) + Repeated(CodingStyle(tiled, 6), kRepeats - 1), false, true },
        { "a COC of a component the picture lacks", tiled, JPEG2000ComponentStyle(tiled, 1, 5, 6), false, false },
    };
    // The pictures of the memory bound's own cases keep their answer: the largest
    // colour picture in the usual code blocks passes, the 168-byte file of four
    // components in 4 x 4 blocks does not.
    EXPECT_TRUE(CheckHeaders(MakeEmptyJPEG2000(4096, 3, 64, 6)).withinLimits);
    EXPECT_FALSE(CheckHeaders(MakeEmptyJPEG2000(4096, 4, 4, 6)).withinLimits);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageLib::JPEG2000HeaderCheck check
            = CheckHeaders(WithJPEG2000Segments(c.base, c.segments, c.inTilePart));
        EXPECT_EQ(check.withinLimits, c.withinLimits);
        EXPECT_LE(check.stylesWeighed, 1024u * 4) << "tiles x components x 4";
        if (c.withinLimits) {
            // The styles weigh as the base's do: the segments add only what the
            // decoder keeps of any segment, its index entry and its bytes (at most
            // 80 bytes for each of these 11-byte segments).
            const uint64_t base = CheckHeaders(c.base).decoderBytes;
            EXPECT_GE(check.decoderBytes, base);
            EXPECT_LE(check.decoderBytes, base + c.segments.size() / 11 * 80);
        }
    }
}

TEST_F(ImageLibJPEG2000, TheDecoderUsesTheLastOfRepeatedCodingStyles)
{
    // What the check relies on, asked of the linked decoder itself: of repeated COC
    // segments for a component it keeps the last.
    const Bytes file = MakeEmptyJPEG2000(256, 1, 64, 6);
    auto blockWidthKept = [](const Bytes& codestream) -> int {
        ImageLib::MemoryByteSource source(codestream.data(), codestream.size());
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_setup_decoder(codec, &parameters);
        opj_stream_t* stream = opj_stream_create(codestream.size(), OPJ_TRUE);
        opj_stream_set_user_data(stream, &source, nullptr);
        opj_stream_set_user_data_length(stream, codestream.size());
        opj_stream_set_read_function(stream, [](void* buffer, OPJ_SIZE_T count, void* data) -> OPJ_SIZE_T {
            const size_t read = static_cast<ImageLib::MemoryByteSource*>(data)->Read(buffer, count);
            return read > 0 ? read : static_cast<OPJ_SIZE_T>(-1);
        });
        opj_image_t* image = nullptr;
        int width = -1;
        if (opj_read_header(stream, codec, &image)) {
            opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
            width = static_cast<int>(info->m_default_tile_info.tccp_info[0].cblkw);
            opj_destroy_cstr_info(&info);
        }
        opj_image_destroy(image);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
        return width;
    };
    const Bytes tiny = JPEG2000ComponentStyle(file, 0, 5, 2), plain = JPEG2000ComponentStyle(file, 0, 5, 6);
    EXPECT_EQ(blockWidthKept(file), 6);
    EXPECT_EQ(blockWidthKept(WithJPEG2000Segments(file, tiny + plain, false)), 6);
    EXPECT_EQ(blockWidthKept(WithJPEG2000Segments(file, plain + tiny, false)), 2);

    // Of two COD segments in the main header the last counts too; without one the
    // decoder refuses the codestream.
    EXPECT_EQ(blockWidthKept(WithJPEG2000Segments(file, CodingStyle(file, 2), false)), 2);
    EXPECT_EQ(blockWidthKept(WithJPEG2000Segments(file, CodingStyle(file, 2) + CodingStyle(file, 6), false)), 6);
    const Bytes cod = CodingStyle(file, 6);
    Bytes withoutCod = file;
    withoutCod.erase(std::search(withoutCod.begin(), withoutCod.end(), cod.begin(), cod.end()),
        std::search(withoutCod.begin(), withoutCod.end(), cod.begin(), cod.end()) + static_cast<long>(cod.size()));
    EXPECT_EQ(blockWidthKept(withoutCod), -1);
    EXPECT_EQ(CheckHeaders(withoutCod).withinLimits, false);
}

namespace {

std::vector<uint8_t> Noise(size_t count)
{
    std::vector<uint8_t> samples(count);
    uint32_t seed = 5;
    for (uint8_t& sample : samples) {
        seed = seed * 1664525 + 1013904223;
        sample = static_cast<uint8_t>(seed >> 24);
    }
    return samples;
}

// The codestream with `bytes` more of data in its (single) tile-part, after its
// packets: the decoder reads a tile's data whole before it decodes the tile.
Bytes WithTileData(Bytes codestream, size_t bytes)
{
    size_t sot = 2;
    while (!(codestream[sot] == 0xFF && codestream[sot + 1] == 0x90))
        sot += 2 + (size_t { codestream[sot + 2] } << 8 | codestream[sot + 3]);
    codestream.insert(codestream.end() - 2, bytes, 0); // before EOC
    PutBigEndian(codestream, sot + 6, static_cast<uint32_t>(codestream.size() - 2 - sot), 4);
    return codestream;
}

// The codestream's COD asking for `layers` quality layers.
Bytes WithLayers(Bytes codestream, uint16_t layers)
{
    size_t cod = 2;
    while (!(codestream[cod] == 0xFF && codestream[cod + 1] == 0x52))
        cod += 2 + (size_t { codestream[cod + 2] } << 8 | codestream[cod + 3]);
    PutBigEndian(codestream, cod + 6, layers, 2); // SGcod: progression, layers, transform
    return codestream;
}

// A small grey picture of empty packets whose packet headers are packed in PPM
// segments of its main header, followed there by `more` bytes of packed headers
// of tile-parts the file does not have: the decoder keeps every segment's bytes.
Bytes WithPackedHeaders(size_t more)
{
    Bytes file = MakeEmptyJPEG2000(64, 1, 64, 6);
    size_t sot = 2;
    while (!(file[sot] == 0xFF && file[sot + 1] == 0x90))
        sot += 2 + (size_t { file[sot + 2] } << 8 | file[sot + 3]);
    size_t sod = sot + 12;
    while (!(file[sod] == 0xFF && file[sod + 1] == 0x93))
        sod += 2 + (size_t { file[sod + 2] } << 8 | file[sod + 3]);
    const Bytes headers(file.begin() + static_cast<long>(sod + 2), file.end() - 2); // the empty packets
    // The packed headers: Nppm and the headers of each tile-part, the first this
    // file's, then chunks of 60 000 bytes.
    Bytes packed;
    const auto chunk = [&](const Bytes& bytes) {
        for (int shift = 24; shift >= 0; shift -= 8)
            packed.push_back(static_cast<uint8_t>(bytes.size() >> shift));
        packed.insert(packed.end(), bytes.begin(), bytes.end());
    };
    chunk(headers);
    for (size_t added = 0; added < more; added += 60000)
        chunk(Bytes(60000, 0));
    Bytes segments;
    for (size_t at = 0, index = 0; at < packed.size(); ++index) {
        const size_t length = std::min<size_t>(packed.size() - at, 0xFFFF - 3);
        segments.insert(segments.end(),
            { 0xFF, 0x60, static_cast<uint8_t>((length + 3) >> 8), static_cast<uint8_t>(length + 3),
                static_cast<uint8_t>(index) });
        segments.insert(
            segments.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + length));
        at += length;
    }
    Bytes out(file.begin(), file.begin() + static_cast<long>(sot));
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), file.begin() + static_cast<long>(sot), file.begin() + static_cast<long>(sod + 2));
    out.insert(out.end(), { 0x00, 0xFF, 0xD9 }); // a byte of data: the decoder wants some
    const size_t newSot = sot + segments.size();
    PutBigEndian(out, newSot + 6, static_cast<uint32_t>(out.size() - 2 - newSot), 4);
    return out;
}

} // namespace

TEST_F(ImageLibJPEG2000, ASingleTileIsCountedForTheChunksItsCodeBlocksGatherBandByBand)
{
    // The codec reads a single tile's packets again for each band and adds a
    // chunk to every code block with data each time: a 3400 x 3400 grey picture in
    // code blocks of 8 x 8, decoded in 45 bands, held 262 MB of heap where the
    // estimate without the chunks said 201 MB. Its headers and the size of its
    // data alone decide it, so the tile here holds the data's size in zeros.
    const Bytes backdrop = WithTileData(MakeEmptyJPEG2000(3400, 1, 8, 6), 9'600'000);
    const ImageLib::JPEG2000HeaderCheck check = CheckHeaders(backdrop);
    EXPECT_FALSE(check.withinLimits) << "estimated " << (check.decoderBytes >> 20) << " MB";
    EXPECT_GT(check.decoderBytes, uint64_t { 262 } << 20);
    EXPECT_EQ(DecodeBytes(DecodeJPEG2000Image, backdrop), nullptr);
    EXPECT_NE(ImageLib::LastDecodeFailure().detail.find(" MB for the code blocks"), std::string::npos)
        << ImageLib::LastDecodeFailure().detail;
    // The same picture in tiles is read again tile by tile, each once a band: its
    // code blocks gather one chunk.
    Bytes tiled = backdrop;
    SetJPEG2000TileSide(tiled, 1024);
    EXPECT_LT(CheckHeaders(tiled).decoderBytes, check.decoderBytes - (uint64_t { 100 } << 20));
}

namespace {

// The C library's allocator keeps a header of 8 bytes and rounds a block up to 16
// bytes, at least 32 in all: each block held counts this much besides its bytes.
constexpr size_t kAllocatorBytesPerBlock = 24;

// The decoder's peak heap while it decodes the file, resident (each block with the
// allocator's share), less the picture's own pixels (which the picture budget
// counts).
uint64_t ResidentPeakBesidesThePixels(const Bytes& file, uint32_t width, uint32_t height)
{
    std::unique_ptr<ImageLib::Image> image;
    const size_t peak = testsupport::PeakHeapBytesOf(
        [&] { image = DecodeBytes(DecodeJPEG2000Image, file); }, kAllocatorBytesPerBlock);
    EXPECT_NE(image, nullptr);
    if (image) {
        EXPECT_EQ(image->GetWidth(), static_cast<int>(width));
    }
    const size_t pixels = size_t { width } * height * 4;
    EXPECT_GT(peak, pixels);
    return peak - std::min(peak, pixels);
}

} // namespace

TEST_F(ImageLibJPEG2000, TheEstimateHoldsTheDecodersPeakForTheWorstFilesTheBoundsAdmit)
{
    // Files that each push a part of the decoder's memory as far as the bound
    // lets it: the structures of code blocks of 4 x 4, code blocks that all hold
    // data, a tile's data read whole, the state of 1024 tiles, the index of
    // 50 000 marker segments, comments, packed packet headers, quality layers. Each passes the check
    // and decodes; its peak heap, less the picture's own pixels (which the
    // picture budget counts), stays within the check's estimate.
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    const Bytes tiled = MakeJPEG2000(1024, 1024, 1, std::vector<uint8_t>(size_t { 1024 } * 1024, 9), false, 64, 3, 32);
    const Bytes comment = [] {
        Bytes segment { 0xFF, 0x64, 0xFF, 0xFF, 0x00, 0x01 }; // COM of 65535 bytes, Latin text
        segment.resize(2 + 0xFFFF, 'c');
        return segment;
    }();
    struct Case {
        const char* name;
        Bytes file;
        uint32_t side;
    };
    const Case cases[] = {
        { "code blocks of 4 x 4, 2048 x 2048 in grey", MakeEmptyJPEG2000(2048, 1, 4, 6), 2048 },
        { "noise in one tile", MakeJPEG2000(1024, 1024, 3, Noise(size_t { 1024 } * 1024 * 3), false), 1024 },
        { "noise in code blocks of 16 x 16", MakeJPEG2000(1024, 1024, 3, Noise(size_t { 1024 } * 1024 * 3), false, 16),
            1024 },
        { "noise in tiles of 128", MakeJPEG2000(1024, 1024, 3, Noise(size_t { 1024 } * 1024 * 3), false, 64, 0, 128),
            1024 },
        { "16 MB of data in the tile of a small picture", WithTileData(MakeEmptyJPEG2000(64, 3, 64, 6), 16 << 20), 64 },
        { "1024 tiles and 50 000 COC segments",
            WithJPEG2000Segments(tiled, Repeated(JPEG2000ComponentStyle(tiled, 0, 2, 6), 50000), false), 1024 },
        { "4 MB of comments in the main header",
            WithJPEG2000Segments(MakeEmptyJPEG2000(256, 3, 64, 6), Repeated(comment, 64), false), 256 },
        { "8 MB of packed packet headers", WithPackedHeaders(8 << 20), 64 },
        { "65535 quality layers", WithLayers(MakeEmptyJPEG2000(1024, 3, 64, 6), 65535), 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageLib::JPEG2000HeaderCheck check = CheckHeaders(c.file);
        ASSERT_TRUE(check.withinLimits);
        EXPECT_LE(ResidentPeakBesidesThePixels(c.file, c.side, c.side), check.decoderBytes);
    }
}

TEST_F(ImageLibJPEG2000, TheEstimateOfManySmallCodeBlocksWithDataStaysNearTheirResidentPeak)
{
    // Noise in code blocks of 4 x 4: 65 536 code blocks, every one with data,
    // whose structures, segments and tables of chunks (each a block of the C
    // library's allocator) are most of what the decoder holds. The estimate holds
    // that peak, resident, and is not larger than the stated factor of it: a
    // blanket margin added to the estimate would hide a part left out of it.
    // Measured with OpenJPEG 2.5: 41.1 MB resident, estimated 46.7 MB (1.14; 65.7
    // MB when the segments were counted twice). Besides the code blocks the
    // estimate counts the whole picture's samples and four bands' (8 MB where the
    // band's samples, windows and code blocks' samples held 5.7 MB), the tile's
    // data twice and the codec's megabyte.
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    constexpr double kMostOverPeak = 1.2;
    const Bytes file = MakeJPEG2000(1024, 1024, 1, Noise(size_t { 1024 } * 1024), false, 4);
    const ImageLib::JPEG2000HeaderCheck check = CheckHeaders(file);
    ASSERT_TRUE(check.withinLimits);
    const double resident = double(ResidentPeakBesidesThePixels(file, 1024, 1024));
    EXPECT_GE(double(check.decoderBytes), resident);
    EXPECT_LE(double(check.decoderBytes), resident * kMostOverPeak) << "resident " << resident;
}

TEST_F(ImageLibJPEG2000, TheEstimateGrowsAsTheResidentPeakWithEveryCodeBlockAndItsChunks)
{
    // Pairs of pictures that differ in the decoder's code blocks alone (the same
    // pixels in code blocks of 4 x 4 and of 8 x 8: 49 152 more), or in how often a
    // single tile's packets are read (a picture twice as tall, decoded in twice
    // the bands: each code block's table of chunks grows from 7 to 15 entries).
    // What the rest of the decoder holds is the same in both, so the growth of the
    // estimate is held to the growth of the resident peak from both sides: a part
    // of a code block's cost left out (its structures, its segments, its table of
    // chunks, the allocator's share of each block) falls under the peak's growth.
    // Measured with OpenJPEG 2.5: without data 19.34 MB more resident, estimated
    // 19.87 MB (1.03: 413 bytes a code block, estimated 424); noise 25.84 MB
    // (26.61 MB, 1.03: 550 bytes, estimated 560); twice as tall 51.36 MB (57.69 MB,
    // 1.12: the whole picture's samples and the tile's data twice). Without the
    // allocator's 24 bytes a block the first two fall to 18.75 and 24.36 MB.
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    constexpr double kMostOverGrowth = 1.15;
    const Bytes noise = MakeJPEG2000(1024, 1024, 1, Noise(size_t { 1024 } * 1024), false, 4);
    struct Picture {
        Bytes file;
        uint32_t width, height;
    };
    const struct Case {
        const char* name;
        Picture more, fewer;
    } cases[] = {
        { "code blocks without data, 4 x 4 against 8 x 8", { MakeEmptyJPEG2000(1024, 1, 4, 3), 1024, 1024 },
            { MakeEmptyJPEG2000(1024, 1, 8, 3), 1024, 1024 } },
        { "code blocks of noise, 4 x 4 against 8 x 8", { noise, 1024, 1024 },
            { MakeJPEG2000(1024, 1024, 1, Noise(size_t { 1024 } * 1024), false, 8), 1024, 1024 } },
        { "noise read in 8 bands against 4",
            { MakeJPEG2000(1024, 2048, 1, Noise(size_t { 1024 } * 2048), false, 4), 1024, 2048 },
            { noise, 1024, 1024 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t estimateMore = CheckHeaders(c.more.file).decoderBytes;
        const uint64_t estimateFewer = CheckHeaders(c.fewer.file).decoderBytes;
        const uint64_t residentMore = ResidentPeakBesidesThePixels(c.more.file, c.more.width, c.more.height);
        const uint64_t residentFewer = ResidentPeakBesidesThePixels(c.fewer.file, c.fewer.width, c.fewer.height);
        ASSERT_GT(estimateMore, estimateFewer);
        ASSERT_GT(residentMore, residentFewer);
        const double estimated = double(estimateMore - estimateFewer), resident = double(residentMore - residentFewer);
        EXPECT_GE(estimated, resident);
        EXPECT_LE(estimated, resident * kMostOverGrowth) << "resident " << resident;
    }
}
