// JPEG 2000 reading through OpenJPEG: J2K codestreams and JP2 files, told apart by
// their first bytes, decoded at full resolution. The codec sits behind a switch that
// the application turns on at construction and off at shutdown; its first use checks
// that the linked library is one this reader was written for, and turns the switch
// off for good when it is not. Opacity is not taken from the file: every pixel is
// opaque.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace ImageLib {

namespace {

std::atomic<bool> codecLoaded { false };
std::atomic<bool> codecFirstUse { true };

constexpr OPJ_SIZE_T kJ2kStreamChunkSize = 64 * 1024;

constexpr uint8_t kJP2Signature[12] = { 0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A };
constexpr uint8_t kJ2KSignature[4] = { 0xFF, 0x4F, 0xFF, 0x51 }; // start of codestream, then SIZ

// The reader relies on the stream, header and decode calls of OpenJPEG 2.1 and later.
bool CodecIsUsable()
{
    int major = 0, minor = 0;
    const char* version = opj_version();
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2)
        return false;
    return major > 2 || (major == 2 && minor >= 1);
}

// The stream's offsets count from where the decoding started.
struct J2kStreamSource {
    ByteSource* file;
    uint64_t base;
};

OPJ_SIZE_T J2kReadCallback(void* buffer, OPJ_SIZE_T count, void* userData)
{
    auto* stream = static_cast<J2kStreamSource*>(userData);
    size_t read = stream->file->Read(buffer, count);
    return read > 0 ? read : static_cast<OPJ_SIZE_T>(-1); // OpenJPEG's end of stream
}

OPJ_BOOL J2kSeekCallback(OPJ_OFF_T offset, void* userData)
{
    auto* stream = static_cast<J2kStreamSource*>(userData);
    return offset >= 0 && stream->file->Seek(stream->base + static_cast<uint64_t>(offset));
}

// Skipping past the end stops at the end, as a file would; the next read finds it.
OPJ_OFF_T J2kSkipCallback(OPJ_OFF_T count, void* userData)
{
    auto* stream = static_cast<J2kStreamSource*>(userData);
    uint64_t position = stream->file->Tell();
    if (count < 0 && static_cast<uint64_t>(-count) > position - stream->base)
        return -1;
    stream->file->Seek(position + static_cast<uint64_t>(count));
    return count;
}

// What the codec is let read: it allocates per tile and per component of a tile
// while it reads the main header, before it reports the image's size, so these
// limits are checked on the codestream's own header first. A file of a few hundred
// bytes may otherwise declare thousands of tiles and half a gigabyte of codec state.
// Pictures have one to four components (grey, grey and alpha, colour, colour and
// alpha).
constexpr uint64_t kMaxJ2kTiles = 1024;
constexpr uint32_t kMaxJ2kComponents = 4;

uint32_t BigEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

