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
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // A picture the run no longer wants ends as a file cut here would.
    if (DecodeShouldStop())
        return static_cast<OPJ_SIZE_T>(-1);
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

// The decoder's own memory for one picture, estimated from the headers before it
// allocates anything (EstimateDecoderBytes). The largest picture in colour (4096 ×
// 4096, three components of 32-bit samples) is estimated at some 220 MB; a file of
// a few hundred bytes that cuts a picture of that size into code blocks of 4 × 4
// would take gigabytes.
constexpr uint64_t kMaxJ2kDecodeBytes = uint64_t { 256 } << 20;

// The components the picture is made from: grey from the first, colour from the
// first three; the decoder is asked for these alone (an alpha component is not
// used).
uint32_t DecodedComponents(uint32_t components)
{
    return components >= 3 ? 3 : 1;
}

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

// How a tile-component is cut into resolutions, precincts and code blocks: the
// values of a COD or COC segment that decide how many structures the decoder makes.
struct J2kCodingStyle {
    uint32_t levels = 5; // decomposition levels: levels + 1 resolutions
    uint32_t blockWidth = 6, blockHeight = 6; // code-block size exponents
    uint8_t precincts[33] = {}; // per resolution: width exponent low, height high
    bool customPrecincts = false;
};

// The coding styles of one header (the main header, or the tile-part headers of one
// tile): its COD, for every component, and a COC per component. The decoder keeps
// the last of repeated segments (OpenJPEG writes each over the one before), so only
// the last is kept here: a header that repeats a segment thousands of times leaves
// one style all the same.
struct J2kHeaderStyles {
    std::optional<J2kCodingStyle> cod;
    std::optional<J2kCodingStyle> coc[kMaxJ2kComponents];
};

// The codestream as the decoder will see it: the image and tile grid from SIZ and
// the coding styles of the main header and of each tile's tile-part headers.
struct J2kCodestreamLayout {
    uint64_t left = 0, top = 0, right = 0, bottom = 0;
    uint64_t tileLeft = 0, tileTop = 0, tileWidth = 0, tileHeight = 0;
    uint64_t tilesAcross = 0, tiles = 0;
    uint32_t components = 0;
    uint32_t subsampling[kMaxJ2kComponents][2] = {};
    uint32_t layers = 1;
    J2kHeaderStyles mainStyles; // apply to every tile
    std::vector<J2kHeaderStyles> tileStyles; // per tile
    // What the decoder keeps of the headers besides the coding styles: every
    // marker segment of the main and tile-part headers in its index, and the
    // bytes of those it stores (packed packet headers, comments read whole).
    uint64_t markers = 0, headerBytes = 0, tileParts = 0;
    std::vector<uint64_t> tileData; // per tile, the bytes of its tile-parts' data
};

// Reads the coding style of a COD (`withLayers`) or COC segment from its Scod or
// Scoc byte on; false when the segment is too short or out of the format's range.
bool ReadCodingStyle(const uint8_t* at, size_t length, bool withLayers, J2kCodingStyle& style, uint32_t& layers)
{
    const size_t fixed = withLayers ? 9 : 5; // Scod, SGcod (4 bytes) or Scoc; then 5 bytes of SPcod
    if (length < fixed + (withLayers ? 1 : 0))
        return false;
    const bool custom = (at[0] & 1) != 0;
    if (withLayers) {
        layers = std::max<uint32_t>(layers, BigEndian(at + 2, 2));
        at += 4;
        length -= 4;
    }
    at += 1;
    length -= 1;
    style.levels = at[0];
    style.blockWidth = (at[1] & 0x0F) + 2u;
    style.blockHeight = (at[2] & 0x0F) + 2u;
    if (style.levels > 32 || style.blockWidth > 10 || style.blockHeight > 10)
        return false;
    style.customPrecincts = custom;
    if (custom) {
        if (length < 5 + style.levels + 1)
            return false;
        std::memcpy(style.precincts, at + 5, style.levels + 1);
    }
    return true;
}

