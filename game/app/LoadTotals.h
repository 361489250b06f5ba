// What one load may spend, counted as it spends it: the first menu load, each
// menu load after it and each level's load has a total of its own. The bytes of
// the files read (pictures, kind files), the decoders' work (the pixels of every
// pass each decode ran: a progressive JPEG's scans, an interlaced PNG's passes,
// a refused or stopped decode's as far as it went; ImageLib::ReadTotals), the
// pixels of the pictures given, and the XML items read and kept with the memory
// they hold as allocated. Once the load has passed any of them the rest of what
// it would read is refused by name (platform::TellRefused) and the load goes on
// without it; a decode under way when the total is passed stops between its
// rows (LoadTotalStop).
//
// Threads: the totals are counted on the thread that runs the load (the picture
// readers' counts are that thread's own); a LoadTotals is used by that thread
// only while the load runs.
#pragma once

#include "framework/graphics/ImageLib.h"

#include <algorithm>
#include <cstdint>
#include <string>

class CXmlTreeNode;
struct XmlTreeReading;

struct LoadSpending {
    uint64_t bytes = 0; // of the files read
    uint64_t decodeWork = 0; // pixels passed over by the picture decoders, pass by pass
    uint64_t pixels = 0; // of the pictures given
    uint64_t xmlItems = 0; // XML items read and kept
    uint64_t xmlMemory = 0; // the memory those items hold
};

// The most one load spends. The data set's heaviest loads (a level's, its
// group's resources among them) read 2 MB of files into 7 million pixels with
// 7 million pixels of decoding and 18 kind items holding 9 KB; the first menu
// load reads 1 MB into 6 million pixels (docs/performance.md).
inline constexpr LoadSpending kMostOneLoad {
    uint64_t { 64 } << 20, // 64 MB of files
    uint64_t { 256 } << 20, // 256 million pixels of decoding
    uint64_t { 48 } << 20, // 48 million pixels of pictures
    uint64_t { 64 } << 10, // 65536 XML items
    uint64_t { 16 } << 20, // 16 MB held by them
};

// The memory a block of `bytes` takes from the allocator: its header, rounded
// to its alignment.
inline uint64_t AllocatedBytes(uint64_t bytes)
{
    return std::max<uint64_t>(32, (bytes + 8 + 15) / 16 * 16);
}

// The heap a string holds beyond itself: none while its characters fit in it.
template <typename Char> uint64_t StringHeapBytes(const std::basic_string<Char>& text)
{
    const char* data = reinterpret_cast<const char*>(text.data());
    const char* self = reinterpret_cast<const char*>(&text);
    if (data >= self && data < self + sizeof(text))
        return 0;
    return AllocatedBytes((text.capacity() + 1) * sizeof(Char));
}

class LoadTotals {
public:
    explicit LoadTotals(const LoadSpending& most = kMostOneLoad);

    // A new load on the calling thread: counted from now.
    void Begin();
    // Files read by others than the picture readers, and the XML items read and
    // kept with the memory they hold.
    void CountFile(uint64_t bytes);
    void CountXml(uint64_t items, uint64_t memory);
    // A data file read into the game's XML tree: the bytes the reading went
    // through, the elements and attributes it read, and the memory the tree
    // holds (none when it gave no tree).
    void CountXmlTree(const XmlTreeReading& reading, const CXmlTreeNode* tree);

    LoadSpending Spent() const;
    const LoadSpending& Most() const { return most; }
    bool Passed() const;
    // What the load has spent, for the debug output ("3 MB of files, 14 million
    // pixels of decoding, ...").
    std::string SpentText() const;
    // Why the load reads no more ("the load has read 65 MB of files, the 64 MB
    // one load may"); empty while it may.
    std::string PassedReason() const;
    // Whether the load may go on to read the named file: false once it has
    // passed its total, the name then refused with the reason and `without`
    // (what follows: "the object shows without it").
    bool Admit(const std::string& name, const char* without = "the object shows without it");

private:
    ImageLib::ReadTotals start;
    LoadSpending own;
    LoadSpending most;
};

// The game's XML tree of the data file at `path` (LoadXmlTree) read as a part
// of the load, or null: once the load has passed its total the file is refused
// by name with `without` (what follows) and not read, `reading` then giving no
// refusal of its own; what is read is counted in the total (CountXmlTree).
CXmlTreeNode* LoadXmlTreeWithin(
    LoadTotals& totals, const std::string& path, XmlTreeReading& reading, const char* without);

// While one lives, a picture decode on the calling thread stops between its
// rows once the load has passed its total, the picture then given up for that
// reason (ImageLib::DecodeFault::PastLoadTotal): the decode that crosses the
// total ends there, not with its picture.
class LoadTotalStop {
public:
    explicit LoadTotalStop(const LoadTotals& totals);

private:
    ImageLib::ScopedDecodeLimits limits;
};
