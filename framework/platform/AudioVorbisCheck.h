// The judge of an Ogg Vorbis file before the Vorbis decoder (Tremor) is given it.
//
// The decoder trusts what a file's headers declare: a setup header of a few hundred
// bytes can declare codebooks of 2^20 entries, which the decoder sorts in a table it
// makes on the stack (12 bytes an entry) and keeps in tables of about 25 bytes an
// entry; 256 such books, or many chained streams each with its own books, hold
// gigabytes; the decoder's open recurses once for each chained stream. So every Ogg
// file is read here first, page by page without recursion, and its Vorbis headers
// (identification, comment, setup: codebooks, floors, residues, mappings, modes)
// are parsed as the decoder parses them, refusing what the decoder refuses and
// also anything beyond what real encoders make:
//
// - the file: at most 64 MB, pages one after another from its first byte to its
//   last, each with its checksum right (the decoder would skip a damaged page and
//   look further, so the pages judged here are the pages it decodes); one logical
//   stream at a time, at most 16 chained streams, packets of at most 1 MB;
// - a stream: Vorbis, 1 or 2 channels (what the mixer plays), 100 to 100000 Hz;
// - a codebook: at most 65536 entries (encoders make a few thousand at most) of
//   at most 16 dimensions (encoders make 8 at most), so the decoder's table on the
//   stack stays under 1 MB, well within any thread's stack; all the codebooks of
//   all the streams at most 131072 entries together (a stream of the game's music
//   has 10 400), so building the decoding tables, which the decoder does for each
//   stream as it begins to play, takes a few tens of milliseconds at most;
// - the memory the decoder makes from all the headers of all the streams (books,
//   their decoding tables, floor and residue lookups for every mode, the comment
//   strings, the sample buffers) and the page framer's buffers for the file's
//   largest packet, estimated from the decoder's own allocations with their
//   overhead, at most 16 MB. A real encoder's stream needs about 1 MB (10 400
//   entries, its largest book 6561, packets of a few hundred bytes), so a dozen
//   such streams chained fit both;
// - past a stream's headers, at most 32 pages in a row on which no packet that
//   makes samples ends with a granule position, and at most 32 packets in a row
//   that make none (empty, not audio, or of a mode the setup lacks): the
//   decoder's open walks pages until it meets a granule position, forwards from
//   the headers and backwards from the end, reading a piece of the file again
//   for each page it steps back, and its decode walks packets until one makes
//   samples; a file of empty packets walked whole held an open for seconds.
//
// The reading asks the stop check after each MB it reads and gives up when it says
// so. Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// How many bytes of a file are read between two asks of a stop check, here and in
// the decoder's reads: a millisecond or so of reading.
constexpr uint64_t kStopEveryBytes = uint64_t(1) << 20;

struct VorbisBounds {
    uint64_t fileBytes = uint64_t(64) << 20;
    uint32_t streams = 16;
    uint32_t packetBytes = 1u << 20;
    uint32_t bookEntries = 65536;
    uint32_t bookDimensions = 16;
    uint32_t codebookEntries = 131072;
    uint64_t decoderBytes = uint64_t(16) << 20;
    // Past a stream's headers, pages in a row on which no packet that makes
    // samples ends (or that give no granule position), and packets in a row that
    // make none. An encoder ends packets on nearly every page: a packet of 1 MB
    // spans 17 pages, and it makes no empty packets.
    uint32_t quietPages = 32;
    uint32_t quietPackets = 32;
};

struct VorbisVerdict {
    // Admitted: the decoder may open the file. Refused: beyond a bound, or not an
    // Ogg Vorbis file the decoder can read in full; `reason` says which, in words
    // for the refusal line. Stopped: the stop check said so while reading.
    enum class Kind { Admitted, Refused, Stopped };
    Kind kind = Kind::Refused;
    std::string reason;
    uint32_t streams = 0; // chained streams found
    // The estimate of the decoder's memory for the headers: every stream's setup,
    // and the largest working state (sample buffers), made for one stream at a time.
    uint64_t decoderBytes = 0;
    uint64_t workingBytes = 0;
    // The page framer's buffers for the largest packet, counted in decoderBytes too.
    uint64_t framerBytes = 0;
    uint64_t largestPacket = 0;
    uint32_t largestBook = 0; // the most entries of any codebook
    uint32_t codebookEntries = 0; // the entries of all the codebooks read

    bool Admitted() const { return kind == Kind::Admitted; }
};

// Reads up to `size` bytes of the file's next bytes into `buffer`; the count read,
// 0 at the end or on an error.
using VorbisByteReader = std::function<size_t(void* buffer, size_t size)>;

// Judges the file read from its first byte by `read`, whose length is `fileBytes`
// (read up to its end). `stop` (may be empty) is asked after each kStopEveryBytes
// read.
VorbisVerdict JudgeOggVorbis(const VorbisByteReader& read, uint64_t fileBytes, const VorbisBounds& bounds = {},
    const std::function<bool()>& stop = {});

// Words for a Tremor error code (OV_EBADHEADER and the others), for refusal lines.
std::string DescribeVorbisError(long code);

} // namespace platform
