// The picture files the reader tests are made of.
#include "ImageLibFixtures.h"

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

// libpng's write callback. The io pointer is the Bytes that WritePng registered with
// png_set_write_fn, and appending in call order builds up the file.
void AppendToBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// It has to exist although it does nothing: given a null flush function, libpng falls back on its
// stdio one, which would treat the Bytes as a FILE.
void FlushNothing(png_structp)
{
}

// Returns false on a libpng error; png and info stay the caller's to destroy either way.
bool WritePng(png_structp png, png_infop info, const PngSpec& spec, Bytes& out)
{
    // With no error handler of its own, libpng jumps back here on an error, so this comes before
    // the first call that can fail.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, AppendToBytes, FlushNothing);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
        spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete last entry is dropped: 7 palette bytes give the entries at 0 and 3, since 6 +
    // 2 is not below 7.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back({ spec.palette[i], spec.palette[i + 1], spec.palette[i + 2] });
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 transparentColour {};
    transparentColour.gray = spec.transparentGrey;
    transparentColour.red = spec.transparentRgb[0];
    transparentColour.green = spec.transparentRgb[1];
    transparentColour.blue = spec.transparentRgb[2];
    // At most one kind of tRNS is written, and the per-entry alphas win over the single colour. It
    // must be set before png_write_info, which writes the chunks that precede the image data.
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
    else if (spec.greyTransparency)
        png_set_tRNS(png, info, nullptr, 0, &transparentColour);
    png_write_info(png, info);
    // The row length is derived, not given, so rows must hold exactly height equal rows and height
    // must not be 0. A 4 × 2 RGB picture of 8 bits has 24 bytes, so 12 a row.
    size_t rowBytes = spec.rows.size() / spec.height;
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < spec.height; ++y)
        rows.push_back(const_cast<png_bytep>(spec.rows.data() + y * rowBytes));
    // Takes all the rows at once because for Adam7 libpng goes over them once per pass.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

// The libjpeg error manager extended with a jump target. `base` must stay the first member, as
// JpegFail casts the manager's address back to the whole struct.
struct JpegFailure {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
};

// Replaces libjpeg's default handler, which exits the process. An error_exit handler must not
// return, so it jumps back into WriteJpeg.
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->recovery, 1);
}

bool WriteJpeg(jpeg_compress_struct& info, JpegFailure& failure, uint32_t width, uint32_t height, int components,
    const std::vector<uint8_t>& samples, int quality, bool progressive, unsigned char** buffer, unsigned long* size)
{
    // The manager is in place before jpeg_create_compress because that call can already fail.
    // jpeg_std_error fills in every handler, so error_exit is replaced after it.
    info.err = jpeg_std_error(&failure.base);
    failure.base.error_exit = JpegFail;
    if (setjmp(failure.recovery))
        return false;
    jpeg_create_compress(&info);
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed; MakeJPEG frees it.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE
        : components == 3                 ? JCS_RGB
        : components == 4                 ? JCS_CMYK
                                          : JCS_UNKNOWN;
    // Picks the file's colour space from in_color_space, so it comes after that is set and before
    // the quality and progression, which adjust these defaults.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (uint32_t y = 0; y < height; ++y) {
        // Widening y first keeps the product out of 32-bit arithmetic. Row 2 of a picture 5 wide
        // with 3 components starts at sample 30. The samples' length is not checked here.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t { y } * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// OpenJPEG's encoder writes through a stream; this one keeps the bytes in memory and
// can seek back, as the JP2 box writer needs.
struct MemorySink {
    Bytes bytes;
    size_t position = 0;
};

// Overwrites in place after a seek back and grows the bytes only when the write runs past their
// end: 4 bytes at position 40 of 100 leave the size at 100 and the position at 44.
OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T count, void* userData)
{
    auto* sink = static_cast<MemorySink*>(userData);
    if (sink->bytes.size() < sink->position + count)
        sink->bytes.resize(sink->position + count);
    std::memcpy(sink->bytes.data() + sink->position, buffer, count);
    sink->position += count;
    return count;
}

// Moves relative to the current position; a gap past the end is filled with zeros.
OPJ_OFF_T SinkSkip(OPJ_OFF_T count, void* userData)
{
    auto* sink = static_cast<MemorySink*>(userData);
    sink->position += static_cast<size_t>(count);
    if (sink->bytes.size() < sink->position)
        sink->bytes.resize(sink->position);
    return count;
}

