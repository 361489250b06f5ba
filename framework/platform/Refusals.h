// The line on standard error that names a data file the game refuses and goes on
// without, with the reason, whatever the debug switch: a player or a data author
// sees which file it was. Every file the program reads opens through the opener
// (FileOpener.h), which names here, in its row's words, a file that is no plain
// file, that is longer than its row's bound, that cannot be read, or (for the
// files the game needs: the game texts) that is missing. The readers that name
// their own refusals here besides: pictures (refused by the picture budget, or
// that no reader can read, with the reader's own reason), sounds and music past
// their bounds or that the Vorbis decoder gives up on, damaged WAV and AU sounds,
// particle files past their bounds, font descriptors past theirs (the font also
// fails in the game's error box), image fonts' widths files, the level list past
// its bounds and the level files the level map cannot judge, the main menu's
// layout, the cells' help file, the win pictures' list and the picture comics'
// pages past the XML tree's bounds, the game texts, the credits, the settings
// file and the profile file (each set aside when too large), the video card
// lists, the crash reporter's map file and demo files, the pictures a load shows
// before its group past their total, a level that cannot be played (by its file,
// in the words of the game's error box, which shows it too) and a resource whose
// failure ends a group's load (by the resource's file, or the manifest's), a
// font descriptor's error, a settings or profile file that cannot be saved
// (each by its file, in the words of the box that shows it too), the settings
// file's lines that cannot be read and the profile file not read whole (each by
// the file, with where the original was kept), a level's grid values kept at
// their defaults, a picture too large for a blurred copy, a puzzle's piece past
// the pieces' total and a demo playback out of step with its file. Each
// file is named once a run, with the reason it was first refused for, however
// often a load asks for it again: this is the one place that remembers. Any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes "reefcast: FILE: REASON" and a line end to standard error, the first time
// this file is refused in the run. True when it was said now.
bool TellRefused(std::string_view file, std::string_view reason);

// As TellRefused, but said again for a file named before with another reason:
// a level that cannot be loaded is named with what ends its load, whatever the
// level map said of the same file before.
bool TellRefusedForReason(std::string_view file, std::string_view reason);

// A box's text as a refusal's line gives it: each run of blanks and line ends
// one space, none at the ends.
std::string OnOneLine(std::string_view text);

// A size as the refusals give it: bytes, whole KB or whole MB, rounded up.
std::string DescribeBytes(uint64_t bytes);

// Sends the lines to a sink instead of standard error for as long as the capture
// lives (tests); the files named before it are forgotten, so each test sees its own.
class RefusalCapture {
public:
    explicit RefusalCapture(std::function<void(std::string_view line)> sink);
    ~RefusalCapture();
    RefusalCapture(const RefusalCapture&) = delete;
    RefusalCapture& operator=(const RefusalCapture&) = delete;

private:
    std::function<void(std::string_view)> previous;
};

} // namespace platform
