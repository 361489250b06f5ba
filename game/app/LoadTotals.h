// What one load may spend, counted as it spends it: the first menu load, each
// menu load after it and each level's load has a total of its own. The bytes of
// the files read (pictures, kind files, the level's data files, the menus'
// files), the decoders' work (the pixels of every pass each decode ran: a
// progressive JPEG's scans, an interlaced PNG's passes, a refused or stopped
// decode's as far as it went; ImageLib::ReadTotals), the pixels of the pictures
// given, and the XML items read and kept with the memory they hold as
// allocated.
//
// The total is held in shares, so that no one file spends what the rest of the
// load needs:
// - the data files (the level's files, its kinds, the menus' files) spend the
//   files' bytes and the XML items and memory, and may read to the whole
//   total: the pictures' own files may never be more than three quarters of
//   its bytes, and they spend none of the rest, so a picture never leaves a
//   level without its kinds;
// - the pictures spend the pictures' part (three quarters of the bytes, the
//   decoding, the pixels); while a group's resources are read they may spend
//   half of it (BeginGroupShare), so that what follows them, the pictures the
//   game shows with every level first, keeps the other half whatever the
//   group's files hold.
// The read that passes its share is the one refused and named: a picture's
// decode stops between its rows as it passes (LoadTotalStop), an XML file read
// past the data's share is given up (LoadXmlTreeWithin); the reads of that
// share after it are refused by name with the reason (platform::TellRefused),
// and the load goes on without them.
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

// What a read spends of a load's total: a picture file's reading and decoding,
// or a data file's bytes and XML items.
enum class LoadRead { Picture, Data };

class LoadTotals {
public:
    explicit LoadTotals(const LoadSpending& most = kMostOneLoad);

    // A new load on the calling thread: counted from now, the pictures' share
    // whole.
    void Begin();
    // While a group's resources are read: the pictures may spend half of their
    // part of the total, counted from the load's beginning. EndGroupShare gives
    // them the whole part again.
    void BeginGroupShare();
    void EndGroupShare();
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
    // The most a read of the kind may bring the load's spending to now: the
    // pictures' share (half of it while a group's resources are read), or the
    // whole total for the data files.
    LoadSpending ShareOf(LoadRead read) const;
    // Whether the load has passed the share of that kind of read.
    bool Passed(LoadRead read = LoadRead::Picture) const;
    // What the load has spent, for the debug output ("3 MB of files, 14 million
    // pixels of decoding, ...").
    std::string SpentText() const;
    // Why the load reads no more of that kind ("the load has read 65 MB of
    // files, the 64 MB one load may"); empty while it may.
    std::string PassedReason(LoadRead read = LoadRead::Picture) const;
    // Whether the load may go on to read the named file: false once it has
    // passed the read's share, the name then refused with the reason and
    // `without` (what follows: "the object shows without it").
    bool Admit(const std::string& name, const char* without = "the object shows without it",
        LoadRead read = LoadRead::Picture);

private:
    ImageLib::ReadTotals start;
    LoadSpending own;
    LoadSpending most;
    bool groupShare = false;
};

// The game's XML tree of the data file at `path` (LoadXmlTree) read as a part
// of the load, or null: once the load has passed the data's share the file is
// refused by name with `without` (what follows) and not read, `reading` then
// giving no refusal of its own; what is read is counted in the total
// (CountXmlTree), and a file whose reading passes the share is the one
// refused: its tree is given up and it is named with the share's reason.
CXmlTreeNode* LoadXmlTreeWithin(
    LoadTotals& totals, const std::string& path, XmlTreeReading& reading, const char* without);

// While one lives, a picture decode on the calling thread stops between its
// rows once the load has passed the pictures' share, and a picture whose decode
// begins past it is refused on its header: the picture is given up for that
// reason (ImageLib::DecodeFault::PastLoadTotal), so the decode that crosses the
// share ends there, not with its picture, and is named for it.
class LoadTotalStop {
public:
    explicit LoadTotalStop(const LoadTotals& totals);
    LoadTotalStop(const LoadTotalStop&) = delete;
    LoadTotalStop& operator=(const LoadTotalStop&) = delete;

private:
    // Whether the share is passed, the decode's cause noted when it is: the
    // decode under way as it was passed (DecodeFault::PastLoadTotal), or one
    // begun after (DecodeFault::LoadTotalSpent).
    bool Past();

    static constexpr uint64_t kNone = UINT64_MAX;
    const LoadTotals& totals;
    uint64_t decodeAsked = kNone; // the decode asked last while the share was not passed
    uint64_t crossing = kNone; // the decode that passed it
    ImageLib::ScopedDecodeLimits limits;
};
