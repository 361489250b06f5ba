/*
 * Checks colour packing, rectangle intersection, matrix composition and the two forms an affine
 * transform can take, against values worked out by hand. The tests share no state: they build
 * small values, apply operations in a stated order and look at the result. The transform tests
 * repeat the same operations on a plain matrix and compare with exact equality, so the order of
 * operations and the way angles are rounded to float both matter.
 */
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Matrix3x3.h"
#include "framework/graphics/Rect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Color, FromArgbTreatsAZeroAlphaByteAsOpaque)
{
    // The top byte is alpha, then red, green and blue. Here it is 0 and becomes 255, while 0x80 on
    // the next line is kept as 128.
    EXPECT_EQ(Color::ColorFromARGB(0x00FF0000), Color(255, 0, 0, 255));
    EXPECT_EQ(Color::ColorFromARGB(0x80FF0000), Color(255, 0, 0, 128));
    EXPECT_EQ(Color::ColorFromARGB(0x00000000).alpha, 255); // transparent cannot be made this way
    EXPECT_EQ(Color::ColorFromARGB(0x01020304), Color(2, 3, 4, 1));
}

TEST(Color, ToArgbShiftsWithoutMasking)
{
    EXPECT_EQ(Color(255, 0, 0, 255).ToARGB(), 0xFFFF0000u);
    EXPECT_EQ(Color(1, 2, 3, 4).ToARGB(), 0x04010203u);
    // Green 256 spills into red.
    EXPECT_EQ(Color(0, 256, 0, 0).ToARGB(), 0x00010000u);
}

TEST(Color, DefaultsConstantsAndComparisons)
{
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_EQ(Color::Black, Color(0, 0, 0, 255));
    EXPECT_TRUE(Color::White.IsWhite());
    EXPECT_FALSE(Color(255, 255, 255, 254).IsWhite());
    EXPECT_TRUE(Color(1, 2, 3, 4).NotEqual(Color(1, 2, 3, 5)));
    EXPECT_FALSE(Color(1, 2, 3, 4).NotEqual(Color(1, 2, 3, 4)));
    const int32_t triple[3] = { 7, 8, 9 };
    EXPECT_EQ(Color::ColorFromTriple(triple), Color(7, 8, 9, 255));
    EXPECT_EQ(Color::ColorRGB(1, 2, 3), Color(1, 2, 3, 255));
}

TEST(Rect, IntersectionKeepsTouchingEdgesAndZeroesDisjointOnes)
{
    struct Case {
        Rect a, b, expected;
    };
    // Right and bottom edges are position plus size. In the fourth case -5 + 10 = 5, so the
    // overlap runs from 0 to 5 on both axes.
    const Case cases[] = {
        { { 0, 0, 10, 10 }, { 10, 0, 5, 5 }, { 10, 0, 0, 5 } }, // touching: empty on the shared edge
        { { 0, 0, 10, 10 }, { 11, 0, 5, 5 }, { 0, 0, 0, 0 } }, // disjoint
        { { 0, 0, 10, 10 }, { 2, 3, 4, 5 }, { 2, 3, 4, 5 } },
        { { -5, -5, 10, 10 }, { 0, 0, 10, 10 }, { 0, 0, 5, 5 } },
        { { 0, 0, 10, 10 }, { 0, 12, 10, 10 }, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        // Both argument orders are tried, since the result must not depend on which rectangle
        // comes first.
        EXPECT_EQ(Rect::Intersection(c.a, c.b), c.expected);
        EXPECT_EQ(Rect::Intersection(c.b, c.a), c.expected);
    }
    EXPECT_EQ(RectD::Intersection(RectD(0, 0, 10, 10), RectD(10, 0, 5, 5)), RectD(10, 0, 0, 5));
    EXPECT_EQ(RectD::Intersection(RectD(0, 0, 10, 10), RectD(10.5, 0, 5, 5)), RectD());
    // Horizontally 0.5 to 10.5 meets 0 to 5, leaving 4.5; vertically 0 to 10 meets 0.25 to 5.25,
    // leaving 5. These fractions are exact in binary, so plain equality works.
    EXPECT_EQ(RectD::Intersection(RectD(0.5, 0, 10, 10), RectD(0, 0.25, 5, 5)), RectD(0.5, 0.25, 4.5, 5));
}

TEST(Matrix3x3, RotateQuarterTurnMapsXAxisUp)
{
    Matrix3x3 m;
    m.Rotate(static_cast<float>(M_PI / 2));
    float x, y;
    m.TransformPoint(1, 0, &x, &y);
    // The float nearest to a quarter turn has a cosine that is not exactly zero, hence the
    // tolerance. With y growing downwards, -1 is up.
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, -1, 1e-6);
}

