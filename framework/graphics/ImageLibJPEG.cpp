// JPEG reading and writing through libjpeg. The reader feeds libjpeg from a byte
// source in 4096-byte reads and takes the pixels one scanline at a time, colour and
// greyscale files alike as opaque 0xAARRGGBB; the writer stores RGB at quality 80
// with optimised entropy coding, dropping alpha.
//
// The reader keeps libjpeg to what the picture needs: its memory manager is wrapped
// so that every request is counted against kJpegDecoderBytes before it is passed
// on (the whole picture's coefficients that a progressive file keeps among them),
// and the source asks whether the run goes on before each read, so junk between
// markers and skipped segments are walked no further than a stop.
//
// libjpeg reports errors through the error manager's exit routine, which prints the
// message and long-jumps back to the frame that called setjmp. Those frames hold no
// object with a destructor: whatever must survive the jump lives in a state record
// owned by the caller.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace ImageLib {

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
};

// The message becomes the reason the read failed, which the loader gives with
// the file's name; nothing is printed.
[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, message);
    // Memory refused (by the cap, which has named it, or by the library's own
    // limit, which would take more for its arrays than it may) is no damage.
    const int code = info->err->msg_code;
    NoteDecodeFailure(
        code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? DecodeFault::TooCostly : DecodeFault::Damaged,
        message);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->recovery, 1);
}

// The reader's memory manager: libjpeg's own, each method that allocates
// wrapped to count its request first. A virtual array is counted whole when it
// is requested (it is realized in memory, never in a backing store); a pool's
// count ends when the pool is freed.
struct JpegMemory {
    DecoderMemory* memory = nullptr;
    uint64_t held[JPOOL_NUMPOOLS] = {};
    jpeg_memory_mgr original {};
};

JpegMemory& MemoryOf(j_common_ptr info)
{
    return *static_cast<JpegMemory*>(info->client_data);
}

// Counts a request, or refuses it through the error manager (the cap names the
// reason). A request of an unknown pool is left to the manager, which refuses it.
void TakeJpegMemory(j_common_ptr info, int pool, uint64_t bytes)
{
    if (pool < 0 || pool >= JPOOL_NUMPOOLS)
        return;
    JpegMemory& memory = MemoryOf(info);
    if (!memory.memory->Take(bytes))
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    memory.held[pool] += bytes;
}

uint64_t RowsBytes(JDIMENSION rows, uint64_t rowBytes)
{
    return uint64_t { rows } * (rowBytes + sizeof(void*));
}

void* JpegAllocSmall(j_common_ptr info, int pool, size_t size)
{
    TakeJpegMemory(info, pool, size);
    return MemoryOf(info).original.alloc_small(info, pool, size);
}

void* JpegAllocLarge(j_common_ptr info, int pool, size_t size)
{
    TakeJpegMemory(info, pool, size);
    return MemoryOf(info).original.alloc_large(info, pool, size);
}

JSAMPARRAY JpegAllocSampleRows(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows)
{
    TakeJpegMemory(info, pool, RowsBytes(rows, uint64_t { samplesPerRow } * sizeof(JSAMPLE)));
    return MemoryOf(info).original.alloc_sarray(info, pool, samplesPerRow, rows);
}

JBLOCKARRAY JpegAllocBlockRows(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows)
{
    TakeJpegMemory(info, pool, RowsBytes(rows, uint64_t { blocksPerRow } * sizeof(JBLOCK)));
    return MemoryOf(info).original.alloc_barray(info, pool, blocksPerRow, rows);
}

jvirt_sarray_ptr JpegRequestSampleArray(
    j_common_ptr info, int pool, boolean preZero, JDIMENSION samplesPerRow, JDIMENSION rows, JDIMENSION access)
{
    TakeJpegMemory(info, pool, RowsBytes(rows, uint64_t { samplesPerRow } * sizeof(JSAMPLE)));
    return MemoryOf(info).original.request_virt_sarray(info, pool, preZero, samplesPerRow, rows, access);
}

jvirt_barray_ptr JpegRequestBlockArray(
    j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION access)
{
    TakeJpegMemory(info, pool, RowsBytes(rows, uint64_t { blocksPerRow } * sizeof(JBLOCK)));
    return MemoryOf(info).original.request_virt_barray(info, pool, preZero, blocksPerRow, rows, access);
}