// Walks marker segments from `at` up to SOT or SOD (`stop`), keeping the last
// coding style of each kind. Returns where the stop marker begins, or `end` on a
// damaged header (a COC of a component the image does not have among them).
uint64_t ReadHeaderSegments(
    ByteSource& source, uint64_t at, uint64_t end, uint16_t stop, J2kCodestreamLayout& layout, J2kHeaderStyles& styles)
{
    std::vector<uint8_t> segment;
    while (at + 4 <= end) {
        uint8_t marker[4];
        if (!source.Seek(at) || source.Read(marker, 4) != 4 || marker[0] != 0xFF)
            return end;
        const uint16_t code = static_cast<uint16_t>(0xFF00 | marker[1]);
        if (code == stop)
            return at;
        const uint64_t length = BigEndian(marker + 2, 2);
        if (length < 2 || length > end - at - 2)
            return end;
        ++layout.markers;
        layout.headerBytes += 2 + length;
        if (code == 0xFF52 || code == 0xFF53) { // COD, COC
            segment.resize(length - 2);
            if (source.Read(segment.data(), segment.size()) != segment.size())
                return end;
            J2kCodingStyle style;
            const bool cod = code == 0xFF52;
            const size_t componentBytes = cod ? 0 : layout.components < 257 ? 1 : 2;
            if (segment.size() < componentBytes
                || !ReadCodingStyle(
                    segment.data() + componentBytes, segment.size() - componentBytes, cod, style, layout.layers))
                return end;
            if (cod) {
                styles.cod = style;
            } else {
                const uint32_t component = BigEndian(segment.data(), static_cast<int>(componentBytes));
                if (component >= layout.components)
                    return end;
                styles.coc[component] = style;
            }
        }
        at += 2 + length;
    }
    return end;
}

// ceil(value / 2^shift) for a value that may be negative.
int64_t CeilShift(int64_t value, uint32_t shift)
{
    if (shift >= 62)
        return value > 0 ? 1 : 0;
    const int64_t step = int64_t { 1 } << shift;
    return value >= 0 ? (value + step - 1) >> shift : -((-value) >> shift);
}

// Cells of a grid of 2^shift that the interval [from, to) touches.
uint64_t CellsAcross(int64_t from, int64_t to, uint32_t shift)
{
    if (to <= from)
        return 0;
    if (shift >= 62)
        return 1;
    const int64_t floorFrom = from >= 0 ? from >> shift : -CeilShift(-from, shift);
    return static_cast<uint64_t>(CeilShift(to, shift) - floorFrom);
}

struct J2kDecoderCount {
    uint64_t codeBlocks = 0;
    uint64_t precincts = 0;
    uint64_t mostPrecincts = 0; // in any one resolution
};

