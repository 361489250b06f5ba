// The data files a level's board and screens read as the board is made and
// while the level plays, read ahead with the level's load: the level file, the
// levels it continues into, its comics and end pages (every XML file an
// attribute of a file walked names, the kind files aside, which are read with
// the kinds), the per-cell helps, and the previous level's file (whose being
// there the board asks). The loading thread fills the store; the main thread
// installs it when it takes the load over, and the board then opens none of
// these files.
#pragma once

#include "framework/core/PreparedFiles.h"

#include <cstddef>
#include <functional>
#include <string>

// The most XML names queued for a walk; names past it are not read ahead.
inline constexpr size_t kMostLevelDataNames = 1024;

// Reads the level's data files into the store, each name once, within the
// store's bounds; a name refused past them is told on standard error. The
// previous level's file of the level and of each level it continues into is
// read too (`previousLevelOf` names it; null: none is). False when `stop`
// ended the walk (it is asked between files and every few items).
bool PrepareLevelDataFiles(PreparedFiles& files, const std::string& levelPath,
    const std::function<std::string(const std::string&)>& previousLevelOf, const std::function<bool()>& stop);