void JpegFreePool(j_common_ptr info, int pool)
{
    JpegMemory& memory = MemoryOf(info);
    if (pool >= 0 && pool < JPOOL_NUMPOOLS) {
        memory.memory->Give(memory.held[pool]);
        memory.held[pool] = 0;
    }
    memory.original.free_pool(info, pool);
}

// Wraps the manager jpeg_create_decompress made; `memory` outlives the
// decompressor.
void CapJpegMemory(j_decompress_ptr info, JpegMemory& memory)
{
    jpeg_memory_mgr* manager = info->mem;
    memory.original = *manager;
    manager->alloc_small = JpegAllocSmall;
    manager->alloc_large = JpegAllocLarge;
    manager->alloc_sarray = JpegAllocSampleRows;
    manager->alloc_barray = JpegAllocBlockRows;
    manager->request_virt_sarray = JpegRequestSampleArray;
    manager->request_virt_barray = JpegRequestBlockArray;
    manager->free_pool = JpegFreePool;
    manager->max_memory_to_use = static_cast<long>(kJpegDecoderBytes);
}

// libjpeg's warnings (a file cut short, stray bytes) are not printed either: the
// picture is read as far as it goes.
void JpegQuiet(j_common_ptr)
{
}

constexpr size_t kPakSourceBufferSize = 4096;

struct PakSourceManager {
    jpeg_source_mgr base;
    ByteSource* file;
    JOCTET* buffer;
    bool startOfFile;
    // The bytes from the decode's start to the end, and those handed to libjpeg:
    // how far a decode has come (a progressive file's scans follow one another
    // through it).
    uint64_t length;
    uint64_t delivered;
};

PakSourceManager* SourceOf(j_decompress_ptr info)
{
    return reinterpret_cast<PakSourceManager*>(info->src);
}

void PakSourceInit(j_decompress_ptr info)
{
    SourceOf(info)->startOfFile = true;
}

boolean PakSourceFill(j_decompress_ptr info)
{
    // Asked before every read, skips of segments among them (they read through
    // here), so that no length of junk or segments before the picture holds a
    // stop.
    if (DecodeShouldStop())
        std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->recovery, 1);
    PakSourceManager* source = SourceOf(info);
    DecodeProgress(source->delivered, source->length);
    size_t count = source->file->Read(source->buffer, kPakSourceBufferSize);
    source->delivered += count;
    if (count == 0) {
        if (source->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        // A file cut short ends as if its end-of-image marker had come.
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

void PakSourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    PakSourceManager* source = SourceOf(info);
    while (count > static_cast<long>(source->base.bytes_in_buffer)) {
        count -= static_cast<long>(source->base.bytes_in_buffer);
        PakSourceFill(info);
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= static_cast<size_t>(count);
}

void PakSourceTerminate(j_decompress_ptr)
{
}

void PakSourceSetup(j_decompress_ptr info, ByteSource* file)
{
    if (!info->src) {
        auto* source = static_cast<PakSourceManager*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(PakSourceManager)));
        source->buffer = static_cast<JOCTET*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kPakSourceBufferSize));
        info->src = &source->base;
    }
    PakSourceManager* source = SourceOf(info);
    source->base.init_source = PakSourceInit;
    source->base.fill_input_buffer = PakSourceFill;
    source->base.skip_input_data = PakSourceSkip;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = PakSourceTerminate;
    source->file = file;
    const uint64_t start = file->Tell(), end = file->Size();
    source->length = end > start ? end - start : 0;
    source->delivered = 0;
    source->base.bytes_in_buffer = 0;
    source->base.next_input_byte = nullptr;
}

bool CanOutputPixelsDirectly(j_decompress_ptr info)
{
#ifdef JCS_EXTENSIONS
    return info->jpeg_color_space == JCS_YCbCr || info->jpeg_color_space == JCS_RGB
        || info->jpeg_color_space == JCS_GRAYSCALE;
#else
    (void)info;
    return false;
#endif
}

// libjpeg's progress monitor, with the work counted of the decode so far: the
// pixels of the rows of blocks taken in, over every scan.
struct JpegProgress {
    jpeg_progress_mgr base;
    uint64_t counted = 0;
};

struct JpegReadState {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    JpegProgress progress;
    JpegMemory memory;
    Image* image = nullptr;
};

