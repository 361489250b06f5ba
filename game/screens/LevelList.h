// The level list of the level map, "data/levels.xml": the campaign's levels in
// the order of play, each with the place of its icon on the map.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One level of the map.
struct LevelIconEntry {
    float x = 0; // centre of the icon, design units
    float y = 0;
    std::string config; // the level file as "data/levels.xml" names it
    float scale = 1.0f; // 1.0 .. 1.3
    float alpha = 255.0f;
    bool competition = false; // a level against the computer opponent
};

// The most levels a map lists. The map is one 1024 x 768 picture with an icon of
// 64 x 64 design units per level, so a few hundred icons already cover it; the
// campaign lists 30. Each listed level's file is looked at once for its opponent.
inline constexpr size_t kMostMapLevels = 256;

// The levels of a level list file in their order, their competition flags not
// yet set. Each "Level" element directly inside the root "Root_Element" is one
// entry; other elements are skipped. A file that cannot be opened gives none; a
// file broken part-way gives the entries before the fault. A file over the XML
// readers' 1 MB gives none, and a list of more than kMostMapLevels levels its
// first kMostMapLevels; both are named on standard error.
std::vector<LevelIconEntry> ReadLevelList(const std::string& path);

// How much of a level file the map reads to learn whether the level is a race:
// its opponent's section ("AiSettings") stands near the top of a level file of a
// few kilobytes. A file whose root's children do not end, or show that section
// whole, within this many bytes counts as a plain level, and is named.
inline constexpr long kMostOpponentScanBytes = 32 * 1024;

// What the map read of the level files to set their competition flags.
struct OpponentScanWork {
    size_t filesRead = 0; // files opened and read from (a cached answer reads none)
    size_t bytesRead = 0; // bytes of them read
    bool stopped = false; // the run asked to stop before every level was known
};

// Whether the level file's root element has a child "AiSettings", read whole (its
// end tag or an empty element), before the root's first-level children end.
// Reads the file through the pak-aware file functions, at most
// kMostOpponentScanBytes of it; false when it cannot be opened or read that
// far. The answer is kept for the run, for the file as it is on disk (its size and
// modification time, as finely as the file system keeps it), so later visits to
// the map read nothing; a file whose time is less than two seconds older than its
// reading (a same-size edit within the file system's clock tick would look
// unchanged) is read again at each look until it is. `work`, when given, receives
// what was read. Any thread: the answers kept are under a lock.
bool LevelHasOpponent(const std::string& levelPath, OpponentScanWork* work = nullptr);

// Sets every entry's competition flag (LevelHasOpponent), asking `stop` before
// each level file: once it answers true the rest stay plain and unread. Returns
// what was read.
OpponentScanWork MarkCompetitionLevels(std::vector<LevelIconEntry>& levels, const std::function<bool()>& stop);
