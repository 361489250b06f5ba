// Picture files turned into 32-bit pixels and back: TGA, GIF, PNG, JPEG and JPEG 2000
// readers, the "_" alpha companion pictures, and PNG and JPEG writers. Every reader
// has two layers: a decoder over a ByteSource (so tests, fuzzers and benchmarks feed
// it bytes from memory) and the file reader that opens the picture through the
// pak-aware file functions and hands the decoder a source over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ImageLib {

class ByteSource;
class Image;

// The bounds of a picture, checked on its header before anything is allocated or
// decoded: at most 32767 pixels a side and 4096 × 4096 pixels in all (64 MB of
// pixels; the game's largest pictures are screens of 1024 × 768). A file of a few
// hundred bytes can declare a picture of gigabytes, whose decoding would take
// seconds and its memory more than the game has.
constexpr size_t kMaxImageSide = 32767;
constexpr size_t kMaxImagePixels = size_t { 4096 } * 4096;

// Whether a picture of that size is within both bounds.
constexpr bool FitsImageBounds(uint64_t width, uint64_t height)
{
    return width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels;
}

// What the program lets the decoders on one thread do while the limits are in
// place: `admit` is asked with the size a header declares, before the picture's
// pixels are allocated or any row is decoded (false refuses the picture), and
// `stop` between rows and reads (true abandons the picture). Every decoder asks
// through Image::Allocate and, where it decodes first, on its header; the
// limits are the loading thread's own, so loads on other threads keep theirs.
// `progress`, when given, is told how far the decoder has come through the file
// it reads (0 to 1), where it asks `stop`: a load's bar moves through a long
// decode. Limits nest: each in place is asked, the innermost first.
class ScopedDecodeLimits {
public:
    ScopedDecodeLimits(std::function<bool(uint64_t width, uint64_t height)> admit, std::function<bool()> stop,
        std::function<void(double fraction)> progress = {});
    ~ScopedDecodeLimits();
    ScopedDecodeLimits(const ScopedDecodeLimits&) = delete;
    ScopedDecodeLimits& operator=(const ScopedDecodeLimits&) = delete;

private:
    friend bool DecodeAdmits(uint64_t width, uint64_t height);
    friend bool DecodeShouldStop();
    friend void DecodeProgress(uint64_t done, uint64_t total);
    std::function<bool(uint64_t, uint64_t)> admit;
    std::function<bool()> stop;
    std::function<void(double)> progress;
    ScopedDecodeLimits* outer;
};
// The thread's limits (true and false without any).
bool DecodeAdmits(uint64_t width, uint64_t height);
bool DecodeShouldStop();
// A decoder's report of how far it has come: `done` of `total` (rows, bytes or
// bands), told to the thread's limits as a fraction.
void DecodeProgress(uint64_t done, uint64_t total);
// A decoder's report of the work it has just run: `pixels` passed over once (a
// row decoded, a band, the rows of a progressive JPEG's scan), added to the
// thread's ReadTotals::work as the work is done, so that a load's total sees a
// decode in progress (and stops it through its limits) and a refused decode
// counts what it ran before it was refused.
void CountDecodeWork(uint64_t pixels);