// The decoder's structures for one tile-component [x0, x1) × [y0, y1) in one
// coding style: per resolution its precincts, and the code blocks of each
// sub-band, which never reach over a precinct's share of the sub-band.
void CountTileComponent(
    int64_t x0, int64_t y0, int64_t x1, int64_t y1, const J2kCodingStyle& style, J2kDecoderCount& count)
{
    for (uint32_t resolution = 0; resolution <= style.levels; ++resolution) {
        const uint32_t scale = style.levels - resolution;
        const int64_t rx0 = CeilShift(x0, scale), ry0 = CeilShift(y0, scale);
        const int64_t rx1 = CeilShift(x1, scale), ry1 = CeilShift(y1, scale);
        uint32_t precinctWidth = 15, precinctHeight = 15;
        if (style.customPrecincts) {
            precinctWidth = style.precincts[resolution] & 0x0F;
            precinctHeight = style.precincts[resolution] >> 4;
        }
        const uint64_t precincts = CellsAcross(rx0, rx1, precinctWidth) * CellsAcross(ry0, ry1, precinctHeight);
        count.precincts += precincts;
        count.mostPrecincts = std::max(count.mostPrecincts, precincts);
        if (resolution == 0) {
            const uint32_t blockWidth = std::min(style.blockWidth, precinctWidth);
            const uint32_t blockHeight = std::min(style.blockHeight, precinctHeight);
            count.codeBlocks += CellsAcross(rx0, rx1, blockWidth) * CellsAcross(ry0, ry1, blockHeight);
            continue;
        }
        // The high-pass sub-bands of this level: HL, LH and HH, each offset by
        // half a step in the direction it is high-pass in.
        const uint32_t level = scale + 1;
        const uint32_t blockWidth = std::min(style.blockWidth, precinctWidth > 0 ? precinctWidth - 1 : 0);
        const uint32_t blockHeight = std::min(style.blockHeight, precinctHeight > 0 ? precinctHeight - 1 : 0);
        const int64_t half = level >= 62 ? 0 : int64_t { 1 } << (level - 1);
        for (const auto& [offsetX, offsetY] : { std::pair { 1, 0 }, std::pair { 0, 1 }, std::pair { 1, 1 } }) {
            const int64_t bx0 = CeilShift(x0 - offsetX * half, level), bx1 = CeilShift(x1 - offsetX * half, level);
            const int64_t by0 = CeilShift(y0 - offsetY * half, level), by1 = CeilShift(y1 - offsetY * half, level);
            count.codeBlocks += CellsAcross(bx0, bx1, blockWidth) * CellsAcross(by0, by1, blockHeight);
        }
        count.precincts += 2 * precincts; // each sub-band keeps its own
    }
}

// An upper bound of what the decoder allocates for the picture, part by part,
// each measured with OpenJPEG 2.5 on files that push it (and rounded up):
// - the decoded components' samples, 32 bits each: the picture's, or, as it is
//   decoded in bands, its code blocks' decoded samples, which the decoder keeps
//   for the tile until the tile is done; with several tiles a second copy of one
//   tile's; and what one band decodes at once (the band's samples, the tile's
//   window of them and the wavelet's work areas, with their margins);
// - its structures per code block (80 bytes in its precinct's array, and its
//   share of the precinct's two tag trees, some 4/3 nodes of 24 bytes each:
//   counted as 160) and per precinct; the segments of every code block, ten of
//   24 bytes in a block of their own, made for each code block whether it holds
//   data or not; and for every code block that holds data (at most one a byte of
//   data) its table of chunks of data, another block of its own. Each block
//   costs the C library's allocator its header and rounding besides its bytes.
//   The codec reads a single tile's packets again for every band it is asked for
//   and adds each code block's chunks to its table again each time (the table
//   grows to 2^k - 1 entries of 16 bytes), so with a single tile the table is
//   counted for the bands the picture is decoded in: a 3400 x 3400 picture in
//   code blocks of 8 x 8 is decoded in 45 bands, and its 180 000 tables of 63
//   entries held 175 MB. Measured against the resident peak (each block counted
//   with 24 bytes of the allocator's), a code block without data cost 413 bytes
//   (estimated 424) and one of noise with its table of 7 chunks 550 (560);
// - the codestream's data of the largest tile, which it reads whole before
//   decoding the tile, and the code blocks' data put together again from it;
// - the packet iterator's table of layers by resolution, component and precinct;
// - its header state per tile (the tile's coding parameters, each component's,
//   its index of markers and tile-parts) and its index of every marker segment,
//   with the bytes of the segments it keeps, twice (packed packet headers are
//   kept segment by segment and then joined into one).
// The estimate, and the part of it that is largest, in words for a refusal.
struct J2kDecoderEstimate {
    uint64_t bytes = 0;
    uint64_t largestPart = 0;
    const char* largestPartName = "";

    void Add(uint64_t part, const char* name)
    {
        bytes += part;
        if (part > largestPart) {
            largestPart = part;
            largestPartName = name;
        }
    }
};

