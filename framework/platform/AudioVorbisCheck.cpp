// The Ogg page walk and the Vorbis header parser of the check before the decoder,
// with the estimate of what the decoder allocates for what the headers declare.
// The parser follows the decoder's own reading of each field (and its checks), so
// that a file admitted here is read by the decoder as it was judged.
#include "framework/platform/AudioVorbisCheck.h"

#include "framework/platform/Audio.h"
#include "framework/platform/Refusals.h"

#include <tremor/ivorbiscodec.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

// What the decoder's allocator adds to each block it asks for, rounded up.
constexpr uint64_t kAllocation = 32;
// The decoder's fixed structures, rounded up from their declarations: a stream's
// setup (pointer tables for 256 books and 64 of each other kind), a floor's,
// residue's and mapping's parsed settings and a floor's lookup.
constexpr uint64_t kSetupBytes = 8192;
constexpr uint64_t kFloorInfoBytes = 2048;
// Charged once for each submap of each mode whose floor is of type 1. A floor of type 0 has its
// lookup worked out from its settings instead, in Setup.
constexpr uint64_t kFloorLookBytes = 2048;
constexpr uint64_t kResidueInfoBytes = 3072;
constexpr uint64_t kMappingInfoBytes = 4096;
// The decoder's per-stream working state besides its sample buffers: the page
// framer's buffer and a block's scratch storage.
constexpr uint64_t kStreamStateBytes = 256 * 1024;
// The page framer holds a packet's pages in pieces, referenced from the pages it
// has read and from the packet put together from them, and keeps its pieces for
// the next packets: a packet of n bytes held the decoder some 3.4 n above its
// tables (Tremor 1.2.1, packets of 256 KB and 1 MB, as a header or as audio),
// however many such packets followed. Counted once for the file, at the most
// any of its packets asks.
constexpr uint64_t kFramerBytesPerPacketByte = 4;

// The fixed part of an Ogg page's header. Its last byte, at index 26, tells how many segment
// lengths of one byte each follow, so a whole header takes 27 to 282 bytes.
constexpr size_t kPageHeaderBytes = 27;

// Ogg's checksum table, built on the first call and kept. Each entry is what one byte in the top
// place of the register becomes after eight shifts: for byte 1 the bit reaches the top after seven
// shifts, and the eighth drops it and leaves 0x04C11DB7.
const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> made {};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
            made[i] = value;
        }
        return made;
    }();
    return table;
}

// Takes the value so far and returns it carried over more bytes, so a page's header and body can
// be summed in two calls. It begins at 0 and is not inverted at the end, unlike the CRC-32 of zip
// files.
uint32_t Crc(uint32_t crc, const uint8_t* bytes, size_t size)
{
    const auto& table = CrcTable();
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) & 0xFF) ^ bytes[i]];
    return crc;
}

// Puts the bytes together one at a time, so neither the buffer's alignment nor the machine's byte
// order matters. The widening before each shift keeps a high last byte out of the sign bit of an
// int.
uint32_t Little32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A packet's bits, least significant first, as the decoder's bit reader reads
// them; a read past the end fails (the decoder would read -1 and go on or give up).
class Bits {
public:
    // Keeps a reference to the packet, which must outlive the reader.
    explicit Bits(const std::vector<uint8_t>& packet)
        : bytes(packet)
    {
    }

    // Takes at most 32 bits, the first one read becoming bit 0 of the value. A read that fails
    // leaves the value 0 and the position where it was. A count of 0 succeeds even at the end of
    // the packet, which the zero-width fields of a setup need.
    bool Read(int count, uint32_t& value)
    {
        value = 0;
        if (count == 0)
            return true;
        if (uint64_t(count) > Left())
            return false;
        for (int i = 0; i < count; ++i, ++position)
            if (bytes[position >> 3] >> (position & 7) & 1)
                value |= uint32_t(1) << i;
        return true;
    }
    // Compares with what is left before it moves, so the position cannot pass the end and Left
    // cannot wrap. Callers widen to 64 bits before they multiply a declared count, so the product
    // arrives whole.
    bool Skip(uint64_t count)
    {
        if (count > Left())
            return false;
        position += count;
        return true;
    }
    uint64_t Left() const { return uint64_t(bytes.size()) * 8 - position; }
    // Rounded down. The parsers hold a declared length against it before they skip or loop by that
    // length.
    uint64_t BytesLeft() const { return Left() / 8; }

private:
    const std::vector<uint8_t>& bytes;
    uint64_t position = 0;
};