uint64_t CeilDivide(uint64_t value, uint64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// Checks the SIZ segment that opens a codestream at `start`: the image's size, the
// tile grid and the components, against this reader's limits.
bool CodestreamHeaderWithinLimits(ByteSource& source, uint64_t start)
{
    // SOC, SIZ marker, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz,
    // XTOsiz, YTOsiz, Csiz; then Ssiz, XRsiz, YRsiz per component.
    uint8_t header[42];
    if (!source.Seek(start) || source.Read(header, sizeof header) != sizeof header
        || std::memcmp(header, kJ2KSignature, sizeof kJ2KSignature) != 0)
        return false;
    const uint64_t length = BigEndian(header + 4, 2);
    const uint64_t right = BigEndian(header + 8, 4), bottom = BigEndian(header + 12, 4);
    const uint64_t left = BigEndian(header + 16, 4), top = BigEndian(header + 20, 4);
    const uint64_t tileWidth = BigEndian(header + 24, 4), tileHeight = BigEndian(header + 28, 4);
    const uint64_t tileLeft = BigEndian(header + 32, 4), tileTop = BigEndian(header + 36, 4);
    const uint32_t components = BigEndian(header + 40, 2);

    if (right <= left || bottom <= top || !FitsImageBounds(right - left, bottom - top))
        return false;
    if (tileWidth == 0 || tileHeight == 0 || tileLeft > left || tileTop > top)
        return false;
    const uint64_t tiles = CeilDivide(right - tileLeft, tileWidth) * CeilDivide(bottom - tileTop, tileHeight);
    if (tiles > kMaxJ2kTiles)
        return false;
    if (components == 0 || components > kMaxJ2kComponents || length != 38 + 3 * uint64_t { components })
        return false;
    for (uint32_t c = 0; c < components; ++c) {
        uint8_t component[3];
        if (source.Read(component, sizeof component) != sizeof component || component[1] == 0 || component[2] == 0)
            return false;
    }
    return true;
}

// Walks a JP2 file's top-level boxes to its codestream and checks that. Every box
// must lie within the file: the codec reads a header box whole into memory.
bool Jp2HeaderWithinLimits(ByteSource& source, uint64_t start)
{
    const uint64_t end = source.Size();
    uint64_t at = start;
    while (at < end) {
        uint8_t box[16];
        if (!source.Seek(at) || source.Read(box, 8) != 8)
            return false;
        uint64_t length = BigEndian(box, 4);
        uint64_t headerLength = 8;
        if (length == 1) {
            if (source.Read(box + 8, 8) != 8)
                return false;
            length = uint64_t { BigEndian(box + 8, 4) } << 32 | BigEndian(box + 12, 4);
            headerLength = 16;
        } else if (length == 0) {
            length = end - at; // the last box runs to the end of the file
        }
        if (length < headerLength || length > end - at)
            return false;
        if (std::memcmp(box + 4, "jp2c", 4) == 0)
            return CodestreamHeaderWithinLimits(source, at + headerLength);
        at += length;
    }
    return false; // no codestream
}

// One component's sample scaled to 8 bits, unsigned.
uint8_t SampleToByte(const opj_image_comp_t& component, OPJ_INT32 sample)
{
    int64_t value = sample;
    const int precision = static_cast<int>(std::clamp<OPJ_UINT32>(component.prec, 1, 31));
    if (component.sgnd)
        value += int64_t { 1 } << (precision - 1);
    if (precision > 8)
        value >>= precision - 8;
    else if (precision < 8)
        value = value * 255 / ((int64_t { 1 } << precision) - 1);
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// The sample of a component that covers the reference grid point (gridX, gridY); a
// sub-sampled component repeats its samples.
OPJ_INT32 SampleAt(const opj_image_comp_t& component, uint64_t gridX, uint64_t gridY)
{
    int64_t x = static_cast<int64_t>(gridX / component.dx) - component.x0;
    int64_t y = static_cast<int64_t>(gridY / component.dy) - component.y0;
    x = std::clamp<int64_t>(x, 0, int64_t { component.w } - 1);
    y = std::clamp<int64_t>(y, 0, int64_t { component.h } - 1);
    return component.data[static_cast<size_t>(y) * component.w + static_cast<size_t>(x)];
}

uint32_t YccToRgb(int luma, int blueDifference, int redDifference)
{
    // sYCC, full range, in 16.16 fixed point.
    int cb = blueDifference - 128, cr = redDifference - 128;
    int red = luma + ((91881 * cr) >> 16);
    int green = luma - ((22554 * cb + 46802 * cr) >> 16);
    int blue = luma + ((116130 * cb) >> 16);
    return uint32_t(std::clamp(red, 0, 255)) << 16 | uint32_t(std::clamp(green, 0, 255)) << 8
        | uint32_t(std::clamp(blue, 0, 255));
}

bool ComponentUsable(const opj_image_comp_t& component)
{
    return component.data && component.w > 0 && component.h > 0 && component.dx > 0 && component.dy > 0;
}

// Fills the picture from the decoded components: one or two components are grey
// (a second, alpha, is not used), three or more are red, green and blue (converted
// from sYCC when the file says so).
bool ConvertComponents(const opj_image_t& decoded, Image& image)
{
    if (decoded.numcomps == 0 || !decoded.comps)
        return false;
    const bool colour = decoded.numcomps >= 3;
    const int used = colour ? 3 : 1;
    for (int c = 0; c < used; ++c)
        if (!ComponentUsable(decoded.comps[c]))
            return false;
    const bool ycc = colour && decoded.color_space == OPJ_CLRSPC_SYCC;

    const size_t width = static_cast<size_t>(image.width);
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        uint32_t* row = image.bits + y * width;
        const uint64_t gridY = uint64_t { decoded.y0 } + y;
        for (size_t x = 0; x < width; ++x) {
            const uint64_t gridX = uint64_t { decoded.x0 } + x;
            uint8_t value[3];
            for (int c = 0; c < used; ++c)
                value[c] = SampleToByte(decoded.comps[c], SampleAt(decoded.comps[c], gridX, gridY));
            uint32_t rgb;
            if (!colour)
                rgb = value[0] * 0x010101u;
            else if (ycc)
                rgb = YccToRgb(value[0], value[1], value[2]);
            else
                rgb = uint32_t { value[0] } << 16 | uint32_t { value[1] } << 8 | value[2];
            row[x] = 0xFF000000u | rgb;
        }
    }
    return true;
}

// What a decode holds, released in one place whatever step failed.
struct J2kDecodeState {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* decoded = nullptr;

    J2kDecodeState() = default;
    J2kDecodeState(const J2kDecodeState&) = delete;
    J2kDecodeState& operator=(const J2kDecodeState&) = delete;
    ~J2kDecodeState()
    {
        if (decoded)
            opj_image_destroy(decoded);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

} // namespace

void LoadJPEG2000Codec()
{
    codecLoaded = true;
}

void UnloadJPEG2000Codec()
{
    codecLoaded = false;
}

bool IsJPEG2000CodecLoaded()
{
    return codecLoaded;
}

std::unique_ptr<Image> DecodeJPEG2000Image(ByteSource& source)
{
    if (!codecLoaded)
        return nullptr;
    if (codecFirstUse.exchange(false) && !CodecIsUsable()) {
        UnloadJPEG2000Codec();
        return nullptr;
    }

    J2kStreamSource streamSource { &source, source.Tell() };
    uint8_t signature[sizeof kJP2Signature] = {};
    size_t signatureLength = source.Read(signature, sizeof signature);
    if (!source.Seek(streamSource.base))
        return nullptr;
    OPJ_CODEC_FORMAT format;
    if (signatureLength == sizeof kJP2Signature && std::memcmp(signature, kJP2Signature, sizeof kJP2Signature) == 0)
        format = OPJ_CODEC_JP2;
    else if (signatureLength >= sizeof kJ2KSignature
        && std::memcmp(signature, kJ2KSignature, sizeof kJ2KSignature) == 0)
        format = OPJ_CODEC_J2K;
    else
        return nullptr;
    const bool withinLimits = format == OPJ_CODEC_JP2 ? Jp2HeaderWithinLimits(source, streamSource.base)
                                                      : CodestreamHeaderWithinLimits(source, streamSource.base);
    if (!withinLimits || !source.Seek(streamSource.base))
        return nullptr;

    J2kDecodeState state;
    state.codec = opj_create_decompress(format);
    if (!state.codec)
        return nullptr;
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(state.codec, &parameters))
        return nullptr;

    state.stream = opj_stream_create(kJ2kStreamChunkSize, OPJ_TRUE);
    if (!state.stream)
        return nullptr;
    opj_stream_set_read_function(state.stream, J2kReadCallback);
    opj_stream_set_skip_function(state.stream, J2kSkipCallback);
    opj_stream_set_seek_function(state.stream, J2kSeekCallback);
    opj_stream_set_user_data(state.stream, &streamSource, nullptr);
    uint64_t size = source.Size();
    opj_stream_set_user_data_length(state.stream, size > streamSource.base ? size - streamSource.base : 0);

    if (!opj_read_header(state.stream, state.codec, &state.decoded) || !state.decoded)
        return nullptr;
    // The size was checked on the codestream's header; the codec's own reading of
    // it is checked again before the decoder allocates the components.
    if (state.decoded->x1 <= state.decoded->x0 || state.decoded->y1 <= state.decoded->y0)
        return nullptr;
    size_t width = state.decoded->x1 - state.decoded->x0;
    size_t height = state.decoded->y1 - state.decoded->y0;
    if (!FitsImageBounds(width, height))
        return nullptr;
    if (!opj_decode(state.codec, state.stream, state.decoded) || !opj_end_decompress(state.codec, state.stream))
        return nullptr;

    auto image = std::make_unique<Image>();
    if (!image->Allocate(width, height) || !ConvertComponents(*state.decoded, *image))
        return nullptr;
    return image;
}

} // namespace ImageLib
