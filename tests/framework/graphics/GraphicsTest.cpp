/*
 * Drives the drawing context against a target that logs the calls it receives as text, so a test
 * can compare the exact coordinates left after translation, clipping and the choice of drawing
 * operation. The log keeps growing, so tests that check several draws clear it in between. Two
 * tests use real in-memory images instead and look at pixels or at the change counter, to confirm
 * what the target itself does. The expected strings depend on call order as well as on the
 * numbers.
 */
#include "TestDoubles.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "support/FakeGraphicsApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Calls = std::vector<std::string>;

TEST(Graphics, StartsWithTheWholeTargetAsClipAndDefaultState)
{
    RecordingImage target(40, 30);
    Graphics g(&target);
    EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 40, 30));
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(g.GetFont(), nullptr);
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Normal);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_TRUE(g.colorTags);
    EXPECT_FALSE(g.hardwareTarget);

    // A null target is replaced by the shared empty image, so the context still has a target to
    // draw on, with a clip of zero size.
    Graphics empty(nullptr);
    EXPECT_EQ(empty.GetTarget(), &gEmptyImage);
    EXPECT_EQ(empty.GetClipRect(), Rect(0, 0, 0, 0));
    empty.FillRect(0, 0, 5, 5); // draws into the empty image: nothing
}

TEST(Graphics, IntegerPositionsTruncateTheFloatSumTowardZero)
{
    RecordingImage target(20, 20);
    Graphics g(&target);
    g.SetColor(Color::White);
    struct Case {
        float translation;
        int x;
        int expected;
    };
    // The sums are 2.5, 1.5 and -0.5. Only the last tells truncation from rounding down, which
    // would give -1 instead of 0.
    for (Case c : { Case { 0.5f, 2, 2 }, Case { -0.5f, 2, 1 }, Case { -0.5f, 0, 0 } }) {
        target.calls.clear();
        g.translateX = c.translation;
        g.FillRect(c.x, 0, 1, 1);
        ASSERT_EQ(target.calls.size(), 1u);
        EXPECT_EQ(target.calls[0], "FillRect " + std::to_string(c.expected) + ",0,1,1") << c.translation << " " << c.x;
    }
}

// A fill or outline with alpha 0 is dropped before it reaches the target. A line has no such
// check, so the target receives it even with this colour.
TEST(Graphics, FillSkipsTransparentColourButLinesPassItOn)
{
    RecordingImage target(20, 20);
    Graphics g(&target);
    g.SetColor(Color(255, 0, 0, 0));
    g.FillRect(0, 0, 5, 5);
    g.OutlineRect(0, 0, 5, 5);
    EXPECT_TRUE(target.calls.empty());
    g.DrawLine(1, 1, 5, 7);
    EXPECT_EQ(target.calls.size(), 1u);
}

TEST(Graphics, FillPassesAnEmptyIntersectionOn)
{
    RecordingImage target(20, 20);
    Graphics g(&target);
    // The rectangle lies wholly outside the 20 x 20 clip, so the intersection is all zeros. The
    // call is still made, and a target has to accept an empty rectangle.
    g.FillRect(30, 30, 5, 5);
    EXPECT_EQ(target.calls, Calls { "FillRect 0,0,0,0" });
}

TEST(Graphics, OutlineInsideTheClipIsOneCallElseFourClippedStrips)
{
    RecordingImage target(20, 20);
    Graphics g(&target);
    // An outline of size 10 also touches column and row 10, so it needs a clip 11 wide and high to
    // pass through as one call.
    g.ReplaceClipRect(0, 0, 11, 11);
    g.OutlineRect(0, 0, 10, 10);
    EXPECT_EQ(target.calls, Calls { "OutlineRect 0,0,10,10" });

    target.calls.clear();
    // One pixel less and the outline is split into top, bottom, left and right strips. The bottom
    // and right ones sit at coordinate 10, outside the clip, and shrink to zero height or width.
    // The side strips start at row 1, below the top strip, so the corners are not painted twice.
    g.ReplaceClipRect(0, 0, 10, 10);
    g.OutlineRect(0, 0, 10, 10);
    EXPECT_EQ(
        target.calls, (Calls { "FillRect 0,0,10,1", "FillRect 0,10,10,0", "FillRect 0,1,1,9", "FillRect 10,1,0,9" }));
}