TEST(Matrix3x3, OperationsApplyAfterThoseAlreadyInTheMatrix)
{
    Matrix3x3 m;
    m.Scale(2, 3);
    m.Translate(10, 20); // scale first, then translate
    float x, y;
    // (1, 1) scales to (2, 3) and moves to (12, 23). Translating first would have given (22, 63).
    m.TransformPoint(1, 1, &x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 23);

    Matrix3x3 a, b, out;
    a.Translate(1, 0);
    b.Scale(5, 5);
    // The origin moves to (1, 0) and is then scaled to (5, 0); the opposite order would leave it
    // at (1, 0).
    Matrix3x3::Multiply(a, b, &out); // a then b
    out.TransformPoint(0, 0, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 0);

    const float in[3] = { 1, 1, 0 };
    float v[3];
    m.TransformVector(in, v); // a direction: no translation
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], 0);
}

TEST(AffineTransform, OneLeftRightMirrorStaysSimpleASecondGoesFull)
{
    AffineTransform t;
    t.Scale(-1, 1);
    EXPECT_FALSE(t.fullMatrix);
    EXPECT_TRUE(t.hasScale);
    EXPECT_EQ(t.scaleX, -1);
    EXPECT_EQ(t.scaleY, 1);
    t.Scale(2, 2); // non-negative factors on top of the mirror stay simple
    EXPECT_FALSE(t.fullMatrix);
    EXPECT_EQ(t.scaleX, -2);

    // Two mirrors cancel out, so the full matrix must equal a default-built one, which is the
    // identity.
    AffineTransform twice;
    twice.Scale(-1, 1);
    twice.Scale(-1, 1);
    EXPECT_TRUE(twice.fullMatrix);
    EXPECT_EQ(twice.GetMatrix(), Matrix3x3());

    AffineTransform vertical;
    vertical.Scale(1, -1);
    EXPECT_TRUE(vertical.fullMatrix);
}

// Rotation alone stays in the simple form; a scale on top of it switches to the matrix. (1, 0)
// turns to (0, -1) and then doubles to (0, -2).
TEST(AffineTransform, ScaleAfterRotationGoesFullAndAppliesAfterIt)
{
    AffineTransform t;
    t.RotateDegrees(90);
    EXPECT_FALSE(t.fullMatrix);
    t.Scale(2, 2);
    EXPECT_TRUE(t.fullMatrix);
    Matrix3x3 expected;
    // The constant is pi rounded to float and written out as a double. The exact comparison below
    // needs the same rounding as the transform's own conversion from degrees.
    expected.Rotate(static_cast<float>(90 * 3.1415927410125732 / 180));
    expected.Scale(2, 2);
    EXPECT_EQ(t.GetMatrix(), expected);
    float x, y;
    t.GetMatrix().TransformPoint(1, 0, &x, &y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, -2, 1e-6);
}

TEST(AffineTransform, RotationsSumAsFloatsInTheSimpleForm)
{
    AffineTransform t;
    t.RotateDegrees(30);
    t.RotateDegrees(30);
    EXPECT_FALSE(t.fullMatrix);
    // One 30 degree step is converted to float first and then added to itself; converting 60
    // degrees in one go could round differently and break the exact comparison.
    float step = static_cast<float>(30 * 3.1415927410125732 / 180);
    EXPECT_EQ(t.rotation, step + step);
    Matrix3x3 expected;
    expected.Rotate(step + step);
    EXPECT_EQ(t.GetMatrix(), expected);

    t.Reset();
    EXPECT_FALSE(t.hasRotation);
    EXPECT_EQ(t.rotation, 0);
    EXPECT_TRUE(t.matrixStale);
}

TEST(AffineTransform, RotationAfterScaleAccumulatesInTheMatrix)
{
    AffineTransform t;
    t.Scale(2, 3);
    t.RotateRadians(0.5f);
    t.RotateRadians(0.25f);
    EXPECT_TRUE(t.fullMatrix);
    Matrix3x3 expected;
    expected.Scale(2, 3);
    // The rotations are applied one at a time, as the transform does once it is full. A single
    // turn of 0.75 could differ in the last bits.
    expected.Rotate(0.5f);
    expected.Rotate(0.25f);
    EXPECT_EQ(t.GetMatrix(), expected);
}

} // namespace