// The number of bits needed to write the value: 0 for 0, 1 for 1, 3 for 4 and 8 for 255. The
// format uses it for the width of fields whose range depends on an earlier count.
int ILog(uint32_t value)
{
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// The values a map type 1 book's lattice takes in each dimension: the largest v
// with v^dim <= entries.
uint64_t LatticeValues(uint32_t entries, uint32_t dim)
{
    // With one dimension the answer is the entry count itself, which the search below would reach
    // one step at a time.
    if (dim == 1)
        return entries;
    // Gives up at the first product over the entry count, so a high dimension cannot overflow the
    // product.
    const auto fits = [&](uint64_t value) {
        uint64_t product = 1;
        for (uint32_t i = 0; i < dim; ++i) {
            product *= value;
            if (product > entries)
                return false;
        }
        return true;
    };
    // Needs at least one entry and one dimension, which ReadBook has made sure of: with no
    // dimensions every value would fit and the search would not end. For 81 entries of 4
    // dimensions, 3^4 = 81 fits and 4^4 = 256 does not, so the answer is 3.
    uint64_t value = 1;
    while (fits(value + 1))
        ++value;
    return value;
}

// What later parts of the setup ask of a codebook: whether it has a value map, and for a residue's
// grouping book its entries and dimensions. Code lengths and values are checked for their extent
// and passed over.
struct Book {
    uint32_t entries = 0;
    uint32_t dim = 0;
    uint32_t mapType = 0;
};

// The type and map size are kept because Setup needs them to work out what a floor's lookup costs
// in each mode that uses it.
struct Floor {
    int type = 0;
    uint32_t barkMap = 0; // floor 0
};

// The sizes from which Setup works out a residue's lookup, once for each submap of each mode that
// names it.
struct Residue {
    uint32_t parts = 0;
    uint32_t partVals = 0;
    uint32_t groupDim = 0;
    uint64_t stageLists = 0; // the partitions' lists of books, in pointers
};

// The arrays hold 16 because the submap count is a field of 4 bits plus one. The numbers kept are
// already checked against the floors and residues, of which a setup has at most 64 each, so a byte
// holds them.
struct Mapping {
    uint32_t submaps = 1;
    std::array<uint8_t, 16> floorOf {};
    std::array<uint8_t, 16> residueOf {};
};

// One chained stream's headers, parsed.
class StreamHeaders {
public:
    // Both references must outlive the object. The three header methods are called once each and
    // in order: Setup works with the channels and block sizes that Identification read.
    StreamHeaders(const VorbisBounds& bounds, VorbisVerdict& verdict)
        : bounds(bounds)
        , verdict(verdict)
    {
    }

    // Each false result has put the reason in the verdict.
    bool Identification(const std::vector<uint8_t>& packet);
    bool Comment(const std::vector<uint8_t>& packet);
    bool Setup(const std::vector<uint8_t>& packet);

    // What this stream's tables have cost so far. It is kept apart from the verdict's total until
    // the setup is read, when PageWalk::Packet adds it there.
    uint64_t Bytes() const { return bytes; }
    // Whether a packet after the headers is one the decoder makes samples of: not
    // empty, its first bit clear (an audio packet) and a mode the setup declares.
    bool MakesSamples(uint64_t packetBytes, uint8_t firstByte) const
    {
        // No modes means the setup is not read yet. Leaving here also keeps the subtraction below
        // from wrapping.
        if (packetBytes == 0 || (firstByte & 1) != 0 || modes == 0)
            return false;
        // The mode number follows the packet type bit, in as many bits as the highest mode needs.
        // With 3 modes that is 2 bits, so the number 3 can be written and is turned away below.
        // Even 64 modes need 6 bits, so the first byte is enough.
        const uint32_t mode = uint32_t(firstByte >> 1) & ((1u << ILog(modes - 1)) - 1);
        return mode < modes;
    }

private:
    // Sets the reason alone; PageWalk::Packet sets the verdict's kind when a header method returns
    // false. The false result lets callers fail in one statement.
    bool Fail(const std::string& reason)
    {
        verdict.reason = reason;
        return false;
    }
    bool Damaged(const char* what) { return Fail(std::string("its Vorbis setup is damaged (") + what + ")"); }
    // Charges memory to this stream and holds the sum with everything charged to the file before
    // against the bound. It is called as each part is read, so a setup that asks too much is
    // stopped at that part and not after the whole is parsed.
    bool Take(uint64_t more)
    {
        bytes += more;
        if (verdict.decoderBytes + bytes > bounds.decoderBytes)
            return Fail("its Vorbis headers would have the decoder build more than "
                + DescribeBytes(bounds.decoderBytes) + " of tables (at codebook " + std::to_string(books.size())
                + " of stream " + std::to_string(verdict.streams) + "; the largest has "
                + std::to_string(verdict.largestBook) + " entries)");
        return true;
    }
    // Each header packet opens with its type in one byte (1, 3 or 5 here) and the six letters.
    static bool Header(Bits& bits, uint32_t type)
    {
        uint32_t value;
        if (!bits.Read(8, value) || value != type)
            return false;
        // A std::string leaves out the literal's closing zero, which a loop over the literal
        // itself would also compare with the packet.
        for (char letter : std::string("vorbis"))
            if (!bits.Read(8, value) || value != uint8_t(letter))
                return false;
        return true;
    }
    bool ReadBook(Bits& bits);
    bool ReadFloor(Bits& bits);
    bool ReadResidue(Bits& bits);
    bool ReadMapping(Bits& bits);

    const VorbisBounds& bounds;
    VorbisVerdict& verdict;
    uint64_t bytes = 0;
    uint32_t channels = 0;
    // The short block's size and then the long one's, in samples, so that a mode's block flag can
    // serve as the index.
    std::array<uint32_t, 2> blockSizes {};
    std::vector<Book> books;
    std::vector<Floor> floors;
    std::vector<Residue> residues;
    std::vector<Mapping> mappings;
    uint32_t times = 0;
    uint32_t modes = 0; // once the setup is read
};

bool StreamHeaders::Identification(const std::vector<uint8_t>& packet)
{
    Bits bits(packet);
    uint32_t version, rate, ignored, sizes, framing;
    // The chain reads the fields in the order they lie in the packet, and the first read that
    // fails ends it. The three ignored fields are the bit rates, which nothing here depends on.
    if (!Header(bits, 1) || !bits.Read(32, version) || !bits.Read(8, channels) || !bits.Read(32, rate)
        || !bits.Read(32, ignored) || !bits.Read(32, ignored) || !bits.Read(32, ignored) || !bits.Read(8, sizes)
        || !bits.Read(1, framing))
        return Fail("it is not an Ogg Vorbis file (no Vorbis identification header)");
    // Each half of the byte is a power of two, the low half for the short block: 0xB8 gives 256
    // and 2048.
    blockSizes = { 1u << (sizes & 15), 1u << (sizes >> 4) };
    if (version != 0 || framing != 1 || blockSizes[0] < 64 || blockSizes[1] < blockSizes[0] || blockSizes[1] > 8192)
        return Fail("its Vorbis identification header is damaged");
    // Later steps rely on this: ReadMapping takes one from the channel count to find a field's
    // width, and a count of 0 would wrap.
    if (channels < 1 || channels > 2)
        return Fail("it has " + std::to_string(channels) + " channels; the game plays 1 or 2");
    if (rate < kMinFrequency || rate > kMaxFrequency)
        return Fail("its rate of " + std::to_string(rate) + " Hz is outside the " + std::to_string(kMinFrequency)
            + " to " + std::to_string(kMaxFrequency) + " Hz the game plays");
    // The setup; and the working state, made for one stream at a time (the
    // stream playing): the sample buffers, the block's own storage.
    const uint64_t working = kStreamStateBytes + 4 * kAllocation + uint64_t(channels) * blockSizes[1] * 4 * 3;
    // One working state serves the streams in turn, so a stream is charged for what it needs
    // beyond the largest before it. A stereo stream of 2048-sample blocks takes 262144 + 128 +
    // 49152 = 311424 bytes; a mono one after it needs 286848 and adds nothing.
    const uint64_t more = working > verdict.workingBytes ? working - verdict.workingBytes : 0;
    verdict.workingBytes += more;
    return Take(kSetupBytes + more);
}

bool StreamHeaders::Comment(const std::vector<uint8_t>& packet)
{
    Bits bits(packet);
    uint32_t vendor, count, framing;
    // Each comment takes at least the 4 bytes of its length, so a count over a quarter of the
    // bytes left cannot be true. Checking it here keeps the loop below within the packet's size.
    if (!Header(bits, 3) || !bits.Read(32, vendor) || vendor > bits.BytesLeft() || !bits.Skip(uint64_t(vendor) * 8)
        || !bits.Read(32, count) || count > bits.BytesLeft() / 4)
        return Fail("its Vorbis comment header is damaged");
    // The vendor text with a closing zero, then 12 bytes for each comment and one spare: a pointer
    // and a length. A vendor text of 10 bytes and no comments come to 11 + 32 + 12 + 64 = 119.
    uint64_t made = vendor + 1 + kAllocation + (uint64_t(count) + 1) * 12 + 2 * kAllocation;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length;
        if (!bits.Read(32, length) || length > bits.BytesLeft() || !bits.Skip(uint64_t(length) * 8))
            return Fail("its Vorbis comment header is damaged");
        made += length + 1 + kAllocation;
    }
    if (!bits.Read(1, framing) || framing != 1)
        return Fail("its Vorbis comment header is damaged");
    return Take(made);
}