// libjpeg calls the progress monitor for every row of blocks it takes in, so a
// file is refused as soon as it begins one scan more than kMaxJpegScans, before
// that scan's pass over the picture's blocks.
void JpegScanLimit(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    // libjpeg calls this between rows of every pass, the passes over a
    // progressive file's scans among them: the place to give up a picture the
    // run no longer wants.
    if (info->input_scan_number > static_cast<int>(kMaxJpegScans))
        NoteDecodeFailure(DecodeFault::TooCostly, "more than " + std::to_string(kMaxJpegScans) + " scans");
    if (info->input_scan_number > static_cast<int>(kMaxJpegScans) || DecodeShouldStop())
        std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->recovery, 1);
    // Each scan is a pass over every block whatever its bytes: a file of scans of
    // few bytes moves by its scans (of the most it may have), one of large scans
    // by its bytes (the source's reads).
    const uint64_t rows = info->total_iMCU_rows;
    if (rows == 0 || info->input_scan_number <= 0)
        return;
    const uint64_t position
        = uint64_t(info->input_scan_number - 1) * rows + std::min<uint64_t>(info->input_iMCU_row, rows);
    DecodeProgress(position, kMaxJpegScans * rows);
    // The work: every scan's rows of blocks taken in are a pass over their
    // pixels, whatever bytes the scan held.
    auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
    const uint64_t reached = position * (uint64_t { info->image_width } * info->image_height) / rows;
    if (reached > progress->counted) {
        CountDecodeWork(reached - progress->counted);
        progress->counted = reached;
    }
}

bool ReadJPEGRows(JpegReadState& state, ByteSource& source)
{
    j_decompress_ptr info = &state.info;
    info->err = jpeg_std_error(&state.error.base);
    state.error.base.error_exit = JpegErrorExit;
    state.error.base.output_message = JpegQuiet;
    if (setjmp(state.error.recovery))
        return false;

    // jpeg_create_decompress keeps the client data: the wrapped manager's counts.
    info->client_data = &state.memory;
    jpeg_create_decompress(info);
    CapJpegMemory(info, state.memory);
    state.progress = {};
    state.progress.base.progress_monitor = JpegScanLimit;
    info->progress = &state.progress.base;
    PakSourceSetup(info, &source);
    jpeg_read_header(info, TRUE);
    // Refused before libjpeg sizes its own buffers for the picture.
    if (!CheckImageBounds(info->image_width, info->image_height)
        || !DecodeAdmits(info->image_width, info->image_height))
        return false;
    // libjpeg-turbo can write the pixels straight in their final layout (the same
    // conversion, alpha 0xFF), which spares a pass over every row; four-component
    // files keep the default output.
    const bool direct = CanOutputPixelsDirectly(info);
#ifdef JCS_EXTENSIONS
    if (direct)
        info->out_color_space = JCS_EXT_BGRA;
#endif
    jpeg_start_decompress(info);

    const size_t width = info->output_width;
    if (direct) {
        state.image = new Image;
        if (!state.image->Allocate(width, info->output_height))
            return false;
        while (info->output_scanline < info->output_height) {
            JSAMPROW out = reinterpret_cast<JSAMPROW>(state.image->bits + size_t { info->output_scanline } * width);
            if (jpeg_read_scanlines(info, &out, 1) != 1)
                return false;
        }
        jpeg_finish_decompress(info);
        return true;
    }

    const int components = info->output_components;
    JSAMPARRAY row = (*info->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, static_cast<JDIMENSION>(width * components), 1);
    state.image = new Image;
    if (!state.image->Allocate(width, info->output_height))
        return false;

    while (info->output_scanline < info->output_height) {
        uint32_t* out = state.image->bits + size_t { info->output_scanline } * width;
        if (jpeg_read_scanlines(info, row, 1) != 1)
            return false;
        const JSAMPLE* samples = row[0];
        if (components == 1) {
            for (size_t x = 0; x < width; ++x)
                out[x] = 0xFF000000u | uint32_t { samples[x] } * 0x010101u;
        } else {
            // Three or more samples: the first three are red, green and blue, so a
            // four-component (CMYK) file is read as if it had three.
            for (size_t x = 0; x < width; ++x, samples += components)
                out[x] = 0xFF000000u | uint32_t { samples[0] } << 16 | uint32_t { samples[1] } << 8 | samples[2];
        }
    }
    jpeg_finish_decompress(info);
    return true;
}