TEST(Graphics, ClipRectsAreTranslatedAndIntersected)
{
    RecordingImage target(100, 100);
    Graphics g(&target);
    g.Translate(10, 20);
    // Translated, this is (-40, 20, 200, 30); cutting it to the 100 x 100 target leaves x from 0
    // to 100 and y from 20 to 50.
    g.ReplaceClipRect(-50, 0, 200, 30);
    EXPECT_EQ(g.GetClipRect(), Rect(0, 20, 100, 30));
    // Narrowing intersects with the current clip: the translated request starts at y 25 and the
    // old clip ends at 50, so 25 rows remain.
    g.NarrowClipRect(0, 5, 10, 100);
    EXPECT_EQ(g.GetClipRect(), Rect(10, 25, 10, 25));
}

TEST(Graphics, LinesAreClippedToTheClipRectangle)
{
    RecordingImage target(8, 8);
    Graphics g(&target);
    // Clipped endpoints are inclusive: on a target 8 wide the last column is 7, not 8.
    g.DrawLine(-10, 5, 10, 5);
    g.DrawLine(-10, 1, -2, 6); // wholly left
    g.DrawLine(3, -4, 3, 20);
    g.DrawLine(7, 0, 0, 7); // endpoints come back ordered by y
    EXPECT_EQ(target.calls, (Calls { "DrawLine 0,5,7,5", "DrawLine 3,0,3,7", "DrawLine 7,0,0,7" }));

    // This line already lies inside the clip, so only the order changes: the end with the smaller
    // y comes back first.
    double x1 = 5, y1 = 7, x2 = 0, y2 = 2;
    ASSERT_TRUE(g.ClipLine(&x1, &y1, &x2, &y2));
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 2);
    EXPECT_EQ(x2, 5);
    EXPECT_EQ(y2, 7);
}

TEST(Graphics, DrawImageClipsAndOffsetsTheSource)
{
    RecordingImage target(50, 50);
    RecordingImage image(20, 10);
    Graphics g(&target);
    g.ReplaceClipRect(5, 5, 40, 40);
    // The image would cover x 0 to 20 and y 40 to 50. The clip spans 5 to 45 both ways, so 5
    // columns go from the left and 5 rows from the bottom, and the source starts at column 5.
    g.DrawImage(&image, 0, 40);
    g.DrawImage(&image, 60, 0); // outside: nothing
    EXPECT_EQ(target.calls, Calls { "DrawImageAt 5,40 5,0,15,5" });
    EXPECT_EQ(target.colors[0], Color::White); // images are not tinted unless asked

    target.calls.clear();
    target.colors.clear();
    g.SetColor(Color(1, 2, 3, 4));
    g.SetTintImages(true);
    g.DrawImage(&image, 10, 10);
    EXPECT_EQ(target.colors[0], Color(1, 2, 3, 4));
}

TEST(Graphics, DrawImagePartRefusesSourcesOutsideTheImage)
{
    RecordingImage target(50, 50);
    RecordingImage image(20, 10);
    Graphics g(&target);
    // The source rectangle must fit the 20 x 10 image in full; otherwise the whole draw is
    // refused, not trimmed. In the last entry position plus size exceeds a 32-bit int, so a check
    // on a wrapped sum would let it through.
    const Rect refused[] = {
        { 11, 0, 10, 10 }, // one pixel past the right edge
        { 0, 1, 20, 10 }, // past the bottom
        { -1, 0, 5, 5 }, // negative position would read before the pixels
        { 0, -3, 5, 5 }, { 5, 5, -2, 3 }, // negative size
        { 5, 5, 3, -2 }, { 0x7FFFFFF0, 0, 0x20, 1 }, // the sum overflows
    };
    for (const Rect& s : refused) {
        g.DrawImagePart(&image, 0, 0, s);
        g.DrawImageMirrored(&image, 0, 0, s);
    }
    EXPECT_TRUE(target.calls.empty());

    // 10 + 10 equals the image width, so this source is accepted. Two columns fall left of the
    // clip, which moves the source from 10 to 12 and leaves 8 columns.
    g.DrawImagePart(&image, -2, 3, Rect(10, 0, 10, 10));
    EXPECT_EQ(target.calls, Calls { "DrawImageAt 0,3 12,0,8,10" });
}