J2kDecoderEstimate EstimateDecoderBytes(
    const J2kCodestreamLayout& layout, uint32_t decodedComponents, uint64_t& stylesWeighed)
{
    constexpr uint64_t kBytesPerCodeBlock = 160; // its structure and its share of the tag trees
    constexpr uint64_t kBytesOfSegments = 240; // ten segments, for every code block
    constexpr uint64_t kBytesPerChunk = 16;
    // What the C library's allocator keeps besides a block's bytes: its header of 8
    // bytes and the rounding to 16, less than 24 for a block of 9 bytes or more.
    constexpr uint64_t kBytesPerAllocation = 24;
    constexpr uint64_t kBytesPerPrecinct = 256;
    constexpr uint64_t kBandCopies = 4;
    constexpr uint64_t kCopiesOfTileData = 2;
    constexpr uint64_t kBytesPerTile = 12 * 1024;
    constexpr uint64_t kBytesPerTileComponent = 2 * 1024;
    constexpr uint64_t kBytesPerMarker = 48;
    constexpr uint64_t kCopiesOfHeaderBytes = 2; // packed packet headers are kept and joined
    constexpr uint64_t kBytesPerTilePart = 64;
    constexpr uint64_t kCodecBytes = 1 << 20; // the codec, its stream's buffer, the image header
    uint64_t samples = 0, tileSamples = 0, codeBlocks = 0, precincts = 0, iteratorBytes = 0;
    for (uint32_t c = 0; c < decodedComponents; ++c) {
        const uint64_t dx = layout.subsampling[c][0], dy = layout.subsampling[c][1];
        samples += (CeilDivide(layout.right, dx) - CeilDivide(layout.left, dx))
            * (CeilDivide(layout.bottom, dy) - CeilDivide(layout.top, dy));
    }
    for (uint64_t tile = 0; tile < layout.tiles; ++tile) {
        const uint64_t column = tile % layout.tilesAcross, row = tile / layout.tilesAcross;
        const uint64_t tx0 = std::max(layout.tileLeft + column * layout.tileWidth, layout.left);
        const uint64_t ty0 = std::max(layout.tileTop + row * layout.tileHeight, layout.top);
        const uint64_t tx1 = std::min(layout.tileLeft + (column + 1) * layout.tileWidth, layout.right);
        const uint64_t ty1 = std::min(layout.tileTop + (row + 1) * layout.tileHeight, layout.bottom);
        const J2kHeaderStyles& tileStyles = layout.tileStyles[tile];
        uint64_t thisTileSamples = 0, mostPrecincts = 0, mostResolutions = 0;
        for (uint32_t c = 0; c < layout.components; ++c) {
            const uint64_t dx = layout.subsampling[c][0], dy = layout.subsampling[c][1];
            const uint64_t cx0 = CeilDivide(tx0, dx), cy0 = CeilDivide(ty0, dy);
            const uint64_t cx1 = CeilDivide(tx1, dx), cy1 = CeilDivide(ty1, dy);
            if (c < decodedComponents && cx1 > cx0 && cy1 > cy0)
                thisTileSamples += (cx1 - cx0) * (cy1 - cy0);
            // The decoder settles on one of these for this tile-component (a
            // component style over the default, a tile's over the main header's;
            // a COD read after a COC overrides it in some decoders): whichever it
            // is, it makes no more than the largest of them.
            J2kDecoderCount most;
            for (const std::optional<J2kCodingStyle>* style :
                { &layout.mainStyles.cod, &layout.mainStyles.coc[c], &tileStyles.cod, &tileStyles.coc[c] }) {
                if (!*style)
                    continue;
                ++stylesWeighed;
                J2kDecoderCount count;
                CountTileComponent(static_cast<int64_t>(cx0), static_cast<int64_t>(cy0), static_cast<int64_t>(cx1),
                    static_cast<int64_t>(cy1), **style, count);
                most.codeBlocks = std::max(most.codeBlocks, count.codeBlocks);
                most.precincts = std::max(most.precincts, count.precincts);
                mostPrecincts = std::max(mostPrecincts, count.mostPrecincts);
                mostResolutions = std::max<uint64_t>(mostResolutions, (*style)->levels + 1);
            }
            codeBlocks += most.codeBlocks;
            precincts += most.precincts;
        }
        tileSamples = std::max(tileSamples, thisTileSamples);
        iteratorBytes = std::max(
            iteratorBytes, (uint64_t { layout.layers } + 1) * mostResolutions * layout.components * mostPrecincts * 2);
    }
    if (layout.tiles > 1)
        samples += tileSamples;
    uint64_t data = 0, largestTileData = 0;
    for (uint64_t bytes : layout.tileData) {
        data += bytes;
        largestTileData = std::max(largestTileData, bytes);
    }
    const uint64_t bandSamples = uint64_t { kJpeg2000BandPixels } * decodedComponents;
    // Each code block with data gets a chunk a quality layer it has data in, each
    // time its tile's packets are read: once a band for a single tile.
    const uint64_t width = layout.right - layout.left, height = layout.bottom - layout.top;
    const uint64_t bandRows = std::max<uint64_t>(1, kJpeg2000BandPixels / width);
    const uint64_t reads = layout.tiles == 1 ? CeilDivide(height, bandRows) : 1;
    const uint64_t withData = std::min(codeBlocks, data);
    const uint64_t layersWithData
        = withData == 0 ? 0 : std::min<uint64_t>(layout.layers, std::max<uint64_t>(1, data / withData));
    uint64_t chunkEntries = 1;
    while (chunkEntries < reads * layersWithData)
        chunkEntries = chunkEntries * 2 + 1;
    const uint64_t bytesPerCodeBlock = kBytesPerCodeBlock + kBytesOfSegments + kBytesPerAllocation;
    const uint64_t bytesPerCodeBlockWithData = kBytesPerChunk * chunkEntries + kBytesPerAllocation;
    J2kDecoderEstimate estimate;
    estimate.Add(samples * 4 + kBandCopies * bandSamples * 4, "the decoded samples");
    estimate.Add(codeBlocks * bytesPerCodeBlock + withData * bytesPerCodeBlockWithData, "the code blocks");
    estimate.Add(precincts * kBytesPerPrecinct, "the precincts");
    estimate.Add(kCopiesOfTileData * largestTileData, "a tile's data");
    estimate.Add(iteratorBytes, "the quality layers");
    estimate.Add(layout.tiles * (kBytesPerTile + layout.components * kBytesPerTileComponent)
            + layout.tileParts * kBytesPerTilePart,
        "the tiles");
    estimate.Add(layout.markers * kBytesPerMarker + kCopiesOfHeaderBytes * layout.headerBytes, "the marker segments");
    estimate.Add(kCodecBytes, "the codec");
    return estimate;
}

