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
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The most names listed for one level to read, and the most data files walked for
// them (the level file counted). The data set's levels name at most 89 (the
// fixed names among them); a level naming more has the next
// kMostPastLevelPictureNames listed to be refused by name, and past those (or
// past the files walked) the walk ends. Whatever ended it, a picture the load
// did not read is never read later: the image cache refuses it by name as not
// read ahead (ImageCache.h).
inline constexpr size_t kMostLevelPictureNames = 256;
inline constexpr size_t kMostPastLevelPictureNames = 256;
inline constexpr size_t kMostLevelPictureFiles = 32;

// The files a level's pictures are looked for in besides the level file itself
// and those it names: the per-cell helps every level shows.
inline constexpr const char* kLevelHelpsFile = "data/cellHelp.xml";

struct LevelPictureNames {
    // The names to read, each once: the fixed names (BoardPictureNames), then
    // those the files name in their order, the helps' file first
    // (kLevelHelpsFile), then the level's.
    std::vector<std::string> names;
    // The names past the bound, each once, in the same order: to be refused.
    // The walk ends with names past those too (told to no one: the pictures
    // not listed are refused as not read ahead).
    std::vector<std::string> pastBound;
};
// The candidate picture names of the level. `stop` is asked between files and
// every few hundred elements of one, and ends the walk early.
LevelPictureNames ListLevelPictureNames(const std::string& levelPath, const std::function<bool()>& stop);

// Whether the picture readers would find a file for the name: the name with a
// picture extension, or each extension after a name without one, and likewise
// for its alpha pictures ("images/_fish" or "images/fish_" for "images/fish").
bool PictureFileThere(const std::string& name);

// The bytes of the files the picture readers would read for the name, its alpha
// pictures' among them (0 when there are none): how long its reading may be.
uint64_t PictureFileBytes(const std::string& name);

// The path of the blurred copy of a picture in the application-data folder: the
// normalised full path of the picture file made into one file name, with the
// radius, so that pictures of the same file name in different folders, or one
// picture blurred by two radii, never share a copy. A level's walk lists the
// copy of each blurred picture with its names: the board made on the main
// thread finds it read ahead.
std::string BlurCachePath(const std::string& picturePath, int radius);

// The names the boards ask for whatever the level: the cursors, sparks and help
// pictures of the board kinds.
const std::vector<std::string>& BoardPictureNames();
