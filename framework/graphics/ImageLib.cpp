// Reading pictures by name through the pak-aware file functions, so that a picture
// may come from the pak archive or from disk: the reader chosen by extension, the
// "_" alpha companion merged in, and the writers' files replaced atomically.
#include "framework/graphics/ImageLib.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/ImageLibByteSource.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace ImageLib {

namespace {

// The opener's bound for a picture file lets every format's own bound through.
static_assert(
    std::max({ kMaxPngFileBytes, kMaxJpegFileBytes, kMaxJpeg2000FileBytes, kMaxGifFileBytes, kMaxTgaFileBytes })
    <= platform::files::kPicture.bound);

thread_local DecoderMemoryUse lastDecoderMemory;

std::atomic<ReadWatcher> gReadWatcher { nullptr };

// Opens the file and, unless it is longer than any picture of its format within
// the bounds needs (`longest`), lets the decoder read it; closes it.
Image* ReadWith(
    const std::string& fileName, std::unique_ptr<Image> (*decode)(ByteSource&), const char* format, uint64_t longest)
{
    const auto refuseLength = [&](uint64_t length) {
        NoteDecodeFailure(DecodeFault::TooCostly,
            "the file is " + platform::DescribeBytes(length) + ", longer than the " + platform::DescribeBytes(longest)
                + " a " + format + " file of a picture within the bounds can need");
    };
    PakFileHandle* file = PakFileOpen(fileName, "rb", platform::files::kPicture);
    if (!file) {
        // A file on disk past the opener's bound is past its format's too.
        platform::FindData found;
        if (PakFileLastFault() == platform::OpenFault::kTooLarge && platform::FindFile(fileName, found))
            refuseLength(found.fileSize);
        else
            NoteDecodeFailure(DecodeFault::Missing);
        return nullptr;
    }
    std::unique_ptr<Image> image;
    {
        PakByteSource source(file);
        const uint64_t length = source.Size();
        if (length > longest)
            refuseLength(length);
        else
            image = decode(source);
    }
    if (ReadWatcher watcher = gReadWatcher.load(std::memory_order_acquire)) {
        const long reached = PakFileTell(file);
        watcher(fileName, reached > 0 ? uint64_t(reached) : 0,
            image ? uint64_t(image->width > 0 ? image->width : 0) * uint64_t(image->height > 0 ? image->height : 0)
                  : 0);
    }
    PakFileClose(file);
    return image.release();
}

struct Reader {
    const char* extension;
    Image* (*read)(const std::string&);
};

// The order in which a name without extension is tried.
constexpr Reader kReaders[] = {
    { ".tga", ReadTGAImage },
    { ".jpg", ReadJPEGImage },
    { ".png", ReadPNGImage },
    { ".gif", ReadGIFImage },
    { ".j2k", ReadJPEG2000Image },
    { ".jp2", ReadJPEG2000Image },
};

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// The position after the last folder separator: where the file part starts.
size_t FilePartStart(const std::string& name)
{
    size_t separator = name.find_last_of("\\/");
    return separator == std::string::npos ? 0 : separator + 1;
}

std::unique_ptr<Image> ReadByExtension(const std::string& name)
{
    // A dot before the file part belongs to a folder name, not to an extension.
    size_t dot = name.rfind('.');
    bool hasExtension = dot != std::string::npos && dot >= FilePartStart(name);
    std::string extension = hasExtension ? name.substr(dot) : std::string();
    std::string base = hasExtension ? name.substr(0, dot) : name;
    for (const Reader& reader : kReaders) {
        if (hasExtension && !EqualsNoCase(extension, reader.extension))
            continue;
        if (Image* image = reader.read(base + reader.extension))
            return std::unique_ptr<Image>(image);
    }
    NoteDecodeFailure(DecodeFault::Missing); // no reader for its extension
    return nullptr;
}

bool WriteAtomically(const std::string& fileName, const std::vector<uint8_t>& file)
{
    return platform::WriteFileAtomically(fileName, file.data(), file.size());
}

} // namespace

void SetReadWatcher(ReadWatcher watcher)
{
    gReadWatcher.store(watcher, std::memory_order_release);
}