// Walks one codebook without building it: size limits first, then the code lengths, then the value
// map, and last the charge for what the decoder would build. It must take exactly the book's bits,
// since the next book starts at the very next bit.
bool StreamHeaders::ReadBook(Bits& bits)
{
    uint32_t sync, dim, entries, ordered;
    // The sync pattern is the letters BCV; read least significant first, the B ends up in the low
    // byte.
    if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dim) || !bits.Read(24, entries))
        return Damaged("a codebook's header");
    // Noted before the limits are applied, so the verdict shows the size of a book that is refused
    // too.
    verdict.largestBook = std::max(verdict.largestBook, entries);
    if (entries > bounds.bookEntries)
        return Fail("its Vorbis setup declares a codebook of " + std::to_string(entries) + " entries, more than the "
            + std::to_string(bounds.bookEntries) + " the game reads");
    if (dim > bounds.bookDimensions)
        return Fail("its Vorbis setup declares a codebook of " + std::to_string(dim) + " dimensions, more than the "
            + std::to_string(bounds.bookDimensions) + " the game reads");
    // Besides the empty cases this limits the two sizes together: 1024 entries of 8 dimensions
    // give 11 + 4 = 15 and pass, 65536 entries of 256 dimensions give 17 + 9 = 26 and do not.
    // LatticeValues relies on neither being 0.
    if (entries == 0 || dim == 0 || ILog(dim) + ILog(entries) > 24)
        return Damaged("a codebook of no entries or no dimensions");
    // The sum lives in the verdict, so it runs on over the books of all chained streams and not
    // just this one's.
    verdict.codebookEntries += entries;
    if (verdict.codebookEntries > bounds.codebookEntries)
        return Fail("its Vorbis setup declares codebooks of " + std::to_string(verdict.codebookEntries)
            + " entries together (so far), more than the " + std::to_string(bounds.codebookEntries)
            + " the game reads in a file");
    if (!bits.Read(1, ordered))
        return Damaged("a codebook cut short");
    if (!ordered) {
        uint32_t sparse;
        if (!bits.Read(1, sparse))
            return Damaged("a codebook cut short");
        if (!sparse) {
            // A length of 5 bits for each entry with no gaps, so the whole list can be passed over
            // at once.
            if (!bits.Skip(uint64_t(entries) * 5))
                return Damaged("a codebook cut short");
        } else {
            for (uint32_t i = 0; i < entries; ++i) {
                uint32_t used;
                // In a sparse book each entry has a flag bit, and the 5 bits of its length follow
                // when the flag is set.
                if (!bits.Read(1, used) || (used && !bits.Skip(5)))
                    return Damaged("a codebook cut short");
            }
        }
    } else {
        uint32_t length;
        if (!bits.Read(5, length))
            return Damaged("a codebook cut short");
        ++length;
        // Ordered lengths come as runs: how many entries have this length, then how many have the
        // next. The field narrows as entries are used up: with 8 left it has 4 bits, and after a
        // run of 2 the 6 left need 3. A run of 0 does not advance the entries, but the length
        // still grows, so the check against 32 ends the loop.
        for (uint32_t i = 0; i < entries;) {
            uint32_t count;
            if (!bits.Read(ILog(entries - i), count))
                return Damaged("a codebook cut short");
            // No more than 2^length codes of a length exist. At length 3 the two shifts make 3 in
            // all: a run of 8 gives 7 >> 3 = 0 and passes, a run of 9 gives 8 >> 3 = 1 and fails.
            // An empty run is left out because taking one from it would wrap.
            if (length > 32 || count > entries - i
                || (count > 0 && ((uint64_t(count) - 1) >> (length >> 1) >> ((length + 1) >> 1)) > 0))
                return Damaged("a codebook's lengths");
            i += count;
            ++length;
        }
    }
    uint32_t mapType;
    if (!bits.Read(4, mapType) || mapType > 2)
        return Damaged("a codebook's value map");
    uint64_t values = 0;
    if (mapType != 0) {
        uint32_t ignored, quantBits;
        if (!bits.Read(32, ignored) || !bits.Read(32, ignored) || !bits.Read(4, quantBits) || !bits.Read(1, ignored))
            return Damaged("a codebook cut short");
        // Type 1 stores one shared list of values for the dimensions, type 2 a value for each
        // dimension of each entry. For 81 entries of 4 dimensions that is 3 values against 324.
        values = mapType == 1 ? LatticeValues(entries, dim) : uint64_t(entries) * dim;
        // The field holds the width of a value less one, so values take 1 to 16 bits.
        if (!bits.Skip(values * (quantBits + 1)))
            return Damaged("a codebook cut short");
    }
    // Added before the charge below, so that the number Take puts in its message counts this book.
    books.push_back(Book { entries, dim, mapType });
    // The parsed book (its lengths and values as longs), the decoding book (code
    // words, entry index, code lengths, first-look table, values), and the
    // tables made and freed while the decoding book is built.
    const uint64_t vectorValues = mapType != 0 ? uint64_t(entries) * dim : 0;
    // A book of 256 entries and 2 dimensions with map type 1 stores 16 values, but the decoding
    // book spreads them out to 512. Parsed comes to 2400, decoding to 6560 and passing to 3136, so
    // with the last 128 the book is charged 12224 bytes.
    const uint64_t parsed = 128 + 8 * uint64_t(entries) + 8 * values + 3 * kAllocation;
    const uint64_t decoding = 4 * uint64_t(entries) * 3 + entries + 4 * vectorValues + 1024 + 5 * kAllocation;
    const uint64_t passing = 4 * uint64_t(entries) + 4 * vectorValues + 2 * kAllocation;
    return Take(parsed + decoding + passing + 128);
}

