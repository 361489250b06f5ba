// The shared kit of the game's pictures: the palette, the writer that saves a
// picture below "images/", and the shapes, controls, scenes and creatures that
// every screen's pictures are drawn from. Each part of the game writes its own
// pictures in its own Pictures<Part>.cpp with these.
#pragma once

#include "tools/datagen/Canvas.h"
#include "tools/datagen/Pictures.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace datagen {

// Runs job(0) .. job(count - 1) side by side, one thread per core, each index
// once; returns when all have run.
inline void RunSideBySide(size_t count, const std::function<void(size_t)>& job)
{
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i; (i = next++) < count;)
            job(i);
    };
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(count, 1));
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}

constexpr float kPi = 3.14159265f;

// The width of the HUD's air bar; the rival's bar starts at 848 of the 1024 design
// units, the player's at 36.
constexpr int kOxygenBarWidth = 150;

// The palette.
inline const Rgba kAbyss = Hex(0x051A30);
inline const Rgba kDeep = Hex(0x0A3656);
inline const Rgba kOcean = Hex(0x115E84);
inline const Rgba kTeal = Hex(0x198A94);
inline const Rgba kLagoon = Hex(0x3DBDB4);
inline const Rgba kSeafoam = Hex(0xBDEBE1);
inline const Rgba kPearl = Hex(0xF3FAF6);
inline const Rgba kSand = Hex(0xE6D2A4);
inline const Rgba kCoral = Hex(0xFF7B5C);
inline const Rgba kCoralDeep = Hex(0xD9503C);
inline const Rgba kInk = Hex(0x0B2438);
inline const Rgba kWhite = Hex(0xFFFFFF);

enum class Format { Png, Jpeg, JpegWithAlpha };

// Saves pictures below OUTPUT/images and hands each to the sink.
struct PictureWriter {
    std::string output;
    const PictureSink& sink;
    bool ok = true;

    // path: below "images/", without extension.
    void operator()(const std::string& path, const Canvas& picture, Format format = Format::Png);
};

// ---- Shapes ------------------------------------------------------------------
Canvas::Shader Vertical(const Rgba& top, const Rgba& bottom, float y0, float y1);
Canvas::Distance RoundRect(float x, float y, float w, float h, float r);
Canvas::Distance Circle(float cx, float cy, float r);
Canvas::Distance Union(Canvas::Distance a, Canvas::Distance b);
Canvas::Distance Polygon(std::vector<float> points);
// Corner points of a regular polygon (or a star, with inner < 1) around 0,0.
std::vector<float> RegularPoints(int corners, float radius, float turn, float inner = 1.0f);

// ---- Controls ----------------------------------------------------------------
// A glossy control face: rim, body lit from above, a gloss on the upper half
// and a faint reflected light along the bottom.
struct Face {
    Rgba top, bottom, rim;
    float rimWidth = 2.5f;
    float gloss = 0.45f;
};
void DrawFace(Canvas& c, float x, float y, float w, float h, float r, const Face& face);

enum class State { Normal, Over, Pressed, Disabled };
Face StateFace(Face face, State state);
Canvas PillButton(int w, int h, State state, const Rgba& accent);
Canvas RoundButton(int size, bool ok, State state);
Canvas CheckBox(bool on);
// The one dialog frame, with a header band of that height (0: none).
Canvas DialogFrame(int w, int h, int header);
// A sunken well in a dialog (the name field, the profile list).
void Well(Canvas& c, float x, float y, float w, float h, float r);
Canvas ProgressBar(bool full);
Canvas TipPiece(int part);
Canvas SliderTrack();
Canvas SliderThumb(int w, int h);
Canvas MenuPanel();
Canvas ProfilePlaque(State state);

// ---- Scenes and creatures ----------------------------------------------------
// The open water, 1024 x 768, with or without its sandy floor.
Canvas Seascape(uint32_t seed, bool floor);
void Kelp(Canvas& c, float baseX, float baseY, float height, float width, float phase, const Rgba& colour);
struct FishLook {
    Rgba body, belly, fin, stripe;
    float length, depth; // body ellipse radii as fractions of the cel
    bool spot; // a pale mark at the tail's root
};
void DrawFish(Canvas& c, float ox, float cel, const FishLook& look, float wag);
Canvas FishStrip(const FishLook& look, int cel, int frames);
Canvas CrayfishStrip(int cel, int frames);
Canvas BubblePicture(int size);
Canvas GlowPicture(int size, const Rgba& colour);
// A word in the game's lettering, filled top to bottom, inside a rim of its own
// (opaque under and just around the letters) over a soft shadow.
// The rim reaches `rimWidth` pixels past the letters' edge, wholly opaque.
Canvas WordPicture(
    const std::u16string& word, int size, const Rgba& top, const Rgba& bottom, const Rgba& rim, int rimWidth = 2);
