// What one paint of a board put on the screen, piece by piece, so that the next
// frame paints only where something changed. Each piece has a stable id, the
// values its look depends on and the screen rectangle it may cover; values that
// change the whole picture (the slide, a comics, the screen size) are kept
// apart. Two records differ where a piece's values differ, where a piece came or
// went: there the piece's old and new rectangles are painted again. Main thread
// only.
#pragma once

#include "framework/widgets/WidgetContainer.h"

#include <cstdint>
#include <vector>

class PaintedPieces {
public:
    void Clear();
    // A value whose change repaints the whole board.
    void AddWhole(double value) { wholeValues.push_back(value); }
    void AddWhole(const void* pointer) { AddWhole(static_cast<double>(reinterpret_cast<uintptr_t>(pointer))); }
    // Starts a piece; the values and areas that follow belong to it.
    void Begin(uint64_t id);
    void Value(double value) { values.push_back(value); }
    void Value(const void* pointer) { Value(static_cast<double>(reinterpret_cast<uintptr_t>(pointer))); }
    // The piece may cover this rectangle too (in the board's pixels).
    void Cover(const WidgetRect& area);
    // The areas where this record differs from the earlier one, appended; false
    // when the two differ in a whole-board value.
    bool ChangedSince(const PaintedPieces& before, std::vector<WidgetRect>& areas) const;

    size_t GetPieceCount() const { return pieces.size(); }

private:
    struct Piece {
        uint64_t id = 0;
        WidgetRect area { 0, 0, 0, 0 };
        size_t first = 0; // into values
        size_t count = 0;
    };
    bool SameValues(const Piece& a, const PaintedPieces& other, const Piece& b) const;

    std::vector<double> wholeValues;
    std::vector<double> values;
    std::vector<Piece> pieces;
};

// Piece ids: a kind of piece (a small number) with an index or an object's address.
uint64_t PieceId(int kind, const void* object);
uint64_t PieceId(int kind, int index);

// The rectangle a picture of the size, scaled and turned about its centre at
// (x, y) in pixels, may cover: the circle through its corners and two pixels
// more for the sampling at its edge. Empty far off the screen.
WidgetRect TurnedPictureArea(double x, double y, int pictureWidth, int pictureHeight, double scale);
// The area grown to hold the part (an empty part leaves it).
void JoinArea(WidgetRect& area, const WidgetRect& part);
// The rectangle grown by the margin on every side.
WidgetRect GrownArea(const WidgetRect& area, int margin);