// Checks a floor of either type against the codebooks read before it. Just the type and, for type
// 0, the map size are kept, as a type 1 floor is charged fixed amounts.
bool StreamHeaders::ReadFloor(Bits& bits)
{
    uint32_t type;
    if (!bits.Read(16, type) || type > 1)
        return Damaged("a floor's type");
    Floor floor;
    floor.type = int(type);
    if (type == 0) {
        uint32_t order, rate, barkMap, ampBits, ampDb, count;
        if (!bits.Read(8, order) || !bits.Read(16, rate) || !bits.Read(16, barkMap) || !bits.Read(6, ampBits)
            || !bits.Read(8, ampDb) || !bits.Read(4, count))
            return Damaged("a floor cut short");
        if (order < 1 || rate < 1 || barkMap < 1)
            return Damaged("a floor's settings");
        for (uint32_t i = 0; i <= count; ++i) {
            uint32_t book;
            // The index is checked before it is used. The book must have a value map because this
            // floor type takes its numbers from the book's vectors.
            if (!bits.Read(8, book) || book >= books.size() || books[book].mapType == 0)
                return Damaged("a floor's codebook");
        }
        floor.barkMap = barkMap;
    } else {
        uint32_t partitions, mult, rangeBits;
        std::array<uint32_t, 31> classOf {};
        // Stays -1 when there are no partitions, and then the loop over the classes reads nothing.
        int maxClass = -1;
        if (!bits.Read(5, partitions))
            return Damaged("a floor cut short");
        for (uint32_t i = 0; i < partitions; ++i) {
            if (!bits.Read(4, classOf[i]))
                return Damaged("a floor cut short");
            maxClass = std::max(maxClass, int(classOf[i]));
        }
        std::array<uint32_t, 16> classDim {};
        // The packet describes every class up to the highest one used, including those no
        // partition names, so all of them must be read to stay in step.
        for (int i = 0; i <= maxClass; ++i) {
            uint32_t dim, subs, book = 0;
            // Without subclasses there is no book field; the 0 that stands in passes the check
            // below, since a setup has at least one codebook.
            if (!bits.Read(3, dim) || !bits.Read(2, subs) || (subs && !bits.Read(8, book)))
                return Damaged("a floor cut short");
            if (book >= books.size())
                return Damaged("a floor's codebook");
            classDim[size_t(i)] = dim + 1;
            for (uint32_t k = 0; k < (1u << subs); ++k) {
                uint32_t sub;
                // These numbers are stored plus one, and 0 stands for no book.
                if (!bits.Read(8, sub) || (sub != 0 && sub - 1 >= books.size()))
                    return Damaged("a floor's codebook");
            }
        }
        if (!bits.Read(2, mult) || !bits.Read(4, rangeBits))
            return Damaged("a floor cut short");
        // The two ends of the range are not in the packet but count as posts. A post that is read
        // has rangeBits bits and so stays below the upper end, but it can repeat 0 or another
        // post.
        std::vector<uint32_t> posts { 0, 1u << rangeBits };
        for (uint32_t i = 0; i < partitions; ++i) {
            for (uint32_t k = 0; k < classDim[classOf[i]]; ++k) {
                // The two ends are taken off, so this allows 63 posts from the packet; the check
                // comes before the read of a 64th.
                if (posts.size() - 2 >= 63)
                    return Damaged("a floor of too many posts");
                uint32_t post;
                if (!bits.Read(int(rangeBits), post))
                    return Damaged("a floor cut short");
                posts.push_back(post);
            }
        }
        // Sorting brings equal posts side by side. Two posts at one place are refused.
        std::sort(posts.begin(), posts.end());
        if (std::adjacent_find(posts.begin(), posts.end()) != posts.end())
            return Damaged("a floor's posts");
    }
    floors.push_back(floor);
    return Take(kFloorInfoBytes);
}

