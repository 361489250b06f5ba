// The kind files a level names (the cells' kinds of a match-three level or a
// race, the cards' kinds of a pairs level), read before the board is made: on
// the loading thread, within bounds on their number and length, each file once
// however many names it goes by (another spelling, a hard link), asking the stop
// as they are read. The board then makes its kinds from the items read here and
// opens no file. Reading is any thread; a store is used by one thread at a time
// (the loading thread fills it, the main thread takes it over when the load
// ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The most kind files a level may name, all its lists together (the births or
// the deal, the cells it places, its bonuses' cells, the fixed cells a
// match-three grid uses): a level of the data set names at most 13. A level
// naming more is refused.
inline constexpr size_t kMostLevelKinds = 64;
// The longest kind file read: one of the data set is a few hundred bytes. A
// longer one is refused.
inline constexpr long kMostKindFileBytes = 64 * 1024;
// The most files walked for a level's kinds: the level and the levels it
// continues into without a load.
inline constexpr size_t kMostKindLevelFiles = 8;
// The most elements one kind file may hold: one of the data set has 2. A file
// with more is refused. The memory a level's kinds hold is counted in its
// load's total (LoadTotals), which refuses the kind files past it.
inline constexpr size_t kMostKindFileItems = 64;

// The kinds every match-three grid may make whatever its level names: the
// oxygen that replaces a bottom stone and the coin of a birth.
inline constexpr const char* kOxygenKindPath = "data/cells/oxygen.xml";
inline constexpr const char* kCoinKindPath = "data/cells/coin.xml";

struct XMLNode;

// The attribute of a level file's element that names a kind file ("config" of
// a cell of the grid's lists, "bonus_config" of a bonus); null for any other
// element.
const char16_t* KindPathAttribute(const XMLNode& node);

// One start tag of a kind file: its element and attributes.
struct KindFileItem {
    std::u16string element;
    std::map<std::u16string, std::u16string> attributes;

    const std::u16string* FindAttribute(const char16_t* name) const
    {
        auto found = attributes.find(name);
        return found == attributes.end() ? nullptr : &found->second;
    }
};

struct KindFile {
    bool opened = false; // false: no file (the kind keeps its defaults)
    std::vector<KindFileItem> items; // the start tags in the file's order, up to where it broke off
    std::string refusal; // why the file cannot be used ("it is longer than 64 KB"); empty when it can
    uint64_t bytesRead = 0; // of the file, by its reader
    uint64_t heldBytes = 0; // the memory the items hold, as allocated
};

// Reads the file's start tags within kMostKindFileBytes and kMostKindFileItems,
// asking `stop` (when given) every few items; null when `stop` ended it.
std::shared_ptr<const KindFile> ReadKindFile(const std::string& path, const std::function<bool()>& stop = {});

// What the file at the path is, whatever its spelling: its archive entry, or its
// device and inode on disk. Empty when nothing opens there.
std::string KindFileIdentity(const std::string& path);

// The kind file paths a level names, each once, in the order named, then the
// fixed match-three kinds; and those of the levels it continues into without a
// load ("include_level"), as many as kMostKindLevelFiles allows.
struct LevelKindList {
    std::vector<std::string> paths;
    std::vector<std::string> levels; // the level files walked, the first the level itself
    // A level that names more than kMostLevelKinds kind files: the first such.
    std::string tooManyIn;
    bool stopped = false;
};
LevelKindList ListLevelKinds(const std::string& levelPath, const std::function<bool()>& stop);

// The refusal of a level naming too many kinds, as its board and standard
// error say it ("it names more than 64 cell kinds").
std::string TooManyKindsRefusal(const char* what);

class KindFileStore;

// The kind file a board makes a kind from: the store's, when a store is given
// (the application's, filled by the level's load): a path it does not hold was
// not read ahead and is refused, the board opening no file; without a store
// (a board made where nothing reads ahead: tests, tools) the file is read here.
// An empty path names no file: the kind keeps its defaults.
std::shared_ptr<const KindFile> KindFileForBoard(const KindFileStore* store, const std::string& path);
class LoadProgress;
class LoadTotals;

class KindFileStore {
public:
    // Reads the kind files of the level (ListLevelKinds) that the store does not
    // hold yet. False when `stop` ended it; what was read stays held. With
    // `totals`, what each file costs is counted in them, and a file the load
    // reaches past them is refused by name (its kind cannot be used); with
    // `progress`, the reading is its next `steps` steps, a piece for each file.
    bool PrepareLevel(const std::string& levelPath, const std::function<bool()>& stop, LoadTotals* totals = nullptr,
        LoadProgress* progress = nullptr, int steps = 1);
    // Reads the path's file unless the store holds it, under this or another
    // name. False when `stop` ended it.
    bool Add(const std::string& path, const std::function<bool()>& stop, LoadTotals* totals = nullptr);

    // The file read for the path; null when the store was not asked for it.
    std::shared_ptr<const KindFile> Find(const std::string& path) const;
    // Whether the level's kinds were prepared (the level file walked for them).
    bool HoldsLevel(const std::string& levelPath) const { return levels.count(levelPath) > 0; }
    // How many files were read (not how many names they go by).
    size_t FilesRead() const { return filesRead; }
    void Clear();

private:
    std::map<std::string, std::shared_ptr<const KindFile>> byPath;
    std::map<std::string, std::shared_ptr<const KindFile>> byIdentity;
    std::set<std::string> levels;
    size_t filesRead = 0;
};
