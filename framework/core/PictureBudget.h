// The memory budget of every picture the program holds at once: a running total,
// added to when an image is admitted or its buffers grow and taken off when the
// image is freed, so that a load costs the same however many images are live.
// A picture read from a file, a copy, a font's scaled layer or a rendering is
// admitted before it is made and counts the larger of what it was admitted for
// (all it keeps once shown) and what its buffers really hold, as its image
// reports them: a buffer beyond the admission shows in the total and holds back
// the next load. Any other image (the screen, a drawing surface) counts what its
// buffers hold from the moment they are allocated.
// The largest pictures held are kept in order for the message of a refused load.
// Not locked: its owner guards it (the application object, by its display lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class PictureBudget {
public:
    // Whether a picture of `bytes` fits beside the pictures held within `limit`.
    bool Fits(uint64_t bytes, uint64_t limit) const { return bytes <= limit && held <= limit - bytes; }
    // Holds the picture of `image` (read from `path`) until Release, counting at
    // least `bytes`; an image is admitted once (an image so far counted only by
    // its buffers takes the admission and the name). `kept` is what its buffers
    // hold now.
    void Hold(const void* image, uint64_t bytes, const std::string& path, uint64_t kept = 0);
    // The image's buffers hold `kept` bytes now. An image not held yet starts to
    // count them under `name`; one never admitted leaves when they are all freed.
    void Keep(const void* image, uint64_t kept, const std::string& name = std::string());
    // Lets go of the image's picture; nothing when it holds none (an image not read
    // from a file).
    void Release(const void* image);
    uint64_t Held() const { return held; }
    // What the image counts now (0 for one not held).
    uint64_t Counted(const void* image) const;
    size_t Pictures() const { return byImage.size(); }
    // Up to `count` of the pictures held, the largest first: (path, bytes).
    std::vector<std::pair<std::string, uint64_t>> Largest(size_t count);

    // The pictures Largest looked at in all: tests bound the work of a refused load
    // by it.
    uint64_t picturesLookedAt = 0;

private:
    struct Picture {
        uint64_t bytes;
        std::string path;
        const void* image;
    };
    struct LargerFirst {
        bool operator()(const Picture& a, const Picture& b) const
        {
            return a.bytes != b.bytes ? a.bytes > b.bytes : a.image < b.image;
        }
    };
    using Ordered = std::set<Picture, LargerFirst>;
    struct HeldPicture {
        Ordered::iterator picture;
        uint64_t admitted;
        uint64_t kept;
    };
    void Recount(HeldPicture& entry, const std::string* path = nullptr);

    uint64_t held = 0;
    Ordered bySize;
    std::unordered_map<const void*, HeldPicture> byImage;
};
