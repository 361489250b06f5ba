// The total of the pictures a load reads before its group, so that its first
// frame waits for nothing it does not show: the first start's logos and the load
// screen's own pictures. They have a small total of their own, apart from the
// picture budget and from a level's load: a picture past what is left of it is
// refused by its own name, before its pixels are decoded, and the load goes on
// without it; the pictures after it, and the group, keep their room.
// One load's reads on the loading thread.
#pragma once

#include <cstdint>
#include <string>

// The most those pictures of one load may be: their files' bytes (alpha
// companions among them) and their pixels. The data set's are three pictures of
// 1024 x 768 and two bars of 480 x 34 (2.4 million pixels, 0.2 MB of files):
// no picture of a screen's size or twice it is refused. Their pixels cost some
// 14 bytes each in the picture budget once shown, so the total holds at most
// 112 MB of its 256 MB, and the group keeps the rest. A picture's decode is at
// most its pixels times the scans of a JPEG (100): the worst start within the
// total decodes 800 million pixels, about as long as the plain start's logos
// play, the load screen's bar moving all along.
inline constexpr uint64_t kMostStartPictureBytes = uint64_t { 16 } << 20;
inline constexpr uint64_t kMostStartPicturePixels = uint64_t { 8 } << 20;

class StartPictureTotals {
public:
    explicit StartPictureTotals(
        uint64_t mostBytes = kMostStartPictureBytes, uint64_t mostPixels = kMostStartPicturePixels);

    // Before the picture's read: whether its files (`fileBytes`, all of them)
    // fit in the bytes left. A picture that does not is named with its reason
    // and what goes on without it (`without`, "the start goes on without it").
    bool BeginPicture(const std::string& name, uint64_t fileBytes, const std::string& without);
    // From a file's header, before its pixels are decoded (a decode limit's
    // admission): whether the picture fits in the pixels left; named as above
    // when not. Its alpha companion is asked again for the same pixels.
    bool AdmitPixels(uint64_t width, uint64_t height);
    // After the read: what the picture took counts, given or refused on the way
    // (its files' bytes and the most pixels admitted for it).
    void EndPicture();

    uint64_t BytesLeft() const { return mostBytes - bytes; }
    uint64_t PixelsLeft() const { return mostPixels - pixels; }

private:
    uint64_t mostBytes;
    uint64_t mostPixels;
    uint64_t bytes = 0;
    uint64_t pixels = 0;
    // The picture being read.
    std::string name;
    std::string without;
    uint64_t pictureBytes = 0;
    uint64_t picturePixels = 0;
};
