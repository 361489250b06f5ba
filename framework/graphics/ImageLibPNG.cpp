// PNG reading and writing through libpng. Every colour type comes out as 4 bytes per
// pixel in memory order blue, green, red, alpha: palettes, low bit depths and
// transparency chunks are expanded, 16-bit channels are cut to their high byte,
// interlaced files are de-interlaced and pictures without alpha get an opaque one.
//
// The reader keeps libpng to what the picture needs: every block it allocates is
// counted against kPngDecoderBytes, every ancillary chunk but the transparency
// chunk (text, compressed text, profiles and the rest) is read past without being
// kept or inflated, and each read asks whether the run goes on, so chunks before
// the picture are walked no further than a stop.
//
// libpng reports errors by a long jump back to the frame that called setjmp. Those
// frames hold no object with a destructor: whatever must survive the jump lives in a
// state record owned by the caller.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <string>

namespace ImageLib {

namespace {

// libpng's errors end the read without a word on standard error: the message
// becomes the reason the read failed, which the loader gives with the file's
// name (a cause found first, a refusal by the picture budget among them, stands).
void NotePngError(png_const_charp message)
{
    const std::string text = message ? message : "";
    // An image data chunk longer than the picture's rows can need is refused on
    // its header, unread.
    if (text.find("chunk data is too large") != std::string::npos)
        NoteDecodeFailure(DecodeFault::TooCostly, text);
    else
        NoteDecodeFailure(
            text.find("user limit") != std::string::npos ? DecodeFault::OutsideBounds : DecodeFault::Damaged, text);
}

// Nor are its warnings printed; the one that refuses a picture past the side
// bound (libpng's user limits) is the reason the read then fails.
void PngReadWarning(png_structp, png_const_charp message)
{
    if (message && std::string(message).find("user limit") != std::string::npos)
        NoteDecodeFailure(DecodeFault::OutsideBounds, message);
}

// No object with a destructor lives in this frame when it jumps.
[[noreturn]] void PngReadError(png_structp png, png_const_charp message)
{
    NotePngError(message);
    png_longjmp(png, 1);
}

void PngReadCallback(png_structp png, png_bytep data, size_t length)
{
    if (DecodeShouldStop())
        png_error(png, "Stopped");
    auto* source = static_cast<ByteSource*>(png_get_io_ptr(png));
    if (source->Read(data, length) != length)
        png_error(png, "Read Error");
}

// libpng's allocator: each block carries its size ahead of it, so that its
// freeing is counted too. A block past the cap is refused (libpng then gives up
// the picture, or skips what it wanted it for), its reason noted.
struct alignas(std::max_align_t) PngBlockHeader {
    size_t size;
};

png_voidp PngAllocate(png_structp png, png_alloc_size_t size)
{
    auto* memory = static_cast<DecoderMemory*>(png_get_mem_ptr(png));
    if (!memory->Take(size))
        return nullptr;
    auto* header = static_cast<PngBlockHeader*>(std::malloc(sizeof(PngBlockHeader) + size));
    if (!header) {
        memory->Give(size);
        return nullptr;
    }
    header->size = size;
    return header + 1;
}

void PngFree(png_structp png, png_voidp block)
{
    if (!block)
        return;
    auto* header = static_cast<PngBlockHeader*>(block) - 1;
    static_cast<DecoderMemory*>(png_get_mem_ptr(png))->Give(header->size);
    std::free(header);
}

struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Image* image = nullptr;
};

// Reads the whole picture into state.image; false when libpng gave up.
bool ReadPNGRows(PngReadState& state, ByteSource& source)
{
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_read_fn(png, &source, PngReadCallback);
    // libpng refuses a larger header itself, before any row is allocated.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    // No ancillary chunk is kept: every one libpng knows (but the palette's
    // transparency, which the pixels need) and every one it does not is read
    // past without being stored or inflated. Should one be kept all the same,
    // libpng keeps few, and none larger than the chunk bound.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(png, 32);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // libpng bounds only the sides: the pixel count is refused here, before a row is read.
    if (!CheckImageBounds(width, height) || !DecodeAdmits(width, height))
        png_error(png, "Picture too large");

    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t { width } * 4)
        png_error(png, "Unexpected row size");

    state.image = new Image;
    if (!state.image->Allocate(width, height))
        png_error(png, "Picture too large");
    // An interlaced file delivers every row once per pass; each pass adds its pixels
    // to the row as the earlier passes left it.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            if (DecodeShouldStop())
                png_error(png, "Stopped");
            DecodeProgress(uint64_t { height } * pass + y, uint64_t { height } * passes);
            png_read_row(png, reinterpret_cast<png_bytep>(state.image->bits + size_t { y } * width), nullptr);
            CountDecodeWork(width);
        }
    png_read_end(png, nullptr);
    return true;
}

void PngWriteCallback(png_structp png, png_bytep data, size_t length)
{
    auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        file->insert(file->end(), data, data + length);
    } catch (...) {
        stored = false;
    }
    if (!stored)
        png_error(png, "Write Error");
}

void PngFlushCallback(png_structp)
{
}

struct PngWriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool WritePNGRows(PngWriteState& state, const Image& image, std::vector<uint8_t>& file, PNGPacking packing)
{
    png_structp png = state.png;
    png_infop info = state.info;
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_write_fn(png, &file, PngWriteCallback, PngFlushCallback);
    if (packing == PNGPacking::Fastest) {
        // Each row less the one above: one pass over the row instead of trying all
        // five filters, and on smooth pictures (blurred backdrops) nearly as small.
        png_set_compression_level(png, Z_BEST_SPEED);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_color_8 significantBits {};
    significantBits.red = significantBits.green = significantBits.blue = significantBits.alpha = 8;
    png_set_sBIT(png, info, &significantBits);
    png_set_bgr(png);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < image.height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(image.bits + size_t(y) * size_t(image.width)));
    png_write_end(png, info);
    return true;
}

std::unique_ptr<Image> DecodePNG(ByteSource& source)
{
    DecoderMemory memory("libpng", kPngDecoderBytes);
    PngReadState state;
    state.png = png_create_read_struct_2(
        PNG_LIBPNG_VER_STRING, nullptr, PngReadError, PngReadWarning, &memory, PngAllocate, PngFree);
    if (!state.png)
        return nullptr;
    state.info = png_create_info_struct(state.png);
    bool read = state.info && ReadPNGRows(state, source);
    png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr, nullptr);
    std::unique_ptr<Image> image(state.image);
    if (!read)
        return nullptr;
    return image;
}

} // namespace

std::unique_ptr<Image> DecodePNGImage(ByteSource& source)
{
    ClearDecodeFailure();
    return FinishDecode(DecodePNG(source));
}

bool EncodePNGImage(const Image& image, std::vector<uint8_t>& file, PNGPacking packing)
{
    file.clear();
    if (!image.bits || image.width <= 0 || image.height <= 0)
        return false;
    PngWriteState state;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!state.png)
        return false;
    state.info = png_create_info_struct(state.png);
    bool written = state.info && WritePNGRows(state, image, file, packing);
    png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
    if (!written)
        file.clear();
    return written;
}

} // namespace ImageLib