// The offset is absolute. Seeking back does not shorten the bytes, so what was written after that
// point stays.
OPJ_BOOL SinkSeek(OPJ_OFF_T offset, void* userData)
{
    auto* sink = static_cast<MemorySink*>(userData);
    sink->position = static_cast<size_t>(offset);
    if (sink->bytes.size() < sink->position)
        sink->bytes.resize(sink->position);
    return OPJ_TRUE;
}

// Writes `bits` bits of `value` least significant bit first.
class BitWriter {
public:
    // The value is not masked, so it must fit in `bits`. Fewer than 8 bits stay pending between
    // calls, so up to 25 more fit the 32-bit buffer. Putting 4, 1 and 5 at 3 bits each gives
    // 0x14C: byte 0x4C goes out and one bit, 1, waits.
    void Put(int value, int bits)
    {
        buffer |= static_cast<uint32_t>(value) << count;
        count += bits;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    // A last partial byte goes out with its unused high bits zero.
    Bytes Finish()
    {
        if (count > 0)
            bytes.push_back(static_cast<uint8_t>(buffer));
        buffer = 0;
        count = 0;
        return bytes;
    }

private:
    Bytes bytes;
    uint32_t buffer = 0;
    int count = 0;
};

// 300 bytes become the code size byte, 255 and 255 bytes, 45 and 45 bytes, then the 0 if terminate
// is set. Empty data gives no sub-block, so a length of 0 appears only as the terminator.
Bytes InSubBlocks(int minimumCodeSize, const Bytes& data, bool terminate)
{
    Bytes out { static_cast<uint8_t>(minimumCodeSize) };
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t length = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length));
    }
    if (terminate)
        out.push_back(0);
    return out;
}

} // namespace

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Throws only after the libpng structs are destroyed, which is why WritePng reports failure by its
// result.
Bytes MakePNG(const PngSpec& spec)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    bool written = WritePng(png, info, spec, out);
    png_destroy_write_struct(&png, &info);
    if (!written)
        throw std::runtime_error("libpng could not write the fixture");
    return out;
}

Bytes MakeJPEG(
    uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples, int quality, bool progressive)
{
    jpeg_compress_struct info;
    // Zeroed so that jpeg_destroy_compress finds a null memory manager, and does nothing, if
    // jpeg_create_compress fails before setting one up.
    std::memset(&info, 0, sizeof info);
    JpegFailure failure;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool written = WriteJpeg(info, failure, width, height, components, samples, quality, progressive, &buffer, &size);
    jpeg_destroy_compress(&info);
    Bytes out;
    if (written)
        out.assign(buffer, buffer + size);
    // The buffer comes from malloc, outside libjpeg's own pools, so jpeg_destroy_compress does not
    // release it.
    std::free(buffer);
    if (!written)
        throw std::runtime_error("libjpeg could not write the fixture");
    return out;
}

// Copies the scan from its SOS marker to the end of its entropy-coded data; tables that stand
// before the SOS are not repeated. With 0 copies the result equals the input.
Bytes RepeatFirstJpegScan(const Bytes& jpeg, size_t copies)
{
    // A marker segment's length follows its two marker bytes; a scan's entropy-coded
    // data runs to the next marker other than a stuffed 0xFF 0x00 or a restart.
    size_t at = 2;
    // Walks from segment to segment, starting after the two SOI bytes. A length counts its own two
    // bytes but not the marker, hence the extra 2: length 16 at offset 2 leads to offset 20.
    while (at + 4 <= jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA))
        at += 2 + (size_t { jpeg[at + 2] } << 8 | jpeg[at + 3]);
    if (at + 4 > jpeg.size())
        throw std::runtime_error("the JPEG has no scan");
    size_t end = at + 2 + (size_t { jpeg[at + 2] } << 8 | jpeg[at + 3]);
    while (end + 1 < jpeg.size()
        && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
        ++end;
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<long>(end));
    for (size_t i = 0; i < copies; ++i)
        out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(end));
    out.insert(out.end(), jpeg.begin() + static_cast<long>(end), jpeg.end());
    return out;
}