// Checks the codestream that begins at `start` and ends by `end`: the image's
// size, the tile grid and the components from SIZ, and what decoding it would
// take from the coding styles of its main and tile-part headers.
void CheckCodestream(ByteSource& source, uint64_t start, uint64_t end, JPEG2000HeaderCheck& check)
{
    // SOC, SIZ marker, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz,
    // XTOsiz, YTOsiz, Csiz; then Ssiz, XRsiz, YRsiz per component.
    uint8_t header[42];
    if (!source.Seek(start) || source.Read(header, sizeof header) != sizeof header
        || std::memcmp(header, kJ2KSignature, sizeof kJ2KSignature) != 0)
        return;
    J2kCodestreamLayout layout;
    const uint64_t length = BigEndian(header + 4, 2);
    layout.right = BigEndian(header + 8, 4);
    layout.bottom = BigEndian(header + 12, 4);
    layout.left = BigEndian(header + 16, 4);
    layout.top = BigEndian(header + 20, 4);
    layout.tileWidth = BigEndian(header + 24, 4);
    layout.tileHeight = BigEndian(header + 28, 4);
    layout.tileLeft = BigEndian(header + 32, 4);
    layout.tileTop = BigEndian(header + 36, 4);
    layout.components = BigEndian(header + 40, 2);

    if (layout.right <= layout.left || layout.bottom <= layout.top
        || !CheckImageBounds(layout.right - layout.left, layout.bottom - layout.top))
        return;
    if (layout.tileWidth == 0 || layout.tileHeight == 0 || layout.tileLeft > layout.left || layout.tileTop > layout.top)
        return;
    layout.tilesAcross = CeilDivide(layout.right - layout.tileLeft, layout.tileWidth);
    layout.tiles = layout.tilesAcross * CeilDivide(layout.bottom - layout.tileTop, layout.tileHeight);
    if (layout.tiles > kMaxJ2kTiles) {
        NoteDecodeFailure(DecodeFault::TooCostly,
            std::to_string(layout.tiles) + " tiles, more than " + std::to_string(kMaxJ2kTiles),
            layout.right - layout.left, layout.bottom - layout.top);
        return;
    }
    if (layout.components == 0 || layout.components > kMaxJ2kComponents
        || length != 38 + 3 * uint64_t { layout.components })
        return;
    for (uint32_t c = 0; c < layout.components; ++c) {
        uint8_t component[3];
        if (source.Read(component, sizeof component) != sizeof component || component[1] == 0 || component[2] == 0)
            return;
        layout.subsampling[c][0] = component[1];
        layout.subsampling[c][1] = component[2];
    }
    layout.tileStyles.resize(layout.tiles);
    layout.tileData.resize(layout.tiles);

    // The main header up to the first tile-part, then each tile-part's header
    // (SOT: Lsot, Isot, Psot, TPsot, TNsot) up to its data, the next tile-part
    // Psot bytes on. A chain that the decoder could read otherwise is refused;
    // a last tile-part cut short or running to the end is as a cut file.
    uint64_t at = ReadHeaderSegments(source, start + 4 + length, end, 0xFF90, layout, layout.mainStyles);
    if (at >= end)
        return;
    while (at + 2 <= end) {
        uint8_t sot[12];
        if (!source.Seek(at) || source.Read(sot, 2) != 2)
            return;
        if (sot[0] == 0xFF && sot[1] == 0xD9)
            break; // EOC
        if (at + 12 > end || source.Read(sot + 2, 10) != 10 || sot[0] != 0xFF || sot[1] != 0x90
            || BigEndian(sot + 2, 2) != 10)
            return;
        const uint64_t tile = BigEndian(sot + 4, 2), partLength = BigEndian(sot + 6, 4);
        if (tile >= layout.tiles)
            return;
        const uint64_t data = ReadHeaderSegments(source, at + 12, end, 0xFF93, layout, layout.tileStyles[tile]);
        ++layout.tileParts;
        if (data >= end || partLength == 0 || partLength >= end - at) {
            // the rest of the data belongs to this tile-part
            layout.tileData[tile] += end - std::min(end, data + 2);
            break;
        }
        if (partLength < data + 2 - at)
            return;
        layout.tileData[tile] += partLength - (data + 2 - at);
        at += partLength;
    }
    // The main header must give the coding style (the decoder refuses a codestream
    // without it).
    if (!layout.mainStyles.cod)
        return;
    const J2kDecoderEstimate estimate
        = EstimateDecoderBytes(layout, DecodedComponents(layout.components), check.stylesWeighed);
    check.decoderBytes = estimate.bytes;
    check.withinLimits = check.decoderBytes <= kMaxJ2kDecodeBytes;
    if (!check.withinLimits)
        NoteDecodeFailure(DecodeFault::TooCostly,
            "its decoder would need " + std::to_string(check.decoderBytes >> 20) + " MB, more than "
                + std::to_string(kMaxJ2kDecodeBytes >> 20) + " MB: "
                + std::to_string((estimate.largestPart + (1 << 20) - 1) >> 20) + " MB for " + estimate.largestPartName,
            layout.right - layout.left, layout.bottom - layout.top);
}

