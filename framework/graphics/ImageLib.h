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
class ScopedDecodeLimits {
public:
    ScopedDecodeLimits(std::function<bool(uint64_t width, uint64_t height)> admit, std::function<bool()> stop);
    ~ScopedDecodeLimits();
    ScopedDecodeLimits(const ScopedDecodeLimits&) = delete;
    ScopedDecodeLimits& operator=(const ScopedDecodeLimits&) = delete;

private:
    friend bool DecodeAdmits(uint64_t width, uint64_t height);
    friend bool DecodeShouldStop();
    std::function<bool(uint64_t, uint64_t)> admit;
    std::function<bool()> stop;
    ScopedDecodeLimits* outer;
};
// The thread's limits (true and false without any).
bool DecodeAdmits(uint64_t width, uint64_t height);
bool DecodeShouldStop();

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
// takes `alphaOnlyColor` as its colour. The colour travels with the load, so loads
// on several threads never see each other's. The caller deletes the result; null
// when nothing could be read.
Image* GetImage(const std::string& fileName, bool alpha, uint32_t alphaOnlyColor = kDefaultAlphaOnlyColor);

// Told of every picture file a reader opened, on the thread that read it: the
// file's name, how far into the file the reader had got when it ended, and the
// pixels of the picture it gave (0 when none). For checks of which thread decodes
// what; nobody is told by default. The watcher must be safe on any thread.
using ReadWatcher = void (*)(const std::string& fileName, uint64_t bytesRead, uint64_t pixels);
void SetReadWatcher(ReadWatcher watcher);

// The file readers: a full file name in, a new picture or null out. None says why it
// failed.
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