Bytes MakeJPEG2000(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples, bool jp2,
    int codeBlockSize, int resolutions, uint32_t tileSide, uint32_t origin)
{
    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(components));
    for (auto& component : parameters) {
        std::memset(&component, 0, sizeof component);
        component.dx = component.dy = 1;
        component.w = width;
        component.h = height;
        component.x0 = component.y0 = origin;
        component.prec = 8;
        component.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(
        static_cast<OPJ_UINT32>(components), parameters.data(), components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    // The picture's corners are absolute positions on the reference grid, so the far ones include
    // the origin.
    image->x0 = image->y0 = origin;
    image->x1 = origin + width;
    image->y1 = origin + height;
    // OpenJPEG wants one plane per component: component 1 of pixel 2 in an RGB picture comes from
    // sample 7.
    for (int c = 0; c < components; ++c)
        for (size_t i = 0; i < size_t { width } * height; ++i)
            image->comps[c].data[i] = samples[i * static_cast<size_t>(components) + static_cast<size_t>(c)];

    opj_cparameters_t settings;
    // The defaults keep the reversible wavelet, without which the zero rate below would not make
    // the file lossless.
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0; // lossless
    settings.cp_disto_alloc = 1;
    // Without a given count, a picture more than one pixel in both directions gets 3 resolutions,
    // and a 1 × 5 one gets 1.
    settings.numresolution
        = resolutions > 0 ? resolutions : std::min(6, 1 + static_cast<int>(std::min(width, height) > 1 ? 2 : 0));
    settings.cblockw_init = settings.cblockh_init = codeBlockSize;
    settings.tcp_mct = components == 3 ? 1 : 0;
    settings.image_offset_x0 = settings.image_offset_y0 = static_cast<int>(origin);
    // Tiles are counted from grid position 0, not from the picture's corner: with side 32, origin
    // 8 and width 40, the first tile column holds 24 pixels and the second 16.
    if (tileSide > 0) {
        settings.tile_size_on = OPJ_TRUE;
        settings.cp_tdx = settings.cp_tdy = static_cast<int>(tileSide);
    }
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    MemorySink sink;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_write_function(stream, SinkWrite);
    opj_stream_set_skip_function(stream, SinkSkip);
    opj_stream_set_seek_function(stream, SinkSeek);
    // No free function is given because the sink is a local that OpenJPEG must not release.
    opj_stream_set_user_data(stream, &sink, nullptr);
    // The calls must run in this order, and the first failure skips the rest. Everything is
    // released below before the result can throw.
    bool written = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream)
        && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!written)
        throw std::runtime_error("OpenJPEG could not write the fixture");
    return sink.bytes;
}

// Encodes a small black picture for its valid headers, then patches the size and replaces the tile
// data. Here resolutions must be the real count, not 0, because the number of packets is computed
// from it.
Bytes MakeEmptyJPEG2000(uint32_t side, int components, int codeBlockSize, int resolutions)
{
    // Six resolutions mean five halvings, from 64 down to 2.
    const uint32_t small = 64; // large enough for six resolutions
    Bytes file = MakeJPEG2000(small, small, components,
        std::vector<uint8_t>(size_t { small } * small * static_cast<size_t>(components), 0), false, codeBlockSize,
        resolutions);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (3 - i)));
    };
    // SIZ follows SOC: Xsiz, Ysiz at 8 and 12, XTsiz, YTsiz at 24 and 28.
    put(8, side);
    put(12, side);
    // The tile grows with the picture, so one tile still covers all of it and the single tile-part
    // is enough.
    put(24, side);
    put(28, side);
    // The tile-part keeps its header up to SOD; its data becomes one empty packet
    // (a single zero byte) per resolution and component, one layer, one precinct.
    size_t sot = 2, sod = 0;
    while (sot + 1 < file.size() && !(file[sot] == 0xFF && file[sot + 1] == 0x90))
        ++sot;
    // Starts from the SOT found above. If either marker is absent, the search runs to the end and
    // the check below throws.
    for (sod = sot; sod + 1 < file.size() && !(file[sod] == 0xFF && file[sod + 1] == 0x93);)
        ++sod;
    if (sod + 1 >= file.size())
        throw std::runtime_error("the codestream has no tile data");
    file.resize(sod + 2);
    // Three components at six resolutions take 18 zero bytes.
    file.insert(file.end(), static_cast<size_t>(resolutions * components), 0);
    // The tile-part length counts from the first SOT byte to the end of the packets, so it is
    // taken before the end-of-codestream marker is added.
    put(sot + 6, static_cast<uint32_t>(file.size() - sot));
    file.push_back(0xFF);
    file.push_back(0xD9);
    return file;
}

namespace {

// Where the first segment of the marker begins, from the main header on.
size_t FindJPEG2000Marker(const Bytes& codestream, uint8_t marker)
{
    // Goes by segment lengths and not byte by byte, so marker-like bytes inside a segment cannot
    // match.
    for (size_t at = 2; at + 4 <= codestream.size();) {
        if (codestream[at] == 0xFF && codestream[at + 1] == marker)
            return at;
        if (codestream[at + 1] == 0x90)
            break; // the main header ends at the first tile-part
        at += 2 + (size_t { codestream[at + 2] } << 8 | codestream[at + 3]);
    }
    throw std::runtime_error("the codestream's main header lacks the marker");
}

} // namespace

