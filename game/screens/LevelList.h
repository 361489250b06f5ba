// The level list of the level map, "data/levels.xml": the campaign's levels in
// the order of play, each with the place of its icon on the map.
#pragma once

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

// The levels of a level list file in their order, their competition flags not
// yet set. Each "Level" element directly inside the root "Root_Element" is one
// entry; other elements are skipped. A file that cannot be opened gives none; a
// file broken part-way gives the entries before the fault.
std::vector<LevelIconEntry> ReadLevelList(const std::string& path);