Image* GetImage(const std::string& fileName, bool alpha, uint32_t alphaOnlyColor)
{
    ClearDecodeFailure();
    std::unique_ptr<Image> colour = ReadByExtension(fileName);
    if (!alpha)
        return colour.release();
    // A missing alpha picture is no failure: what the colour picture's read
    // found stands.
    const DecodeFailure colourFailure = LastDecodeFailure();

    // "images/fish" has its alpha in "images/_fish", else in "images/fish_".
    const size_t filePart = FilePartStart(fileName);
    std::string companion = fileName.substr(0, filePart) + "_" + fileName.substr(filePart);
    std::unique_ptr<Image> alphaImage(GetImage(companion, false));
    if (!alphaImage)
        alphaImage.reset(GetImage(fileName + "_", false));
    if (!alphaImage) {
        ClearDecodeFailure();
        if (!colour)
            NoteDecodeFailure(colourFailure.fault, colourFailure.detail, colourFailure.width, colourFailure.height);
        return colour.release();
    }
    ClearDecodeFailure();

    const size_t alphaCount = size_t(alphaImage->width) * size_t(alphaImage->height);
    if (colour) {
        // An alpha picture of another size is ignored; the colour picture keeps its own.
        if (colour->width == alphaImage->width && colour->height == alphaImage->height)
            for (size_t i = 0; i < alphaCount; ++i)
                colour->bits[i] = (colour->bits[i] & 0x00FFFFFF) | (alphaImage->bits[i] & 0xFF) << 24;
        return colour.release();
    }
    // The alpha picture alone: one colour, with the grey levels (the blue channel) as
    // alpha.
    const uint32_t onlyColour = alphaOnlyColor & 0xFFFFFF;
    for (size_t i = 0; i < alphaCount; ++i)
        alphaImage->bits[i] = (alphaImage->bits[i] & 0xFF) << 24 | onlyColour;
    return alphaImage.release();
}

Image* ReadTGAImage(const std::string& fileName)
{
    return ReadWith(fileName, DecodeTGAImage, "TGA", kMaxTgaFileBytes);
}

Image* ReadJPEGImage(const std::string& fileName)
{
    return ReadWith(fileName, DecodeJPEGImage, "JPEG", kMaxJpegFileBytes);
}

Image* ReadPNGImage(const std::string& fileName)
{
    return ReadWith(fileName, DecodePNGImage, "PNG", kMaxPngFileBytes);
}

Image* ReadGIFImage(const std::string& fileName)
{
    return ReadWith(fileName, DecodeGIFImage, "GIF", kMaxGifFileBytes);
}

Image* ReadJPEG2000Image(const std::string& fileName)
{
    // With the codec off the file is still opened, so that a missing picture
    // and one that is not read are told apart.
    return ReadWith(fileName, DecodeJPEG2000Image, "JPEG 2000", kMaxJpeg2000FileBytes);
}

DecoderMemory::DecoderMemory(const char* decoder, uint64_t cap)
    : decoder(decoder)
{
    use.cap = cap;
}

DecoderMemory::~DecoderMemory()
{
    lastDecoderMemory = use;
}

bool DecoderMemory::Take(uint64_t bytes)
{
    if (bytes > use.cap - held) {
        use.refused = std::max(use.refused, bytes);
        NoteDecodeFailure(
            DecodeFault::TooCostly, std::string(decoder) + " would need more than " + platform::DescribeBytes(use.cap));
        return false;
    }
    held += bytes;
    use.peak = std::max(use.peak, held);
    return true;
}

void DecoderMemory::Give(uint64_t bytes)
{
    held -= std::min(held, bytes);
}

const DecoderMemoryUse& LastDecoderMemory()
{
    return lastDecoderMemory;
}

bool WritePNGImage(const std::string& fileName, const Image& image, PNGPacking packing)
{
    std::vector<uint8_t> file;
    return EncodePNGImage(image, file, packing) && WriteAtomically(fileName, file);
}

bool WriteJPEGImage(const std::string& fileName, const Image& image)
{
    std::vector<uint8_t> file;
    return EncodeJPEGImage(image, file) && WriteAtomically(fileName, file);
}

} // namespace ImageLib