TEST(Graphics, MirroredDrawTakesTheClippedPartOffTheRightOfTheSource)
{
    RecordingImage target(50, 50);
    RecordingImage image(10, 4);
    Graphics g(&target);
    // Three columns fall off the left of the target. Mirrored, those show source columns 9, 8 and
    // 7, so the source keeps its start at 0 and loses width on the right.
    g.DrawImageMirrored(&image, -3, 0, Rect(0, 0, 10, 4));
    EXPECT_EQ(target.calls, Calls { "DrawImageMirrored 0,0 0,0,7,4" });
}

TEST(Graphics, ScaledAndFloatDrawsPassTheClipAndFlags)
{
    RecordingImage target(50, 50);
    RecordingImage image(10, 4);
    Graphics g(&target);
    // The offset is added to destinations only: source rectangles and the rotation centre 2,3
    // below come through unchanged.
    g.Translate(1, 2);
    g.SetQuickStretch(true);
    g.DrawImageScaled(&image, 0, 0, 20, 8);
    g.SetQuickStretch(false);
    g.DrawImagePartScaledMirrored(&image, Rect(0, 0, 5, 5), Rect(1, 1, 2, 2), true);
    g.DrawImageAtFloat(&image, 0.25f, 0.5f, Rect(0, 0, 10, 4));
    g.SetSmoothTransforms(true);
    g.DrawImageWithMatrix(&image, Matrix3x3(), Rect(0, 0, 10, 4), 3, 4);
    g.DrawImageRotated(&image, 5, 6, 2, 3, 0.5);
    EXPECT_EQ(target.calls,
        (Calls { "DrawImageStretched 1,2,20,8 0,0,10,4 clip 0,0,50,50 quick",
            "DrawImageStretchedMirrored 1,2,5,5 1,1,2,2", "DrawImageAtFloat 1.25,2.5 0,0,10,4 clip 0,0,50,50",
            "DrawImageWithMatrix 4,6 0,0,10,4 smooth", "DrawImageRotated 6,8 0,0,10,4 angle 0.5 centre 2,3" }));
}

// The position given is where the image's centre goes: a 10 x 10 image at 50,50 starts at 45,45,
// and at double size at 40,40. Float placement starts half a pixel further on, at 45.5, though the
// pure mirror still uses whole pixels. Mirrored and scaled, the width is negative and x is the
// right edge, 60. The full matrix gets the centre itself.
TEST(Graphics, TransformsPickTheCheapestDrawingOperation)
{
    RecordingImage target(200, 200);
    RecordingImage image(10, 10);
    Graphics g(&target);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*build)(AffineTransform&);
        bool floatPlacement;
        std::string expected;
    };
    const Case cases[] = {
        { "plain", [](AffineTransform&) {}, false, "DrawImageAt 45,45 0,0,10,10" },
        { "plain float", [](AffineTransform&) {}, true, "DrawImageAtFloat 45.5,45.5 0,0,10,10 clip 0,0,200,200" },
        { "scale 2", [](AffineTransform& t) { t.Scale(2, 2); }, false,
            "DrawImageStretched 40,40,20,20 0,0,10,10 clip 0,0,200,200" },
        { "mirror", [](AffineTransform& t) { t.Scale(-1, 1); }, true, "DrawImageMirrored 45,45 0,0,10,10" },
        { "mirror scaled",
            [](AffineTransform& t) {
                t.Scale(-1, 1);
                t.Scale(2, 2);
            },
            false, "DrawImageStretched 60,40,-20,20 0,0,10,10 clip 0,0,200,200" },
        { "rotation", [](AffineTransform& t) { t.RotateRadians(0.5f); }, false,
            "DrawImageRotated 45,45 0,0,10,10 angle 0.5 centre 5,5" },
        { "rotation float", [](AffineTransform& t) { t.RotateRadians(0.5f); }, true,
            "DrawImageRotated 45.5,45.5 0,0,10,10 angle 0.5 centre 5,5" },
        { "full", [](AffineTransform& t) { t.Scale(1, -1); }, false, "DrawImageWithMatrix 50,50 0,0,10,10" },
    };
    for (const Case& c : cases) {
        target.calls.clear();
        // Transform operations accumulate, so a fresh transform is built for every case.
        AffineTransform t;
        c.build(t);
        if (c.floatPlacement)
            g.DrawImageTransformedAtFloat(&image, t, 50, 50);
        else
            g.DrawImageTransformed(&image, t, 50, 50);
        EXPECT_EQ(target.calls, Calls { c.expected }) << c.name;
    }
}

