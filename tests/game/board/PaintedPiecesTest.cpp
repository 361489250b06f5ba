// Two records of a board's painted pieces differ where a piece's values or
// place changed, where a piece came or went, and everywhere when a whole-board
// value changed.
#include "game/board/PaintedPieces.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct Fish {
    int id;
    WidgetRect area;
    double value;
};

PaintedPieces PiecesAt(double whole, const std::vector<Fish>& fish)
{
    PaintedPieces pieces;
    pieces.AddWhole(whole);
    for (const Fish& one : fish) {
        pieces.Begin(PieceId(1, one.id));
        pieces.Value(one.value);
        pieces.Cover(one.area);
    }
    return pieces;
}

TEST(PaintedPiecesTest, ChangedAreasAreWherePiecesDiffer)
{
    const WidgetRect a { 10, 10, 20, 20 }, b { 100, 50, 10, 10 }, c { 15, 12, 20, 20 };
    struct Case {
        const char* what;
        std::vector<Fish> before, now;
        std::vector<WidgetRect> expected;
    };
    const Case cases[] = {
        { "nothing changed", { { 1, a, 0 }, { 2, b, 0 } }, { { 1, a, 0 }, { 2, b, 0 } }, {} },
        { "a value changed in place", { { 1, a, 0 }, { 2, b, 0 } }, { { 1, a, 1 }, { 2, b, 0 } }, { a } },
        { "a piece moved: where it was and is", { { 1, a, 0 } }, { { 1, c, 0 } }, { { 10, 10, 25, 22 } } },
        { "a piece came", { { 1, a, 0 } }, { { 1, a, 0 }, { 2, b, 0 } }, { b } },
        { "a piece went", { { 1, a, 0 }, { 2, b, 0 } }, { { 1, a, 0 } }, { b } },
        { "the order alone is no change", { { 1, a, 0 }, { 2, b, 0 } }, { { 2, b, 0 }, { 1, a, 0 } }, {} },
        { "an empty piece paints nothing", { { 1, a, 0 }, { 3, { 0, 0, 0, 0 }, 0 } },
            { { 1, a, 0 }, { 3, { 0, 0, 0, 0 }, 5 } }, {} },
    };
    for (const Case& test : cases) {
        std::vector<WidgetRect> areas;
        EXPECT_TRUE(PiecesAt(0, test.now).ChangedSince(PiecesAt(0, test.before), areas)) << test.what;
        EXPECT_EQ(areas, test.expected) << test.what;
    }
    std::vector<WidgetRect> areas;
    EXPECT_FALSE(PiecesAt(1, { { 1, a, 0 } }).ChangedSince(PiecesAt(0, { { 1, a, 0 } }), areas))
        << "a whole-board value changed";
}

TEST(PaintedPiecesTest, TurnedPictureAreaHoldsThePictureAtAnyAngle)
{
    // A 40 x 20 picture at twice its size about (100, 100): the circle through
    // its corners has a radius of about 44.7, and two pixels more.
    const WidgetRect area = TurnedPictureArea(100, 100, 40, 20, 2);
    EXPECT_LE(area.x, 100 - 47);
    EXPECT_GE(area.x + area.width, 100 + 47);
    EXPECT_LE(area.y, 100 - 47);
    EXPECT_GE(area.y + area.height, 100 + 47);
    EXPECT_LE(area.width, 100);
    EXPECT_TRUE(TurnedPictureArea(1e9, 0, 10, 10, 1).IsEmpty());
}

} // namespace
