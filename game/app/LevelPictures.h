// The pictures a level may ask the image cache for as its board is made and
// while it plays, named before the board exists, so that the loading thread can
// read them while the load screen still draws: every attribute value of the
// level file, and of the data files it names, that could name a picture file,
// with the names the boards make from such a value (a background object's
// shipped blurred copy, a help picture's corner pictures), and the pictures the
// boards ask for by fixed names. The data files named include the level a
// level continues into ("include_level"), which opens without a load: its
// pictures are read with the first. The names are candidates: one that names no
// file costs a failed open. Any thread: only files are read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The most names listed for one level, and the most data files walked for them
// (the level file counted): a level naming more has the rest read when its board
// asks for them.
inline constexpr size_t kMostLevelPictureNames = 2048;
inline constexpr size_t kMostLevelPictureFiles = 32;

// The files a level's pictures are looked for in besides the level file itself
// and those it names: the per-cell helps every level shows.
inline constexpr const char* kLevelHelpsFile = "data/cellHelp.xml";

// The candidate picture names of the level, each once: in the order the files
// name them, then the fixed names. `stop` is asked between files and ends
// the walk early.
std::vector<std::string> ListLevelPictureNames(const std::string& levelPath, const std::function<bool()>& stop);

// Whether the picture readers would find a file for the name: the name with a
// picture extension, or each extension after a name without one, and likewise
// for its alpha pictures ("images/_fish" or "images/fish_" for "images/fish").
bool PictureFileThere(const std::string& name);

// The names the boards ask for whatever the level: the cursors, sparks and help
// pictures of the board kinds.
const std::vector<std::string>& BoardPictureNames();