// Why the calling thread's last picture read gave no picture, for the loader to
// name the file once with its reason. Each decoder and GetImage begin with it
// cleared and leave it cleared when they give a picture; when they give none it
// holds the first cause found (a missing file gives way to any other).
enum class DecodeFault {
    None,
    Missing, // no file of that name
    Damaged, // not a picture its reader understands, or cut short
    OutsideBounds, // larger than a picture may be (FitsImageBounds)
    Refused, // the load's limits refused its size (the picture budget)
    TooCostly, // decoding it would take more than a picture may
    Stopped, // the run asked the decoder to stop
    PastLoadTotal, // the load it belongs to reached its total while it was decoded
    LoadTotalSpent, // the load it belongs to had reached its total before its decode began
    NoMemory, // its pixels could not be had
    CodecOff, // JPEG 2000 pictures are not read
};
struct DecodeFailure {
    DecodeFault fault = DecodeFault::None;
    uint64_t width = 0, height = 0; // the size the header declares, once read
    std::string detail; // what the reader found, in its own words ("" when nothing more)
    // One line saying why, without the file's name: "8192 x 8192 pixels, more than
    // the 4096 x 4096 a picture may have".
    std::string Describe() const;
};
const DecodeFailure& LastDecodeFailure();
void ClearDecodeFailure();
// Records a cause, unless one (other than a missing file) is recorded already.
void NoteDecodeFailure(DecodeFault fault, std::string detail = {}, uint64_t width = 0, uint64_t height = 0);
// A decoder's result: a picture clears the record, no picture without a cause
// records the file as damaged.
std::unique_ptr<Image> FinishDecode(std::unique_ptr<Image> image);
// FitsImageBounds, recording a picture outside them.
bool CheckImageBounds(uint64_t width, uint64_t height);

// The scans a JPEG may have. Each scan of a progressive file is a pass over all the
// picture's blocks, however few bytes it holds, so a small file of repeated scans
// of a large picture would keep the decoder busy for seconds; encoders write 10 or
// so (libjpeg's progression: 10 in colour, 6 in grey), and a file with more than
// this is refused when its next scan begins.
constexpr size_t kMaxJpegScans = 100;

// The longest file of each format that a picture within the bounds can need; a
// longer file is refused by its length before it is decoded, from the folder as
// from the pak archive (a sparse file counts by its length). Each is honest about
// the format's worst coding and generous about what an encoder may add, but far
// below the gigabytes of chunks, markers or junk a file may hold before its
// picture, which the decoders would otherwise read through.
//
// PNG: the filtered rows of the largest picture at 16-bit RGBA (8 bytes a pixel
// and a filter byte a row; an interlaced file's seven passes add fewer than two a
// row), deflated at worst 9 bits a byte (fixed codes; stored blocks cost less),
// one sixteenth more for chunk headers (image data in chunks of 256 bytes and
// up), and 16 MB of other chunks (colour profiles, text): 170 MB.
constexpr uint64_t kMaxPngRowDataBytes = 8 * uint64_t { kMaxImagePixels } + 2 * kMaxImageSide + 7;
constexpr uint64_t kMaxPngFileBytes = kMaxPngRowDataBytes * 9 / 8 * 17 / 16 + (uint64_t { 16 } << 20);
// The samples of four components (CMYK, the most encoders write) at full size,
// each side padded to whole blocks of the coarsest sampling (32 pixels).
constexpr uint64_t kMaxPaddedSamples = 4 * (uint64_t { kMaxImagePixels } + 32 * 2 * kMaxImageSide + 32 * 32);
// JPEG: each coefficient of a block coded once at its longest (a 16-bit code and
// 11 bits of value) is 216 bytes a block, 3.4 bytes a sample; 4 bytes a sample
// leave room for stuffed bytes, restart markers and a progressive file's scans
// (which share out the same coefficients' bits), and 16 MB for tables and
// application segments (profiles, EXIF): 305 MB.
constexpr uint64_t kMaxJpegFileBytes = 4 * kMaxPaddedSamples + (uint64_t { 16 } << 20);
// JPEG 2000: 4 bytes a sample as well (lossless 16-bit samples code to some
// 2.5: their bit-planes and the coder's overhead), and 16 MB for headers, boxes
// and markers: 305 MB.
constexpr uint64_t kMaxJpeg2000FileBytes = 4 * kMaxPaddedSamples + (uint64_t { 16 } << 20);
// GIF: a code of at most 12 bits for each pixel and as many clear codes, in
// sub-blocks of 255 bytes behind a length byte: 4 bytes a pixel, and 16 MB for
// colour tables and extension blocks: 80 MB (the frames after the first, which
// the reader never reads, count too).
constexpr uint64_t kMaxGifFileBytes = 4 * uint64_t { kMaxImagePixels } + (uint64_t { 16 } << 20);
// TGA: 4 bytes a pixel, and 1 MB for the 18-byte header, the image ID, a colour
// map (65535 entries of 4 bytes at most), the extension and developer areas and
// the footer: 65 MB.
constexpr uint64_t kMaxTgaFileBytes = 4 * uint64_t { kMaxImagePixels } + (uint64_t { 1 } << 20);