// Walks a JP2 file's top-level boxes to its codestream and checks that. Every box
// must lie within the file: the codec reads a header box whole into memory.
void CheckJp2Headers(ByteSource& source, uint64_t start, JPEG2000HeaderCheck& check)
{
    const uint64_t end = source.Size();
    uint64_t at = start;
    while (at < end) {
        uint8_t box[16];
        if (!source.Seek(at) || source.Read(box, 8) != 8)
            return;
        uint64_t length = BigEndian(box, 4);
        uint64_t headerLength = 8;
        if (length == 1) {
            if (source.Read(box + 8, 8) != 8)
                return;
            length = uint64_t { BigEndian(box + 8, 4) } << 32 | BigEndian(box + 12, 4);
            headerLength = 16;
        } else if (length == 0) {
            length = end - at; // the last box runs to the end of the file
        }
        if (length < headerLength || length > end - at)
            return;
        if (std::memcmp(box + 4, "jp2c", 4) == 0) {
            CheckCodestream(source, at + headerLength, at + length, check);
            return;
        }
        at += length;
    }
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

// Fills rows [firstRow, endRow) of the picture from the decoded components, which
// hold at least those rows: one or two components are grey (a second, alpha, is not
// used), three or more are red, green and blue (converted from sYCC when the file
// says so). (originX, originY) is the picture's top left on the reference grid.
bool ConvertComponents(
    const opj_image_t& decoded, uint64_t originX, uint64_t originY, size_t firstRow, size_t endRow, Image& image)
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
    for (size_t y = firstRow; y < endRow; ++y) {
        if (DecodeShouldStop())
            return false;
        uint32_t* row = image.bits + y * width;
        const uint64_t gridY = originY + y;
        for (size_t x = 0; x < width; ++x) {
            const uint64_t gridX = originX + x;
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
    ~J2kDecodeState() { Close(); }

    void Close()
    {
        if (decoded)
            opj_image_destroy(decoded);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
        decoded = nullptr;
        stream = nullptr;
        codec = nullptr;
    }
};

// Opens the codec on the file from its start and reads its main header, asking
// for the components the picture is made from alone.
bool OpenCodec(J2kDecodeState& state, J2kStreamSource& streamSource, OPJ_CODEC_FORMAT format)
{
    state.Close();
    if (!streamSource.file->Seek(streamSource.base))
        return false;
    state.codec = opj_create_decompress(format);
    if (!state.codec)
        return false;
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(state.codec, &parameters))
        return false;

    state.stream = opj_stream_create(kJ2kStreamChunkSize, OPJ_TRUE);
    if (!state.stream)
        return false;
    opj_stream_set_read_function(state.stream, J2kReadCallback);
    opj_stream_set_skip_function(state.stream, J2kSkipCallback);
    opj_stream_set_seek_function(state.stream, J2kSeekCallback);
    opj_stream_set_user_data(state.stream, &streamSource, nullptr);
    uint64_t size = streamSource.file->Size();
    opj_stream_set_user_data_length(state.stream, size > streamSource.base ? size - streamSource.base : 0);

    if (!opj_read_header(state.stream, state.codec, &state.decoded) || !state.decoded)
        return false;
    const uint32_t decodedComponents = DecodedComponents(state.decoded->numcomps);
    if (decodedComponents < state.decoded->numcomps) {
        const OPJ_UINT32 indices[3] = { 0, 1, 2 };
        if (!opj_set_decoded_components(state.codec, decodedComponents, indices, OPJ_FALSE))
            return false;
    }
    return true;
}

// The tile grid the codec read from the main header.
struct J2kTileGrid {
    uint64_t top = 0, height = 0, tiles = 0;
};

bool ReadTileGrid(opj_codec_t* codec, J2kTileGrid& grid)
{
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return false;
    grid.top = info->ty0;
    grid.height = info->tdy;
    grid.tiles = uint64_t { info->tw } * info->th;
    opj_destroy_cstr_info(&info);
    return grid.height > 0 && grid.tiles > 0;
}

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

JPEG2000HeaderCheck CheckJPEG2000Headers(ByteSource& source)
{
    JPEG2000HeaderCheck check;
    const uint64_t start = source.Tell();
    uint8_t signature[sizeof kJP2Signature] = {};
    const size_t signatureLength = source.Read(signature, sizeof signature);
    if (signatureLength == sizeof kJP2Signature && std::memcmp(signature, kJP2Signature, sizeof kJP2Signature) == 0)
        CheckJp2Headers(source, start, check);
    else if (signatureLength >= sizeof kJ2KSignature
        && std::memcmp(signature, kJ2KSignature, sizeof kJ2KSignature) == 0)
        CheckCodestream(source, start, source.Size(), check);
    return check;
}

namespace {

std::unique_ptr<Image> DecodeJPEG2000(ByteSource& source)
{
    if (!codecLoaded) {
        NoteDecodeFailure(DecodeFault::CodecOff);
        return nullptr;
    }
    if (codecFirstUse.exchange(false) && !CodecIsUsable()) {
        UnloadJPEG2000Codec();
        NoteDecodeFailure(DecodeFault::CodecOff, "the linked OpenJPEG is older than 2.1");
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
    if (!CheckJPEG2000Headers(source).withinLimits || !source.Seek(streamSource.base))
        return nullptr;

    J2kDecodeState state;
    if (!OpenCodec(state, streamSource, format))
        return nullptr;
    // The size was checked on the codestream's header; the codec's own reading of
    // it is checked again before the decoder allocates the components.
    if (state.decoded->x1 <= state.decoded->x0 || state.decoded->y1 <= state.decoded->y0)
        return nullptr;
    const uint64_t left = state.decoded->x0, top = state.decoded->y0;
    const uint64_t right = state.decoded->x1, bottom = state.decoded->y1;
    const size_t width = right - left, height = bottom - top;
    if (!CheckImageBounds(width, height) || !DecodeAdmits(width, height) || DecodeShouldStop())
        return nullptr;
    J2kTileGrid grid;
    if (!ReadTileGrid(state.codec, grid))
        return nullptr;
    auto image = std::make_unique<Image>();
    if (!image->Allocate(width, height))
        return nullptr;

    // The picture is decoded in bands of rows across its width, each band one call
    // of the codec, and the run is asked between bands (and by every read and
    // converted row): a tile is one call of the decoder however large it is, and a
    // single tile of a backdrop would otherwise keep a run that is asked to end
    // waiting for seconds. A band never crosses a row of tiles. A single-tile
    // picture is read once and its bands decoded from what the codec keeps of it;
    // with several tiles the codec decodes one area per opening, so each band
    // opens it again and reads the tiles the band reaches.
    const uint64_t bandRows = std::max<uint64_t>(1, kJpeg2000BandPixels / width);
    for (uint64_t bandTop = top; bandTop < bottom;) {
        const uint64_t tileRowEnd = grid.top + ((bandTop - grid.top) / grid.height + 1) * grid.height;
        const uint64_t bandBottom = std::min({ bandTop + bandRows, tileRowEnd, bottom });
        if (DecodeShouldStop())
            return nullptr;
        DecodeProgress(bandTop - top, bottom - top);
        // Counted as the band begins: a band the codec gives up on ran as far.
        CountDecodeWork((bandBottom - bandTop) * width);
        if (bandTop > top && grid.tiles > 1 && !OpenCodec(state, streamSource, format))
            return nullptr;
        if (!opj_set_decode_area(state.codec, state.decoded, static_cast<OPJ_INT32>(left),
                static_cast<OPJ_INT32>(bandTop), static_cast<OPJ_INT32>(right), static_cast<OPJ_INT32>(bandBottom))
            || !opj_decode(state.codec, state.stream, state.decoded)
            || !ConvertComponents(*state.decoded, left, top, bandTop - top, bandBottom - top, *image))
            return nullptr;
        bandTop = bandBottom;
    }
    if (!opj_end_decompress(state.codec, state.stream))
        return nullptr;
    return image;
}

} // namespace

std::unique_ptr<Image> DecodeJPEG2000Image(ByteSource& source)
{
    ClearDecodeFailure();
    return FinishDecode(DecodeJPEG2000(source));
}

} // namespace ImageLib