bool StreamHeaders::ReadResidue(Bits& bits)
{
    uint32_t type, ignored, parts, groupBook;
    if (!bits.Read(16, type) || type > 2)
        return Damaged("a residue's type");
    if (!bits.Read(24, ignored) || !bits.Read(24, ignored) || !bits.Read(24, ignored) || !bits.Read(6, parts)
        || !bits.Read(8, groupBook))
        return Damaged("a residue cut short");
    // Stored less one, so there are 1 to 64 partition kinds.
    ++parts;
    Residue residue;
    residue.parts = parts;
    uint32_t listed = 0;
    for (uint32_t i = 0; i < parts; ++i) {
        uint32_t cascade, more;
        if (!bits.Read(3, cascade) || !bits.Read(1, more))
            return Damaged("a residue cut short");
        if (more) {
            uint32_t high;
            if (!bits.Read(5, high))
                return Damaged("a residue cut short");
            // One bit for each of up to 8 stages, the upper 5 sent when there are any. Low bits 5
            // with high bits 1 give 5 | 8 = 13: stages 0, 2 and 3 have a book.
            cascade |= high << 3;
        }
        listed += uint32_t(__builtin_popcount(cascade));
        // The decoder's list reaches up to the highest stage in use, gaps included. For 13 that is
        // 4 pointers, 32 bytes, plus 32 for the allocation, although three books are named.
        residue.stageLists += uint64_t(ILog(cascade)) * 8 + (cascade ? kAllocation : 0);
    }
    // The book numbers follow after all the stage bits, one for each bit set, which is why the
    // bits are counted first.
    for (uint32_t i = 0; i < listed; ++i) {
        uint32_t book;
        if (!bits.Read(8, book) || book >= books.size() || books[book].mapType == 0)
            return Damaged("a residue's codebook");
    }
    if (groupBook >= books.size())
        return Damaged("a residue's codebook");
    // One entry of the grouping book codes the kinds of as many partitions as it has dimensions,
    // so it needs parts^dim entries: 4 kinds in 3 dimensions need 64. Checking at each step ends
    // the loop before the product can overflow.
    uint64_t partVals = 1;
    for (uint32_t i = 0; i < books[groupBook].dim; ++i) {
        partVals *= parts;
        if (partVals > books[groupBook].entries)
            return Damaged("a residue's partitions");
    }
    residue.partVals = uint32_t(partVals);
    residue.groupDim = books[groupBook].dim;
    residues.push_back(residue);
    return Take(kResidueInfoBytes);
}

bool StreamHeaders::ReadMapping(Bits& bits)
{
    uint32_t type, flag;
    if (!bits.Read(16, type) || type != 0)
        return Damaged("a mapping's type");
    Mapping mapping;
    if (!bits.Read(1, flag))
        return Damaged("a mapping cut short");
    if (flag) {
        if (!bits.Read(4, mapping.submaps))
            return Damaged("a mapping cut short");
        ++mapping.submaps;
    }
    if (!bits.Read(1, flag))
        return Damaged("a mapping cut short");
    if (flag) {
        uint32_t steps;
        if (!bits.Read(8, steps))
            return Damaged("a mapping cut short");
        // For stereo this is 1 bit, so a step must pair channel 0 with 1, either way round. For
        // mono it is 0 bits: both numbers read as 0, are equal, and any coupling is refused.
        const int width = ILog(channels - 1);
        for (uint32_t i = 0; i <= steps; ++i) {
            uint32_t magnitude, angle;
            if (!bits.Read(width, magnitude) || !bits.Read(width, angle) || magnitude == angle || magnitude >= channels
                || angle >= channels)
                return Damaged("a mapping's channel coupling");
        }
    }
    uint32_t reserved;
    if (!bits.Read(2, reserved) || reserved != 0)
        return Damaged("a mapping's reserved field");
    // With one submap the packet leaves this list out. The numbers are checked but not kept, as
    // the memory charged does not depend on them.
    if (mapping.submaps > 1) {
        for (uint32_t i = 0; i < channels; ++i) {
            uint32_t submap;
            if (!bits.Read(4, submap) || submap >= mapping.submaps)
                return Damaged("a mapping's channels");
        }
    }
    for (uint32_t i = 0; i < mapping.submaps; ++i) {
        uint32_t time, floor, residue;
        // Each index is checked against what this setup has already declared, so Setup can use the
        // kept ones without looking again.
        if (!bits.Read(8, time) || time >= times || !bits.Read(8, floor) || floor >= floors.size()
            || !bits.Read(8, residue) || residue >= residues.size())
            return Damaged("a mapping's submaps");
        mapping.floorOf[i] = uint8_t(floor);
        mapping.residueOf[i] = uint8_t(residue);
    }
    mappings.push_back(mapping);
    return Take(kMappingInfoBytes);
}