// The most each third-party decoder may hold at once, counted where it
// allocates, before it reads what it allocates for (the picture's own pixels
// are not in it: they are allocated by the reader, within the bounds and the
// load's limits). A decoder that would pass its cap gives no picture, its
// reason named ("decoding it would take more than a picture may (libjpeg
// would need more than 160 MB)").
//
// libpng: the widest row (32767 pixels at 16-bit RGBA, 256 KB) twice, for the row
// and the one above it that the filters read, with zlib's window and state and
// libpng's structures: 554 KB measured. The reader keeps no ancillary chunk:
// text, profiles and every chunk but the palette and its transparency are read
// past without being kept or inflated (libpng's chunk limits stand behind that:
// should one be kept, it keeps at most 32, none of more than kMaxPngChunkBytes
// once inflated).
constexpr size_t kPngDecoderBytes = size_t { 1 } << 20;
constexpr size_t kMaxPngChunkBytes = size_t { 4 } << 20;
// libjpeg: a progressive or multi-scan file keeps every coefficient of the
// picture (128 bytes a block of 64 samples: 2 bytes a sample, 4 components at
// most within the cap) until its last scan, 144 MB at the bounds with each side
// padded to the coarsest sampling's blocks, and its rows of samples for the
// widest picture a few MB more (four components, progressive: 128 MB measured at
// 4096 x 4096, 129 MB at 32767 x 512): 160 MB. The cap is also the library's own
// limit (max_memory_to_use).
constexpr size_t kJpegDecoderBytes = size_t { 160 } << 20;

// What a capped decoder held, counted where it allocated: the most at once and
// the largest request it refused (0 when none), of the calling thread's last
// PNG or JPEG decode.
struct DecoderMemoryUse {
    uint64_t cap = 0;
    uint64_t peak = 0;
    uint64_t refused = 0;
};
const DecoderMemoryUse& LastDecoderMemory();

// The count behind a decoder's allocator: Take before each block is allocated,
// Give when it is freed. Take refuses a block that would pass the cap, and notes
// the decoder's reason (DecodeFault::TooCostly) for the read.
class DecoderMemory {
public:
    DecoderMemory(const char* decoder, uint64_t cap);
    ~DecoderMemory(); // leaves its counts as the thread's LastDecoderMemory()
    DecoderMemory(const DecoderMemory&) = delete;
    DecoderMemory& operator=(const DecoderMemory&) = delete;

    bool Take(uint64_t bytes);
    void Give(uint64_t bytes);
    uint64_t Held() const { return held; }

private:
    const char* decoder;
    DecoderMemoryUse use;
    uint64_t held = 0;
};

// The pixels of a JPEG 2000 picture decoded in one call of the codec: the picture
// is decoded in bands of rows of about this many pixels, and the run is asked
// whether it goes on between them. A lossless band of this size takes some tens of
// milliseconds; a whole 4096 × 3000 tile, decoded in one call, took seconds.
constexpr size_t kJpeg2000BandPixels = size_t { 1 } << 18;

// A decoded picture: width × height pixels 0xAARRGGBB, rows from the top, each row
// directly after the previous one. The pixels belong to the picture and are freed by
// its destructor unless `bits` is cleared first (callers that lend their own pixels
// to a writer do that).
class Image {
public:
    Image() = default; // 0 × 0, without pixels
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Replaces the pixels by width × height new ones, all 0 (transparent black).
    // False, with the picture left as it was, when the size is outside the bounds
    // (FitsImageBounds), the thread's decode limits refuse it, or the memory cannot
    // be had. The pixels come from std::calloc and go to std::free.
    bool Allocate(size_t newWidth, size_t newHeight);

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    uint32_t* GetBits() const { return bits; }