TEST(Graphics, NineGridTilesEdgesAndMiddleAndCutsTheLastTile)
{
    RecordingImage target(200, 200);
    RecordingImage box(30, 30);
    Graphics g(&target);
    // The 30 x 30 box splits into 10 pixel thirds. Between the corners 75 x 20 pixels remain:
    // seven full tiles and one of 5 across, two down.
    g.DrawImageNineGrid(&box, Rect(0, 0, 95, 40));
    // 4 corners, 8 tiles on each of the top and bottom edges, 2 on each side, 8 x 2
    // in the middle.
    ASSERT_EQ(target.calls.size(), 4u + 16u + 4u + 16u);
    // Corners come first, then top and bottom tiles in pairs, left and right tiles in pairs, and
    // the middle last. The indexes below rely on this order: the eighth top tile is 4 + 2 * 7 =
    // 18.
    EXPECT_EQ(target.calls[0], "DrawImageAt 0,0 0,0,10,10");
    EXPECT_EQ(target.calls[1], "DrawImageAt 85,0 20,0,10,10");
    EXPECT_EQ(target.calls[2], "DrawImageAt 0,30 0,20,10,10");
    EXPECT_EQ(target.calls[3], "DrawImageAt 85,30 20,20,10,10");
    EXPECT_EQ(target.calls[4], "DrawImageAt 10,0 10,0,10,10");
    EXPECT_EQ(target.calls[5], "DrawImageAt 10,30 10,20,10,10");
    EXPECT_EQ(target.calls[18], "DrawImageAt 80,0 10,0,5,10"); // eighth top tile, cut to 5 pixels
    EXPECT_EQ(target.calls[19], "DrawImageAt 80,30 10,20,5,10");
    EXPECT_EQ(target.calls[20], "DrawImageAt 0,10 0,10,10,10");
    EXPECT_EQ(target.calls[21], "DrawImageAt 85,10 20,10,10,10");
    EXPECT_EQ(target.calls[24], "DrawImageAt 10,10 10,10,10,10");
    EXPECT_EQ(target.calls[25], "DrawImageAt 10,20 10,10,10,10"); // rows of a column before the next column
    EXPECT_EQ(target.calls[39], "DrawImageAt 80,20 10,10,5,10");
    EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 200, 200)); // the narrowed clips were on copies

    target.calls.clear();
    // 15 - 20 is negative, so no tile fits between the corners; the four corners are still drawn
    // and overlap.
    g.DrawImageNineGrid(&box, Rect(0, 0, 15, 15)); // smaller than two corners: only the corners
    EXPECT_EQ(target.calls.size(), 4u);
}

