// Ogg Vorbis files built bit by bit for the tests: the three Vorbis headers with
// any codebooks (each a complete code of 2^k entries of length k, written as one
// run of the ordered form, so a few bytes declare a million entries), a minimal
// floor, residue, mapping and mode; audio packets of silence (each a one-byte
// packet whose channels' floors are unused); Ogg pages with their checksums; and
// chains of such streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

class BitWriter {
public:
    void Put(uint64_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++count) {
            if (count % 8 == 0)
                bytes.push_back(0);
            if (value >> i & 1)
                bytes.back() |= uint8_t(1u << (count % 8));
        }
    }
    void PutText(const std::string& text)
    {
        for (char letter : text)
            Put(uint8_t(letter), 8);
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t count = 0;
};

inline int BitLength(uint64_t value)
{
    int bits = 0;
    for (; value; value >>= 1)
        ++bits;
    return bits;
}

struct VorbisBook {
    int lengthBits = 1; // 2^lengthBits entries, each of that length
    uint32_t dim = 1;
    bool values = false; // a lattice of values (lookup type 1, all zero), as a floor 0 needs
    uint32_t entries() const { return 1u << lengthBits; }
};

// The values a lookup type 1 book keeps in each dimension: the largest v with
// v^dim <= entries.
inline uint32_t LatticeValues(uint32_t entries, uint32_t dim)
{
    uint32_t value = 1;
    for (;; ++value) {
        uint64_t product = 1;
        for (uint32_t i = 0; i < dim && product <= entries; ++i)
            product *= value + 1;
        if (product > entries)
            return value;
    }
}

struct VorbisStreamShape {
    uint32_t channels = 1;
    uint32_t rate = 22050;
    std::vector<VorbisBook> books { VorbisBook {} };
    int audioPackets = 0; // packets of silence, 128 frames each but the first
    size_t audioPacketBytes = 1; // the bytes after the first are never read
    uint32_t serial = 1;
    int shortBlockBits = 8, longBlockBits = 8; // blocks of 2^bits samples
    uint32_t comments = 0; // comments in the comment header
    uint32_t commentBytes = 0; // the bytes of each
    // The setup's one floor, residue and mapping, and its modes, all of the mapping.
    int floorType = 1; // 0 reads book `floorBook`, which must have values
    uint32_t floorBook = 0;
    uint32_t residueParts = 1;
    uint32_t residueGroupBook = 0;
    uint32_t submaps = 1; // each of the floor and the residue
    uint32_t modes = 1;
    bool longModes = false; // modes of long blocks
};

inline std::vector<uint8_t> VorbisIdentification(const VorbisStreamShape& shape)
{
    BitWriter out;
    out.Put(1, 8);
    out.PutText("vorbis");
    out.Put(0, 32);
    out.Put(shape.channels, 8);
    out.Put(shape.rate, 32);
    out.Put(0, 32);
    out.Put(64000, 32);
    out.Put(0, 32);
    out.Put(uint32_t(shape.shortBlockBits), 4);
    out.Put(uint32_t(shape.longBlockBits), 4);
    out.Put(1, 1);
    return out.bytes;
}

inline std::vector<uint8_t> VorbisComment(uint32_t comments = 0, uint32_t commentBytes = 0)
{
    BitWriter out;
    out.Put(3, 8);
    out.PutText("vorbis");
    const std::string vendor = "test";
    out.Put(vendor.size(), 32);
    out.PutText(vendor);
    out.Put(comments, 32);
    const std::string comment(commentBytes, 'c');
    for (uint32_t i = 0; i < comments; ++i) {
        out.Put(commentBytes, 32);
        out.PutText(comment);
    }
    out.Put(1, 1);
    return out.bytes;
}

