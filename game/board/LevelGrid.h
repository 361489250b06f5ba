// The grid of a level file as every level kind that lays one out reads it (the
// match-three cells and the pairs cards): the "CellManagerSettings" element's
// size, cell size and origin, its free places, the kinds it deals with their
// weights, and the limits on each kind. Each of the five numbers has one range,
// the same for every kind of level; a value outside it is not taken (the
// default stays) and is named among the refusals, for the level kind to keep
// the default or to refuse the level. Any thread; one reader per call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct XMLNode;

// A place that stays empty for the whole level.
struct FreeCellEntry {
    int x = 0;
    int y = 0;
};

struct LevelGrid {
    static constexpr int kMaxSide = 64;
    static constexpr int kMaxCellSize = 1024;
    // Far beyond any screen, but every place's position (origin plus 64 cells of
    // the largest size) stays well inside an int.
    static constexpr int kMaxOrigin = 1 << 20;

    // One listed kind: its cell file and its weight among the births or the deal.
    struct Kind {
        std::string path;
        float weight = 1.0f;
    };

    int columns = 10;
    int rows = 10;
    int cellSize = 60;
    int originX = 100;
    int originY = 100;
    std::vector<FreeCellEntry> freePlaces;
    std::vector<Kind> kinds; // in the file's order
    std::map<std::string, int> maxEquals; // by cell file ("data/cells/<name>.xml")
    // The level names more kind files than kMostLevelKinds (KindFiles.h), all its
    // kind lists together: the kinds past the bound are not listed, and the
    // level kind refuses the level.
    bool tooManyKinds = false;
    // The values not taken, as "x_cells_count 0 is not within 1 to 64", in the
    // file's order; empty when every value was taken.
    std::vector<std::string> refusals;
};

// The attribute's leading number (as ReadLeadingInt reads it) into `value`, when
// the element has the attribute; else `value` is left as it is.
void ReadIntAttribute(const XMLNode& node, const char16_t* name, int& value);

// Reads the level file's grid into `grid` (whose values stay where the file has
// none). Every other start tag of the file goes to `other`, in order, so that a
// level kind reads the rest of its settings in the same pass. False when the
// file cannot be opened (nothing is read).
bool ReadLevelGrid(
    const std::string& levelPath, LevelGrid& grid, const std::function<void(const XMLNode&)>& other = nullptr);