// The writer's destination: the compressed bytes are gathered in memory.
constexpr size_t kDestinationBufferSize = 4096;

struct VectorDestination {
    jpeg_destination_mgr base;
    std::vector<uint8_t>* file;
    JOCTET buffer[kDestinationBufferSize];
};

VectorDestination* DestinationOf(j_compress_ptr info)
{
    return reinterpret_cast<VectorDestination*>(info->dest);
}

void AppendToFile(j_compress_ptr info, size_t count)
{
    VectorDestination* destination = DestinationOf(info);
    bool stored = true;
    try {
        destination->file->insert(destination->file->end(), destination->buffer, destination->buffer + count);
    } catch (...) {
        stored = false;
    }
    if (!stored)
        ERREXIT(info, JERR_FILE_WRITE);
}

void DestinationInit(j_compress_ptr info)
{
    VectorDestination* destination = DestinationOf(info);
    destination->base.next_output_byte = destination->buffer;
    destination->base.free_in_buffer = kDestinationBufferSize;
}

boolean DestinationEmpty(j_compress_ptr info)
{
    // libjpeg asks for the whole buffer to be taken, whatever next_output_byte says.
    AppendToFile(info, kDestinationBufferSize);
    DestinationInit(info);
    return TRUE;
}

void DestinationTerminate(j_compress_ptr info)
{
    AppendToFile(info, kDestinationBufferSize - DestinationOf(info)->base.free_in_buffer);
}

struct JpegWriteState {
    jpeg_compress_struct info;
    JpegErrorManager error;
};

bool WriteJPEGRows(JpegWriteState& state, const Image& image, std::vector<uint8_t>& file)
{
    j_compress_ptr info = &state.info;
    info->err = jpeg_std_error(&state.error.base);
    state.error.base.error_exit = JpegErrorExit;
    state.error.base.output_message = JpegQuiet;
    if (setjmp(state.error.recovery))
        return false;

    jpeg_create_compress(info);
    auto* destination = static_cast<VectorDestination*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(VectorDestination)));
    destination->base.init_destination = DestinationInit;
    destination->base.empty_output_buffer = DestinationEmpty;
    destination->base.term_destination = DestinationTerminate;
    destination->file = &file;
    info->dest = &destination->base;

    info->image_width = static_cast<JDIMENSION>(image.width);
    info->image_height = static_cast<JDIMENSION>(image.height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    info->optimize_coding = TRUE;
    jpeg_set_quality(info, 80, TRUE);
    jpeg_start_compress(info, TRUE);

    const size_t width = static_cast<size_t>(image.width);
    JSAMPARRAY row = (*info->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, static_cast<JDIMENSION>(width * 3), 1);
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        const uint32_t* pixels = image.bits + y * width;
        JSAMPLE* samples = row[0];
        for (size_t x = 0; x < width; ++x, samples += 3) {
            samples[0] = static_cast<JSAMPLE>(pixels[x] >> 16);
            samples[1] = static_cast<JSAMPLE>(pixels[x] >> 8);
            samples[2] = static_cast<JSAMPLE>(pixels[x]);
        }
        jpeg_write_scanlines(info, row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

std::unique_ptr<Image> DecodeJPEG(ByteSource& source)
{
    DecoderMemory memory("libjpeg", kJpegDecoderBytes);
    JpegReadState state;
    state.memory.memory = &memory;
    std::memset(&state.info, 0, sizeof state.info);
    bool read = ReadJPEGRows(state, source);
    // Safe on a decompressor that was never created: it finds no memory manager.
    jpeg_destroy_decompress(&state.info);
    std::unique_ptr<Image> image(state.image);
    if (!read)
        return nullptr;
    return image;
}

} // namespace

std::unique_ptr<Image> DecodeJPEGImage(ByteSource& source)
{
    ClearDecodeFailure();
    return FinishDecode(DecodeJPEG(source));
}

bool EncodeJPEGImage(const Image& image, std::vector<uint8_t>& file)
{
    file.clear();
    if (!image.bits || image.width <= 0 || image.height <= 0)
        return false;
    JpegWriteState state;
    std::memset(&state.info, 0, sizeof state.info);
    bool written = WriteJPEGRows(state, image, file);
    jpeg_destroy_compress(&state.info);
    if (!written)
        file.clear();
    return written;
}

} // namespace ImageLib