inline std::vector<uint8_t> VorbisSetup(const VorbisStreamShape& shape)
{
    const std::vector<VorbisBook>& books = shape.books;
    BitWriter out;
    out.Put(5, 8);
    out.PutText("vorbis");
    out.Put(books.size() - 1, 8);
    for (const VorbisBook& book : books) {
        out.Put(0x564342, 24);
        out.Put(book.dim, 16);
        out.Put(book.entries(), 24);
        out.Put(1, 1); // ordered
        out.Put(uint32_t(book.lengthBits - 1), 5);
        out.Put(book.entries(), BitLength(book.entries())); // every entry of the first length
        if (!book.values) {
            out.Put(0, 4); // no values
            continue;
        }
        out.Put(1, 4); // a lattice: least value and step 0, values of one bit, all 0
        out.Put(0, 32);
        out.Put(0, 32);
        out.Put(0, 4);
        out.Put(0, 1);
        for (uint32_t i = 0; i < LatticeValues(book.entries(), book.dim); ++i)
            out.Put(0, 1);
    }
    out.Put(0, 6); // one time setting
    out.Put(0, 16);
    out.Put(0, 6); // one floor
    out.Put(uint32_t(shape.floorType), 16);
    if (shape.floorType == 0) {
        out.Put(1, 8); // order
        out.Put(8000, 16); // rate
        out.Put(1, 16); // bark map size
        out.Put(6, 6); // amplitude bits
        out.Put(0, 8);
        out.Put(0, 4); // one book
        out.Put(shape.floorBook, 8);
    } else {
        out.Put(0, 5); // without partitions
        out.Put(0, 2);
        out.Put(4, 4);
    }
    out.Put(0, 6); // one residue of partitions without stages
    out.Put(0, 16);
    out.Put(0, 24);
    out.Put(0, 24);
    out.Put(0, 24);
    out.Put(shape.residueParts - 1, 6);
    out.Put(shape.residueGroupBook, 8);
    for (uint32_t i = 0; i < shape.residueParts; ++i) {
        out.Put(0, 3);
        out.Put(0, 1);
    }
    out.Put(0, 6); // one mapping, no coupling
    out.Put(0, 16);
    out.Put(shape.submaps > 1 ? 1 : 0, 1);
    if (shape.submaps > 1)
        out.Put(shape.submaps - 1, 4);
    out.Put(0, 1);
    out.Put(0, 2);
    if (shape.submaps > 1)
        for (uint32_t channel = 0; channel < shape.channels; ++channel)
            out.Put(0, 4);
    for (uint32_t submap = 0; submap < shape.submaps; ++submap) {
        out.Put(0, 8);
        out.Put(0, 8);
        out.Put(0, 8);
    }
    out.Put(shape.modes - 1, 6); // the modes, all of that mapping
    for (uint32_t mode = 0; mode < shape.modes; ++mode) {
        out.Put(shape.longModes ? 1 : 0, 1);
        out.Put(0, 16);
        out.Put(0, 16);
        out.Put(0, 8);
    }
    out.Put(1, 1);
    return out.bytes;
}