// Needs a raw codestream, not a JP2 file, since the search assumes that segments start at offset
// 2.
Bytes JPEG2000ComponentStyle(const Bytes& codestream, uint8_t component, uint8_t levels, uint8_t blockExponent)
{
    // COD: marker, Lcod, Scod, SGcod (4 bytes), then SPcod: levels, xcb, ycb, the
    // code-block style and the transform. COC: marker, Lcoc, Ccoc, Scoc, SPcoc.
    const size_t cod = FindJPEG2000Marker(codestream, 0x52);
    // The format stores the exponent less 2, so 64-sample blocks (exponent 6) are written as 4;
    // blockExponent must be at least 2.
    const uint8_t blocks = static_cast<uint8_t>(blockExponent - 2);
    // The length 9 covers itself (2), the component, Scoc and five SPcoc bytes. Scoc 0 means
    // default precincts, so no precinct sizes follow. Style and transform are copied from COD
    // offsets 12 and 13.
    return Bytes { 0xFF, 0x53, 0x00, 0x09, component, 0x00, levels, blocks, blocks, codestream[cod + 12],
        codestream[cod + 13] };
}

// The search for the first tile-part has no end check, so the codestream must contain one.
Bytes WithJPEG2000Segments(const Bytes& codestream, const Bytes& segments, bool inTilePart)
{
    size_t sot = 2;
    while (!(codestream[sot] == 0xFF && codestream[sot + 1] == 0x90))
        sot += 2 + (size_t { codestream[sot + 2] } << 8 | codestream[sot + 3]);
    // The SOT segment is 12 bytes with its marker, so the new segments go directly after it.
    const size_t at = inTilePart ? sot + 12 : sot;
    Bytes out(codestream.begin(), codestream.begin() + static_cast<long>(at));
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), codestream.begin() + static_cast<long>(at), codestream.end());
    // Only an insertion inside the tile-part changes its length, which counts from SOT. An 11-byte
    // COC turns a length of 150 into 161. Bytes added to the main header lie before SOT and leave
    // it as it was.
    if (inTilePart) {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | out[sot + 6 + static_cast<size_t>(i)];
        length += static_cast<uint32_t>(segments.size());
        for (int i = 0; i < 4; ++i)
            out[sot + 6 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * (3 - i)));
    }
    return out;
}

// Changes the header in place and leaves the picture size alone: side 64 on a 256 × 256 picture
// declares 16 tiles.
void SetJPEG2000TileSide(Bytes& codestream, uint32_t side)
{
    for (size_t field : { size_t { 24 }, size_t { 28 } }) // XTsiz, YTsiz
        for (int i = 0; i < 4; ++i)
            codestream[field + static_cast<size_t>(i)] = static_cast<uint8_t>(side >> (8 * (3 - i)));
}

// Depth and descriptor only go into the header; each pixel is written as 4 bytes whatever they
// say, and the pixel count is not compared with width × height.
Bytes MakeTGA(uint16_t width, uint16_t height, const std::vector<uint32_t>& pixels, uint8_t depth, uint8_t descriptor)
{
    Bytes out(18, 0);
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = depth;
    out[17] = descriptor;
    // Lowest byte first, so 0xFF102030 is stored as 30 20 10 FF.
    for (uint32_t pixel : pixels)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(pixel >> shift));
    return out;
}

// Gives 0 for up to 2 entries, 1 for 4 and 7 for 256. Other counts round up, while the table
// itself is written without padding, so its length should be a power of two.
uint8_t GifTable::SizeBits() const
{
    size_t entries = rgb.size() / 3;
    uint8_t bits = 0;
    while ((size_t { 2 } << bits) < entries)
        ++bits;
    return bits;
}

// Exactly 6 characters of version are copied, such as GIF89a, without the terminating null.
Bytes GifHeader(const char* version, uint16_t width, uint16_t height, const GifTable* globalTable)
{
    Bytes out(version, version + 6);
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(width >> 8));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(static_cast<uint8_t>(height >> 8));
    // 0x80 announces the table and 0x70 is the colour resolution field; the low three bits give
    // the table size, so 256 entries make 0xF7.
    out.push_back(globalTable ? static_cast<uint8_t>(0x80 | 0x70 | globalTable->SizeBits()) : 0x70);
    out.push_back(0); // background
    out.push_back(0); // aspect
    if (globalTable)
        out.insert(out.end(), globalTable->rgb.begin(), globalTable->rgb.end());
    return out;
}

