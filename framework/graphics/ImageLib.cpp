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
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace ImageLib {

namespace {

// The opener's bound for a picture file lets every format's own bound through.
static_assert(
    std::max({ kMaxPngFileBytes, kMaxJpegFileBytes, kMaxJpeg2000FileBytes, kMaxGifFileBytes, kMaxTgaFileBytes })
    <= platform::files::kPicture.bound);

thread_local DecoderMemoryUse lastDecoderMemory;
thread_local ReadTotals threadReadTotals;
thread_local ScopedPictureReuse* threadReuse = nullptr;

std::atomic<ReadWatcher> gReadWatcher { nullptr };

// The refusals remembered by file (see ForgetRefusedFiles), any thread.
std::mutex gRefusalsLock;
std::map<std::string, DecodeFailure>& RememberedRefusals()
{
    static std::map<std::string, DecodeFailure> refusals;
    return refusals;
}

// What the file's bytes decide, the same at every read of them.
bool FaultOfTheFile(DecodeFault fault)
{
    return fault == DecodeFault::Damaged || fault == DecodeFault::OutsideBounds || fault == DecodeFault::TooCostly;
}

// True, with the remembered reason noted for the read, when the file was refused before.
bool RefusedBefore(const std::string& identity)
{
    if (identity.empty())
        return false;
    std::lock_guard<std::mutex> lock(gRefusalsLock);
    const auto& refusals = RememberedRefusals();
    const auto found = refusals.find(identity);
    if (found == refusals.end())
        return false;
    NoteDecodeFailure(found->second.fault, found->second.detail, found->second.width, found->second.height);
    return true;
}

void RememberRefusal(const std::string& identity, const DecodeFailure& failure)
{
    if (identity.empty() || !FaultOfTheFile(failure.fault))
        return;
    std::lock_guard<std::mutex> lock(gRefusalsLock);
    auto& refusals = RememberedRefusals();
    if (refusals.size() < kMostRememberedRefusals)
        refusals.emplace(identity, failure);
}

uint64_t PixelsOf(const Image* image)
{
    return image ? uint64_t(image->width > 0 ? image->width : 0) * uint64_t(image->height > 0 ? image->height : 0) : 0;
}

// Opens the file and, unless it is longer than any picture of its format within
// the bounds needs (`longest`), lets the decoder read it; closes it. A file
// refused before is refused again unread, and one kept by the thread's reuse is
// copied.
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
    const std::string identity = PakFileIdentity(file);
    ScopedPictureReuse* reuse = identity.empty() ? nullptr : threadReuse;
    std::unique_ptr<Image> image;
    uint64_t bytesRead = 0;
    if (RefusedBefore(identity)) {
        // Refused again with the same reason, unread.
    } else if (reuse && reuse->Holds(identity)) {
        // A copy is admitted by the load's limits as the decoded picture would be.
        image = reuse->Copy(identity);
        if (image)
            ClearDecodeFailure();
    } else {
        {
            PakByteSource source(file);
            const uint64_t length = source.Size();
            if (length > longest) {
                refuseLength(length);
            } else {
                image = decode(source);
                ++threadReadTotals.files;
            }
        }
        const long reached = PakFileTell(file);
        bytesRead = reached > 0 ? uint64_t(reached) : 0;
        threadReadTotals.bytes += bytesRead;
        threadReadTotals.pixels += PixelsOf(image.get());
        if (!image)
            RememberRefusal(identity, LastDecodeFailure());
        else if (reuse)
            reuse->Keep(identity, *image);
    }
    if (ReadWatcher watcher = gReadWatcher.load(std::memory_order_acquire))
        watcher(fileName, bytesRead, PixelsOf(image.get()));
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

size_t RememberedRefusalCount()
{
    std::lock_guard<std::mutex> lock(gRefusalsLock);
    return RememberedRefusals().size();
}

void ForgetRefusedFiles()
{
    std::lock_guard<std::mutex> lock(gRefusalsLock);
    RememberedRefusals().clear();
}

const ReadTotals& ThreadReadTotals()
{
    return threadReadTotals;
}

void CountDecodeWork(uint64_t pixels)
{
    threadReadTotals.work += pixels;
}

ScopedPictureReuse::ScopedPictureReuse()
    : outer(threadReuse)
{
    threadReuse = this;
}

ScopedPictureReuse::~ScopedPictureReuse()
{
    threadReuse = outer;
}

ScopedPictureReuse* ScopedPictureReuse::OfThisThread()
{
    return threadReuse;
}

bool ScopedPictureReuse::Holds(const std::string& identity) const
{
    return std::any_of(kept.begin(), kept.end(), [&](const Kept& entry) { return entry.identity == identity; });
}

std::unique_ptr<Image> ScopedPictureReuse::Copy(const std::string& identity) const
{
    for (const Kept& entry : kept) {
        if (entry.identity != identity)
            continue;
        auto copy = std::make_unique<Image>();
        if (!copy->Allocate(size_t(entry.image->width), size_t(entry.image->height)))
            return nullptr;
        if (const size_t count = size_t(entry.image->width) * size_t(entry.image->height))
            std::memcpy(copy->bits, entry.image->bits, count * sizeof(uint32_t));
        return copy;
    }
    return nullptr;
}

void ScopedPictureReuse::Keep(const std::string& identity, const Image& image)
{
    const uint64_t bytes = PixelsOf(&image) * sizeof(uint32_t);
    if (bytes > kReusedPictureBytes || !image.bits || Holds(identity))
        return;
    while (!kept.empty() && keptBytes + bytes > kReusedPictureBytes) {
        keptBytes -= PixelsOf(kept.front().image.get()) * sizeof(uint32_t);
        kept.erase(kept.begin());
    }
    auto copy = std::make_unique<Image>();
    copy->bits = static_cast<uint32_t*>(std::malloc(bytes > 0 ? bytes : 1));
    if (!copy->bits)
        return;
    std::memcpy(copy->bits, image.bits, bytes);
    copy->width = image.width;
    copy->height = image.height;
    kept.push_back({ identity, std::move(copy) });
    keptBytes += bytes;
}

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
    std::unique_ptr<Image> alphaImage;
    {
        // Beside a colour picture only an alpha picture of its size is used:
        // another is refused on its header, before its pixels are decoded.
        std::optional<ScopedDecodeLimits> sameSize;
        if (colour) {
            const uint64_t width = uint64_t(std::max(colour->width, 0)), height = uint64_t(std::max(colour->height, 0));
            sameSize.emplace([width, height](uint64_t w, uint64_t h) { return w == width && h == height; }, nullptr);
        }
        alphaImage.reset(GetImage(companion, false));
        if (!alphaImage)
            alphaImage.reset(GetImage(fileName + "_", false));
    }
    if (!alphaImage) {
        ClearDecodeFailure();
        if (!colour)
            NoteDecodeFailure(colourFailure.fault, colourFailure.detail, colourFailure.width, colourFailure.height);
        return colour.release();
    }
    ClearDecodeFailure();

    const size_t alphaCount = size_t(alphaImage->width) * size_t(alphaImage->height);
    if (colour) {
        // Of the colour picture's size (refused above otherwise).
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
