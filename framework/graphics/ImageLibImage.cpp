// The decoded picture.
#include "framework/graphics/ImageLib.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace ImageLib {

namespace {

// Innermost scope on this thread. Scopes link through `outer` into a stack that the Decode
// functions below walk from the inside out; work handed to another thread sees none of them.
thread_local ScopedDecodeLimits* threadLimits = nullptr;
thread_local DecodeFailure threadFailure;

std::string Size(uint64_t width, uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

// `outer` has to take the old head before the body replaces it, or the scope would link to itself
// and the walks would not end.
ScopedDecodeLimits::ScopedDecodeLimits(std::function<bool(uint64_t width, uint64_t height)> admit,
    std::function<bool()> stop, std::function<void(double fraction)> progress)
    : admit(std::move(admit))
    , stop(std::move(stop))
    , progress(std::move(progress))
    , outer(threadLimits)
{
    threadLimits = this;
}

// Restores the saved head unconditionally, so scopes must end on the thread that made them, in
// reverse order of creation.
ScopedDecodeLimits::~ScopedDecodeLimits()
{
    threadLimits = outer;
}

// Asks scopes until one refuses; an empty `admit` counts as consent. Both readers here ask once
// after the header and again through Image::Allocate, so `admit` can be called twice for one
// picture.
bool DecodeAdmits(uint64_t width, uint64_t height)
{
    for (ScopedDecodeLimits* limits = threadLimits; limits; limits = limits->outer)
        if (limits->admit && !limits->admit(width, height)) {
            NoteDecodeFailure(DecodeFault::Refused, {}, width, height);
            return false;
        }
    return true;
}

// The answer is not remembered: `stop` runs again on each call, which may be as often as every
// converted row.
bool DecodeShouldStop()
{
    for (ScopedDecodeLimits* limits = threadLimits; limits; limits = limits->outer)
        if (limits->stop && limits->stop()) {
            NoteDecodeFailure(DecodeFault::Stopped);
            return true;
        }
    return false;
}

void DecodeProgress(uint64_t done, uint64_t total)
{
    if (!threadLimits)
        return;
    // 3 of 4 gives 0.75; a zero total or an overrun gives 1.0, which also avoids dividing by zero.
    // The JPEG reader reports by bytes and by scans, so successive fractions can fall.
    const double fraction = total == 0 || done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    for (ScopedDecodeLimits* limits = threadLimits; limits; limits = limits->outer)
        if (limits->progress)
            limits->progress(fraction);
}

std::string DecodeFailure::Describe() const
{
    const std::string size = width || height ? Size(width, height) + " pixels" : std::string("the picture");
    std::string line;
    switch (fault) {
    case DecodeFault::None:
        return {};
    case DecodeFault::Missing:
        line = "the file is missing";
        break;
    case DecodeFault::Damaged:
        line = "the file is damaged or is not a picture its reader takes";
        break;
    // The shift counts a million as 2^20, so 16,777,216 pixels would print as 16.
    case DecodeFault::OutsideBounds:
        // A reader that refuses the size itself (libpng) does not give it.
        line = (width || height ? size + ", more than" : std::string("larger than")) + " the "
            + Size(kMaxImageSide, kMaxImageSide) + " a side and " + std::to_string(kMaxImagePixels >> 20)
            + " million pixels in all a picture may have";
        break;
    case DecodeFault::Refused:
        line = size + " refused by the load (the picture budget)";
        break;
    case DecodeFault::TooCostly:
        line = "decoding it would take more than a picture may";
        break;
    case DecodeFault::Stopped:
        line = "the run ended before it was read";
        break;
    case DecodeFault::PastLoadTotal:
        line = "its load reached its total while it was decoded";
        break;
    case DecodeFault::LoadTotalSpent:
        line = "its load had reached its total before it was decoded";
        break;
    case DecodeFault::NoMemory:
        line = size + ": not enough memory for its pixels";
        break;
    case DecodeFault::CodecOff:
        line = "JPEG 2000 pictures are not read";
        break;
    }
    return detail.empty() ? line : line + " (" + detail + ")";
}

// Refers to the thread's live record, which the next decode on this thread clears; copy it to keep
// it.
const DecodeFailure& LastDecodeFailure()
{
    return threadFailure;
}

void ClearDecodeFailure()
{
    threadFailure = DecodeFailure {};
}

void NoteDecodeFailure(DecodeFault fault, std::string detail, uint64_t width, uint64_t height)
{
    // The first real reason wins, because later failures are often its consequences: a stop noted
    // in J2kReadCallback makes OpenJPEG fail afterwards. A stale reason would block new ones,
    // hence the clearing before each decode.
    if (threadFailure.fault != DecodeFault::None && threadFailure.fault != DecodeFault::Missing)
        return;
    threadFailure.fault = fault;
    threadFailure.detail = std::move(detail);
    threadFailure.width = width;
    threadFailure.height = height;
}

// A picture wipes reasons noted along the way; a null result leaves with one, Damaged standing in
// for readers that gave up silently.
std::unique_ptr<Image> FinishDecode(std::unique_ptr<Image> image)
{
    if (image)
        ClearDecodeFailure();
    else if (threadFailure.fault == DecodeFault::None || threadFailure.fault == DecodeFault::Missing)
        NoteDecodeFailure(DecodeFault::Damaged);
    return image;
}

bool CheckImageBounds(uint64_t width, uint64_t height)
{
    if (FitsImageBounds(width, height))
        return true;
    NoteDecodeFailure(DecodeFault::OutsideBounds, {}, width, height);
    return false;
}

Image::~Image()
{
    std::free(bits);
}

bool Image::Allocate(size_t newWidth, size_t newHeight)
{
    // Bounds come first, so the callbacks and the multiplication below only meet sizes that passed
    // them.
    if (!CheckImageBounds(newWidth, newHeight) || !DecodeAdmits(newWidth, newHeight) || DecodeShouldStop())
        return false;
    // calloc leaves large blocks untouched until they are written, so a picture the
    // data never fills costs no more than it reaches.
    size_t count = newWidth * newHeight;
    // calloc may return null for zero elements, which would pass for lack of memory, so at least
    // one is requested.
    uint32_t* newBits = static_cast<uint32_t*>(std::calloc(count > 0 ? count : 1, sizeof(uint32_t)));
    if (!newBits) {
        NoteDecodeFailure(DecodeFault::NoMemory, {}, newWidth, newHeight);
        return false;
    }
    // The old pixels go only once the new block exists, so a failed call leaves the image as it
    // was.
    std::free(bits);
    bits = newBits;
    width = static_cast<int32_t>(newWidth);
    height = static_cast<int32_t>(newHeight);
    return true;
}

} // namespace ImageLib