// The 10, 0 pair is a delay of 10 hundredths of a second, low byte first. The index is written
// even when the flag says it is unused.
Bytes GifGraphicControl(bool transparent, uint8_t transparentIndex)
{
    return { '!', 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0), 10, 0, transparentIndex, 0 };
}

// Signed sizes let a test pass negative values; their bits are written unchanged, so -1 becomes FF
// FF. The picture's position is fixed at (0, 0).
Bytes GifDescriptor(int16_t width, int16_t height, const GifTable* localTable, bool interlaced)
{
    Bytes out { ',', 0, 0, 0, 0 };
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(width) >> 8));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(height) >> 8));
    uint8_t packed = interlaced ? 0x40 : 0;
    if (localTable)
        packed |= static_cast<uint8_t>(0x80 | localTable->SizeBits());
    out.push_back(packed);
    if (localTable)
        out.insert(out.end(), localTable->rgb.begin(), localTable->rgb.end());
    return out;
}

// Each index must be below 2^minimumCodeSize. Indices 1, 1, 1 at size 2 give codes 4 (clear), 1, 6
// and 5 (end), 3 bits each, packed as 8C 0B. No indices give just clear and end.
Bytes GifImageData(const std::vector<uint8_t>& indices, int minimumCodeSize)
{
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    BitWriter writer;
    std::map<std::pair<int, int>, int> table;
    // The reader's next entry is tracked apart from the encoder's because the reader adds its
    // entry one code later, and its count decides the width.
    int codeSize = 0, mask = 0, readerNext = 0, encoderNext = 0;
    bool firstAfterClear = true;
    auto reset = [&] {
        writer.Put(clear, codeSize == 0 ? minimumCodeSize + 1 : codeSize);
        table.clear();
        codeSize = minimumCodeSize + 1;
        mask = (1 << codeSize) - 1;
        readerNext = encoderNext = clear + 2;
        firstAfterClear = true;
    };
    // The reader adds a table entry for every code but the first after a clear and
    // widens its codes when its next entry reaches a power of two.
    auto emit = [&](int code) {
        writer.Put(code, codeSize);
        if (firstAfterClear) {
            firstAfterClear = false;
            return;
        }
        ++readerNext;
        // At minimum size 2 readerNext starts at 6 and reaches 8 with the third code after the
        // clear, so the fourth is 4 bits wide. The 4096 limit keeps codes at 12 bits.
        if ((readerNext & mask) == 0 && readerNext < 4096) {
            ++codeSize;
            mask = 2 * mask + 1;
        }
    };
    reset();
    // -1 means that no string is pending; otherwise this is the code of the longest match so far.
    int current = -1;
    for (uint8_t index : indices) {
        if (current < 0) {
            current = index;
            continue;
        }
        auto found = table.find({ current, index });
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        emit(current);
        table[{ current, index }] = encoderNext++;
        current = index;
        // Restarts well before the 4096 codes that 12 bits allow. The pending string goes out
        // first, since its code means nothing once the table is cleared.
        if (encoderNext >= 4000) {
            emit(current);
            current = -1;
            // The clear code goes out at the width the reader now expects.
            writer.Put(clear, codeSize);
            table.clear();
            codeSize = minimumCodeSize + 1;
            mask = (1 << codeSize) - 1;
            readerNext = encoderNext = clear + 2;
            firstAfterClear = true;
        }
    }
    if (current >= 0)
        emit(current);
    writer.Put(end, codeSize);
    return InSubBlocks(minimumCodeSize, writer.Finish(), true);
}

// No clear or end code is added and nothing is checked, so the caller lists every code with its
// width.
Bytes GifRawCodes(int minimumCodeSize, const std::vector<std::pair<int, int>>& codesAndSizes, bool terminate)
{
    BitWriter writer;
    for (auto [code, size] : codesAndSizes)
        writer.Put(code, size);
    return InSubBlocks(minimumCodeSize, writer.Finish(), terminate);
}

// The source is a local that reads from `bytes`, so a decoder may use it only during the call.
std::unique_ptr<ImageLib::Image> DecodeBytes(Decoder decoder, const Bytes& bytes)
{
    ImageLib::MemoryByteSource source(bytes.data(), bytes.size());
    return decoder(source);
}

std::vector<uint32_t> PixelsOf(const ImageLib::Image& image)
{
    return std::vector<uint32_t>(image.bits, image.bits + size_t(image.width) * size_t(image.height));
}