    int32_t width = 0;
    int32_t height = 0;
    uint32_t* bits = nullptr;
};

// The colour (packed 0xRRGGBB) of a picture made from an alpha picture alone,
// unless the load names another.
constexpr uint32_t kDefaultAlphaOnlyColor = 0xFFFFFF;

// Reads a picture by name. Without an extension the readers are tried in the order
// .tga, .jpg, .png, .gif, .j2k, .jp2; with one only the reader of that extension is
// tried. With `alpha` set, "_" + the file name (or the name + "_") is read as an
// alpha picture and merged in; when only that alpha picture exists, every pixel
// takes `alphaOnlyColor` as its colour. An alpha picture of another size than the
// colour picture is not used: its size is checked on its header, and the picture
// refused there, before its pixels are decoded (an alpha picture alone has its
// size admitted on its header as any picture). The colour travels with the load, so loads
// on several threads never see each other's. The caller deletes the result; null
// when nothing could be read.
Image* GetImage(const std::string& fileName, bool alpha, uint32_t alphaOnlyColor = kDefaultAlphaOnlyColor);

// A picture file's refusal is remembered for the run by the file itself (its
// identity: PakFileIdentity), not by the name it was asked for by: the same file
// under another spelling of its path, in another case, or through a hard link is
// refused again at its open, with the same reason, without a byte of it read.
// Only what the file's own bytes decide is remembered (damaged, outside the
// bounds, too costly to decode); a refusal by a load's limits (the picture
// budget), a stop or a lack of memory is not. A file written again since is
// another file. At most kMostRememberedRefusals files are remembered.
constexpr size_t kMostRememberedRefusals = 4096;
size_t RememberedRefusalCount();
// Forgets them all (tests).
void ForgetRefusedFiles();

// While one lives on a thread, a picture file decoded there is kept, and a read
// of the same file again (under any name, as above) copies the kept picture
// instead of decoding the file: a load that names one picture many ways decodes
// it once. At most kReusedPictureBytes of pixels are kept, the oldest going first;
// they go with the scope.
constexpr uint64_t kReusedPictureBytes = uint64_t { kMaxImagePixels } * 4;
class ScopedPictureReuse {
public:
    ScopedPictureReuse();
    ~ScopedPictureReuse();
    ScopedPictureReuse(const ScopedPictureReuse&) = delete;
    ScopedPictureReuse& operator=(const ScopedPictureReuse&) = delete;

    // The innermost in place on the calling thread, or null.
    static ScopedPictureReuse* OfThisThread();
    bool Holds(const std::string& identity) const;
    // A copy of the picture kept for the file, its size admitted by the thread's
    // limits as a decoded one's; null when none is kept, or the copy is refused.
    std::unique_ptr<Image> Copy(const std::string& identity) const;
    // Keeps a copy of the file's picture, unless it is larger than all it may keep.
    void Keep(const std::string& identity, const Image& image);
    size_t KeptCount() const { return kept.size(); }

private:
    struct Kept {
        std::string identity;
        std::unique_ptr<Image> image;
    };
    std::vector<Kept> kept; // the oldest first
    uint64_t keptBytes = 0;
    ScopedPictureReuse* outer;
};

// What the picture readers of the calling thread did in the run: the files whose
// bytes they decoded, the bytes read of them, the pixels of the pictures they
// gave, and the decoders' work: the pixels each pass over a picture went through
// (a progressive JPEG's every scan, an interlaced PNG's every pass, a JPEG 2000
// picture's every band), counted as it runs (CountDecodeWork), a refused or
// stopped decode's as far as it went. A file refused again or copied from a
// kept picture (above) adds nothing.
struct ReadTotals {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t pixels = 0;
    uint64_t work = 0;
};
const ReadTotals& ThreadReadTotals();