TEST(Graphics, DrawCelScaledChecksTheCelGrid)
{
    RecordingImage target(200, 200);
    RecordingImage strip(100, 30);
    strip.celColumns = 3;
    Graphics g(&target);
    // Columns run from 0 to 2 and the strip has one row, so column 3, column -1 and row 1 are
    // refused without a draw.
    g.DrawCelScaled(&strip, Rect(0, 0, 10, 10), 3, 0);
    g.DrawCelScaled(&strip, Rect(0, 0, 10, 10), -1, 0);
    g.DrawCelScaled(&strip, Rect(0, 0, 10, 10), 0, 1);
    EXPECT_TRUE(target.calls.empty());
    // A cel is 100 / 3 = 33 pixels wide in integer division, so column 2 starts at 66 and the
    // strip's last pixel column belongs to no cel.
    g.DrawCelScaled(&strip, Rect(0, 0, 10, 10), 2, 0);
    EXPECT_EQ(target.calls, Calls { "DrawImageStretched 0,0,10,10 66,0,33,30 clip 0,0,200,200" });
}

TEST(Graphics, SavedStatesRestoreLastInFirstOut)
{
    RecordingImage target(50, 50);
    Graphics g(&target);
    g.RestoreState(); // empty stack: unchanged
    EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 50, 50));

    g.SetColor(Color(1, 2, 3));
    g.SaveState();
    g.SetColor(Color(4, 5, 6));
    g.Translate(3, 3);
    g.ReplaceClipRect(0, 0, 5, 5);
    g.colorTags = false;
    g.SaveState();
    g.SetDrawMode(DrawMode::Additive);
    // This undoes only the additive mode, the one change made since the second save. The colour,
    // offset, clip and tag flag return with the next restore.
    g.RestoreState();
    EXPECT_EQ(g.GetDrawMode(), DrawMode::Normal);
    EXPECT_FALSE(g.colorTags);
    g.RestoreState();
    EXPECT_EQ(g.GetColor(), Color(1, 2, 3));
    EXPECT_EQ(g.translateX, 0);
    EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 50, 50));
    EXPECT_TRUE(g.colorTags);

    g.Translate(7, 0);
    // The duplicate is a separate heap object that the caller has to delete, so it goes straight
    // into a smart pointer. It takes over the current offset.
    std::unique_ptr<Graphics> copy(g.Duplicate());
    EXPECT_EQ(copy->translateX, 7);
    copy->RestoreState(); // the copy's stack starts empty
    EXPECT_EQ(copy->translateX, 7);
}

TEST(Graphics, PicturesTintedFullyTransparentAreNotDrawn)
{
    RecordingImage target(50, 50);
    RecordingImage image(10, 4);
    Graphics g(&target);
    // Without quick stretching the scaled draw below would reach the target even with a
    // transparent tint, as the end of this test shows, and the log would not stay empty.
    g.SetQuickStretch(true);
    const auto drawAll = [&] {
        g.DrawImage(&image, 1, 1);
        g.DrawImagePart(&image, 1, 1, Rect(0, 0, 4, 4));
        g.DrawImageMirrored(&image, 1, 1, Rect(0, 0, 4, 4));
        g.DrawImageScaled(&image, 0, 0, 20, 8);
        g.DrawImagePartScaledMirrored(&image, Rect(0, 0, 5, 5), Rect(1, 1, 2, 2), true);
        g.DrawImageAtFloat(&image, 0.25f, 0.5f, Rect(0, 0, 10, 4));
        g.DrawImageRotated(&image, 5, 6, 2, 3, 0.5);
        g.DrawImageWithMatrix(&image, Matrix3x3(), Rect(0, 0, 10, 4), 3, 4);
    };
    g.SetTintImages(true);
    for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
        g.SetDrawMode(mode);
        g.SetColor(Color(200, 100, 50, 0));
        drawAll();
    }
    EXPECT_TRUE(target.calls.empty());
    // Untinted, the colour's alpha is not the picture's.
    g.SetTintImages(false);
    // The colour still has alpha 0 from the loop. With tinting off it plays no part, so the eight
    // draws in the helper reach the target.
    drawAll();
    EXPECT_EQ(target.calls.size(), 8u);
    // The in-memory filtered stretch ignores the colour: it is still drawn.
    target.calls.clear();
    g.SetTintImages(true);
    g.SetQuickStretch(false);
    g.DrawImageScaled(&image, 0, 0, 20, 8);
    EXPECT_EQ(target.calls.size(), 1u);
}