// Reads the parts in packet order: codebooks, time settings, floors, residues, mappings, modes.
// Each part names earlier ones by number, so the order also ensures that a number can be checked
// when it is met. Counts are stored less one, hence the loops that run up to and including them.
bool StreamHeaders::Setup(const std::vector<uint8_t>& packet)
{
    Bits bits(packet);
    uint32_t count;
    if (!Header(bits, 5))
        return Fail("its Vorbis setup header is missing");
    if (!bits.Read(8, count))
        return Damaged("no codebooks");
    // The decoder's array of decoding books.
    if (!Take((uint64_t(count) + 1) * 128 + kAllocation))
        return false;
    for (uint32_t i = 0; i <= count; ++i)
        if (!ReadBook(bits))
            return false;
    // Time settings must be of type 0 and carry nothing more; their count is kept for the
    // mappings, which name one.
    if (!bits.Read(6, times))
        return Damaged("a time setting");
    ++times;
    for (uint32_t i = 0; i < times; ++i) {
        uint32_t type;
        if (!bits.Read(16, type) || type != 0)
            return Damaged("a time setting");
    }
    // Floors, residues and mappings share one shape, a count of 6 bits and then the items, so one
    // loop runs whichever reader it is given.
    const auto each = [&](bool (StreamHeaders::*read)(Bits&)) {
        uint32_t number;
        if (!bits.Read(6, number))
            return Damaged("a count cut short");
        for (uint32_t i = 0; i <= number; ++i)
            if (!(this->*read)(bits))
                return false;
        return true;
    };
    if (!each(&StreamHeaders::ReadFloor) || !each(&StreamHeaders::ReadResidue) || !each(&StreamHeaders::ReadMapping))
        return false;
    if (!bits.Read(6, modes))
        return Damaged("a count cut short");
    ++modes;
    if (!Take(uint64_t(modes) * (8 + 16 + kAllocation) + kAllocation))
        return false;
    for (uint32_t i = 0; i < modes; ++i) {
        uint32_t blockFlag, window, transform, mappingNumber;
        if (!bits.Read(1, blockFlag) || !bits.Read(16, window) || !bits.Read(16, transform)
            || !bits.Read(8, mappingNumber) || window != 0 || transform != 0 || mappingNumber >= mappings.size())
            return Damaged("a mode");
        // The decoder makes each mode's lookups of its mapping: each submap's
        // floor and residue lookups again, mode by mode.
        const Mapping& mapping = mappings[mappingNumber];
        // Four tables with a pointer for each submap, and the lookup's own fixed part.
        uint64_t look = 128 + 4 * (uint64_t(mapping.submaps) * 8 + kAllocation);
        for (uint32_t s = 0; s < mapping.submaps; ++s) {
            const Floor& floor = floors[mapping.floorOf[s]];
            // A type 0 floor's lookup grows with the block and with its map: at a block of 2048
            // and a map of 256 it takes 128 + 4100 + 1024 + 96 = 5348 bytes.
            look += floor.type == 0
                ? 128 + 4 * (uint64_t(blockSizes[blockFlag]) / 2 + 1) + 4 * uint64_t(floor.barkMap) + 3 * kAllocation
                : kFloorLookBytes;
            const Residue& residue = residues[mapping.residueOf[s]];
            // Each value of the grouping book gets a small allocated list of its own, so the
            // allocations can outweigh the contents: 16 values of 2 dimensions take 16 * (8 + 32)
            // = 640 bytes, of which 512 are overhead.
            look += 256 + uint64_t(residue.parts) * 8 + residue.stageLists + uint64_t(residue.partVals) * 8
                + uint64_t(residue.partVals) * (4 * uint64_t(residue.groupDim) + kAllocation) + 3 * kAllocation;
        }
        // Charged mode by mode, since up to 64 modes may name the same costly mapping and multiply
        // it.
        if (!Take(look))
            return false;
    }
    uint32_t framing;
    if (!bits.Read(1, framing) || framing != 1)
        return Damaged("its end");
    return true;
}

// The walk over the file's pages.
class PageWalk {
public:
    // Keeps references to everything but the length, so the arguments must last until Run returns.
    PageWalk(const VorbisByteReader& read, uint64_t fileBytes, const VorbisBounds& bounds,
        const std::function<bool()>& stop, VorbisVerdict& verdict)
        : read(read)
        , fileBytes(fileBytes)
        , bounds(bounds)
        , stop(stop)
        , verdict(verdict)
    {
    }

    void Run();

private:
    // Sets the kind as well as the reason, unlike the header parser's Fail.
    bool Fail(const std::string& reason)
    {
        verdict.kind = VorbisVerdict::Kind::Refused;
        verdict.reason = reason;
        return false;
    }
    // The reader may give fewer bytes than asked, so it is asked again until the buffer is full; 0
    // bytes means the end or a failed read. The offset moves when the whole piece has arrived.
    bool ReadExactly(uint8_t* buffer, size_t size)
    {
        size_t done = 0;
        while (done < size) {
            const size_t got = read(buffer + done, size - done);
            if (got == 0)
                return false;
            done += got;
        }
        offset += size;
        return true;
    }
    bool Page();
    bool FramerHolds(uint64_t packetBytes);
    bool Packet(std::vector<uint8_t> packet);
    bool EndStream();

    const VorbisByteReader& read;
    uint64_t fileBytes;
    const VorbisBounds& bounds;
    const std::function<bool()>& stop;
    VorbisVerdict& verdict;
    uint64_t offset = 0;
    std::vector<uint8_t> body;

    // The stream being read.
    bool inStream = false;
    uint32_t serial = 0;
    uint32_t nextSequence = 0;
    bool ended = false;
    // Runs from 0 to 3. Below 3 packets are gathered and parsed; at 3 they are just measured and
    // classed.
    int headersDone = 0;
    std::vector<uint8_t> packet; // a header packet as it is put together
    uint64_t packetBytes = 0; // the packet being put together
    bool packetOpen = false;
    uint8_t packetFirst = 0; // the first byte of the packet being put together
    // Past the headers: the pages since the last that ended a packet making samples
    // and gave a granule position, and the packets since the last making samples.
    uint32_t quietPages = 0;
    uint32_t quietPackets = 0;
    std::unique_ptr<StreamHeaders> headers;
};

