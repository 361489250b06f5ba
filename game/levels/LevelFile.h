// The parts of a level file that every level kind reads the same way: number
// and flag attributes, two-number values ("pos", "linkTo"), the timed helps
// ("HelpDialogs") and per-cell helps ("DynamicHelpDialogs") with their small
// pictures, and the background decorations ("BackgroundObjects") with the
// blurred copies that the board shows while it is in place. The kinds walk the
// file with the streaming XML reader and hand each start tag to a
// LevelFileSections, which takes the tags of these sections and leaves the rest.
// Main thread only.
#pragma once

#include "game/app/LevelPictures.h"
#include "game/board/BackgroundObjectRecord.h"
#include "game/board/BaseBoard.h"
#include "game/board/CellConfig.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BoardAppServices;
class GameApp;
class HeldImages;
class Image;
struct XMLNode;

// Attribute readers over one start tag. Each leaves the value as it was when the
// attribute is absent and returns whether it was present. Integers: optional
// blanks and sign, digits up to the first other character, 0 without digits.
// Floats: the longest leading decimal number, 0 without one. A flag is an
// integer, non-zero being true. Narrow texts are the attribute narrowed.
int ParseLevelInt(const std::u16string& text);
float ParseLevelFloat(const std::u16string& text);
bool ReadLevelInt(const XMLNode& node, const char* name, int& value);
bool ReadLevelFloat(const XMLNode& node, const char* name, float& value);
// An integer attribute stored as a float ("max_shoot_swaps" 2.5 reads as 2).
bool ReadLevelIntAsFloat(const XMLNode& node, const char* name, float& value);
bool ReadLevelFlag(const XMLNode& node, const char* name, bool& value);
bool ReadLevelText(const XMLNode& node, const char* name, std::string& value);
// A two-number value: used only when the attribute splits into exactly two words
// at blanks (a run of blanks is one separator, a leading blank makes an empty
// first word); otherwise x and y keep their values. With integers set the words
// are read as integers.
bool ReadLevelPair(const XMLNode& node, const char* name, float& x, float& y, bool integers);
// The words of a text split at blanks, as the two-number values use them.
std::vector<std::u16string> SplitLevelWords(const std::u16string& text);

// BlurCachePath, the path of the game's own blurred copy of a picture, is
// declared with the level's picture names (LevelPictures.h): a level's load
// reads the copies ahead.

// The most pixels of a picture the level blurs: 2048 x 2048, four screens' worth
// and more (a backdrop is one screen). A larger picture is shown unblurred: a
// crafted level naming a giant picture at several radii then opens in about the
// time its picture takes to read (see GetBlurredPicture).
inline constexpr int64_t kMostBlurredPixels = int64_t { 2048 } * 2048;

// The copy of a picture blurred by a radius that the data set brings beside it:
// the picture's path + "_blur" + the radius ("images/levels/level_3_blur6").
std::string ShippedBlurPath(const std::string& picturePath, int radius);

// The blurred copy of a picture for a radius: the copy the data set brings when
// there is one; else the copy made earlier in the run; else the cached file when
// it is there and not older than the picture's file; else made now (written to
// the cache, a failed write costing only the next run's time). Null without a
// picture, when the copy does not fit in the picture budget, and when the run is
// ending (LongWorkShouldStop) before the copy is whole. The image cache keeps the
// result to the end, or while `held` holds it when given.
Image* GetBlurredPicture(
    GameApp& app, Image* picture, const std::string& picturePath, int radius, HeldImages* held = nullptr);

// The find picture's help text of the level's root element
// ("find_image_text_id"): that game text, or empty when the current player has
// switched tips off. Leaves `text` alone when the element names none.
void ReadFindText(BoardAppServices& app, const XMLNode& node, std::u16string& text);

// The board's drawing record of a background decoration read from a level file.
BackgroundObject MakeBoardObject(const BackgroundObjectRecord& record);

// The shared sections of one level file, filled as the file's start tags are
// handed in.
class LevelFileSections {
public:
    explicit LevelFileSections(GameApp& app);
    // The background objects' pictures held by `backdrops` (made when empty), so
    // that they leave the image cache with its owner, the board.
    LevelFileSections(GameApp& app, std::unique_ptr<HeldImages>& backdrops);

    // Takes a start tag of "HelpDialogs", "DynamicHelpDialogs" or
    // "BackgroundObjects"; false for any other tag, which the caller reads itself.
    bool TakeItem(const XMLNode& node);

    // One "BackgroundObject" of "BackgroundObjects": the picture from the image
    // cache, its place, its layer and, with "blur", its blurred copy.
    BackgroundObjectRecord ReadBackgroundObject(const XMLNode& node);
    // The picture of the path: held when the sections have a holder, else
    // kept by the image cache to the end.
    Image* TakePicture(const std::string& path);

    // One picture over a help dialog: a resource image and its offset.
    BackgroundObjectRecord ReadDialogPicture(const XMLNode& node);

    // The background objects in the board's own form, in file order.
    std::vector<BackgroundObject> MakeBoardObjects() const;

    // The timed helps ("start_time" 0 when the file gives none: due at once) and
    // the per-cell helps, in file order; their texts are held by the game texts
    // table. A per-cell help whose cell name is longer than any kind's
    // (kMaxCellKindNameLength) is dropped.
    std::vector<HelpDialogEntry> helps;
    std::vector<DynamicHelpEntry> cellHelps;
    std::vector<BackgroundObjectRecord> backgroundObjects;

private:
    GameApp& app;
    HeldImages* backdrops = nullptr;
    bool cellHelpDropped = false; // the last per-cell help named no possible kind
};