TEST(Graphics, ATintFullyTransparentChangesNoPixelOfAMemoryImage)
{
    // What makes skipping those draws exact: drawn, they change nothing.
    FakeGraphicsApp app;
    MemoryImage target(&app), image(&app);
    target.SetSize(24, 24);
    image.SetSize(8, 6);
    // The target gets a different value in each pixel, so a pixel that was moved or blended would
    // show up in the comparison.
    uint32_t* pixels = target.GetPixels();
    for (int i = 0; i < 24 * 24; ++i)
        pixels[i] = 0x80000000u | uint32_t(i * 0x0A0B0Du);
    uint32_t* source = image.GetPixels();
    // Every third source pixel is half transparent and the rest are opaque, so both kinds go
    // through the blending. The product stays below 24 bits and does not disturb the alpha.
    for (int i = 0; i < 8 * 6; ++i)
        source[i] = (i % 3 ? 0xFF000000u : 0x7F000000u) | uint32_t(i * 0x050403u);
    // The pixels were written through raw pointers, so the images are told about it after the
    // writes and before the first draw.
    target.NoteBitsChanged();
    image.NoteBitsChanged();
    const std::vector<uint32_t> before(pixels, pixels + 24 * 24);
    // Red, green and blue are not zero, so a drawing path that ignored the alpha would leave a
    // visible trace, above all in additive mode.
    const Color hidden(200, 100, 50, 0);
    // The draws go to the image directly, because the context would drop them before they reached
    // any pixel.
    for (DrawMode mode : { DrawMode::Normal, DrawMode::Additive }) {
        target.DrawImageAt(&image, 3, 4, Rect(0, 0, 8, 6), hidden, mode);
        target.DrawImageAtFloat(&image, 3.5f, 4.25f, Rect(0, 0, 8, 6), Rect(0, 0, 24, 24), hidden, mode);
        target.DrawImageRotated(&image, 5, 5, Rect(0, 0, 8, 6), Rect(0, 0, 24, 24), hidden, mode, 0.6, 4, 3);
        target.DrawImageStretched(&image, Rect(2, 2, 17, 13), Rect(0, 0, 8, 6), Rect(0, 0, 24, 24), hidden, mode, true);
        target.DrawImageWithMatrix(
            &image, 12, 12, Matrix3x3(), Rect(0, 0, 24, 24), hidden, mode, Rect(0, 0, 8, 6), true);
    }
    EXPECT_EQ(std::vector<uint32_t>(target.GetPixels(), target.GetPixels() + 24 * 24), before);
}

TEST(Graphics, MirroredTransformDrawsNothingOnAMemoryImage)
{
    FakeGraphicsApp app;
    MemoryImage target(&app), image(&app);
    target.SetSize(20, 20);
    image.SetSize(4, 4);
    // The pixels are fetched before the counter is read, so whatever this first access does to the
    // counter is not mistaken for an effect of the draw.
    target.GetPixels();
    int before = target.changeCount;
    Graphics g(&target);
    AffineTransform mirror;
    mirror.Scale(-1, 1);
    g.DrawImageTransformed(&image, mirror, 10, 10);
    EXPECT_EQ(target.changeCount, before);
}

TEST(Graphics, TextWithoutAFontDrawsNothing)
{
    RecordingImage target(50, 50);
    Graphics g(&target);
    // No font has been set and a new context has none, so these calls must return early instead of
    // using a null font. The tagged and wrapped variants report 0.
    g.DrawText(u"abc", 1, 10);
    g.DrawTextAtFloat(u"abc", 1, 10);
    EXPECT_EQ(g.DrawTaggedText(u"abc", 0, 10, 100, -1, true), 0);
    EXPECT_EQ(g.DrawWrappedText(u"abc", 0, 10, 100), 0);
    EXPECT_TRUE(target.calls.empty());
}

} // namespace