// Told of every picture file a reader opened, on the thread that read it: the
// file's name, how far into the file the reader had got when it ended, and the
// pixels of the picture it gave (0 when none); a file refused again or copied
// from a kept picture is told with 0 bytes read. For checks of which thread
// decodes what; nobody is told by default. The watcher must be safe on any thread.
using ReadWatcher = void (*)(const std::string& fileName, uint64_t bytesRead, uint64_t pixels);
void SetReadWatcher(ReadWatcher watcher);

// The file readers: a full file name in, a new picture or null out, the reason in
// LastDecodeFailure(). A file longer than its format can need (kMaxPngFileBytes
// and the others above) is refused by its length, before a byte of it is read.
Image* ReadTGAImage(const std::string& fileName);
Image* ReadJPEGImage(const std::string& fileName);
Image* ReadPNGImage(const std::string& fileName);
Image* ReadGIFImage(const std::string& fileName);
Image* ReadJPEG2000Image(const std::string& fileName);

// The writers: 8-bit RGBA PNG, and RGB JPEG at quality 80 (alpha dropped). The file
// is written beside its final name and renamed over it, so a failed write keeps an
// older file; missing folders are created. False when anything fails.
// PNG files are packed as small as zlib's default level and libpng's choice of row
// filter make them, or, for files that matter less for their size than for the time
// of writing them (caches), at zlib's fastest level with one cheap row filter: some
// five times faster, the file a few times larger. Both read back the same pixels.
enum class PNGPacking { Smallest, Fastest };
bool WritePNGImage(const std::string& fileName, const Image& image, PNGPacking packing = PNGPacking::Smallest);
bool WriteJPEGImage(const std::string& fileName, const Image& image);

// The JPEG 2000 codec switch. The application turns it on at construction and off at
// shutdown; while it is off, or after the codec proved unusable on its first use,
// JPEG 2000 pictures are not read.
void LoadJPEG2000Codec();
void UnloadJPEG2000Codec();
bool IsJPEG2000CodecLoaded();

// The decoders behind the file readers, over any byte source. Each reads from the
// source's current position to the end of its picture and returns null for what it
// cannot decode.
std::unique_ptr<Image> DecodeTGAImage(ByteSource& source);
std::unique_ptr<Image> DecodeGIFImage(ByteSource& source);
std::unique_ptr<Image> DecodePNGImage(ByteSource& source);
std::unique_ptr<Image> DecodeJPEGImage(ByteSource& source);
// Needs the codec switch on; tells J2K codestreams and JP2 files apart by their
// first bytes.
std::unique_ptr<Image> DecodeJPEG2000Image(ByteSource& source);

// The JPEG 2000 reader's check of a file's headers before the codec reads them, from
// the source's position: the image, tile grid and components, and an upper bound of
// the decoder's memory from the coding styles the decoder will use. The check's own
// work is bounded whatever the headers repeat: at most four coding styles are
// weighed per tile-component (the main header's and the tile's default and
// component styles), so it costs no more than the decoding it guards.
struct JPEG2000HeaderCheck {
    bool withinLimits = false;
    uint64_t decoderBytes = 0; // estimated; 0 when the headers were refused before
    uint64_t stylesWeighed = 0; // tile-component coding styles weighed
};
JPEG2000HeaderCheck CheckJPEG2000Headers(ByteSource& source);

// The encoders behind the writers: the whole file in memory. False when the library
// reports an error or the picture has no pixels to write.
bool EncodePNGImage(const Image& image, std::vector<uint8_t>& file, PNGPacking packing = PNGPacking::Smallest);
bool EncodeJPEGImage(const Image& image, std::vector<uint8_t>& file);

} // namespace ImageLib