// Walks the pages up to the given length, and sets Admitted after the last stream has passed too.
// On the other ways out the kind is already set when it returns.
void PageWalk::Run()
{
    if (fileBytes > bounds.fileBytes) {
        Fail("the file has " + DescribeBytes(fileBytes) + ", more than the " + DescribeBytes(bounds.fileBytes)
            + " an Ogg file may have");
        return;
    }
    uint64_t asked = 0;
    while (offset < fileBytes) {
        // Asked by bytes read rather than by page, as pages may be tiny. The question comes
        // between pages, so it can be late by one page at most.
        if (offset - asked >= kStopEveryBytes) {
            asked = offset;
            if (stop && stop()) {
                verdict.kind = VorbisVerdict::Kind::Stopped;
                verdict.reason = "the run is ending";
                return;
            }
        }
        if (!Page())
            return;
    }
    // Page fails when the first page begins no stream, so this is reached when the file is empty
    // and the loop did not run.
    if (!inStream) {
        Fail("it is not an Ogg Vorbis file (no Ogg page)");
        return;
    }
    // The end of a stream is otherwise checked when the next one begins; the last has none after
    // it.
    if (!EndStream())
        return;
    verdict.kind = VorbisVerdict::Kind::Admitted;
}

// Takes in one page: the whole of it is read and its checksum proved before its flags, numbers or
// packets are acted on. Then the stream's state is brought up to date, and the segments are joined
// into packets that may run on over several pages.
bool PageWalk::Page()
{
    const uint64_t start = offset;
    // Room for the fixed part and the longest list of segment lengths.
    uint8_t header[kPageHeaderBytes + 255];
    if (fileBytes - offset < kPageHeaderBytes || !ReadExactly(header, kPageHeaderBytes)
        || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) {
        if (start == 0)
            return Fail("it is not an Ogg Vorbis file (no Ogg page at its start)");
        return Fail("its Ogg pages are damaged at byte " + std::to_string(start));
    }
    const uint8_t segments = header[26];
    if (fileBytes - offset < segments || !ReadExactly(header + kPageHeaderBytes, segments))
        return Fail("its Ogg pages are damaged at byte " + std::to_string(start));
    // At most 255 segments of 255 bytes, 65025 in all, so the body stays small whatever the file
    // says.
    uint32_t size = 0;
    for (int i = 0; i < segments; ++i)
        size += header[kPageHeaderBytes + i];
    body.resize(size);
    if (size > fileBytes - std::min(offset, fileBytes) || !ReadExactly(body.data(), size))
        return Fail("its Ogg pages are damaged at byte " + std::to_string(start) + " (the file is cut short)");
    const uint32_t stored = Little32(header + 22);
    // The checksum was made with its own field at zero, so the stored value is taken out first and
    // the field cleared.
    std::memset(header + 22, 0, 4);
    const uint32_t crc = Crc(Crc(0, header, kPageHeaderBytes + segments), body.data(), body.size());
    if (crc != stored)
        return Fail("its Ogg pages are damaged at byte " + std::to_string(start) + " (a checksum is wrong)");

    const bool continued = header[5] & 1;
    const bool first = header[5] & 2;
    const bool last = header[5] & 4;
    const uint32_t pageSerial = Little32(header + 14);
    const uint32_t sequence = Little32(header + 18);
    if (first) {
        // A first page may follow without a last-page flag on the stream before, but that stream
        // must have its three headers.
        if (inStream && !EndStream())
            return false;
        if (++verdict.streams > bounds.streams)
            return Fail("it chains more than " + std::to_string(bounds.streams) + " streams");
        inStream = true;
        serial = pageSerial;
        // A stream may start at any page number; from there each page must add one.
        nextSequence = sequence;
        ended = false;
        headersDone = 0;
        packet.clear();
        packetBytes = 0;
        packetOpen = false;
        quietPages = 0;
        quietPackets = 0;
        // The stream before has already put its cost in the verdict, so its parser can go. The new
        // one checks its own charges on top of that total.
        headers = std::make_unique<StreamHeaders>(bounds, verdict);
    }
    if (!inStream)
        return Fail("it is not an Ogg Vorbis file (its first page begins no stream)");
    if (pageSerial != serial || ended)
        return Fail(
            "its Ogg pages mix streams at byte " + std::to_string(start) + " (the game reads one stream at a time)");
    // The continued flag must agree with whether the page before left a packet open. A stream's
    // first page that claims to continue one fails here too, as the state was just reset.
    if (sequence != nextSequence || continued != packetOpen)
        return Fail("its Ogg pages are damaged at byte " + std::to_string(start) + " (a page is missing)");
    nextSequence = sequence + 1;
    ended = last;

    // Past the headers, the decoder's open walks pages until one that ends an
    // audio packet and gives a granule position, from the first audio page
    // forwards and from the stream's end backwards (reading a piece of the file
    // again for every page it steps back), and a decode walks packets until one
    // makes samples: each such run is bounded.
    const bool pastHeaders = headersDone == 3;
    bool samplesEnd = false;
    size_t at = 0;
    for (int i = 0; i < segments; ++i) {
        const uint8_t lace = header[kPageHeaderBytes + i];
        // A segment of length 0 has no byte of its own, and at the end of the body the index would
        // lie past it.
        if (packetBytes == 0 && lace > 0)
            packetFirst = body[at];
        packetBytes += lace;
        // Checked at each segment, so a packet spread over many pages is stopped as soon as it
        // passes the bound and before more of it is gathered.
        if (packetBytes > bounds.packetBytes)
            return Fail("it holds a packet of more than " + DescribeBytes(bounds.packetBytes));
        if (packetBytes > verdict.largestPacket && !FramerHolds(packetBytes))
            return false;
        // Header packets are copied for the parser; of an audio packet the length and first byte
        // are enough.
        if (headersDone < 3)
            packet.insert(packet.end(), body.begin() + long(at), body.begin() + long(at + lace));
        at += lace;
        // A length of 255 means the packet goes on, a smaller one ends it. A packet of 600 bytes
        // is 255, 255, 90; one of 510 is 255, 255, 0, where the 0 serves as the end.
        packetOpen = lace == 255;
        if (!packetOpen) {
            const uint64_t whole = packetBytes;
            packetBytes = 0;
            if (headersDone < 3) {
                if (!Packet(std::move(packet)))
                    return false;
                // The vector was moved from, and clearing it gives it a known empty state for the
                // next header.
                packet.clear();
            } else if (headers->MakesSamples(whole, packetFirst)) {
                samplesEnd = true;
                quietPackets = 0;
            } else if (++quietPackets > bounds.quietPackets) {
                return Fail("it holds more than " + std::to_string(bounds.quietPackets)
                    + " packets in a row that make no samples (at byte " + std::to_string(start) + ", stream "
                    + std::to_string(verdict.streams) + ")");
            }
        }
    }
    // A granule position of all ones means that no packet ends on the page.
    const bool granuleGiven = Little32(header + 6) != 0xFFFFFFFFu || Little32(header + 10) != 0xFFFFFFFFu;
    // Both are needed to start the count again: a page that makes samples but gives no position
    // still counts as quiet, as does one with a position and no samples.
    if (samplesEnd && granuleGiven)
        quietPages = 0;
    else if (pastHeaders && ++quietPages > bounds.quietPages)
        return Fail("its Ogg pages go on for more than " + std::to_string(bounds.quietPages)
            + " pages without a sample (at byte " + std::to_string(start) + ", stream "
            + std::to_string(verdict.streams) + ")");
    return true;
}