// The words a player reads in pictures: their size and look. The letters read
// against their rim, whatever lies around it.
struct WordLook {
    int size = 0;
    Rgba top, bottom, rim;
    int rimWidth = 2;
};
Canvas WordPicture(const std::u16string& word, const WordLook& look);
// The level map's title, "The Reef Chart", and the top left corner of its word
// picture in the map's picture.
WordLook MapTitleLook();
inline constexpr int kMapTitleX = 30;
inline constexpr int kMapTitleY = 18;
// A competition plaque's number, on its pale disc (the same under the pointer),
// its word picture centred on the disc's centre in the plaque's face.
WordLook PlaqueNumberLook(bool locked);
inline constexpr int kPlaqueDiscX = 70;
inline constexpr int kPlaqueDiscY = 78;
// A combo's picture, shown once by its effect (levels 1 to 3): the word in
// light letters in an ink rim, set kComboPad in from the picture's top left,
// ringed by sparkles.
struct ComboLook {
    std::u16string word;
    WordLook look;
    int sparkles = 0;
};
ComboLook ComboWordLook(int level);
Canvas ComboPicture(const ComboLook& combo);
inline constexpr int kComboPad = 30;
// The level's win banner spells kBannerWord a letter to a picture, each letter
// centred in a cell kBannerCell wide; the letters in the longest combo's look,
// larger.
inline constexpr char16_t kBannerWord[] = u"SPLENDID";
inline constexpr int kBannerCell = 110;
WordLook BannerLetterLook();
Canvas BannerLetter(char16_t letter);
// The game's name as the menus and the logo set it, `size` high.
WordLook TitleWordLook(int size);
// Pointer pictures: kPointerSize square with the arrow's tip on the centre pixel.
constexpr int kPointerSize = 64;
Canvas PointerCursor(bool busy, int frame);
Canvas BusyPointerSheet();
Canvas OxygenPicture();
Canvas Title(int size);
Canvas Logo(bool studio);

// ---- Cells -------------------------------------------------------------------
Canvas GemPicture(const Canvas::Distance& shape, const Rgba& colour, float gloss = 0.55f);
Canvas SeahorsePicture();
Canvas StonePicture();
Canvas AnchorPicture();
Canvas CompassPicture();
Canvas UrchinPicture();
Canvas OxygenBubbleStrip(int frames);
Canvas CoinStrip(int frames);
Canvas LockPicture();
Canvas BirthCoinPicture();
Canvas SelectionRing(const Rgba& colour, int dashes);
// How a scene is cut into interlocking puzzle pieces: a grid of cells, every piece
// picture reaching `margin` beyond its cell on each side for the round tabs.
// `tabSide` tells, per inner edge, which side carries the tab: +1 the right or
// lower piece, -1 the left or upper one (vertical edges are numbered row by row,
// the horizontal ones from `horizontalBase` on).
struct PuzzleCut {
    int columns, rows, cellWidth, cellHeight, margin;
    float tab;
    int horizontalBase;
    std::function<int(int edge)> tabSide;
};
// Writes "puzzle/<name>/piece_<row>_<column>" for every cell of `scene` (with a thin
// light rim along the cut) and the whole scene as "puzzle/<name>/whole".
void WritePuzzlePieces(PictureWriter& write, const Canvas& scene, const PuzzleCut& cut, const std::string& name);

void WriteCellPictures(PictureWriter& write);

// A piece of a level field's furniture (a panel, the grid's well, the frame of
// the cards), drawn on a clear 1024 x 768 picture, and the part of it that is
// written: the level file lays the piece at (x, y), where it slides away with
// the field it belongs to while the reef stays.
struct FieldPiece {
    std::string suffix; // written as levels/LEVEL_SUFFIX
    Canvas picture;
    int x, y, w, h;
};

// A match-three level's reef: the water and its kelp, nothing of the field.
Canvas MatchThreeReef(uint32_t seed);
// The furniture of a match-three level's field: the player's panel (with shot
// slots), the grid's well (cells of `cell` units) and, for a race, the rival's
// panel.
std::vector<FieldPiece> MatchThreeFurniture(
    int gridX, int gridY, int columns, int rows, int cell, bool competition, bool shots);
// The furniture of a pairs level's field: the panel for air and score, and a
// frame around the cards.
std::vector<FieldPiece> PairsFurniture(int gridX, int gridY, int columns, int rows);
// Writes a level's reef as levels/NAME (its blurred copy is made later, with the
// others) and each piece of its furniture as levels/NAME_SUFFIX, blurred as the
// level blurs its reef, so that in play the field lies over the blurred reef as
// when both were one picture.
void WriteLevelBackdrop(
    PictureWriter& write, const std::string& name, const Canvas& reef, const std::vector<FieldPiece>& furniture);

// ---- Each part's own pictures (Pictures<Part>.cpp) ---------------------------
void WriteBoardPictures(PictureWriter& write); // the board's help and tutorial pictures, its effects
void WriteMatchThreePictures(PictureWriter& write); // HUD, goal panels, shots and board buttons
void WriteMatchThreeBackgrounds(PictureWriter& write); // the first levels' and races' backgrounds
void WriteDialogPictures(PictureWriter& write); // board dialogs, help dialog, comics, statistics
void WriteLevelMapPictures(PictureWriter& write); // level map, competition screen, load screen
void WriteMenuPictures(PictureWriter& write); // main menu, profile dialogs, options, credits
void WritePairsPictures(PictureWriter& write); // cards and the pairs board
void WritePuzzlePictures(PictureWriter& write); // puzzle pictures and the puzzle board
void WriteCampaignBackgrounds(PictureWriter& write); // backgrounds of the later levels
void WriteCampaignPictures(PictureWriter& write); // comics, puzzles and finales of the later levels
void WritePairsEndPictures(PictureWriter& write); // the story after the dark trench's card game
void WriteStartComicsPictures(PictureWriter& write); // the stories before level 4's card game and the last puzzle

} // namespace datagen