inline uint32_t OggChecksum(const std::vector<uint8_t>& page)
{
    uint32_t crc = 0;
    for (uint8_t byte : page) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Writes Ogg pages of one logical stream.
class OggStreamWriter {
public:
    OggStreamWriter(std::vector<uint8_t>& out, uint32_t serial)
        : out(out)
        , serial(serial)
    {
    }

    // The packets on one page (or more, when they need more than 255 segments:
    // the page is then split, its packets continued).
    void Page(const std::vector<std::vector<uint8_t>>& packets, int64_t granule, bool last = false)
    {
        std::vector<uint8_t> lacing, body;
        if (packets.empty()) {
            WholePage(lacing, body, granule, last, false);
            return;
        }
        for (const auto& packet : packets) {
            size_t left = packet.size();
            do {
                const uint8_t lace = uint8_t(std::min<size_t>(left, 255));
                lacing.push_back(lace);
                left -= lace;
                if (lace < 255)
                    break;
            } while (true);
            body.insert(body.end(), packet.begin(), packet.end());
        }
        size_t laceAt = 0, bodyAt = 0;
        bool continued = false;
        while (laceAt < lacing.size()) {
            const size_t count = std::min<size_t>(lacing.size() - laceAt, 255);
            size_t size = 0;
            for (size_t i = 0; i < count; ++i)
                size += lacing[laceAt + i];
            const bool end = laceAt + count == lacing.size();
            WholePage(std::vector<uint8_t>(lacing.begin() + long(laceAt), lacing.begin() + long(laceAt + count)),
                std::vector<uint8_t>(body.begin() + long(bodyAt), body.begin() + long(bodyAt + size)),
                end ? granule : -1, last && end, continued);
            continued = lacing[laceAt + count - 1] == 255;
            laceAt += count;
            bodyAt += size;
        }
    }

private:
    // One page of these lacing values (at most 255) and body.
    void WholePage(const std::vector<uint8_t>& lacing, const std::vector<uint8_t>& body, int64_t granule, bool last,
        bool continued)
    {
        std::vector<uint8_t> page { 'O', 'g', 'g', 'S', 0 };
        page.push_back(uint8_t((continued ? 1 : 0) | (sequence == 0 ? 2 : 0) | (last ? 4 : 0)));
        for (int i = 0; i < 8; ++i)
            page.push_back(uint8_t(uint64_t(granule) >> (8 * i)));
        for (uint32_t value : { serial, sequence, 0u })
            for (int i = 0; i < 4; ++i)
                page.push_back(uint8_t(value >> (8 * i)));
        page.push_back(uint8_t(lacing.size()));
        page.insert(page.end(), lacing.begin(), lacing.end());
        page.insert(page.end(), body.begin(), body.end());
        const uint32_t crc = OggChecksum(page);
        for (int i = 0; i < 4; ++i)
            page[22 + i] = uint8_t(crc >> (8 * i));
        out.insert(out.end(), page.begin(), page.end());
        ++sequence;
    }

    std::vector<uint8_t>& out;
    uint32_t serial;
    uint32_t sequence = 0;
};

// One stream of that shape, added to `out`.
inline void AddVorbisStream(std::vector<uint8_t>& out, const VorbisStreamShape& shape)
{
    OggStreamWriter stream(out, shape.serial);
    stream.Page({ VorbisIdentification(shape) }, 0);
    stream.Page({ VorbisComment(shape.comments, shape.commentBytes), VorbisSetup(shape) }, 0, shape.audioPackets == 0);
    if (shape.audioPackets > 0) {
        // As many packets as one page holds (a packet longer than a page alone,
        // over as many pages as it needs), the granule of the frames ended there.
        const std::vector<uint8_t> silence(shape.audioPacketBytes, 0);
        const int perPage = int(std::clamp<size_t>(255 * 255 / std::max<size_t>(shape.audioPacketBytes, 1), 1, 255));
        int done = 0;
        while (done < shape.audioPackets) {
            const int count = std::min(shape.audioPackets - done, perPage);
            done += count;
            stream.Page(std::vector<std::vector<uint8_t>>(size_t(count), silence), int64_t(done - 1) * 128,
                done == shape.audioPackets);
        }
    }
}

// A page after a stream's headers: its packets (none: a page of no segments) and
// its granule position (-1: none given).
struct OggPageShape {
    std::vector<std::vector<uint8_t>> packets;
    int64_t granule = -1;
};

// The headers of a stream of that shape (its audio packets aside), then these
// pages, the last ending the stream.
inline std::vector<uint8_t> MakeVorbisWithPages(const VorbisStreamShape& shape, const std::vector<OggPageShape>& pages)
{
    std::vector<uint8_t> out;
    OggStreamWriter stream(out, shape.serial);
    stream.Page({ VorbisIdentification(shape) }, 0);
    stream.Page({ VorbisComment(shape.comments, shape.commentBytes), VorbisSetup(shape) }, 0, pages.empty());
    for (size_t i = 0; i < pages.size(); ++i)
        stream.Page(pages[i].packets, pages[i].granule, i + 1 == pages.size());
    return out;
}

inline std::vector<uint8_t> MakeVorbis(const VorbisStreamShape& shape)
{
    std::vector<uint8_t> out;
    AddVorbisStream(out, shape);
    return out;
}

// `links` streams of that shape chained, each with its own serial number.
inline std::vector<uint8_t> MakeChainedVorbis(VorbisStreamShape shape, int links)
{
    std::vector<uint8_t> out;
    for (int link = 0; link < links; ++link) {
        shape.serial = uint32_t(link + 1);
        AddVorbisStream(out, shape);
    }
    return out;
}

} // namespace audiotest