// The framer's hold grown for a packet larger than any before it, put to the
// bound with the tables of the streams read so far and of the stream being read.
bool PageWalk::FramerHolds(uint64_t packetBytes)
{
    // Charges the growth alone, so that the total for the framer stays at four times the largest
    // packet: 1000 bytes charge 4000, and a later packet of 1500 adds 2000.
    verdict.decoderBytes += kFramerBytesPerPacketByte * (packetBytes - verdict.largestPacket);
    verdict.framerBytes = kFramerBytesPerPacketByte * packetBytes;
    verdict.largestPacket = packetBytes;
    // Until its third header is read, a stream's tables are missing from the verdict's total and
    // are added here; after that they are in it, and adding them would count them twice.
    const uint64_t pending = headers && headersDone < 3 ? headers->Bytes() : 0;
    if (verdict.decoderBytes + pending > bounds.decoderBytes)
        return Fail("its packets of " + DescribeBytes(packetBytes) + " would have the decoder hold more than "
            + DescribeBytes(bounds.decoderBytes) + " with its tables (at stream " + std::to_string(verdict.streams)
            + ")");
    return true;
}

// Hands a finished header packet to the parser that is due, by its place in the stream; the parser
// itself checks that the type byte agrees.
bool PageWalk::Packet(std::vector<uint8_t> whole)
{
    const int which = headersDone++;
    const bool read = which == 0 ? headers->Identification(whole)
        : which == 1             ? headers->Comment(whole)
                                 : headers->Setup(whole);
    if (!read) {
        verdict.kind = VorbisVerdict::Kind::Refused;
        return false;
    }
    // The parser's sum covers all three headers, so it is added once, after the setup.
    verdict.decoderBytes += which == 2 ? headers->Bytes() : 0;
    return true;
}

// Asks for the three headers and no more: neither a last-page flag nor the end of an open packet
// is required.
bool PageWalk::EndStream()
{
    if (headersDone < 3)
        return Fail("its Vorbis headers are incomplete (stream " + std::to_string(verdict.streams) + ")");
    return true;
}

} // namespace

// The reader must stand at the start of the file and is read forwards, without seeking. It is left
// wherever the check stopped, so the caller has to go back to the start before it decodes, as
// OggFileDecoder::Open does.
VorbisVerdict JudgeOggVorbis(
    const VorbisByteReader& read, uint64_t fileBytes, const VorbisBounds& bounds, const std::function<bool()>& stop)
{
    VorbisVerdict verdict;
    PageWalk(read, fileBytes, bounds, stop, verdict).Run();
    return verdict;
}

// Turns a failure code of the decoder into a clause that fits after a colon in a longer message. A
// code it does not list keeps its number in the text.
std::string DescribeVorbisError(long code)
{
    switch (code) {
    case OV_FALSE:
    case OV_EOF:
        return "the stream ends early";
    case OV_HOLE:
        return "a page of the stream is missing";
    case OV_EREAD:
        return "a read of the file failed";
    case OV_EFAULT:
        return "the decoder met an internal fault";
    case OV_EIMPL:
        return "the decoder does not implement a feature of the file";
    case OV_EINVAL:
        return "the decoder was given an invalid argument";
    case OV_ENOTVORBIS:
        return "it is not a Vorbis stream";
    case OV_EBADHEADER:
        return "its Vorbis headers are damaged";
    case OV_EVERSION:
        return "its Vorbis version is not one the decoder reads";
    case OV_ENOTAUDIO:
        return "a packet is not an audio packet";
    case OV_EBADPACKET:
        return "a packet is damaged";
    case OV_EBADLINK:
        return "a link of the stream is damaged";
    case OV_ENOSEEK:
        return "the file cannot be sought in";
    default:
        return "the decoder failed (error " + std::to_string(code) + ")";
    }
}

} // namespace platform
